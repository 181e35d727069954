// POSIX: special folders and shortcut files.
#include "platform/posix/shortcuts_posix.h"

namespace korvo {

std::wstring PosixSpecialFolder(const std::wstring& name) { throw Error(L"SpecialFolders", name, L"not built yet"); }
void PosixSaveLink(const std::wstring& path, const LinkProperties&) { throw Error(L"SaveLink", path, L"not built yet"); }
void PosixSaveUrl(const std::wstring& path, const std::wstring&) { throw Error(L"SaveUrl", path, L"not built yet"); }

}  // namespace korvo
