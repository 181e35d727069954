// Windows: the registry behind the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The registry through advapi32, in the 32-bit view unless a name asks for the 64-bit one.
class Win32Registry {
 public:
  /// A string value unexpanded, a number as signed decimal text; fails for other types.
  std::wstring Read(const std::wstring& name);
  /// Creates the key and its parents when missing, then sets the value.
  void Write(const std::wstring& name, const RegValue& value, const std::wstring& type);
  /// Deletes a value, or a key (name ending in "\") that has no subkeys.
  void Delete(const std::wstring& name);
};

}  // namespace korvo
