// The internet shortcut (".url") file: an INI text with one section.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The file's bytes: "[InternetShortcut]" and "URL=<url>", then with an icon "IconFile=<file>"
/// and "IconIndex=<index>", each line ended by CR LF. Characters outside ASCII in the URL are
/// percent-encoded as UTF-8, so the file is plain ASCII; an icon file that ASCII cannot hold
/// as it is throws (`SaveUrl` of the icon file), since a file path has no such encoding.
std::string UrlFileBytes(const UrlProperties& properties);

}  // namespace korvo
