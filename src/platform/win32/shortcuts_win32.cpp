// Windows: special folders and shortcut files.
#include "platform/win32/shortcuts_win32.h"

namespace korvo {

std::wstring Win32SpecialFolder(const std::wstring& name) { throw Error(L"SpecialFolders", name, L"not built yet"); }
void Win32SaveLink(const std::wstring& path, const LinkProperties&) { throw Error(L"SaveLink", path, L"not built yet"); }
void Win32SaveUrl(const std::wstring& path, const std::wstring&) { throw Error(L"SaveUrl", path, L"not built yet"); }

}  // namespace korvo
