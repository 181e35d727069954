// Windows: process-wide calls.
#include "platform/win32/windows_api.h"

#include "platform/shared/command_line.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/library_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

class Win32System : public System {
 public:
  explicit Win32System(Win32TraceSink sink) : sink_(std::move(sink)) {}

  std::wstring CommandLineText() override { return StripProgramName(GetCommandLineW()); }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override {
    if (const auto* user32 = User32()) user32->messageBox(nullptr, text.c_str(), title.c_str(), MB_OK);
  }
  std::int32_t GetFileAttributes(const std::wstring& path) override {
    if (path.empty()) return -1;
    return static_cast<std::int32_t>(GetFileAttributesW(Win32ExtendedPath(Win32FullPath(path)).c_str()));
  }
  Outcome SetFileAttributes(const std::wstring& path, std::int32_t value) override {
    if (path.empty()) return Outcome::Of(Win32Error({}, {}, ERROR_PATH_NOT_FOUND));
    if (SetFileAttributesW(Win32ExtendedPath(Win32FullPath(path)).c_str(), static_cast<DWORD>(value))) return {};
    return Outcome::Of(Win32Error({}, {}, GetLastError()));
  }
  Outcome CreateDirectory(const std::wstring& path) override { return Win32CreateFolderLevel(path); }
  int FindExecutable(const std::wstring& file, std::wstring& buffer) override { return Win32FindExecutable(file, buffer); }
  bool PlainFileExists(const std::wstring& path) override {
    if (path.empty()) return false;
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileExW(Win32ExtendedPath(Win32FullPath(path)).c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) return false;
    UniqueFindHandle search(found);
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    } while (FindNextFileW(search.get(), &data));
    return false;
  }
  void TraceFailure(const std::wstring& line) override {
    // One line per failure, whatever line breaks the command text carried.
    std::wstring text = line;
    for (auto& c : text) {
      if (c == L'\r' || c == L'\n') c = L' ';
    }
    sink_(text + L"\n");
  }

 private:
  Win32TraceSink sink_;
};

}  // namespace

void DebuggerTraceSink(const std::wstring& line) { OutputDebugStringW(line.c_str()); }

std::unique_ptr<System> CreateWin32System(Win32TraceSink sink) { return std::make_unique<Win32System>(std::move(sink)); }

}  // namespace korvo
