// Windows: where the trace goes, its clock and the process id.
#include "platform/win32/windows_api.h"

#include "platform/win32/handle_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

class Win32TraceOutput : public TraceOutput {
 public:
  explicit Win32TraceOutput(UniqueHandle file) : file_(std::move(file)) {}

  UtcTime Now() override {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  }

  std::uint64_t ProcessId() override { return GetCurrentProcessId(); }

  void AppendLine(std::string_view line) override {
    // One write per line on a handle that may only append: lines of processes
    // sharing the file never interleave inside a line. Writers of the trace also
    // take turns on a byte far past any data, because Wine's appends are not one
    // step; a lock that cannot be had leaves the write as it is.
    OVERLAPPED turn{};
    turn.Offset = 0xFFFFFFFEu;
    turn.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
    DWORD written = 0;
    WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    if (locked) UnlockFileEx(file_.get(), 0, 1, 0, &turn);
  }

 private:
  UniqueHandle file_;
};

bool IsAbsolute(const std::wstring& path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && path[1] == L':' && separator(path[2])) {
    const wchar_t drive = path[0];
    return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  }
  return path.size() >= 3 && separator(path[0]) && separator(path[1]);
}

}  // namespace

std::wstring Win32EnvironmentValue(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return value;
}

std::unique_ptr<TraceOutput> OpenWin32Trace(const std::wstring& value) {
  if (!IsAbsolute(value)) return nullptr;
  // Like korvo's other appends: a link (reparse point or a second name) is
  // refused, and only a file on a disk is written.
  // Reading is asked for only so that writers can take turns with a lock.
  HANDLE opened = CreateFileW(Win32ExtendedPath(Win32FullPath(value)).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return nullptr;
  UniqueHandle file(opened);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &info)) return nullptr;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  if (info.nNumberOfLinks != 1) return nullptr;
  return std::make_unique<Win32TraceOutput>(std::move(file));
}

}  // namespace korvo
