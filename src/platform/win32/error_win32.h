// Windows: Win32 error codes translated into korvo's failure reasons, in one table.
#pragma once

#include <string>

namespace korvo {

/// The reason text for a Win32 error code, such as "file not found"; "error N" for codes outside the table.
std::wstring Win32ErrorReason(unsigned long code);
/// The reason text for a COM result: the table's text for a Win32 code inside it, else "error 0x8XXXXXXX".
std::wstring ComErrorReason(long result);
/// Throws Error(operation, subject, the reason for `code`).
[[noreturn]] void ThrowWin32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code);
/// Throws Error(operation, subject, the reason for the calling thread's last Win32 error).
[[noreturn]] void ThrowLastWin32Error(const std::wstring& operation, const std::wstring& subject);

}  // namespace korvo
