// The double's registry starts empty for every sandbox.
#include "memory_layer.h"
#include "registry_sandbox.h"

namespace korvo::testing {

struct RegistrySandbox::State {};

RegistrySandbox::RegistrySandbox() : state_(std::make_unique<State>()), base_(L"HKCU\\Software\\KorvoTest\\") {
  SharedMemoryPlatform().registry.clear();
}

RegistrySandbox::~RegistrySandbox() { SharedMemoryPlatform().registry.clear(); }

std::wstring RegistrySandbox::KeyPath() const { return L"Software\\KorvoTest"; }

}  // namespace korvo::testing
