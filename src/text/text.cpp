#include "text/text.h"

#include <algorithm>
#include <clocale>
#include <cwctype>

namespace korvo::text {
namespace {

// The C library only knows the characters of the process locale; Latin-1 and
// Cyrillic letters are folded here as well so that case rules do not depend on
// which locale the calling program happened to start us in.
wchar_t UpperFallback(wchar_t c) {
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F)) return static_cast<wchar_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  return c;
}

wchar_t LowerFallback(wchar_t c) {
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  return c;
}

// Set by a program that would otherwise take its locale at start-up. korvo runs on
// one thread, so a plain flag will do.
bool userLocalePending = false;

}  // namespace

void TakeUserLocaleOnFirstMapping() { userLocalePending = true; }

void TakePendingLocale() {
  if (!userLocalePending) return;
  userLocalePending = false;
  std::setlocale(LC_ALL, "");
}

wchar_t UpperChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
  TakePendingLocale();
  const auto mapped = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
  return mapped != c ? mapped : UpperFallback(c);
}

wchar_t LowerChar(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 0x20) : c;
  TakePendingLocale();
  const auto mapped = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  return mapped != c ? mapped : LowerFallback(c);
}

std::wstring Upper(std::wstring_view text) {
  std::wstring result(text);
  for (auto& c : result) c = UpperChar(c);
  return result;
}

std::wstring Lower(std::wstring_view text) {
  std::wstring result(text);
  for (auto& c : result) c = LowerChar(c);
  return result;
}

namespace {

// UpperChar with its ASCII case in line: what the searches below fold is mostly ASCII.
inline wchar_t Fold(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
  return UpperChar(c);
}

}  // namespace

std::size_t Find(std::wstring_view text, std::wstring_view what, std::size_t start) {
  if (start == 0) start = 1;
  if (start > text.size() + 1) return 0;
  // Compared character by character: the splitter calls this a dozen times per
  // command, and upper-case copies of the whole text dominated long lines.
  // A first character without case (ASCII, not a letter) is one no other
  // character folds to: the places it stands are found by the library's scan.
  const bool plainFirst = !what.empty() && what[0] < 0x80 && UpperChar(what[0]) == LowerChar(what[0]);
  for (std::size_t at = start - 1; at + what.size() <= text.size(); ++at) {
    if (plainFirst) {
      at = text.find(what[0], at);
      if (at == std::wstring_view::npos || at + what.size() > text.size()) return 0;
    }
    std::size_t matched = 0;
    while (matched < what.size() && Fold(text[at + matched]) == Fold(what[matched])) ++matched;
    if (matched == what.size()) return at + 1;
  }
  return 0;
}

bool Contains(std::wstring_view text, std::wstring_view what) { return Find(text, what) != 0; }

bool Equal(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool Less(std::wstring_view a, std::wstring_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return UpperChar(x) < UpperChar(y); });
}

std::wstring_view TrimView(std::wstring_view text) {
  const auto first = text.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(L' ');
  return text.substr(first, last - first + 1);
}

std::wstring Trim(std::wstring_view text) { return std::wstring(TrimView(text)); }

std::vector<std::wstring> Split(std::wstring_view text, std::wstring_view separator) {
  std::vector<std::wstring> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(separator, from);
    if (at == std::wstring_view::npos) {
      pieces.emplace_back(text.substr(from));
      return pieces;
    }
    pieces.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
}

std::wstring Left(std::wstring_view text, std::size_t count) { return std::wstring(text.substr(0, count)); }

std::wstring MidFrom(std::wstring_view text, std::size_t start) {
  if (start == 0) start = 1;
  if (start > text.size()) return {};
  return std::wstring(text.substr(start - 1));
}

std::wstring Mid(std::wstring_view text, std::size_t start, std::size_t count) {
  if (start == 0) start = 1;
  if (start > text.size()) return {};
  return std::wstring(text.substr(start - 1, count));
}

}  // namespace korvo::text
