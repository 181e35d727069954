// POSIX: the platform factory and the path conversion at the boundary.
#include "platform/posix/platform_posix.h"

#include <algorithm>
#include <cstdlib>

#include "platform/shared/unicode.h"

namespace korvo {

std::unique_ptr<Platform> CreatePlatform(int argc, char** argv) {
  return CreatePlatform(CreateSystem(std::vector<const char*>(argv + (argc > 0 ? 1 : 0), argv + argc)),
                        OpenPosixTrace(std::getenv("KORVO_TRACE")));
}

std::string ToNativePath(const std::wstring& path) {
  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

}  // namespace korvo
