// The Shell every platform runs: korvo's shortcut rules over the few calls a platform makes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/formats/lnk_writer.h"
#include "platform/platform.h"

namespace korvo {

/// What a platform does for the shell: a special folder's path, the two shortcut files, the
/// associated program. The fields and bytes it is handed have passed the shared rules.
class ShellCalls {
 public:
  virtual ~ShellCalls() = default;
  /// Path of a special folder by its shell name, no trailing separator; fails for a name with no counterpart.
  virtual std::wstring SpecialFolderPath(const std::wstring& name) = 0;
  /// Writes a ".lnk" shell link holding these fields at `name` inside `folder` (as Shell::SaveLink).
  virtual void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) = 0;
  /// Creates or replaces a ".url" file with these bytes at `name` inside `folder` (as Shell::SaveUrl).
  virtual void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) = 0;
  /// The absolute path of the program that opens the file; nothing when there is none or the lookup failed.
  virtual std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) = 0;
};

/// The shell object over a platform's calls.
std::unique_ptr<Shell> CreateShell(std::unique_ptr<ShellCalls> calls);

}  // namespace korvo
