// Windows: text files in the 8-bit ("ANSI") code page.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// Encodes text in a code page (CP_ACP for the system's); false when a character has no
/// exact form there (no best fit, no default character).
bool EncodeInCodePage(unsigned codePage, const std::wstring& text, std::string& bytes);
/// Opens a text file for OpenTextFile. `path` is the caller's text (used in messages),
/// `fullPath` its full form. An existing file is opened now and changed at the first write;
/// a missing one is created at the first write or at the close.
std::unique_ptr<TextStream> OpenWin32TextFile(const std::wstring& path, const std::wstring& fullPath, IoMode mode,
                                              bool create);

}  // namespace korvo
