// Linux and other POSIX systems: the platform factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/layer.h"

namespace korvo {

/// The POSIX platform for a program started with these arguments.
std::unique_ptr<Platform> CreatePlatform(int argc, char** argv);

/// The POSIX process-wide calls, for the program's arguments after its name
/// (which must outlive the object).
std::unique_ptr<System> CreateSystem(std::vector<const char*> arguments);

/// The trace a KORVO_TRACE value asks for: an absolute path appends to that file (a link,
/// a file that is not regular or one that cannot be opened gives none), "1", "2" and
/// "true" write to standard error; anything else, null included, gives none.
std::unique_ptr<TraceOutput> OpenPosixTrace(const char* value);

}  // namespace korvo
