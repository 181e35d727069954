// POSIX: the platform factory.
#include "platform/posix/platform_posix.h"

#include <cstdlib>

namespace korvo {

std::unique_ptr<Platform> CreatePlatform(int argc, char** argv) {
  return CreatePlatform(CreateSystem(std::vector<const char*>(argv + (argc > 0 ? 1 : 0), argv + argc)),
                        OpenPosixTrace(std::getenv("KORVO_TRACE")));
}

}  // namespace korvo
