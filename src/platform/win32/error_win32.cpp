// Windows: Win32 error codes in korvo's words (the one Win32 switch).
#include "platform/win32/error_win32.h"

#include <cstdio>
#include <iterator>
#include <optional>

#include "platform/error.h"
#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

// The one translation of Win32 codes into korvo's words; nothing for a code it has no word for.
std::optional<Reason> ReasonOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return Reason::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Reason::kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT: return Reason::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Reason::kFileExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Reason::kFileInUse;
    case ERROR_DIR_NOT_EMPTY: return Reason::kFolderNotEmpty;
    case ERROR_DIRECTORY: return Reason::kNotAFolder;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Reason::kInvalidName;
    case ERROR_FILENAME_EXCED_RANGE: return Reason::kNameTooLong;
    case ERROR_NOT_SAME_DEVICE: return Reason::kOtherDrive;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Reason::kDiskFull;
    case ERROR_NOT_READY: return Reason::kDeviceNotReady;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return Reason::kOutOfMemory;
    case ERROR_INVALID_PARAMETER: return Reason::kInvalidArgument;
    case ERROR_NOT_SUPPORTED: return Reason::kNotSupported;
    case ERROR_NO_UNICODE_TRANSLATION: return Reason::kNotInCodePage;
    case ERROR_CANT_RESOLVE_FILENAME: return Reason::kCannotResolveLink;
    default: return std::nullopt;
  }
}

}  // namespace

Error Win32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code) {
  if (const auto reason = ReasonOf(code)) return Error(operation, subject, *reason);
  return Error(operation, subject, Reason::kOther, L"error " + std::to_wstring(code));
}

Error ComError(const std::wstring& operation, const std::wstring& subject, long result) {
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return Win32Error(operation, subject, HRESULT_CODE(result));
  wchar_t text[24];  // "error 0x" and eight digits, with room for the NUL
  std::swprintf(text, std::size(text), L"error 0x%08lX", static_cast<unsigned long>(result));
  return Error(operation, subject, Reason::kOther, text);
}

void ThrowWin32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code) {
  throw Win32Error(operation, subject, code);
}

void ThrowLastWin32Error(const std::wstring& operation, const std::wstring& subject) {
  ThrowWin32Error(operation, subject, GetLastError());
}

}  // namespace korvo
