// POSIX: text files written in the locale's character set.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// Checks the path now (folder present, not a folder itself); the file is
/// created or truncated only by the first line written, or by Close.
std::unique_ptr<TextStream> OpenPosixTextFile(const std::wstring& path, IoMode mode, bool create);

/// The text in the locale's character set (nl_langinfo(CODESET)); throws for
/// a character the set cannot represent.
std::string EncodeForLocale(const std::wstring& text, const wchar_t* operation, const std::wstring& subject);

}  // namespace korvo
