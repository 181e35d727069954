// Windows: special folders and shortcut files for the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// Path of a special folder by its shell name, through its CSIDL.
std::wstring Win32SpecialFolder(const std::wstring& name);
/// Saves a ".lnk" file through IShellLinkW and IPersistFile; fails for a hotkey text that does not parse.
void Win32SaveLink(const std::wstring& path, const LinkProperties& properties);
/// Writes a ".url" file.
void Win32SaveUrl(const std::wstring& path, const std::wstring& url);

}  // namespace korvo
