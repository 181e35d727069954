// POSIX: special folders and shortcut files for the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// Path of a special folder by its shell name (XDG places); fails for a name with no counterpart.
std::wstring PosixSpecialFolder(const std::wstring& name);
/// Writes a ".lnk" file in the MS-SHLLINK format at `name` in `folder` (as Shell::SaveLink); fails for
/// a bad hotkey text or application ID.
void PosixSaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties);
/// Writes a ".url" file at `name` in `folder` (as Shell::SaveUrl); fails for an icon file it cannot hold.
void PosixSaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties);

}  // namespace korvo
