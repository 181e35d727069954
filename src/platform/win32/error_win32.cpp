// Windows: the table from Win32 error codes to korvo's reasons.
#include "platform/win32/error_win32.h"

#include <cstdio>
#include <iterator>

#include "platform/error.h"
#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

struct Reason {
  DWORD code;
  const wchar_t* text;
};

// The same reasons the POSIX layer gives for the matching errno values.
constexpr Reason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, L"file not found"},
    {ERROR_PATH_NOT_FOUND, L"path not found"},
    {ERROR_INVALID_DRIVE, L"path not found"},
    {ERROR_BAD_NETPATH, L"path not found"},
    {ERROR_BAD_NET_NAME, L"path not found"},
    {ERROR_ACCESS_DENIED, L"access denied"},
    {ERROR_PRIVILEGE_NOT_HELD, L"access denied"},
    {ERROR_WRITE_PROTECT, L"access denied"},
    {ERROR_FILE_EXISTS, L"file already exists"},
    {ERROR_ALREADY_EXISTS, L"file already exists"},
    {ERROR_SHARING_VIOLATION, L"file in use"},
    {ERROR_LOCK_VIOLATION, L"file in use"},
    {ERROR_DIR_NOT_EMPTY, L"folder not empty"},
    {ERROR_DIRECTORY, L"not a folder"},
    {ERROR_INVALID_NAME, L"invalid name"},
    {ERROR_BAD_PATHNAME, L"invalid name"},
    {ERROR_FILENAME_EXCED_RANGE, L"name too long"},
    {ERROR_NOT_SAME_DEVICE, L"cannot move to another drive"},
    {ERROR_DISK_FULL, L"disk full"},
    {ERROR_HANDLE_DISK_FULL, L"disk full"},
    {ERROR_NOT_READY, L"device not ready"},
    {ERROR_NOT_ENOUGH_MEMORY, L"out of memory"},
    {ERROR_OUTOFMEMORY, L"out of memory"},
    {ERROR_INVALID_PARAMETER, L"invalid argument"},
    {ERROR_NOT_SUPPORTED, L"not supported"},
    {ERROR_NO_UNICODE_TRANSLATION, L"character not in the code page"},
    {ERROR_CANT_RESOLVE_FILENAME, L"cannot resolve link"},
};

}  // namespace

std::wstring Win32ErrorReason(unsigned long code) {
  for (const auto& reason : kReasons) {
    if (reason.code == code) return reason.text;
  }
  return L"error " + std::to_wstring(code);
}

std::wstring ComErrorReason(long result) {
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return Win32ErrorReason(HRESULT_CODE(result));
  wchar_t text[24];  // "error 0x" and eight digits, with room for the NUL
  std::swprintf(text, std::size(text), L"error 0x%08lX", static_cast<unsigned long>(result));
  return text;
}

void ThrowWin32Error(const std::wstring& operation, const std::wstring& subject, unsigned long code) {
  throw Error(operation, subject, Win32ErrorReason(code));
}

void ThrowLastWin32Error(const std::wstring& operation, const std::wstring& subject) {
  ThrowWin32Error(operation, subject, GetLastError());
}

}  // namespace korvo
