// POSIX: the SQLite VFS through which the registry store opens itself and every
// file SQLite keeps beside it, by korvo's rules rather than SQLite's own.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace korvo {

/// The name of the VFS the store is opened through.
inline constexpr const char* kStoreVfs = "korvo-store";

/// Whether a file found in the store's folder may be opened as the store or one
/// of its side files: a plain file with one link, owned by the folder's owner.
bool FitForStore(const struct stat& file, uid_t folderOwner);

/// The name SQLite is given for `name` in the open folder `folderFd`: the folder
/// by descriptor ("/proc/self/fd/N/name"), so the side files SQLite names after
/// it are opened in that folder and no other.
std::string StoreFileName(int folderFd, const std::string& name);

/// Registers kStoreVfs over SQLite's default VFS, and has the default VFS open
/// every name StoreFileName made by korvo's rules; false when this SQLite offers
/// no way to do that (the store is then not opened at all). The shared-memory file
/// ("-shm") of a store in a folder of another user than this process's is never
/// opened, so never mapped: such a store must be opened in exclusive locking mode.
bool RegisterStoreVfs(decltype(&sqlite3_vfs_find) find, decltype(&sqlite3_vfs_register) add);

}  // namespace korvo
