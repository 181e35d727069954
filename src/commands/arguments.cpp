#include "commands/arguments.h"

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
  return text::Trim(close == 0 ? strCmd : text::MidFrom(strCmd, close + 1));
}

std::wstring StripLeadingBackslash(const std::wstring& path) {
  return (!path.empty() && path.front() == L'\\') ? path.substr(1) : path;
}

OutputTarget ReadOutputTarget(const std::wstring& text) {
  OutputTarget target;
  const std::size_t single = text::Find(text, L"}");
  target.subject = text::Trim(text::Left(text, single == 0 ? 0 : single - 1));
  const std::size_t twice = text::Find(text, L"}}");
  if (twice != 0) {
    target.file = text::Trim(text::MidFrom(text, twice + 2));
    target.mode = IoMode::kAppending;
  } else {
    target.file = text::Trim(text::MidFrom(text, single + 1));
    target.mode = IoMode::kWriting;
  }
  return target;
}

}  // namespace korvo
