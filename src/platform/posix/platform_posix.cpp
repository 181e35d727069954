// POSIX: the platform factory.
#include "platform/posix/platform_posix.h"

#include <cstdlib>
#include <utility>

#include "platform/dry_run/dry_run.h"
#include "text/unicode.h"

namespace korvo {

std::unique_ptr<Platform> CreatePlatform(int argc, char** argv) {
  const char* dryRunValue = std::getenv("KORVO_DRY_RUN");
  const bool dryRun = dryRunValue != nullptr && DryRunWanted(FromUtf8(dryRunValue));
  auto trace = OpenPosixTrace(std::getenv("KORVO_TRACE"));
  // A dry run is read from its trace: without a trace file of its own it goes to standard error.
  if (dryRun && trace == nullptr) trace = OpenPosixTrace("1");
  return CreatePlatform(CreateSystem(std::vector<const char*>(argv + (argc > 0 ? 1 : 0), argv + argc)),
                        std::move(trace), dryRun);
}

}  // namespace korvo
