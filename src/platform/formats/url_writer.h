// The internet shortcut (".url") file: an INI text with one section.
#pragma once

#include <string>

namespace korvo {

/// The file's bytes: "[InternetShortcut]" and "URL=<url>", each ended by CR LF.
/// Characters outside ASCII are percent-encoded as UTF-8, so the file is plain ASCII.
std::string UrlFileBytes(const std::wstring& url);

}  // namespace korvo
