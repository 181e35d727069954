#include "layer.h"

#include "platform/win32/platform_win32.h"

namespace korvo::testing {

std::unique_ptr<Platform> CreateLayer() { return CreatePlatform(CreateSystem()); }

}  // namespace korvo::testing
