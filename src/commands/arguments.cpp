#include "commands/arguments.h"

#include <algorithm>

#include "text/text.h"

namespace korvo {

std::wstring ArgumentText(const std::wstring& strCmd, const std::wstring& strOperation) {
  const auto first = strCmd.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  const std::wstring_view rest = std::wstring_view(strCmd).substr(first);
  if (strOperation.size() >= rest.size()) return {};
  return text::Trim(rest.substr(strOperation.size()));
}

std::wstring TextAfterBracket(const std::wstring& strCmd) {
  const std::size_t close = text::Find(strCmd, L"]");
  // Position `close` (1-based) is the "]"; the text after it starts at that index.
  return text::Trim(std::wstring_view(strCmd).substr(close));
}

std::wstring StripLeadingBackslash(std::wstring path) {
  if (!path.empty() && path.front() == L'\\') path.erase(0, 1);
  return path;
}

OutputTarget ReadOutputTarget(const std::wstring& text) {
  OutputTarget target;
  const std::wstring_view whole(text);
  const std::size_t single = text::Find(whole, L"}");
  target.subject = text::Trim(whole.substr(0, single == 0 ? 0 : single - 1));
  const std::size_t twice = text::Find(whole, L"}}");
  // 1-based positions: the text after a match at p of length n starts at index p - 1 + n.
  if (twice != 0) {
    target.file = text::Trim(whole.substr(std::min(whole.size(), twice + 1)));
    target.mode = OpenMode::kAppend;
  } else {
    target.file = text::Trim(whole.substr(std::min(whole.size(), single)));
    target.mode = OpenMode::kReplace;
  }
  return target;
}

}  // namespace korvo
