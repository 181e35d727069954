// POSIX: a shared library opened at run time, for the few commands that need one.
#pragma once

#include <string>

namespace korvo {

/// An owned dlopen handle, closed on release; empty when the library could not be loaded.
class SharedLibrary {
 public:
  /// Opens `soname` with every symbol bound now, kept out of the global namespace.
  explicit SharedLibrary(const char* soname);
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  SharedLibrary& operator=(SharedLibrary&&) = delete;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  /// True when the library is loaded.
  explicit operator bool() const { return handle_ != nullptr; }

  /// Sets `function` to the named symbol of the library or its dependencies; false when missing.
  template <typename Function>
  bool Resolve(const char* name, Function& function) const {
    void* address = Find(name);
    // POSIX guarantees that a function's address survives the trip through void*.
    function = reinterpret_cast<Function>(address);
    return address != nullptr;
  }

 private:
  void* Find(const char* name) const;
  void* handle_;
};

}  // namespace korvo
