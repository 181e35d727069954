// Windows: the platform factory.
#include "platform/win32/platform_win32.h"

#include "platform/dry_run/dry_run.h"

namespace korvo {

std::unique_ptr<Platform> CreatePlatform() {
  return CreatePlatform(CreateSystem(), OpenWin32Trace(Win32EnvironmentValue(L"KORVO_TRACE")),
                        DryRunWanted(Win32EnvironmentValue(L"KORVO_DRY_RUN")));
}

}  // namespace korvo
