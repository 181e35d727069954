// POSIX: special folders and shortcut files for the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// Path of a special folder by its shell name (XDG places); fails for a name with no counterpart.
std::wstring PosixSpecialFolder(const std::wstring& name);
/// Writes a ".lnk" file in the MS-SHLLINK format; fails for a hotkey text that does not parse.
void PosixSaveLink(const std::wstring& path, const LinkProperties& properties);
/// Writes a ".url" file.
void PosixSaveUrl(const std::wstring& path, const std::wstring& url);

}  // namespace korvo
