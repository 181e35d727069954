// Conversions between wide text and its UTF-8 and UTF-16 forms, whatever the width of wchar_t.
#pragma once

#include <string>

namespace korvo {

/// Lossless UTF-8 form of a wide text (UTF-16 or UTF-32 depending on wchar_t).
std::string ToUtf8(const std::wstring& text);
/// Wide text from UTF-8; malformed bytes become U+FFFD.
std::wstring FromUtf8(const std::string& text);
/// UTF-16 code units of a wide text; a value that is no character becomes U+FFFD.
std::u16string ToUtf16(const std::wstring& text);

}  // namespace korvo
