// The real platform layer of the build under test, whichever OS it serves.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace korvo::testing {

/// A platform object of the layer this test program was built for.
std::unique_ptr<Platform> CreateLayer();

}  // namespace korvo::testing
