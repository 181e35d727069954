// POSIX: the registry store.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The registry as one SQLite file, $XDG_DATA_HOME/korvo/registry.sqlite3; every
/// call opens it, does its work in one transaction and closes it again.
class PosixRegistry : public Registry {
 public:
  PosixRegistry();
  ~PosixRegistry() override;
  PosixRegistry(const PosixRegistry&) = delete;
  PosixRegistry& operator=(const PosixRegistry&) = delete;

  /// A string value as stored, a number as signed decimal text; fails for other types.
  std::wstring Read(const std::wstring& name) override;
  /// Creates the key and its parents when missing, then sets the value.
  void Write(const std::wstring& name, const RegValue& value, RegistryType type) override;
  /// Deletes a value, or a key (name ending in "\") that has no subkeys.
  void Delete(const std::wstring& name) override;
};

/// Where the store lives: $XDG_DATA_HOME (when absolute) or ~/.local/share, plus korvo/registry.sqlite3.
std::string PosixRegistryPath();

}  // namespace korvo
