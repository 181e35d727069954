// POSIX: whole-tree walks that never follow a symbolic link and keep a bounded
// number of descriptors open, however deep the tree.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace korvo {

/// Removes the folder `name` inside the open folder `parentFd` with everything
/// in it; links are removed, never followed. With `force`, read-only entries go
/// too (folders are made writable to be emptied). Stops at the first failure,
/// which it returns.
Outcome RemoveTree(int parentFd, const std::string& name, bool force);

/// Removes the entry `name` (anything but a folder) from the open folder; without `force` a
/// read-only file stays (EACCES). Returns 0 or the errno of the failure.
int RemoveFileEntry(int folderFd, const std::string& name, bool force);

/// Total size in bytes of the regular files in the open folder and all its
/// subfolders, links not followed; throws when a subfolder cannot be read.
std::uint64_t TreeSize(int folderFd, const wchar_t* operation, const std::wstring& subject);

}  // namespace korvo
