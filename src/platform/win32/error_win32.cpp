// Windows: the table from Win32 error codes to korvo's reasons.
#include "platform/win32/error_win32.h"

#include <cstdio>
#include <iterator>

#include "platform/error.h"
#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

struct CodeReason {
  DWORD code;
  Reason reason;
};

// The one translation of Win32 codes into korvo's words.
constexpr CodeReason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, Reason::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, Reason::kPathNotFound},
    {ERROR_INVALID_DRIVE, Reason::kPathNotFound},
    {ERROR_BAD_NETPATH, Reason::kPathNotFound},
    {ERROR_BAD_NET_NAME, Reason::kPathNotFound},
    {ERROR_ACCESS_DENIED, Reason::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, Reason::kAccessDenied},
    {ERROR_WRITE_PROTECT, Reason::kAccessDenied},
    {ERROR_FILE_EXISTS, Reason::kFileExists},
    {ERROR_ALREADY_EXISTS, Reason::kFileExists},
    {ERROR_SHARING_VIOLATION, Reason::kFileInUse},
    {ERROR_LOCK_VIOLATION, Reason::kFileInUse},
    {ERROR_DIR_NOT_EMPTY, Reason::kFolderNotEmpty},
    {ERROR_DIRECTORY, Reason::kNotAFolder},
    {ERROR_INVALID_NAME, Reason::kInvalidName},
    {ERROR_BAD_PATHNAME, Reason::kInvalidName},
    {ERROR_FILENAME_EXCED_RANGE, Reason::kNameTooLong},
    {ERROR_NOT_SAME_DEVICE, Reason::kOtherDrive},
    {ERROR_DISK_FULL, Reason::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, Reason::kDiskFull},
    {ERROR_NOT_READY, Reason::kDeviceNotReady},
    {ERROR_NOT_ENOUGH_MEMORY, Reason::kOutOfMemory},
    {ERROR_OUTOFMEMORY, Reason::kOutOfMemory},
    {ERROR_INVALID_PARAMETER, Reason::kInvalidArgument},
    {ERROR_NOT_SUPPORTED, Reason::kNotSupported},
    {ERROR_NO_UNICODE_TRANSLATION, Reason::kNotInCodePage},
    {ERROR_CANT_RESOLVE_FILENAME, Reason::kCannotResolveLink},
};

}  // namespace

Error Win32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code) {
  for (const auto& entry : kReasons) {
    if (entry.code == code) return Error(operation, subject, entry.reason);
  }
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
