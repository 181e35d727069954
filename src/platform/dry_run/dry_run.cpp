// The platform of a dry run: the real layer's questions under a record of the batch's effects.
#include "platform/dry_run/dry_run.h"

#include <utility>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/dry_run/overlay.h"
#include "platform/dry_run/overlay_disk.h"
#include "platform/dry_run/overlay_registry.h"
#include "platform/dry_run/overlay_shell.h"

namespace korvo {
namespace {

class DryRunPlatform : public Platform {
 public:
  DryRunPlatform(RealLayer real, std::unique_ptr<System> system, std::unique_ptr<TraceOutput> trace)
      : real_(std::move(real)),
        system_(std::move(system)),
        trace_(std::move(trace)),
        overlay_(std::make_shared<Overlay>(trace_, DryRunPathStyle())) {}
  std::unique_ptr<FileSystem> CreateFileSystem() override {
    return MakeFileSystem(MakeOverlayDisk(overlay_, real_.disk()));
  }
  std::unique_ptr<Shell> CreateShell() override {
    return korvo::CreateShell(MakeOverlayShellCalls(overlay_, real_.shell, real_.disk()));
  }
  std::unique_ptr<Registry> CreateRegistry() override {
    return korvo::CreateRegistry(MakeOverlayRegistryStore(overlay_, real_.registry()));
  }
  System& GetSystem() override { return *system_; }
  Trace& GetTrace() override { return trace_; }

 private:
  RealLayer real_;
  std::unique_ptr<System> system_;
  Trace trace_;
  std::shared_ptr<Overlay> overlay_;
};

}  // namespace

bool DryRunWanted(std::wstring_view value) { return value == L"1" || value == L"true"; }

std::unique_ptr<Platform> CreateDryRunPlatform(RealLayer real, std::unique_ptr<System> system,
                                               std::unique_ptr<TraceOutput> trace) {
  return std::make_unique<DryRunPlatform>(std::move(real), std::move(system), std::move(trace));
}

}  // namespace korvo
