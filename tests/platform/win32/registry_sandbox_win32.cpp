// Windows: the sandbox is a uniquely named key under HKCU\Software, deleted with its tree.
#include <random>

#include "platform/win32/windows_api.h"
#include "registry_sandbox.h"

namespace korvo::testing {

struct RegistrySandbox::State {
  std::wstring name;
};

RegistrySandbox::RegistrySandbox() : state_(std::make_unique<State>()) {
  std::random_device random;
  state_->name = L"KorvoTest" + std::to_wstring(random()) + std::to_wstring(random());
  base_ = L"HKCU\\Software\\" + state_->name + L"\\";
}

RegistrySandbox::~RegistrySandbox() {
  HKEY software = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) == ERROR_SUCCESS) {
    RegDeleteTreeW(software, state_->name.c_str());
    RegDeleteKeyExW(software, state_->name.c_str(), KEY_WOW64_32KEY, 0);
    RegCloseKey(software);
  }
}

std::wstring RegistrySandbox::KeyPath() const { return L"Software\\" + state_->name; }

}  // namespace korvo::testing
