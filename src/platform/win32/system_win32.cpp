// Windows: process-wide calls.
#include "platform/win32/windows_api.h"

#include "platform/command_line.h"
#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

class Win32System : public System {
 public:
  std::wstring CommandLineText() override { return StripProgramName(GetCommandLineW()); }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override {
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK);
  }
  std::int32_t GetFileAttributes(const std::wstring& path) override {
    return static_cast<std::int32_t>(GetFileAttributesW(path.c_str()));
  }
  bool SetFileAttributes(const std::wstring& path, std::int32_t value) override {
    return SetFileAttributesW(path.c_str(), static_cast<DWORD>(value)) != 0;
  }
  bool CreateDirectory(const std::wstring& path) override { return CreateDirectoryW(path.c_str(), nullptr) != 0; }
  int FindExecutable(const std::wstring&, std::wstring& buffer) override {
    buffer.assign(1, L'\0');
    return 31;
  }
  bool PlainFileExists(const std::wstring&) override { return false; }
  void TraceFailure(const std::wstring& line) override { OutputDebugStringW((line + L"\n").c_str()); }
};

}  // namespace

std::unique_ptr<System> CreateWin32System() { return std::make_unique<Win32System>(); }

}  // namespace korvo
