// POSIX: the registry store.
#include "platform/posix/registry_posix.h"

namespace korvo {

PosixRegistry::PosixRegistry() = default;
PosixRegistry::~PosixRegistry() = default;
std::wstring PosixRegistry::Read(const std::wstring& name) { throw Error(L"RegRead", name, L"not built yet"); }
void PosixRegistry::Write(const std::wstring& name, const RegValue&, const std::wstring&) {
  throw Error(L"RegWrite", name, L"not built yet");
}
void PosixRegistry::Delete(const std::wstring& name) { throw Error(L"RegDelete", name, L"not built yet"); }

}  // namespace korvo
