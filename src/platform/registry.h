// The Registry every platform runs: korvo's registry rules over a store of the platform's own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"

namespace korvo {

/// What a platform keeps of the registry, by parsed name. The rules every platform shares (the
/// name's form, a value's text, that a root is never deleted) are the shared Registry's.
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  /// The value as stored, its type with its text or number; nothing for a type korvo does not read.
  /// Fails with "file not found" for a missing key or value.
  virtual std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) = 0;
  /// Creates the key and its parents when missing, then sets the value.
  virtual void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) = 0;
  /// Deletes a value, or a key below its root (name ending in "\\") with its values; fails with
  /// "file not found" for a missing key or value and "access denied" for a key with subkeys.
  virtual void Delete(const std::wstring& name, const RegistryName& parsed) = 0;
};

/// The registry object over a store.
std::unique_ptr<Registry> CreateRegistry(std::unique_ptr<RegistryStore> store);

}  // namespace korvo
