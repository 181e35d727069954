#include "layer.h"

#include "platform/posix/platform_posix.h"

namespace korvo::testing {

std::unique_ptr<Platform> CreateLayer() {
  char program[] = "korvo";
  char* argv[] = {program, nullptr};
  return CreatePosixPlatform(1, argv);
}

}  // namespace korvo::testing
