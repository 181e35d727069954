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
  TreeWalk(bool removing, bool force) : removing_(removing), force_(force) {}

  SysResult Run(int baseFd, const std::string& name, bool followTop) {
    std::uint64_t baseMount = 0;
    if (SysResult mount = MountOf(baseFd, baseMount); !mount) return mount;
    std::vector<Frame> frames;
    Frame top;
    if (SysResult entered = Enter(baseFd, baseMount, name, followTop, top); !entered) return entered;
    frames.push_back(std::move(top));
    while (!frames.empty()) {
      if (!frames.back().subfolders.empty()) {
        const std::string next = std::move(frames.back().subfolders.back());
        frames.back().subfolders.pop_back();
        Frame child;
        if (SysResult entered = Enter(frames.back().fd.Get(), frames.back().mount, next, false, child); !entered) {
          return entered;
        }
        frames.push_back(std::move(child));
        // Closing a folder only read from loses nothing.
        if (frames.size() > kOpenWindow) (void)frames[frames.size() - kOpenWindow - 1].fd.Reset();
        continue;
      }
      Frame done = std::move(frames.back());
      frames.pop_back();
      int parentFd = baseFd;
      if (!frames.empty()) {
        if (SysResult found = Refind(frames.back(), done.fd.Get()); !found) return found;
        parentFd = frames.back().fd.Get();
      }
      (void)done.fd.Reset();
      if (removing_) {
        // One removed by someone else meanwhile is gone all the same.
        if (SysResult removed = SysResult::Call(::unlinkat(parentFd, done.name.c_str(), AT_REMOVEDIR));
            !removed && !removed.Is(ENOENT)) {
          return removed;
        }
      }
    }
    return {};
  }

  std::uint64_t Bytes() const { return bytes_; }

 private:
  // A folder without read or search permission is opened as a bare path first,
  // so that it can be made accessible without ever following a link.
  static SysResult OpenGranted(int parentFd, const std::string& name, UniqueFd& out) {
    const UniqueFd pathFd(::openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!pathFd) return SysResult::LastErrno();
    struct stat info {};
    if (::fstat(pathFd.Get(), &info) != 0) return SysResult::LastErrno();
    if (SysResult granted = ChangeModeOfPath(pathFd.Get(), (info.st_mode & 07777) | S_IRWXU); !granted) return granted;
    out = UniqueFd(::openat(pathFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return out ? SysResult() : SysResult::LastErrno();
  }

  // The mount a folder lies in: its mount id where the kernel reports one (a bind
  // mount of a folder on the same file system shares its device), else its device.
  SysResult MountOf(int fd, std::uint64_t& mount) const {
    mount = 0;
    if (!removing_) return {};
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) != 0) return SysResult::LastErrno();
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
      mount = info.stx_mnt_id;
    } else {
      mount = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    }
    return {};
  }

  SysResult Enter(int parentFd, std::uint64_t parentMount, const std::string& name, bool follow, Frame& frame) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    frame.fd = UniqueFd(::openat(parentFd, name.c_str(), flags));
    if (!frame.fd) {
      SysResult opened = SysResult::LastErrno();
      if (!opened.Is(EACCES) || !removing_ || !force_) return opened;
      if (opened = OpenGranted(parentFd, name, frame.fd); !opened) return opened;
    }
    const int fd = frame.fd.Get();
    frame.name = name;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SysResult::LastErrno();
    frame.device = info.st_dev;
    frame.inode = info.st_ino;
    // A file system mounted inside the tree is not the tree's to empty: it is
    // left alone, and the folder holding it cannot go.
    if (SysResult mount = MountOf(fd, frame.mount); !mount) return mount;
    if (frame.mount != parentMount) return SysResult::Errno(ENOTEMPTY);
    if (removing_ && (info.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR)) {
      if (force_) {
        if (::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) return SysResult::LastErrno();
      } else if (IsReadOnlyMode(info.st_mode)) {
        // Korvo's read-only attribute keeps the folder, as the system would refuse a read-only file.
        return SysResult::Errno(EACCES);
      }
    }
    Listing listing;
    if (SysResult read = Read(fd, listing); !read) return read;
    if (removing_) {
      // Removing in inode order touches the inode table in sequence instead of
      // at random, which is most of the time a large folder takes on ext4.
      std::sort(listing.files.begin(), listing.files.end());
      for (const auto& file : listing.files) {
        // One removed by someone else meanwhile is gone all the same.
        if (SysResult removed = RemoveFileEntry(fd, file.second, force_); !removed && !removed.Is(ENOENT)) {
          return removed;
        }
      }
    } else {
      bytes_ += listing.bytes;
    }
    frame.subfolders = std::move(listing.folders);
    return {};
  }

  // The whole listing is read before anything in it is removed, so removal
  // never disturbs the directory stream.
  SysResult Read(int fd, Listing& listing) const {
    UniqueDir stream;
    if (SysResult opened = OpenDirStream(fd, stream); !opened) return opened;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream.get());
      if (entry == nullptr) {
        // The end of the listing leaves errno as it was; a failure sets it.
        if (errno != 0) return SysResult::LastErrno();
        break;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      bool folder = entry->d_type == DT_DIR;
      const bool needStat = entry->d_type == DT_UNKNOWN || (!removing_ && (entry->d_type == DT_REG));
      if (needStat) {
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
          const SysResult looked = SysResult::LastErrno();
          // Gone since the listing: nothing to count or remove.
          if (looked.Is(ENOENT)) continue;
          return looked;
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
    return {};
  }

  static SysResult Refind(Frame& frame, int childFd) {
    if (frame.fd) return {};
    frame.fd = UniqueFd(::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!frame.fd) return SysResult::LastErrno();
    struct stat info {};
    if (::fstat(frame.fd.Get(), &info) != 0) return SysResult::LastErrno();
    if (info.st_dev != frame.device || info.st_ino != frame.inode) return SysResult::Refused(Reason::kFolderMoved);
    return {};
  }

  bool removing_;
  bool force_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

SysResult RemoveTree(int parentFd, const std::string& name, bool force) {
  return TreeWalk(true, force).Run(parentFd, name, false);
}

SysResult RemoveFileEntry(int folderFd, const std::string& name, bool force) {
  if (!force) {
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        IsReadOnlyMode(info.st_mode)) {
      // Korvo's read-only attribute refuses the delete, as the system refuses one where it has the bit.
      return SysResult::Errno(EACCES);
    }
  }
  // Removing an entry needs no write permission on the file itself, so a
  // forced delete of a read-only file is a plain unlink.
  return SysResult::Call(::unlinkat(folderFd, name.c_str(), 0));
}

SysResult TreeSize(int folderFd, std::uint64_t& bytes) {
  TreeWalk walk(false, false);
  if (SysResult walked = walk.Run(folderFd, ".", true); !walked) return walked;
  bytes = walk.Bytes();
  return {};
}

}  // namespace korvo
