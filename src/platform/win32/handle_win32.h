// Windows: owners of kernel handles, so that no handle outlives an unwinding command.
#pragma once

#include <memory>

#include "platform/win32/windows_api.h"

namespace korvo {

/// Closes a kernel handle with CloseHandle.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
/// Ends a directory search with FindClose.
struct FindCloser {
  void operator()(HANDLE handle) const { FindClose(handle); }
};

/// A file handle (never INVALID_HANDLE_VALUE; empty instead).
using UniqueHandle = std::unique_ptr<void, HandleCloser>;
/// A FindFirstFileExW search handle (never INVALID_HANDLE_VALUE; empty instead).
using UniqueFindHandle = std::unique_ptr<void, FindCloser>;

}  // namespace korvo
