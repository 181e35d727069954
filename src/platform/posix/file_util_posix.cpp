// POSIX: owned descriptors and directory streams, path forms and the errno-to-reason table.
#include "platform/posix/file_util_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/posix/platform_posix.h"
#include "platform/shared/unicode.h"

namespace korvo {

UniqueFd::~UniqueFd() { Reset(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::Reset() {
  if (fd_ < 0) return 0;
  // Linux frees the descriptor even when close reports an error: never retry.
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

void DirCloser::operator()(DIR* stream) const { ::closedir(stream); }

UniqueDir OpenDirStream(int folderFd) {
  const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    const int error = errno;
    ::close(copy);
    errno = error;
  }
  return UniqueDir(stream);
}

std::optional<std::string> NativePath(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::nullopt;
  return ToNativePath(path);
}

PathParts SplitLast(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {".", native};
  // "/x" lives in the root; "a//x" in "a".
  std::size_t end = slash;
  while (end > 0 && native[end - 1] == '/') --end;
  return {end == 0 ? "/" : native.substr(0, end), native.substr(slash + 1)};
}

bool EndsWithSeparator(const std::string& native) { return !native.empty() && native.back() == '/'; }

std::string AbsolutePath(const std::string& native) {
  std::string full;
  if (native.empty() || native.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      // Without the current folder (removed, or unreadable) a relative path is
      // left to the system to resolve; folded by text it would land at the root.
      if (errno != ERANGE) return native;
      buffer.resize(buffer.size() * 2);
    }
    full = buffer.data();
    full += '/';
  }
  full += native;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= full.size()) {
    std::size_t next = full.find('/', at);
    if (next == std::string::npos) next = full.size();
    const std::string part = full.substr(at, next - at);
    if (part == "..") {
      // ".." of the root is the root, as on every system.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string result;
  for (const auto& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

Error ErrnoError(const std::wstring& operation, const std::wstring& subject, int error) {
  Reason reason = Reason::kOther;
  // The one translation of errno into korvo's words.
  switch (error) {
    case ENOENT: reason = Reason::kFileNotFound; break;
    case ENOTDIR: reason = Reason::kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: reason = Reason::kAccessDenied; break;
    case ETXTBSY:
    case EBUSY: reason = Reason::kFileInUse; break;
    case EEXIST: reason = Reason::kFileExists; break;
    case ENOTEMPTY: reason = Reason::kFolderNotEmpty; break;
    case EXDEV: reason = Reason::kOtherDrive; break;
    case EINVAL: reason = Reason::kInvalidArgument; break;
    case ENAMETOOLONG: reason = Reason::kNameTooLong; break;
    case EILSEQ: reason = Reason::kInvalidName; break;
    case ENOSPC:
    case EDQUOT: reason = Reason::kDiskFull; break;
    case ENOMEM: reason = Reason::kOutOfMemory; break;
    case ENOTSUP: reason = Reason::kNotSupported; break;
    default: break;
  }
  if (reason != Reason::kOther) return Error(operation, subject, reason);
  std::wstring text = FromUtf8(std::strerror(error));
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return Error(operation, subject, Reason::kOther, text);
}

void ThrowErrno(const wchar_t* operation, const std::wstring& subject, int error) {
  throw ErrnoError(operation, subject, error);
}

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
  // Mode and times follow the file, as a move would keep them.
  if (::fchmod(to, info.st_mode & 07777) != 0) return errno;
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(to, times) != 0) return errno;
  if (::fsync(to) != 0) return errno;
  return 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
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

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

}  // namespace korvo
