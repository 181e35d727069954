// A dry run: the platform that reads the real disk and registry and changes neither. Every
// command runs against a record of the batch's earlier effects over the real state, and what it
// would change is written to the trace as "would:" lines under its outcome.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dry_run/real_reads.h"
#include "platform/platform.h"

namespace korvo {

/// True for the values of KORVO_DRY_RUN that ask for a dry run: "1" and "true".
bool DryRunWanted(std::wstring_view value);

/// The platform of a dry run over a layer's questions, tracing into `trace`.
std::unique_ptr<Platform> CreateDryRunPlatform(RealLayer real, std::unique_ptr<System> system,
                                               std::unique_ptr<TraceOutput> trace);

}  // namespace korvo
