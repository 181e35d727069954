// Windows: the platform factory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/layer.h"

namespace korvo {

/// Receives each failure line of TraceFailure: one line, ended by "\n".
using Win32TraceSink = std::function<void(const std::wstring& line)>;
/// The sink of the shipping program: OutputDebugStringW, seen only by a debugger.
void DebuggerTraceSink(const std::wstring& line);

/// The value of an environment variable; empty when it is not set.
std::wstring Win32EnvironmentValue(const wchar_t* name);
/// The trace a KORVO_TRACE value asks for: an absolute path appends to that file (a link,
/// anything but a file on a disk, or one that cannot be opened gives none); anything else gives none.
std::unique_ptr<TraceOutput> OpenWin32Trace(const std::wstring& value);

/// The Windows platform of this process.
std::unique_ptr<Platform> CreatePlatform();

/// The Windows process-wide calls, tracing failures into `sink`.
std::unique_ptr<System> CreateSystem(Win32TraceSink sink = DebuggerTraceSink);

/// In an elevated process, has Windows refuse to follow the junctions and links that
/// non-administrators made (where this Windows knows that policy); true when it is on.
bool RefuseUntrustedRedirection();

}  // namespace korvo
