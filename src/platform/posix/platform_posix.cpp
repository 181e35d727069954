// POSIX: the platform factory and the path conversion at the boundary.
#include "platform/posix/platform_posix.h"

#include <algorithm>

namespace korvo {
namespace {

class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(std::wstring commandLine) : system_(CreatePosixSystem(std::move(commandLine))) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override { return CreatePosixFileSystem(); }
  std::unique_ptr<Shell> CreateShell() override { return CreatePosixShell(); }
  System& GetSystem() override { return *system_; }

 private:
  std::unique_ptr<System> system_;
};

}  // namespace

std::unique_ptr<Platform> CreatePosixPlatform(int argc, char** argv) {
  // The arguments joined with single spaces stand for the one command-line text.
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return std::make_unique<PosixPlatform>(FromUtf8(joined));
}

std::string ToNativePath(const std::wstring& path) {
  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

}  // namespace korvo
