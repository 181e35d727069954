/*
 * Gives the POSIX tests their layer: each call wraps a newly created system in a platform.
 */
#include "layer.h"

#include "platform/posix/platform_posix.h"

namespace korvo::testing {

std::unique_ptr<Platform> CreateLayer() { return CreatePlatform(CreateSystem({})); }

}  // namespace korvo::testing
