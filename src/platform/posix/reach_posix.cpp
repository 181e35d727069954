// POSIX: paths reached one level at a time from folder descriptors.
#include "platform/posix/reach_posix.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/posix/error_posix.h"
#include "platform/posix/path_posix.h"

namespace korvo {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMostLinks = 40;

constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Folds a caller's path into `parts` by text: "." dropped, "a/.." folded away;
// ".." that climbs above a relative path's start stays, above the root goes.
// Returns the fewest parts held on the way.
template <class Part>
std::size_t Fold(std::vector<Part>& parts, std::string_view path, bool absolute) {
  std::size_t fewest = parts.size();
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view part = path.substr(at, next - at);
    at = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      fewest = std::min(fewest, parts.size());
    } else if (part == ".." && absolute && parts.empty()) {
      // ".." of the root is the root.
    } else {
      parts.emplace_back(part);
    }
  }
  return fewest;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  Fold(parts, path, !path.empty() && path.front() == '/');
  return parts;
}

// Where a path starts: the root, or the folder it is relative to.
UniqueFd Start(bool absolute, int from = AT_FDCWD) {
  if (absolute || from == AT_FDCWD) return UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return UniqueFd(::fcntl(from, F_DUPFD_CLOEXEC, 0));
}

class Walk {
 public:
  // Where the entry opened last after following a link stands, when asked for.
  explicit Walk(Reached* stands = nullptr) : stands_(stands) {}

  // Steps from `at` into the folder `name`, following a link under the rule.
  SysResult Into(UniqueFd& at, const std::string& name) {
    UniqueFd next;
    if (SysResult opened = Open(at.Get(), name, true, true, next); !opened) return opened;
    at = std::move(next);
    return {};
  }

  // Opens `name` in the folder `at`: a link is followed when `follow` is set;
  // `folder` demands a folder.
  SysResult Open(int at, const std::string& name, bool follow, bool folder, UniqueFd& out) {
    UniqueFd fd(::openat(at, name.c_str(), kPathFlags | (folder ? O_DIRECTORY : 0)));
    if (!fd) {
      // O_DIRECTORY refuses a link itself (ENOTDIR, or ELOOP with O_NOFOLLOW): open whatever
      // stands there now, and judge and read that very entry. A folder swapped in since the
      // first try is taken as it is; taken for "no folder there", it would send a shortcut to
      // the root.
      if (const SysResult opened = SysResult::LastErrno(); !opened.Is(ENOTDIR) && !opened.Is(ELOOP)) return opened;
      fd = UniqueFd(::openat(at, name.c_str(), kPathFlags));
      if (!fd) return SysResult::LastErrno();
      struct stat info {};
      if (::fstat(fd.Get(), &info) != 0) return SysResult::LastErrno();
      if (S_ISLNK(info.st_mode)) {
        return follow ? Follow(at, fd.Get(), info, folder, out) : SysResult::Refused(Reason::kLinkInPath);
      }
      if (!folder || !S_ISDIR(info.st_mode)) return SysResult::Errno(ENOTDIR);
    } else if (follow && !folder) {
      struct stat info {};
      if (::fstat(fd.Get(), &info) != 0) return SysResult::LastErrno();
      if (S_ISLNK(info.st_mode)) return Follow(at, fd.Get(), info, folder, out);
    }
    if (stands_ != nullptr && links_ > 0) {
      stands_->folder = UniqueFd(::fcntl(at, F_DUPFD_CLOEXEC, 0));
      if (!stands_->folder) return SysResult::LastErrno();
      stands_->name = name;
    }
    out = std::move(fd);
    return {};
  }

 private:
  // Where the link open as `linkFd` (standing in the folder `at`) leads, taken
  // only where the rule lets it lead. The link is read through the descriptor
  // that was judged: a link's text never changes, so a name swapped since
  // cannot put another link's text in its place.
  SysResult Follow(int at, int linkFd, const struct stat& link, bool folder, UniqueFd& out) {
    // As many as the kernel follows, and failed as it fails.
    if (++links_ > kMostLinks) return SysResult::Errno(ELOOP);
    struct stat holder {};
    if (::fstatat(at, "", &holder, AT_EMPTY_PATH) != 0) return SysResult::LastErrno();
    const LinkLead lead = MayLead(holder, link);
    if (lead == LinkLead::kNowhere) return SysResult::Refused(Reason::kUnsafeLink);
    std::string target(static_cast<std::size_t>(link.st_size) + 1, '\0');
    for (;;) {
      const ssize_t got = ::readlinkat(linkFd, "", target.data(), target.size());
      if (got < 0) return SysResult::LastErrno();
      if (static_cast<std::size_t>(got) < target.size()) {
        target.resize(static_cast<std::size_t>(got));
        break;
      }
      // Longer than it said (a file system that reports no size): read again with room to spare.
      target.resize(target.size() * 2);
    }
    // An empty link leads nowhere, as the kernel has it.
    if (target.empty()) return SysResult::Errno(ENOENT);
    // A link's own text is the kernel's to read: ".." there climbs from where the link leads.
    UniqueFd from = Start(target.front() == '/', at);
    if (!from) return SysResult::LastErrno();
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < target.size();) {
      std::size_t end = target.find('/', start);
      if (end == std::string::npos) end = target.size();
      if (end > start && target.compare(start, end - start, ".") != 0)
        parts.push_back(target.substr(start, end - start));
      start = end + 1;
    }
    // "dir/" names the folder itself.
    const bool endsInFolder = target.back() == '/';
    UniqueFd reached;
    if (parts.empty()) {
      reached = std::move(from);
    } else {
      // Every link met on the way is judged in the folder it stands in.
      for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (SysResult into = Into(from, parts[i]); !into) return into;
      }
      if (SysResult opened = Open(from.Get(), parts.back(), true, folder || endsInFolder, reached); !opened) {
        return opened;
      }
    }
    struct stat info {};
    if (::fstat(reached.Get(), &info) != 0) return SysResult::LastErrno();
    if (lead == LinkLead::kOwnersOwn && info.st_uid != link.st_uid) return SysResult::Refused(Reason::kUnsafeLink);
    if (folder && !S_ISDIR(info.st_mode)) return SysResult::Errno(ENOTDIR);
    out = std::move(reached);
    return {};
  }

  int links_ = 0;
  Reached* stands_;
};

// How the one call for a whole folder part went.
enum class AtOnce {
  kReached,  // the folder is open
  kFailed,   // it failed as the walk would: the result says why
  kWalk,     // not for one call (a link along it, a path longer than the system takes): walk instead
};

// The whole folder part in one call when no link stands along it (the common case).
AtOnce ReachAtOnce(int from, const std::string& folder, UniqueFd& out, SysResult& why) {
  static bool unavailable = false;
  if (unavailable || folder.size() >= PATH_MAX) return AtOnce::kWalk;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, from, folder.c_str(), &how, sizeof how);
  if (fd >= 0) {
    out = UniqueFd(static_cast<int>(fd));
    return AtOnce::kReached;
  }
  why = SysResult::LastErrno();
  // A link along the way: the walk judges each one.
  if (why.Is(ELOOP)) return AtOnce::kWalk;
  if (why.Is(ENOSYS) || why.Is(EINVAL) || why.Is(E2BIG) || why.Is(EPERM)) {
    // An older kernel, or a sandbox that filters the call: walk from now on.
    unavailable = true;
    return AtOnce::kWalk;
  }
  return AtOnce::kFailed;
}

}  // namespace

LinkLead MayLead(const struct stat& folder, const struct stat& link) {
  static const uid_t self = ::geteuid();
  const uid_t owner = folder.st_uid;
  const uid_t linkOwner = link.st_uid;
  // The kernel's own rule for sticky folders anyone can write (fs.protected_symlinks),
  // kept whatever the sysctl says: only korvo's own links and the folder owner's.
  if ((folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 && linkOwner != self && linkOwner != owner) {
    return LinkLead::kNowhere;
  }
  if (TrustedFolder(folder)) {
    // Nobody else could have put it there under that name.
    return linkOwner == 0 || linkOwner == self ? LinkLead::kAnywhere : LinkLead::kOwnersOwn;
  }
  // Root's (or korvo's) folder that others may rename into: any link there may be
  // a link of root's moved in by one of them.
  if (owner == 0 || owner == self) return LinkLead::kNowhere;
  // Another user's folder: only that user's own link, into that user's own files.
  return linkOwner == owner ? LinkLead::kOwnersOwn : LinkLead::kNowhere;
}

std::size_t FoldPath(std::vector<std::string>& parts, std::string_view path, bool absolute) {
  return Fold(parts, path, absolute);
}

bool TrustedFolder(const struct stat& folder) {
  static const uid_t self = ::geteuid();
  if (folder.st_uid != 0 && folder.st_uid != self) return false;
  return (folder.st_mode & S_ISVTX) != 0 || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

SysResult ReachParent(const std::string& native, Reached& out, int from) {
  // Failed as the system fails such a path.
  if (native.empty()) return SysResult::Errno(ENOENT);
  // The system would read a NUL as the end of the path and act on a shorter one.
  if (native.find('\0') != std::string::npos) return SysResult::Errno(EINVAL);
  if (native.size() >= kLongestPath) return SysResult::Errno(ENAMETOOLONG);
  const bool absolute = native.front() == '/';
  std::vector<std::string_view> parts = Components(native);
  if (parts.empty()) {
    out.name.assign(1, '.');
  } else {
    out.name = std::string(parts.back());
    parts.pop_back();
  }
  if (parts.empty()) {
    out.folder = Start(absolute, from);
    return out.folder ? SysResult() : SysResult::LastErrno();
  }
  std::string folder(absolute ? 1 : 0, '/');
  folder.reserve(native.size() + 1);
  for (const auto part : parts) {
    folder.append(part.data(), part.size());
    folder.push_back('/');
  }
  UniqueFd at;
  SysResult why;
  switch (ReachAtOnce(from, folder, at, why)) {
    case AtOnce::kReached: out.folder = std::move(at); return {};
    case AtOnce::kFailed: return why;
    case AtOnce::kWalk: break;
  }
  at = Start(absolute, from);
  if (!at) return SysResult::LastErrno();
  Walk walk;
  for (const auto part : parts) {
    if (SysResult into = walk.Into(at, std::string(part)); !into) return into;
  }
  out.folder = std::move(at);
  return {};
}

Reached ParentOf(const std::string& native, const wchar_t* operation, const std::wstring& subject) {
  Reached reached;
  if (const SysResult result = ReachParent(native, reached); !result) {
    OnTheWay(result.ToOutcome()).Throw(operation, subject);
  }
  return reached;
}

SysResult ReachEntry(const std::string& native, bool follow, UniqueFd& out, int from) {
  Reached reached;
  if (SysResult result = ReachParent(native, reached, from); !result) return result;
  const bool folder = native.back() == '/' || reached.name == "." || reached.name == "..";
  return ReachChild(reached.folder.Get(), reached.name, follow || folder, folder, out);
}

SysResult ReachChild(int folderFd, const std::string& name, bool follow, bool folder, UniqueFd& out, Reached* stands) {
  Walk walk(stands);
  return walk.Open(folderFd, name, follow, folder, out);
}

SysResult OpenForListing(int pathFd, UniqueFd& out) {
  out = UniqueFd(::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return out ? SysResult() : SysResult::LastErrno();
}

}  // namespace korvo
