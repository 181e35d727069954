// POSIX: the registry store.
#pragma once

#include <optional>
#include <string>

#include "platform/layer.h"

namespace korvo {

/// The registry as one SQLite file, $XDG_DATA_HOME/korvo/registry.sqlite3; every
/// call opens it, does its work in one transaction and closes it again.
class PosixRegistry : public RegistryStore {
 public:
  /// A store; `untouched` reads the file as it lies on disk, with no lock, log or side file.
  explicit PosixRegistry(bool untouched = false);
  ~PosixRegistry() override;
  PosixRegistry(const PosixRegistry&) = delete;
  PosixRegistry& operator=(const PosixRegistry&) = delete;

  /// A string value with its text as stored, a number with its number; nothing for other types.
  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) override;
  /// Creates the key and its parents when missing, then sets the value.
  void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) override;
  /// Deletes a value, or a key (name ending in "\") that has no subkeys.
  void Delete(const std::wstring& name, const RegistryName& parsed) override;

 private:
  bool untouched_;
};

/// Where the store lives: $XDG_DATA_HOME (when absolute) or ~/.local/share, plus korvo/registry.sqlite3.
std::string PosixRegistryPath();

}  // namespace korvo
