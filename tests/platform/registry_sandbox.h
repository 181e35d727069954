// A private corner of the registry for one contract test, removed afterwards:
// a fresh store in a temp folder on POSIX, a uniquely named key on Windows.
#pragma once

#include <memory>
#include <string>

namespace korvo::testing {

class RegistrySandbox {
 public:
  RegistrySandbox();
  ~RegistrySandbox();
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  /// The sandbox key under HKCU\Software, as "HKCU\Software\<unique>\"; names are built on it.
  const std::wstring& Base() const { return base_; }
  /// The sandbox key's name below HKEY_CURRENT_USER, such as "Software\<unique>".
  std::wstring KeyPath() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::wstring base_;
};

}  // namespace korvo::testing
