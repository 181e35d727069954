#include "platform/shared/wildcard.h"

#include <algorithm>

#include "text/text.h"

namespace korvo {

bool MatchWildcard(std::wstring_view pattern, std::wstring_view name, bool ignoreCase) {
  auto same = [ignoreCase](wchar_t a, wchar_t b) {
    return ignoreCase ? text::UpperChar(a) == text::UpperChar(b) : a == b;
  };
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::wstring_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::wstring_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// One pass: find_first_of searches the pattern's characters anew for each character of the text.
bool HasWildcard(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c == L'*' || c == L'?'; });
}

}  // namespace korvo
