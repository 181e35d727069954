// Windows: Win32 error codes translated into korvo's failure reasons, in one table.
#pragma once

#include <string>

#include "platform/error.h"

namespace korvo {

/// The failure for a Win32 error code; codes outside the vocabulary read "error N".
Error Win32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code);
/// The failure for a COM result: a Win32 code inside it as above, else "error 0x8XXXXXXX".
Error ComError(const std::wstring& operation, const std::wstring& subject, long result);
/// Throws Error(operation, subject, the reason for `code`).
[[noreturn]] void ThrowWin32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code);
/// Throws Error(operation, subject, the reason for the calling thread's last Win32 error).
[[noreturn]] void ThrowLastWin32Error(const std::wstring& operation, const std::wstring& subject);

}  // namespace korvo
