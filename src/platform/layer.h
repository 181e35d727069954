// What each OS layer defines, under the same names on every OS. The shared code
// builds the Platform, the FileSystem and the Shell from these, so a layer holds only its OS calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/formats/lnk_writer.h"
#include "platform/platform.h"
#include "platform/shared/file_rules.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"

namespace korvo {

/// The layer's disk calls, one set per file-system object.
std::unique_ptr<Disk> CreateDisk();
/// The file-system object over the layer's disk calls, one per command.
std::unique_ptr<FileSystem> CreateFileSystem();
/// What a layer keeps of the registry, by parsed name. The rules every layer shares (the
/// name's form, a value's text, that a root is never deleted) are the shared Registry's.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  /// The value as stored, its type with its text or number; nothing for a type korvo does not read.
  virtual std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) = 0;
  /// Creates the key and its parents when missing, then sets the value.
  virtual void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) = 0;
  /// Deletes a value, or a key below its root (name ending in "\\") that has no subkeys.
  virtual void Delete(const std::wstring& name, const RegistryName& parsed) = 0;
};

/// The layer's registry store, one per registry object.
std::unique_ptr<RegistryStore> CreateRegistryStore();
/// The registry object over the layer's store, one per command.
std::unique_ptr<Registry> CreateRegistry();
/// The shell object over the layer's calls below.
std::unique_ptr<Shell> CreateShell();
/// The platform over the layer's objects, the process-wide calls and the trace output it is handed
/// (none: the trace writes nothing).
std::unique_ptr<Platform> CreatePlatform(std::unique_ptr<System> system, std::unique_ptr<TraceOutput> trace = nullptr);

/// Path of a special folder by its shell name, no trailing separator; fails for a name with no counterpart.
std::wstring SpecialFolderPath(const std::wstring& name);
/// Writes a ".lnk" shell link holding these fields at `name` inside `folder` (as Shell::SaveLink).
void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields);
/// Creates or replaces a ".url" file with these bytes at `name` inside `folder` (as Shell::SaveUrl).
void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes);
/// The absolute path of the program that opens the file; nothing when there is none or the lookup failed.
std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path);

}  // namespace korvo
