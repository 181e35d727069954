// Windows: the registry.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The registry through advapi32, in the 32-bit view unless a name asks for the 64-bit one.
class Win32Registry : public Registry {
 public:
  /// A string value unexpanded, a number as signed decimal text; fails for other types.
  std::wstring Read(const std::wstring& name) override;
  /// Creates the key and its parents when missing, then sets the value.
  void Write(const std::wstring& name, const RegValue& value, RegistryType type) override;
  /// Deletes a value, or a key (name ending in "\") that has no subkeys.
  void Delete(const std::wstring& name) override;
};

}  // namespace korvo
