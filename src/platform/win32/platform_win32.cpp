// Windows: the platform factory.
#include "platform/win32/platform_win32.h"

namespace korvo {

std::unique_ptr<Platform> CreatePlatform() {
  return CreatePlatform(CreateSystem(), OpenWin32Trace(Win32EnvironmentValue(L"KORVO_TRACE")));
}

}  // namespace korvo
