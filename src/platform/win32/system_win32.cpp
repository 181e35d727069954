// Windows: process-wide calls.
#include "platform/win32/windows_api.h"

#include "platform/shared/command_line.h"
#include "platform/win32/library_win32.h"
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

std::unique_ptr<System> CreateSystem(Win32TraceSink sink) { return std::make_unique<Win32System>(std::move(sink)); }

}  // namespace korvo
