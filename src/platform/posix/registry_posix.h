// POSIX: the registry store behind the shell object.
#pragma once

#include <string>

#include "platform/platform.h"

namespace korvo {

/// The registry as one database file; opened on first use.
class PosixRegistry {
 public:
  PosixRegistry();
  ~PosixRegistry();
  PosixRegistry(const PosixRegistry&) = delete;
  PosixRegistry& operator=(const PosixRegistry&) = delete;

  std::wstring Read(const std::wstring& name);
  void Write(const std::wstring& name, const RegValue& value, const std::wstring& type);
  void Delete(const std::wstring& name);
};

}  // namespace korvo
