// POSIX: whole-tree walks that never follow a symbolic link and keep a bounded
// number of descriptors open, however deep the tree.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/error_posix.h"

namespace korvo {

/// Removes the folder `name` inside the open folder `parentFd` with everything
/// in it; links are removed, never followed. With `force`, read-only entries go
/// too (folders are made writable to be emptied). Stops at the first failure,
/// which it returns.
SysResult RemoveTree(int parentFd, const std::string& name, bool force);

/// Removes the entry `name` (anything but a folder) from the open folder; without `force` a
/// read-only file stays (EACCES).
SysResult RemoveFileEntry(int folderFd, const std::string& name, bool force);

/// Total size in bytes of the regular files in the open folder and all its
/// subfolders, links not followed; fails when a subfolder cannot be read.
SysResult TreeSize(int folderFd, std::uint64_t& bytes);

}  // namespace korvo
