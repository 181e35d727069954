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

bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// Every extended attribute the copy may carry (user.DOSATTRIB holds hidden,
// system and archive). A file system without them, or a namespace the caller
// may not write, costs those attributes only, as for any copying tool.
int CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return Unsupported(errno) ? 0 : errno;
    if (size == 0) return 0;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t size = 0;
    for (;;) {
      size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(from, name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) {
      if (errno == ENODATA) continue;
      return errno;
    }
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (Unsupported(errno) || errno == EPERM || errno == EACCES) continue;
      return errno;
    }
  }
  return 0;
}

}  // namespace

int CopyFileContents(int from, int to) {
  std::vector<char> buffer(1 << 17);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
  struct stat info {};
  if (::fstat(from, &info) != 0) return errno;
  // The owner first: a change of owner clears the set-ID bits, and a copy that
  // cannot keep its owner must not carry them (root's copy of a user's
  // set-user-ID program would hand that program root's rights).
  mode_t mode = info.st_mode & 07777;
  if (::fchown(to, info.st_uid, info.st_gid) != 0) {
    if (errno != EPERM) return errno;
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (::fchown(to, static_cast<uid_t>(-1), info.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  if (const int error = CopyExtendedAttributes(from, to); error != 0) return error;
  // Mode and times follow the file, as a move would keep them.
  if (::fchmod(to, mode) != 0) return errno;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(to, times) != 0) return errno;
  if (::fsync(to) != 0) return errno;
  return 0;
}

int MoveAcross(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, Placing placing) {
  // Never follow a link and never wait on a FIFO or a device: only a regular
  // file is copied, anything else stays where it is.
  const UniqueFd source(
      ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!source) return errno == ELOOP ? EXDEV : errno;
  struct stat info {};
  if (::fstat(source.Get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EXDEV;
  // The copy is written under a temporary name beside its destination, so a
  // kill or a full disk leaves at most that name, never a partial file under
  // the real one.
  const int into = toFolder;
  std::string temporary;
  UniqueFd target;
  for (int attempt = 0; attempt < 100 && !target; ++attempt) {
    temporary = TemporaryName();
    target = UniqueFd(::openat(into, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target && errno != EEXIST) break;
  }
  if (!target) return errno;
  int error = CopyFileContents(source.Get(), target.Get());
  if (error == 0) error = target.Reset();
  if (error == 0) {
    if (placing == Placing::kReplace) {
      if (::renameat(into, temporary.c_str(), into, toName.c_str()) != 0) error = errno;
    } else {
      error = RenameNoReplace(into, temporary, into, toName);
    }
  }
  if (error != 0) {
    ::unlinkat(into, temporary.c_str(), 0);
    return error;
  }
  if (const UniqueFd folder(OpenForListing(into)); folder) ::fsync(folder.Get());
  // The source goes from the folder it was opened in, and only while its name
  // still holds the file that was copied: anything put there since stays.
  struct stat now {};
  if (::fstatat(fromFolder, fromName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (now.st_dev != info.st_dev || now.st_ino != info.st_ino) return EBUSY;
  return ::unlinkat(fromFolder, fromName.c_str(), 0) == 0 ? 0 : errno;
}

int RenameNoReplace(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
  const char* from = fromName.c_str();
  const char* to = toName.c_str();
  if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without the no-replace flag: a hard link refuses an existing
  // name atomically; folders (and files where links are not allowed) get a check.
  struct stat info {};
  if (::fstatat(fromFolder, from, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) {
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
      if (::unlinkat(fromFolder, from, 0) == 0) return 0;
      const int error = errno;
      ::unlinkat(toFolder, to, 0);
      return error;
    }
    if (errno == EEXIST || errno == EXDEV || errno == ENOENT || errno == ENOTDIR) return errno;
  }
  if (::fstatat(toFolder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

int MovePosixEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
  int error = RenameNoReplace(fromFolder, fromName, toFolder, toName);
  // Only a regular file is copied across file systems; a folder is not, as
  // Windows does not move one across volumes.
  if (error == EXDEV) error = MoveAcross(fromFolder, fromName, toFolder, toName, Placing::kNoReplace);
  // The source was there, so a missing name is the destination's folder.
  return error == ENOENT ? ENOTDIR : error;
}

}  // namespace korvo
