// POSIX: the platform factory and the path conversion at the boundary.
#include "platform/posix/platform_posix.h"
#include "platform/shared/unicode.h"

#include <algorithm>
#include <cstdlib>

namespace korvo {
namespace {

class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(std::vector<const char*> arguments)
      : system_(CreatePosixSystem(std::move(arguments))), trace_(OpenPosixTrace(std::getenv("KORVO_TRACE"))) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override { return CreatePosixFileSystem(); }
  std::unique_ptr<Shell> CreateShell() override { return CreatePosixShell(); }
  System& GetSystem() override { return *system_; }
  Trace& GetTrace() override { return trace_; }

 private:
  std::unique_ptr<System> system_;
  Trace trace_;
};

}  // namespace

std::unique_ptr<Platform> CreatePosixPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(std::vector<const char*>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

std::string ToNativePath(const std::wstring& path) {
  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

}  // namespace korvo
