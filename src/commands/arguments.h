// Argument conventions shared by the command handlers.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The text after the command word: leading blanks, then as many characters as
/// the operation name has, removed; the rest trimmed.
std::wstring ArgumentText(const std::wstring& strCmd, const std::wstring& strOperation);

/// The text after the first "]" (the whole text when there is none), trimmed.
std::wstring TextAfterBracket(const std::wstring& strCmd);

/// Removes one leading "\" when the text starts with it (in place when handed a temporary).
std::wstring StripLeadingBackslash(std::wstring path);

/// 'subject } file' (write) or 'subject }} file' (append).
struct OutputTarget {
  std::wstring subject;
  std::wstring file;
  OpenMode mode = OpenMode::kReplace;
};

/// Reads an output target; the caller has checked that the text holds a "}".
OutputTarget ReadOutputTarget(const std::wstring& text);

}  // namespace korvo
