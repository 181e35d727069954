// Windows: the platform factory.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// The Windows platform of this process.
std::unique_ptr<Platform> CreateWin32Platform();

/// The Windows file-system object.
std::unique_ptr<FileSystem> CreateWin32FileSystem();
/// The Windows shell object (special folders, shortcut files, registry).
std::unique_ptr<Shell> CreateWin32Shell();
/// The Windows process-wide calls.
std::unique_ptr<System> CreateWin32System();

}  // namespace korvo
