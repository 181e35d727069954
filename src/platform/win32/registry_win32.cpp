// Windows: the registry.
#include "platform/win32/registry_win32.h"

namespace korvo {

std::wstring Win32Registry::Read(const std::wstring& name) { throw Error(L"RegRead", name, L"not built yet"); }
void Win32Registry::Write(const std::wstring& name, const RegValue&, const std::wstring&) {
  throw Error(L"RegWrite", name, L"not built yet");
}
void Win32Registry::Delete(const std::wstring& name) { throw Error(L"RegDelete", name, L"not built yet"); }

}  // namespace korvo
