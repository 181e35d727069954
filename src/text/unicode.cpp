#include "text/unicode.h"

#include <cstdint>
#include <type_traits>

namespace korvo {

namespace {

// Copies the run of ASCII that starts at `i`, unit for unit, and steps past it; false
// where none starts there. Such runs are most of any path or line.
template <typename Out, typename In>
bool CopyAsciiRun(Out& out, const In& text, std::size_t& i) {
  using Unit = std::make_unsigned_t<typename In::value_type>;
  std::size_t run = i;
  while (run < text.size() && static_cast<Unit>(text[run]) < 0x80) ++run;
  if (run == i) return false;
  const std::size_t at = out.size();
  out.resize(at + (run - i));
  for (std::size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<typename Out::value_type>(text[k]);
  i = run;
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends a code point as one unit, or as a surrogate pair where units are 16 bits wide.
template <class Text>
void AppendUnits(Text& out, char32_t cp) {
  using Unit = typename Text::value_type;
  if constexpr (sizeof(Unit) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<Unit>(0xD800 + (cp >> 10));
      out += static_cast<Unit>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<Unit>(cp);
}

// The code point at `i` (a surrogate pair where wchar_t is 16 bits), advancing `i` past
// it; a value that is no character becomes U+FFFD.
char32_t NextCodePoint(const std::wstring& text, std::size_t& i) {
  char32_t cp = static_cast<char32_t>(text[i++]);
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0xD800 && cp <= 0xDBFF && i < text.size()) {
      const char32_t low = static_cast<char32_t>(text[i]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  return cp;
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (CopyAsciiRun(out, text, i)) continue;
    AppendUtf8(out, NextCodePoint(text, i));
  }
  return out;
}

std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUnits(out, NextCodePoint(text, i));
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (CopyAsciiRun(out, text, i)) continue;
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      AppendUnits(out, 0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUnits(out, 0xFFFD);
      ++i;
      continue;
    }
    AppendUnits(out, cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace korvo
