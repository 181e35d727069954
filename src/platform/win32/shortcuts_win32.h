// Windows: special folders and shortcut files for the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// Path of a special folder by its shell name, through its CSIDL.
std::wstring Win32SpecialFolder(const std::wstring& name);
/// Saves a ".lnk" file at `name` in `folder` (as Shell::SaveLink) through IShellLinkW and IPersistFile;
/// fails for a bad hotkey text or application ID.
void Win32SaveLink(const std::wstring& folder, const std::wstring& name, const LinkProperties& properties);
/// Writes a ".url" file at `name` in `folder` (as Shell::SaveUrl); fails for an icon file it cannot hold.
void Win32SaveUrl(const std::wstring& folder, const std::wstring& name, const UrlProperties& properties);

}  // namespace korvo
