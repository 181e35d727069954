// Windows: the registry.
#pragma once

#include <optional>
#include <string>

#include "platform/layer.h"

namespace korvo {

/// The registry through advapi32, in the 32-bit view unless a name asks for the 64-bit one.
class Win32Registry : public RegistryStore {
 public:
  /// A string value unexpanded with its text as stored, a DWORD or QWORD with its number; nothing for other types.
  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) override;
  /// Creates the key and its parents when missing, then sets the value.
  void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) override;
  /// Deletes a value, or a key (name ending in "\") that has no subkeys.
  void Delete(const std::wstring& name, const RegistryName& parsed) override;
};

}  // namespace korvo
