// What each OS layer defines, under the same names on every OS. The shared code
// builds the Platform, the FileSystem, the Shell and the Registry from these, so a layer holds only its OS calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/formats/lnk_writer.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shared/file_rules.h"
#include "platform/shell.h"

namespace korvo {

/// The layer's disk calls, one set per file-system object.
std::unique_ptr<Disk> CreateDisk();
/// The file-system object over the layer's disk calls, one per command.
std::unique_ptr<FileSystem> CreateFileSystem();
/// The layer's registry store, one per registry object.
std::unique_ptr<RegistryStore> CreateRegistryStore();
/// The registry object over the layer's store, one per command.
std::unique_ptr<Registry> CreateRegistry();
/// The shell object over the layer's calls below.
std::unique_ptr<Shell> CreateShell();
/// The platform over the layer's objects, the process-wide calls and the trace output it is handed
/// (none: the trace writes nothing); with `dryRun`, one that reads the layer and changes nothing.
std::unique_ptr<Platform> CreatePlatform(std::unique_ptr<System> system, std::unique_ptr<TraceOutput> trace = nullptr,
                                         bool dryRun = false);

/// The layer's shell calls (as ShellCalls names them).
std::wstring SpecialFolderPath(const std::wstring& name);
void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields);
void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes);
std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path);

}  // namespace korvo
