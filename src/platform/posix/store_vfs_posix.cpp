// POSIX: the registry store's SQLite VFS: the store and its side files opened by korvo's rules.
//
// SQLite's default (unix) VFS opens the store through xOpen, but the shared-memory
// file ("-shm") with a plain open(2) of its own that no xOpen wrapper sees, and as
// root it hands every side file it opens to the store's owner. So the rules sit
// where every one of those opens passes: the default VFS's "open" system call,
// replaced through xSetSystemCall. Names of the store's folder by descriptor are
// opened there, checked on a bare descriptor and then opened through it; every
// other name goes to the call SQLite had. The VFS registered here only keeps
// SQLite from turning such a name back into path text, and opens nothing else.
#include "platform/posix/store_vfs_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/posix/handle_posix.h"

namespace korvo {
namespace {

using OpenCall = int (*)(const char*, int, int);

// Set once, before the first connection, while SQLite is loaded.
sqlite3_vfs* base = nullptr;
OpenCall systemOpen = nullptr;
sqlite3_vfs shim{};

// As DescriptorPath names an open descriptor.
constexpr std::string_view kDescriptorFolder = "/proc/self/fd/";
// The name SQLite gives the file whose pages it maps and shares between processes.
constexpr std::string_view kSharedMemorySuffix = "-shm";

// "/proc/self/fd/N/name" as StoreFileName makes it: the folder's descriptor and
// the one name in it; false for any other path (the folder itself among them).
bool InStoreFolder(std::string_view path, int& folder, std::string_view& name) {
  if (path.substr(0, kDescriptorFolder.size()) != kDescriptorFolder) return false;
  path.remove_prefix(kDescriptorFolder.size());
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(path.data(), path.data() + slash, folder);
  if (error != std::errc() || end != path.data() + slash || slash == 0) return false;
  name = path.substr(slash + 1);
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Opens `name` in the folder as open(2) would with `flags`, but only a file fit
// for the store. The name is looked at through a bare descriptor first (closing
// one drops no lock SQLite holds on the file in this process) and then opened
// through that descriptor, so what was checked is what is opened. A missing file
// is made exclusively: new, it has one link and is korvo's own.
int OpenInStoreFolder(int folder, const std::string& name, int flags, mode_t mode) {
  struct stat owner {};
  if (::fstat(folder, &owner) != 0) return -1;
  // SQLite maps the shared-memory file; were it another user's, that user could truncate
  // it under korvo and kill it with SIGBUS. Such a store is used without it (registry_posix.cpp).
  if (name.ends_with(kSharedMemorySuffix) && owner.st_uid != ::geteuid()) {
    errno = EACCES;
    return -1;
  }
  // Another process making the file between the look and the making sends it round again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd look(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!look) {
      if (errno != ENOENT || (flags & O_CREAT) == 0) return -1;
      const int made = ::openat(folder, name.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (made >= 0 || errno != EEXIST || (flags & O_EXCL) != 0) return made;
      continue;
    }
    int error = 0;
    struct stat info {};
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
      error = EEXIST;
    } else if (::fstat(look.Get(), &info) != 0) {
      error = errno;
    } else if (!FitForStore(info, owner.st_uid)) {
      error = S_ISLNK(info.st_mode) ? ELOOP : EACCES;
    }
    if (error == 0) {
      // The descriptor's own path leads to the file it holds, not through the name again.
      const int fd = ::open(DescriptorPath(look.Get()).c_str(), (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC);
      if (fd >= 0) return fd;
      error = errno;
    }
    // Closed before errno is set for SQLite: a close may set it too.
    (void)look.Reset();
    errno = error;
    return -1;
  }
  errno = EEXIST;
  return -1;
}

// Stands in for open(2) in SQLite's default VFS.
int GuardedOpen(const char* path, int flags, int mode) {
  int folder = -1;
  std::string_view name;
  if (path == nullptr || !InStoreFolder(path, folder, name)) return systemOpen(path, flags, mode);
  return OpenInStoreFolder(folder, std::string(name), flags, static_cast<mode_t>(mode));
}

int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  int folder = -1;
  std::string_view leaf;
  // A name the store did not make is not opened here; nameless temporary files are made exclusively.
  if (name != nullptr && !InStoreFolder(name, folder, leaf)) return SQLITE_CANTOPEN;
  return base->xOpen(base, name, file, flags, outFlags);
}

// SQLite's own form of a name resolves the links in it, the descriptor's among
// them, back into path text; the store's names are whole as they are.
int ShimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  int folder = -1;
  std::string_view leaf;
  if (!InStoreFolder(name, folder, leaf)) return base->xFullPathname(base, name, size, out);
  const std::size_t length = std::strlen(name);
  if (length >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncFolder) { return base->xDelete(base, name, syncFolder); }
int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
  return base->xAccess(base, name, flags, result);
}
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void ShimDlError(sqlite3_vfs*, int size, char* message) { base->xDlError(base, size, message); }
void (*ShimDlSym(sqlite3_vfs*, void* library, const char* symbol))() { return base->xDlSym(base, library, symbol); }
void ShimDlClose(sqlite3_vfs*, void* library) { base->xDlClose(base, library); }
int ShimRandomness(sqlite3_vfs*, int size, char* out) { return base->xRandomness(base, size, out); }
int ShimSleep(sqlite3_vfs*, int microseconds) { return base->xSleep(base, microseconds); }
int ShimCurrentTime(sqlite3_vfs*, double* now) { return base->xCurrentTime(base, now); }
int ShimGetLastError(sqlite3_vfs*, int size, char* message) { return base->xGetLastError(base, size, message); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return base->xCurrentTimeInt64(base, now); }

}  // namespace

bool FitForStore(const struct stat& file, uid_t folderOwner) {
  return S_ISREG(file.st_mode) && file.st_nlink == 1 && file.st_uid == folderOwner;
}

std::string StoreFileName(int folderFd, const std::string& name) { return DescriptorPath(folderFd) + "/" + name; }

bool RegisterStoreVfs(decltype(&sqlite3_vfs_find) find, decltype(&sqlite3_vfs_register) add) {
  base = find(nullptr);
  // Only the unix VFS promises that its files are opened through its "open" call.
  if (base == nullptr || base->zName == nullptr || std::strncmp(base->zName, "unix", 4) != 0 || base->iVersion < 3 ||
      base->xGetSystemCall == nullptr || base->xSetSystemCall == nullptr || base->xCurrentTimeInt64 == nullptr) {
    return false;
  }
  systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
  if (systemOpen == nullptr ||
      base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&GuardedOpen)) != SQLITE_OK) {
    return false;
  }
  shim.iVersion = 2;
  shim.szOsFile = base->szOsFile;
  shim.mxPathname = base->mxPathname;
  shim.zName = kStoreVfs;
  shim.xOpen = ShimOpen;
  shim.xDelete = ShimDelete;
  shim.xAccess = ShimAccess;
  shim.xFullPathname = ShimFullPathname;
  shim.xDlOpen = ShimDlOpen;
  shim.xDlError = ShimDlError;
  shim.xDlSym = ShimDlSym;
  shim.xDlClose = ShimDlClose;
  shim.xRandomness = ShimRandomness;
  shim.xSleep = ShimSleep;
  shim.xCurrentTime = ShimCurrentTime;
  shim.xGetLastError = ShimGetLastError;
  shim.xCurrentTimeInt64 = ShimCurrentTimeInt64;
  return add(&shim, 0) == SQLITE_OK;
}

}  // namespace korvo
