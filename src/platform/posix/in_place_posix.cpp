// POSIX: entries opened again for a change in place or a read of what they hold.
#include "platform/posix/in_place_posix.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/error_posix.h"
#include "platform/posix/reach_posix.h"

// Newer than the headers of some systems; the number is the same on every architecture.
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

namespace korvo {
namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` still holds the file looked at, looked at without opening it:
// opening a FIFO or a device swapped in meanwhile may block or do something.
int StillThere(int folder, const std::string& name, const struct stat& looked) {
  struct stat now {};
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(now.st_mode)) return kNotRegularEntry;
  return Same(now, looked) ? 0 : ENOENT;
}

// InPlaceRefusal with the folder already looked at.
int Refusal(const struct stat& holder, const struct stat& entry) {
  if (!S_ISDIR(entry.st_mode) && entry.st_nlink > 1) return kHardLinkedFile;
  // Anyone who may rename in a folder may have put another owner's file there under this name.
  if (!TrustedFolder(holder) && entry.st_uid != holder.st_uid) return kForeignFile;
  return 0;
}

}  // namespace

int InPlaceRefusal(int folder, const struct stat& entry) {
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return errno;
  return Refusal(holder, entry);
}

int OpenContents(int folder, const std::string& name, const struct stat& looked, UniqueFd& out) {
  if (!S_ISREG(looked.st_mode)) return kNotRegularEntry;
  if (const int error = StillThere(folder, name, looked); error != 0) return error;
  // Reading to report leaves the access time as it was, where the owner or root reads.
  UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOATIME | kOpenFlags));
  if (!fd && errno == EPERM) fd = UniqueFd(::openat(folder, name.c_str(), O_RDONLY | kOpenFlags));
  if (!fd) return errno == ELOOP ? kNotRegularEntry : errno;
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0) return errno;
  if (!S_ISREG(opened.st_mode)) return kNotRegularEntry;
  if (!Same(opened, looked)) return ENOENT;
  // Reading changes nothing, so a second name matters only where someone else may have put
  // it: in a trusted folder a program's hard-linked twin (common in /usr) is reported as any file.
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return errno;
  if (!TrustedFolder(holder)) {
    if (const int refused = Refusal(holder, opened); refused != 0) return refused;
  }
  out = std::move(fd);
  return 0;
}

Changeable OpenEntry(int target, int folder, const std::string& name) {
  Changeable entry;
  entry.target = target;
  struct stat looked {};
  if (::fstat(target, &looked) != 0) return entry;
  if (S_ISDIR(looked.st_mode)) {
    entry.own = UniqueFd(OpenForListing(target));
    return entry;
  }
  if (!S_ISREG(looked.st_mode) || StillThere(folder, name, looked) != 0) return entry;
  // Write access serves a file its owner may not read.
  for (const int access : {O_RDONLY, O_WRONLY}) {
    UniqueFd fd(::openat(folder, name.c_str(), access | kOpenFlags));
    if (!fd) continue;
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) == 0 && Same(opened, looked)) entry.own = std::move(fd);
    break;
  }
  return entry;
}

int OpenForChange(int target, int folder, const std::string& name, Changeable& out) {
  out = OpenEntry(target, folder, name);
  struct stat entry {};
  if (::fstat(out.Fd(), &entry) != 0) return errno;
  if (!S_ISDIR(entry.st_mode)) return InPlaceRefusal(folder, entry);
  // A folder stands in the folder above it, whatever name it was reached by.
  const UniqueFd above(::openat(target, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!above) return errno;
  return InPlaceRefusal(above.Get(), entry);
}

int ChangeModeOfPath(int pathFd, mode_t mode) {
  if (::syscall(SYS_fchmodat2, pathFd, "", mode, AT_EMPTY_PATH) == 0) return 0;
  // An older kernel, or a sandbox that filters the call.
  if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return errno;
  return ::chmod(DescriptorPath(pathFd).c_str(), mode) == 0 ? 0 : errno;
}

int ChangeMode(const Changeable& entry, mode_t mode) {
  if (entry.own) return ::fchmod(entry.own.Get(), mode) == 0 ? 0 : errno;
  return ChangeModeOfPath(entry.target, mode);
}

// A bare path descriptor takes no f*xattr call: it is named through /proc.
ssize_t GetAttribute(const Changeable& entry, const char* name, void* value, std::size_t size) {
  if (entry.own) return ::fgetxattr(entry.own.Get(), name, value, size);
  return ::getxattr(DescriptorPath(entry.target).c_str(), name, value, size);
}

int SetAttribute(const Changeable& entry, const char* name, const void* value, std::size_t size) {
  const int result = entry.own ? ::fsetxattr(entry.own.Get(), name, value, size, 0)
                               : ::setxattr(DescriptorPath(entry.target).c_str(), name, value, size, 0);
  return result == 0 ? 0 : errno;
}

int RemoveAttribute(const Changeable& entry, const char* name) {
  const int result =
      entry.own ? ::fremovexattr(entry.own.Get(), name) : ::removexattr(DescriptorPath(entry.target).c_str(), name);
  return result == 0 ? 0 : errno;
}

}  // namespace korvo
