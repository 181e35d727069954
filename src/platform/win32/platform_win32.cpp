// Windows: the platform factory.
#include "platform/win32/platform_win32.h"

namespace korvo {
namespace {

class Win32Platform : public Platform {
 public:
  Win32Platform() : system_(CreateWin32System()) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override { return CreateWin32FileSystem(); }
  std::unique_ptr<Shell> CreateShell() override { return CreateWin32Shell(); }
  System& GetSystem() override { return *system_; }

 private:
  std::unique_ptr<System> system_;
};

}  // namespace

std::unique_ptr<Platform> CreateWin32Platform() { return std::make_unique<Win32Platform>(); }

}  // namespace korvo
