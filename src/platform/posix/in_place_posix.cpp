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
// A file gone from its name since it was looked at is a file not found, as the system says.
SysResult Gone() { return SysResult::Errno(ENOENT); }

SysResult NotRegular() { return SysResult::Refused(Reason::kNotRegularFile); }

SysResult StillThere(int folder, const std::string& name, const struct stat& looked) {
  struct stat now {};
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return SysResult::LastErrno();
  if (!S_ISREG(now.st_mode)) return NotRegular();
  return Same(now, looked) ? SysResult() : Gone();
}

// InPlaceRefusal with the folder already looked at.
SysResult Refusal(const struct stat& holder, const struct stat& entry) {
  if (!S_ISDIR(entry.st_mode) && entry.st_nlink > 1) return SysResult::Refused(Reason::kHardLinked);
  // Anyone who may rename in a folder may have put another owner's file there under this name.
  if (!TrustedFolder(holder) && entry.st_uid != holder.st_uid) return SysResult::Refused(Reason::kForeignFile);
  return {};
}

}  // namespace

SysResult InPlaceRefusal(int folder, const struct stat& entry) {
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return SysResult::LastErrno();
  return Refusal(holder, entry);
}

SysResult OpenContents(int folder, const std::string& name, const struct stat& looked, UniqueFd& out) {
  if (!S_ISREG(looked.st_mode)) return NotRegular();
  if (SysResult there = StillThere(folder, name, looked); !there) return there;
  // Reading to report leaves the access time as it was, where the owner or root reads.
  UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOATIME | kOpenFlags));
  if (!fd && errno == EPERM) fd = UniqueFd(::openat(folder, name.c_str(), O_RDONLY | kOpenFlags));
  if (!fd) {
    // O_NOFOLLOW met a link swapped in since the look.
    const SysResult opened = SysResult::LastErrno();
    return opened.Is(ELOOP) ? NotRegular() : opened;
  }
  struct stat opened {};
  if (::fstat(fd.Get(), &opened) != 0) return SysResult::LastErrno();
  if (!S_ISREG(opened.st_mode)) return NotRegular();
  if (!Same(opened, looked)) return Gone();
  // Reading changes nothing, so a second name matters only where someone else may have put
  // it: in a trusted folder a program's hard-linked twin (common in /usr) is reported as any file.
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return SysResult::LastErrno();
  if (!TrustedFolder(holder)) {
    if (SysResult refused = Refusal(holder, opened); !refused) return refused;
  }
  out = std::move(fd);
  return {};
}

Changeable OpenEntry(int target, int folder, const std::string& name) {
  Changeable entry;
  entry.target = target;
  struct stat looked {};
  if (::fstat(target, &looked) != 0) return entry;
  if (S_ISDIR(looked.st_mode)) {
    // Without a listing of its own, the folder is left to `target`.
    (void)OpenForListing(target, entry.own);
    return entry;
  }
  if (!S_ISREG(looked.st_mode) || !StillThere(folder, name, looked)) return entry;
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

SysResult OpenForChange(int target, int folder, const std::string& name, Changeable& out) {
  out = OpenEntry(target, folder, name);
  struct stat entry {};
  if (::fstat(out.Fd(), &entry) != 0) return SysResult::LastErrno();
  if (!S_ISDIR(entry.st_mode)) return InPlaceRefusal(folder, entry);
  // A folder stands in the folder above it, whatever name it was reached by.
  const UniqueFd above(::openat(target, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!above) return SysResult::LastErrno();
  return InPlaceRefusal(above.Get(), entry);
}

SysResult ChangeModeOfPath(int pathFd, mode_t mode) {
  const SysResult changed = SysResult::Call(::syscall(SYS_fchmodat2, pathFd, "", mode, AT_EMPTY_PATH));
  // An older kernel, or a sandbox that filters the call, is gone round through /proc.
  if (changed || (!changed.Is(ENOSYS) && !changed.Is(EPERM) && !changed.Is(EINVAL))) return changed;
  return SysResult::Call(::chmod(DescriptorPath(pathFd).c_str(), mode));
}

SysResult ChangeMode(const Changeable& entry, mode_t mode) {
  if (entry.own) return SysResult::Call(::fchmod(entry.own.Get(), mode));
  return ChangeModeOfPath(entry.target, mode);
}

// A bare path descriptor takes no f*xattr call: it is named through /proc.
SysResult GetAttribute(const Changeable& entry, const char* name, void* value, std::size_t size, std::size_t& got) {
  const ssize_t length = entry.own ? ::fgetxattr(entry.own.Get(), name, value, size)
                                   : ::getxattr(DescriptorPath(entry.target).c_str(), name, value, size);
  if (length < 0) return SysResult::LastErrno();
  got = static_cast<std::size_t>(length);
  return {};
}

SysResult SetAttribute(const Changeable& entry, const char* name, const void* value, std::size_t size) {
  return SysResult::Call(entry.own ? ::fsetxattr(entry.own.Get(), name, value, size, 0)
                                   : ::setxattr(DescriptorPath(entry.target).c_str(), name, value, size, 0));
}

SysResult RemoveAttribute(const Changeable& entry, const char* name) {
  return SysResult::Call(entry.own ? ::fremovexattr(entry.own.Get(), name)
                                   : ::removexattr(DescriptorPath(entry.target).c_str(), name));
}

}  // namespace korvo
