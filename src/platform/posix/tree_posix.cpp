// POSIX: iterative tree removal and tree size on descriptor-relative calls.
#include "platform/posix/tree_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/posix/attributes_posix.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"
#include "platform/posix/in_place_posix.h"

namespace korvo {
namespace {

// Folders further up than this are closed and found again through ".." (checked
// by device and inode), so a deep tree cannot run out of descriptors.
constexpr std::size_t kOpenWindow = 64;

struct Frame {
  std::string name;
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t mount = 0;
  std::vector<std::string> subfolders;
};

struct Listing {
  std::vector<std::pair<ino_t, std::string>> files;
  std::vector<std::string> folders;
  std::uint64_t bytes = 0;
};

class TreeWalk {
 public:
  TreeWalk(bool removing, bool force, const wchar_t* operation, const std::wstring& subject)
      : removing_(removing), force_(force), operation_(operation), subject_(subject) {}

  std::uint64_t Run(int baseFd, const std::string& name, bool followTop) {
    std::vector<Frame> frames;
    frames.push_back(Enter(baseFd, MountOf(baseFd), name, followTop));
    while (!frames.empty()) {
      if (!frames.back().subfolders.empty()) {
        const std::string next = std::move(frames.back().subfolders.back());
        frames.back().subfolders.pop_back();
        Frame child = Enter(frames.back().fd.Get(), frames.back().mount, next, false);
        frames.push_back(std::move(child));
        if (frames.size() > kOpenWindow) frames[frames.size() - kOpenWindow - 1].fd.Reset();
        continue;
      }
      Frame done = std::move(frames.back());
      frames.pop_back();
      int parentFd = baseFd;
      if (!frames.empty()) {
        Refind(frames.back(), done.fd.Get());
        parentFd = frames.back().fd.Get();
      }
      done.fd.Reset();
      if (removing_ && ::unlinkat(parentFd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) Fail(errno);
    }
    return bytes_;
  }

 private:
  [[noreturn]] void Fail(int error) const { ThrowErrno(operation_, subject_, error); }

  // A folder without read or search permission is opened as a bare path first,
  // so that it can be made accessible without ever following a link.
  int OpenGranted(int parentFd, const std::string& name) const {
    const UniqueFd pathFd(::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!pathFd) return -1;
    struct stat info {};
    if (::fstat(pathFd.Get(), &info) != 0) return -1;
    if (const int error = ChangeModeOfPath(pathFd.Get(), (info.st_mode & 07777) | S_IRWXU); error != 0) {
      errno = error;
      return -1;
    }
    return ::openat(pathFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  // The mount a folder lies in: its mount id where the kernel reports one (a bind
  // mount of a folder on the same file system shares its device), else its device.
  std::uint64_t MountOf(int fd) const {
    if (!removing_) return 0;
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) != 0) Fail(errno);
    if ((info.stx_mask & STATX_MNT_ID) != 0) return info.stx_mnt_id;
    return (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
  }

  Frame Enter(int parentFd, std::uint64_t parentMount, const std::string& name, bool follow) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = ::openat(parentFd, name.c_str(), flags);
    if (fd < 0 && errno == EACCES && removing_ && force_) fd = OpenGranted(parentFd, name);
    if (fd < 0) Fail(errno);
    Frame frame;
    frame.name = name;
    frame.fd = UniqueFd(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail(errno);
    frame.device = info.st_dev;
    frame.inode = info.st_ino;
    // A file system mounted inside the tree is not the tree's to empty: it is
    // left alone, and the folder holding it cannot go.
    frame.mount = MountOf(fd);
    if (frame.mount != parentMount) Fail(ENOTEMPTY);
    if (removing_ && (info.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR)) {
      if (force_) {
        if (::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) Fail(errno);
      } else if (IsReadOnlyMode(info.st_mode)) {
        Fail(EACCES);
      }
    }
    Listing listing = Read(fd);
    if (removing_) {
      // Removing in inode order touches the inode table in sequence instead of
      // at random, which is most of the time a large folder takes on ext4.
      std::sort(listing.files.begin(), listing.files.end());
      for (const auto& file : listing.files) RemoveFile(fd, file.second);
    } else {
      bytes_ += listing.bytes;
    }
    frame.subfolders = std::move(listing.folders);
    return frame;
  }

  void RemoveFile(int folderFd, const std::string& file) const {
    // One removed by someone else meanwhile is gone all the same.
    if (const int error = RemoveFileEntry(folderFd, file, force_); error != 0 && error != ENOENT) Fail(error);
  }

  // The whole listing is read before anything in it is removed, so removal
  // never disturbs the directory stream.
  Listing Read(int fd) const {
    Listing listing;
    const UniqueDir stream = OpenDirStream(fd);
    if (!stream) Fail(errno);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream.get());
      if (entry == nullptr) {
        if (errno != 0) Fail(errno);
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      bool folder = entry->d_type == DT_DIR;
      const bool needStat = entry->d_type == DT_UNKNOWN || (!removing_ && (entry->d_type == DT_REG));
      if (needStat) {
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          Fail(errno);
        }
        folder = S_ISDIR(info.st_mode);
        if (S_ISREG(info.st_mode)) listing.bytes += static_cast<std::uint64_t>(info.st_size);
      }
      if (folder) {
        listing.folders.emplace_back(name);
      } else {
        listing.files.emplace_back(entry->d_ino, name);
      }
    }
    return listing;
  }

  void Refind(Frame& frame, int childFd) const {
    if (frame.fd) return;
    const int fd = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    frame.fd = UniqueFd(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail(errno);
    if (info.st_dev != frame.device || info.st_ino != frame.inode) {
      throw Error(operation_, subject_, Reason::kFolderMoved);
    }
  }

  bool removing_;
  bool force_;
  const wchar_t* operation_;
  const std::wstring& subject_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

Outcome RemoveTree(int parentFd, const std::string& name, bool force) {
  try {
    TreeWalk(true, force, L"", {}).Run(parentFd, name, false);
  } catch (const Error& failure) {
    return Outcome::Of(failure);
  }
  return {};
}

int RemoveFileEntry(int folderFd, const std::string& name, bool force) {
  if (!force) {
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        IsReadOnlyMode(info.st_mode)) {
      return EACCES;
    }
  }
  // Removing an entry needs no write permission on the file itself, so a
  // forced delete of a read-only file is a plain unlink.
  return ::unlinkat(folderFd, name.c_str(), 0) == 0 ? 0 : errno;
}

std::uint64_t TreeSize(int folderFd, const wchar_t* operation, const std::wstring& subject) {
  return TreeWalk(false, false, operation, subject).Run(folderFd, ".", true);
}

}  // namespace korvo
