// The registry store of a dry run: values the batch wrote or deleted answer from the record,
// the rest from the real store's reads.
#pragma once

#include <memory>

#include "platform/dry_run/overlay.h"
#include "platform/dry_run/real_reads.h"
#include "platform/registry.h"

namespace korvo {

/// The registry store of a dry run.
std::unique_ptr<RegistryStore> MakeOverlayRegistryStore(std::shared_ptr<Overlay> overlay,
                                                        std::unique_ptr<RegistryReads> real);

}  // namespace korvo
