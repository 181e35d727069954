// Windows: the registry behind the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The registry through advapi32, always in the 32-bit view.
class Win32Registry {
 public:
  std::wstring Read(const std::wstring& name);
  void Write(const std::wstring& name, const RegValue& value, const std::wstring& type);
  void Delete(const std::wstring& name);
};

}  // namespace korvo
