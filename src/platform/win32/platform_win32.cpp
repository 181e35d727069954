// Windows: the platform factory.
#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

class Win32Platform : public Platform {
 public:
  Win32Platform() : system_(CreateWin32System()), trace_(OpenWin32Trace(Win32EnvironmentValue(L"KORVO_TRACE"))) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override { return CreateWin32FileSystem(); }
  std::unique_ptr<Shell> CreateShell() override { return CreateWin32Shell(); }
  System& GetSystem() override { return *system_; }
  Trace& GetTrace() override { return trace_; }

 private:
  std::unique_ptr<System> system_;
  Trace trace_;
};

}  // namespace

std::unique_ptr<Platform> CreateWin32Platform() { return std::make_unique<Win32Platform>(); }

}  // namespace korvo
