// Text rules shared by everything above the platform: positions count from 1,
// searches and whole-text comparisons ignore case, trimming removes spaces only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::text {

/// Upper-case form of one character under the current locale (Latin and Cyrillic always).
wchar_t UpperChar(wchar_t c);
/// Lower-case form of one character under the current locale (Latin and Cyrillic always).
wchar_t LowerChar(wchar_t c);
/// Has the first case mapping of a character beyond ASCII take the user's locale first.
void TakeUserLocaleOnFirstMapping();
/// Takes the user's locale now if TakeUserLocaleOnFirstMapping deferred it: before any call that reads the locale.
void TakePendingLocale();

/// The whole text in upper case.
std::wstring Upper(std::wstring_view text);
/// The whole text in lower case.
std::wstring Lower(std::wstring_view text);

/// 1-based position of the first case-insensitive occurrence of `what` at or after
/// `start` (1-based); 0 when absent. An empty `what` is found at `start` if it lies in the text.
std::size_t Find(std::wstring_view text, std::wstring_view what, std::size_t start = 1);
/// True when `text` contains `what`, ignoring case.
bool Contains(std::wstring_view text, std::wstring_view what);
/// Whole-text comparison ignoring case.
bool Equal(std::wstring_view a, std::wstring_view b);
/// Orders texts ignoring case (as their upper case would order), character by character,
/// without copying either: the order of case-blind path keys.
bool Less(std::wstring_view a, std::wstring_view b);

/// The text without space characters (U+0020 only) at either end.
std::wstring Trim(std::wstring_view text);
/// The part of `text` that Trim keeps, without copying it.
std::wstring_view TrimView(std::wstring_view text);

/// Cuts at every occurrence of `separator` (matched exactly): one more piece than
/// occurrences; an empty text gives no pieces.
std::vector<std::wstring> Split(std::wstring_view text, std::wstring_view separator);

/// The first `count` characters (all of them when the text is shorter).
std::wstring Left(std::wstring_view text, std::size_t count);
/// The text from 1-based `start` to the end; empty when `start` lies past the end.
std::wstring MidFrom(std::wstring_view text, std::size_t start);
/// Up to `count` characters from 1-based `start`.
std::wstring Mid(std::wstring_view text, std::size_t start, std::size_t count);

}  // namespace korvo::text
