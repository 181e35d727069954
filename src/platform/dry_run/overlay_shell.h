// The shell calls of a dry run: the real layer's lookups; shortcut files checked against the
// overlay disk and written into the record.
#pragma once

#include <memory>

#include "platform/dry_run/overlay.h"
#include "platform/dry_run/real_reads.h"
#include "platform/shell.h"

namespace korvo {

/// The shell calls of a dry run; shortcut files are checked against `disk` and written into the record.
std::unique_ptr<ShellCalls> MakeOverlayShellCalls(const std::shared_ptr<Overlay>& overlay, ShellReads real,
                                                  std::unique_ptr<DiskReads> disk);

}  // namespace korvo
