// POSIX: file copies and moves between file systems, and renames that never replace.
#include "platform/posix/copy_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/handle_posix.h"
#include "platform/posix/reach_posix.h"

namespace korvo {

namespace {

// A file system without extended attributes, or without this one.
bool Unsupported(const SysResult& result) { return result.Is(ENOTSUP) || result.Is(EOPNOTSUPP); }

// Every extended attribute the copy may carry (user.DOSATTRIB holds hidden,
// system and archive). A file system without them, or a namespace the caller
// may not write, costs those attributes only, as for any copying tool.
SysResult CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) {
      const SysResult listed = SysResult::LastErrno();
      return Unsupported(listed) ? SysResult() : listed;
    }
    if (size == 0) return {};
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    // Grown since it was measured: measured again.
    if (const SysResult listed = SysResult::LastErrno(); !listed.Is(ERANGE)) return listed;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t size = 0;
    SysResult read;
    for (;;) {
      size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) {
        read = SysResult::LastErrno();
        break;
      }
      value.resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(from, name, value.data(), value.size());
      read = SysResult::Call(size);
      // Grown since it was measured: measured again.
      if (read || !read.Is(ERANGE)) break;
    }
    if (!read) {
      // Removed since it was listed.
      if (read.Is(ENODATA)) continue;
      return read;
    }
    if (const SysResult written =
            SysResult::Call(::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0));
        !written) {
      if (Unsupported(written) || written.Is(EPERM) || written.Is(EACCES)) continue;
      return written;
    }
  }
  return {};
}

// Writes all of `bytes`.
SysResult WriteAll(int to, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(to, bytes + done, size - done);
    if (put < 0) {
      if (const SysResult wrote = SysResult::LastErrno(); !wrote.Is(EINTR)) return wrote;
      continue;
    }
    done += static_cast<std::size_t>(put);
  }
  return {};
}

}  // namespace

SysResult CopyFileContents(int from, int to) {
  std::vector<char> buffer(1 << 17);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (const SysResult read = SysResult::LastErrno(); !read.Is(EINTR)) return read;
      continue;
    }
    if (got == 0) break;
    if (SysResult wrote = WriteAll(to, buffer.data(), static_cast<std::size_t>(got)); !wrote) return wrote;
  }
  struct stat info {};
  if (::fstat(from, &info) != 0) return SysResult::LastErrno();
  // The owner first: a change of owner clears the set-ID bits, and a copy that
  // cannot keep its owner must not carry them (root's copy of a user's
  // set-user-ID program would hand that program root's rights).
  mode_t mode = info.st_mode & 07777;
  if (const SysResult owned = SysResult::Call(::fchown(to, info.st_uid, info.st_gid)); !owned) {
    if (!owned.Is(EPERM)) return owned;
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (::fchown(to, static_cast<uid_t>(-1), info.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  if (SysResult copied = CopyExtendedAttributes(from, to); !copied) return copied;
  // Mode and times follow the file, as a move would keep them.
  if (::fchmod(to, mode) != 0) return SysResult::LastErrno();
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(to, times) != 0) return SysResult::LastErrno();
  return SysResult::Call(::fsync(to));
}

SysResult MoveAcross(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                     Placing placing) {
  // Anything but a regular file stays where it is, as Windows moves no such thing across volumes.
  const SysResult notAFile = SysResult::Errno(EXDEV);
  // Never follow a link and never wait on a FIFO or a device: only a regular
  // file is copied, anything else stays where it is.
  const UniqueFd source(
      ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source) {
    // O_NOFOLLOW met a link.
    const SysResult opened = SysResult::LastErrno();
    return opened.Is(ELOOP) ? notAFile : opened;
  }
  struct stat info {};
  if (::fstat(source.Get(), &info) != 0) return SysResult::LastErrno();
  if (!S_ISREG(info.st_mode)) return notAFile;
  // The copy is written under a temporary name beside its destination, so a
  // kill or a full disk leaves at most that name, never a partial file under
  // the real one.
  const int into = toFolder;
  std::string temporary;
  UniqueFd target;
  SysResult made;
  for (int attempt = 0; attempt < 100 && !target; ++attempt) {
    temporary = TemporaryName();
    target = UniqueFd(::openat(into, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target) break;
    made = SysResult::LastErrno();
    // A name taken already: another one.
    if (!made.Is(EEXIST)) break;
  }
  if (!target) return made;
  SysResult moved = CopyFileContents(source.Get(), target.Get());
  if (moved) moved = target.Reset();
  if (moved) {
    moved = placing == Placing::kReplace ? SysResult::Call(::renameat(into, temporary.c_str(), into, toName.c_str()))
                                         : RenameNoReplace(into, temporary, into, toName);
  }
  if (!moved) {
    ::unlinkat(into, temporary.c_str(), 0);
    return moved;
  }
  if (UniqueFd folder; OpenForListing(into, folder)) ::fsync(folder.Get());
  // The source goes from the folder it was opened in, and only while its name
  // still holds the file that was copied: anything put there since stays.
  struct stat now {};
  if (::fstatat(fromFolder, fromName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return SysResult::LastErrno();
  if (now.st_dev != info.st_dev || now.st_ino != info.st_ino) return SysResult::Errno(EBUSY);
  return SysResult::Call(::unlinkat(fromFolder, fromName.c_str(), 0));
}

SysResult RenameNoReplace(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
  const char* from = fromName.c_str();
  const char* to = toName.c_str();
  const SysResult renamed = SysResult::Call(::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE));
  if (renamed || (!renamed.Is(EINVAL) && !renamed.Is(ENOSYS) && !renamed.Is(ENOTSUP))) return renamed;
  // File systems without the no-replace flag: a hard link refuses an existing
  // name atomically; folders (and files where links are not allowed) get a check.
  struct stat info {};
  if (::fstatat(fromFolder, from, &info, AT_SYMLINK_NOFOLLOW) != 0) return SysResult::LastErrno();
  if (!S_ISDIR(info.st_mode)) {
    const SysResult linked = SysResult::Call(::linkat(fromFolder, from, toFolder, to, 0));
    if (linked) {
      const SysResult unlinked = SysResult::Call(::unlinkat(fromFolder, from, 0));
      if (!unlinked) ::unlinkat(toFolder, to, 0);
      return unlinked;
    }
    // What a rename would fail with too; any other refusal of the link is left to the check.
    if (linked.Is(EEXIST) || linked.Is(EXDEV) || linked.Is(ENOENT) || linked.Is(ENOTDIR)) return linked;
  }
  if (::fstatat(toFolder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return SysResult::Errno(EEXIST);
  return SysResult::Call(::renameat(fromFolder, from, toFolder, to));
}

SysResult MovePosixEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
  const SysResult renamed = RenameNoReplace(fromFolder, fromName, toFolder, toName);
  // Only a regular file is copied across file systems; a folder is not, as
  // Windows does not move one across volumes.
  if (renamed.Is(EXDEV)) return MoveAcross(fromFolder, fromName, toFolder, toName, Placing::kNoReplace);
  return renamed;
}

}  // namespace korvo
