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
#include "platform/posix/path_posix.h"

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

int MoveAcross(const std::string& fromPath, const std::string& toPath, Placing placing) {
  const SystemPath from(fromPath);
  const SystemPath to(toPath);
  // Never follow a link and never wait on a FIFO or a device: only a regular
  // file is copied, anything else stays where it is.
  const UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) return errno == ELOOP ? EXDEV : errno;
  struct stat info {};
  if (::fstat(source.Get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EXDEV;
  // The copy is written under a temporary name beside its destination, so a
  // kill or a full disk leaves at most that name, never a partial file under
  // the real one.
  const SystemPath folder(SplitLast(toPath).folder);
  std::string temporary = JoinPath(folder.str(), ".korvo-XXXXXX");
  UniqueFd target(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!target) return errno;
  int error = CopyFileContents(source.Get(), target.Get());
  if (error == 0) error = target.Reset();
  if (error == 0) {
    if (placing == Placing::kReplace) {
      if (::rename(temporary.c_str(), to.c_str()) != 0) error = errno;
    } else {
      error = RenameNoReplace(temporary, to.str());
    }
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  const UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent) ::fsync(parent.Get());
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& fromPath, const std::string& toPath) {
  const SystemPath from(fromPath);
  const SystemPath to(toPath);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without the no-replace flag: a hard link refuses an existing
  // name atomically; folders (and files where links are not allowed) get a check.
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return 0;
      const int error = errno;
      ::unlink(to.c_str());
      return error;
    }
    if (errno == EEXIST || errno == EXDEV || errno == ENOENT || errno == ENOTDIR) return errno;
  }
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace korvo
