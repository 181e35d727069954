// POSIX: the sandbox is a store of its own, in a temp folder named by XDG_DATA_HOME.
#include <cstdlib>
#include <optional>

#include "registry_sandbox.h"
#include "scoped_folder.h"

namespace korvo::testing {

struct RegistrySandbox::State {
  ScopedFolder folder;
  std::optional<std::string> previous;
};

RegistrySandbox::RegistrySandbox() : state_(std::make_unique<State>()), base_(L"HKCU\\Software\\KorvoTest\\") {
  if (const char* value = std::getenv("XDG_DATA_HOME")) state_->previous = value;
  setenv("XDG_DATA_HOME", state_->folder.Native(L"data").c_str(), 1);
}

RegistrySandbox::~RegistrySandbox() {
  if (state_->previous) {
    setenv("XDG_DATA_HOME", state_->previous->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

std::wstring RegistrySandbox::KeyPath() const { return L"Software\\KorvoTest"; }

}  // namespace korvo::testing
