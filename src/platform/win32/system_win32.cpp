// Windows: process-wide calls.
#include "platform/win32/windows_api.h"

#include "platform/shared/command_line.h"
#include "platform/win32/library_win32.h"
#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

// The program's common controls 6 manifest, active on this thread while it lives; without
// one (a test program) nothing is activated.
class CommonControlsContext {
 public:
  CommonControlsContext() {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = GetModuleHandleW(nullptr);
    request.lpResourceName = ISOLATIONAWARE_NOSTATICIMPORT_MANIFEST_RESOURCE_ID;
    context_ = CreateActCtxW(&request);
    active_ = context_ != INVALID_HANDLE_VALUE && ActivateActCtx(context_, &cookie_);
  }
  ~CommonControlsContext() {
    if (active_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }
  CommonControlsContext(const CommonControlsContext&) = delete;
  CommonControlsContext& operator=(const CommonControlsContext&) = delete;

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

class Win32System : public System {
 public:
  explicit Win32System(Win32TraceSink sink) : sink_(std::move(sink)) {}

  std::wstring CommandLineText() override { return StripProgramName(GetCommandLineW()); }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override {
    const auto* user32 = User32();
    if (user32 == nullptr) return;
    const CommonControlsContext controls;
    user32->messageBox(nullptr, text.c_str(), title.c_str(), MB_OK);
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

// Newer than some compilers' headers: PROCESS_MITIGATION_POLICY's ProcessRedirectionTrustPolicy,
// and the EnforceRedirectionTrust bit of PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY, a DWORD of flags.
constexpr int kProcessRedirectionTrustPolicy = 16;
constexpr DWORD kEnforceRedirectionTrust = 0x1;

using SetMitigationPolicyFunction = BOOL(WINAPI*)(int policy, void* buffer, SIZE_T size);
using OpenProcessTokenFunction = LONG(NTAPI*)(HANDLE process, ACCESS_MASK access, HANDLE* token);
using QueryTokenFunction = LONG(NTAPI*)(HANDLE token, int kind, void* answer, ULONG size, ULONG* returned);

template <class Function>
Function Export(const wchar_t* module, const char* name) {
  const HMODULE loaded = GetModuleHandleW(module);
  return loaded == nullptr ? nullptr
                           : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

// Asked of ntdll, which every process has mapped: advapi32's token calls would load
// advapi32, which a line of file commands otherwise never needs.
bool Elevated() {
  const auto open = Export<OpenProcessTokenFunction>(L"ntdll.dll", "NtOpenProcessToken");
  const auto query = Export<QueryTokenFunction>(L"ntdll.dll", "NtQueryInformationToken");
  HANDLE token = nullptr;
  if (open == nullptr || query == nullptr || open(GetCurrentProcess(), TOKEN_QUERY, &token) < 0) return false;
  TOKEN_ELEVATION elevation{};
  ULONG size = 0;
  const bool answered = query(token, TokenElevation, &elevation, sizeof elevation, &size) >= 0;
  CloseHandle(token);
  return answered && elevation.TokenIsElevated != 0;
}

}  // namespace

bool RefuseUntrustedRedirection() {
  // Windows 7 has no such function, and a Windows without the policy refuses the
  // call: korvo goes on without it. Only an elevated process needs it, so nothing
  // more is asked where the function is missing.
  const auto setPolicy = Export<SetMitigationPolicyFunction>(L"kernel32.dll", "SetProcessMitigationPolicy");
  if (setPolicy == nullptr || !Elevated()) return false;
  DWORD flags = kEnforceRedirectionTrust;
  return setPolicy(kProcessRedirectionTrustPolicy, &flags, sizeof flags) != FALSE;
}

void DebuggerTraceSink(const std::wstring& line) { OutputDebugStringW(line.c_str()); }

std::unique_ptr<System> CreateSystem(Win32TraceSink sink) { return std::make_unique<Win32System>(std::move(sink)); }

}  // namespace korvo
