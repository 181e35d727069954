// POSIX: the file-system object (files, folders, attributes).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/layer.h"
#include "platform/posix/associations_posix.h"
#include "platform/posix/attributes_posix.h"
#include "platform/posix/copy_posix.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"
#include "platform/posix/item_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/platform_posix.h"
#include "platform/posix/reach_posix.h"
#include "platform/posix/text_file_posix.h"
#include "platform/posix/tree_posix.h"
#include "platform/shared/file_rules.h"
#include "platform/shared/wildcard.h"
#include "text/unicode.h"

namespace korvo {
namespace {

// What an entry is to a match: a link to a folder apart, as it is removed but never entered.
enum class Kind { kMissing, kFile, kFolder, kFolderLink };

// A link counts as what it points at for matching (a link to a folder is a
// folder, as Windows marks a directory link), but is only ever removed itself.
Kind KindOf(const struct stat& entry, int folderFd, const char* name) {
  if (S_ISDIR(entry.st_mode)) return Kind::kFolder;
  struct stat target {};
  if (S_ISLNK(entry.st_mode) && ::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
    return Kind::kFolderLink;
  }
  return Kind::kFile;
}

Kind KindOf(int folderFd, const char* name) {
  struct stat info {};
  if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kMissing;
  return KindOf(info, folderFd, name);
}

// The kind from the type readdir reports; only links, and file systems that
// report no type, need a look at the entry itself.
Kind KindOfEntry(int folderFd, const char* name, unsigned char type) {
  switch (type) {
    case DT_DIR: return Kind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: return KindOf(folderFd, name);
    default: return Kind::kFile;
  }
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// A plain file is any entry that is not a folder (a link counts as what it points at).
bool IsPlainEntry(int folderFd, const char* name) {
  struct stat info {};
  if (::fstatat(folderFd, name, &info, 0) == 0) return !S_ISDIR(info.st_mode);
  return ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

struct Match {
  std::string name;
  Kind kind;
};

// The entries of the folder that the last component names or matches; files
// only, or folders (and links to folders) only.
std::vector<Match> Matching(int folderFd, const std::string& pattern, bool folders, const wchar_t* operation,
                            const std::wstring& subject) {
  std::vector<Match> matches;
  const auto wanted = [folders](Kind kind) {
    return folders ? (kind == Kind::kFolder || kind == Kind::kFolderLink) : kind == Kind::kFile;
  };
  std::wstring widePattern = FromUtf8(pattern);
  if (!HasWildcard(widePattern)) {
    const Kind kind = IsDotName(pattern) ? Kind::kMissing : KindOf(folderFd, pattern.c_str());
    if (wanted(kind)) matches.push_back({pattern, kind});
    return matches;
  }
  // "*.*" means every name, dotted or not, as on Windows.
  if (widePattern == L"*.*") widePattern = L"*";
  // A bare path descriptor lists nothing: the folder is opened for reading through it.
  const UniqueFd listing(OpenForListing(folderFd));
  const UniqueDir stream = listing ? OpenDirStream(listing.Get()) : nullptr;
  if (!stream) ThrowErrno(operation, subject, errno);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (IsDotName(name) || !MatchWildcard(widePattern, FromUtf8(name), false)) continue;
    const Kind kind = KindOfEntry(folderFd, name.c_str(), entry->d_type);
    if (wanted(kind)) matches.push_back({std::move(name), kind});
  }
  if (errno != 0) ThrowErrno(operation, subject, errno);
  return matches;
}

// A name as it was reached: the open folder holding it (shared by the matches of one
// listing) and the name in it.
class PosixPlace : public Place {
 public:
  std::shared_ptr<const UniqueFd> folder;
  std::string name;
  bool folderLink = false;  // a link to a folder: removed as the link, never entered
};

PosixPlace& Posix(Place& place) { return static_cast<PosixPlace&>(place); }

// What a look or a listing found: a link to a folder counts as a folder.
void See(PosixPlace& place, Kind kind) {
  place.sight = {};
  place.folderLink = kind == Kind::kFolderLink;
  switch (kind) {
    case Kind::kMissing: break;
    case Kind::kFile: place.sight.kind = EntryKind::kFile; break;
    case Kind::kFolder:
    case Kind::kFolderLink: place.sight.kind = EntryKind::kFolder; break;
  }
}

class PosixDisk : public Disk {
 public:
  std::unique_ptr<Place> Reach(const std::wstring& path) override {
    auto place = std::make_unique<PosixPlace>();
    const auto native = NativePath(path);
    Reached reached;
    const int error = native ? ReachParent(*native, reached) : ENOTDIR;
    if (error != 0) {
      // A missing level is a missing path.
      place->reached = false;
      place->sight.why = ErrnoOutcome(error == ENOENT ? ENOTDIR : error);
      place->sight.blocked = error != ENOENT && error != ENOTDIR;
      return place;
    }
    place->folder = std::make_shared<const UniqueFd>(std::move(reached.folder));
    place->name = std::move(reached.name);
    place->pattern = HasWildcard(FromUtf8(place->name));
    place->bare = IsDotName(place->name);
    return place;
  }

  void Look(Place& place, LookAt) override {
    PosixPlace& found = Posix(place);
    if (!found.reached) return;
    struct stat info {};
    if (::fstatat(found.folder->Get(), found.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      See(found, Kind::kMissing);
      found.sight.why = ErrnoOutcome(error);
      found.sight.blocked = error != ENOENT && error != ENOTDIR;
      return;
    }
    See(found, KindOf(info, found.folder->Get(), found.name.c_str()));
  }

  Outcome List(Place& pattern, EntryKind kind, Places& matches) override {
    const PosixPlace& search = Posix(pattern);
    const int folder = search.folder->Get();
    std::wstring widePattern = FromUtf8(search.name);
    // "*.*" means every name, dotted or not, as on Windows.
    if (widePattern == L"*.*") widePattern = L"*";
    // A bare path descriptor lists nothing: the folder is opened for reading through it.
    const UniqueFd listing(OpenForListing(folder));
    const UniqueDir stream = listing ? OpenDirStream(listing.Get()) : nullptr;
    if (!stream) return ErrnoOutcome(errno);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream.get());
      if (entry == nullptr) break;
      std::string name = entry->d_name;
      if (IsDotName(name) || !MatchWildcard(widePattern, FromUtf8(name), false)) continue;
      auto match = std::make_unique<PosixPlace>();
      See(*match, KindOfEntry(folder, name.c_str(), entry->d_type));
      if (match->sight.kind != kind) continue;
      match->folder = search.folder;
      match->name = std::move(name);
      matches.push_back(std::move(match));
    }
    return ErrnoOutcome(errno);
  }

  Outcome RemoveFile(Place& file, bool force) override {
    const PosixPlace& found = Posix(file);
    return ErrnoOutcome(RemoveFileEntry(found.folder->Get(), found.name, force));
  }

  Outcome RemoveFolder(Place& folder, bool force) override {
    const PosixPlace& found = Posix(folder);
    if (!found.folderLink) return RemoveTree(found.folder->Get(), found.name, force);
    return ErrnoOutcome(::unlinkat(found.folder->Get(), found.name.c_str(), 0) == 0 ? 0 : errno);
  }
};

// Reaches the folder part of a path whose last component may hold a wildcard.
Reached FolderPart(const std::string& native, const wchar_t* operation, const std::wstring& subject) {
  if (HasWildcard(FromUtf8(SplitLast(native).folder))) throw Error(operation, subject, Reason::kInvalidName);
  return ParentOf(native, operation, subject);
}

// Keeps the deepest level reached open as a bare path descriptor and names
// each new level relative to it, so a level costs the same at any depth. It
// answers as the whole-path calls (stat of the level, mkdir of it without its
// closing separator) would, their limits included: once the path is too long
// to name, or runs through a level that is not a folder, every later level
// fails without asking the system. Links along the way are followed under the
// owner rule, as for every path.
class PosixFolderPathWalk : public FolderPathWalk {
 public:
  bool FolderExists(const std::wstring& level) override {
    if (!Reach(level) || wildcard_ || length_ >= kLongestPath) return false;
    if (!Place()) return false;
    // One look at the entry itself; only a link needs the walk's rule to be followed.
    struct stat info {};
    if (::fstatat(PlaceFolder(), place_.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(info.st_mode)) return S_ISDIR(info.st_mode);
    UniqueFd folder;
    return ReachChild(PlaceFolder(), place_.name, true, true, folder) == 0;
  }

  Outcome CreateDirectory(const std::wstring& level) override {
    if (!Reach(level)) return lostBecause_;
    if (CreateLength() >= kLongestPath) return Outcome(Reason::kNameTooLong);
    if (!Place()) return ErrnoOutcome(placeError_);
    if (::mkdirat(PlaceFolder(), place_.name.c_str(), 0777) == 0) return {};
    return ErrnoOutcome(errno);
  }

 private:
  // Takes in a level: the same one again, or the next, which steps past the one before.
  bool Reach(const std::wstring& level) {
    if (level.size() == seen_) return !lost_;
    if (seen_ != 0 && !lost_) {
      // Neither length shrinks from one level to the next: past the limit,
      // nothing below can be named.
      UniqueFd next;
      const int error = CreateLength() >= kLongestPath ? ENAMETOOLONG
                        : OneName()                    ? ReachChild(base_.Get(), name_, true, true, next)
                                                       : ReachEntry(name_ + "/", true, next, base_.Get());
      if (error != 0) {
        lost_ = true;
        lostBecause_ = ErrnoOutcome(error);
      } else {
        base_ = std::move(next);
      }
    }
    placed_ = false;
    const bool first = seen_ == 0;
    const std::wstring tail = level.substr(seen_);
    seen_ = level.size();
    // A path holding a NUL has no native form, nor has any level below it.
    if (tail.find(L'\0') != std::wstring::npos && !lost_) {
      lost_ = true;
      lostBecause_ = Outcome(Reason::kInvalidName);
    }
    if (HasWildcard(tail)) wildcard_ = true;
    const std::string native = ToNativePath(tail);
    length_ += native.size();
    const std::size_t last = native.find_last_not_of('/');
    trailing_ = last == std::string::npos ? trailing_ + native.size() : native.size() - last - 1;
    if (first) {
      // Relative to the current folder, or from the root.
      name_ = last == std::string::npos ? "/" : native.substr(0, last + 1);
    } else {
      // "a//b" is "a/b": the new part never restarts at the root.
      const std::size_t start = native.find_first_not_of('/');
      name_ = start == std::string::npos ? "." : native.substr(start, last + 1 - start);
    }
    return !lost_;
  }

  // The folder holding the level's last component, reached once per level: the
  // level before it when the level adds one name, as it does below the first.
  bool Place() {
    if (!placed_) {
      placed_ = true;
      if (OneName()) {
        place_.folder.Reset();
        place_.name = name_;
        placeError_ = 0;
      } else {
        placeError_ = ReachParent(name_, place_, base_.Get());
      }
    }
    return placeError_ == 0;
  }
  int PlaceFolder() const { return place_.folder ? place_.folder.Get() : base_.Get(); }
  bool OneName() const { return name_.find('/') == std::string::npos; }

  // The length mkdir would be given: the level without its closing separators.
  std::size_t CreateLength() const { return length_ > trailing_ ? length_ - trailing_ : 1; }

  UniqueFd base_{AT_FDCWD};
  std::string name_;
  Reached place_;
  bool placed_ = false;
  int placeError_ = 0;
  std::size_t seen_ = 0;
  std::size_t length_ = 0;
  std::size_t trailing_ = 0;
  bool wildcard_ = false;
  bool lost_ = false;
  Outcome lostBecause_;  // why every level from the lost one on fails
};

// What a path names, links followed under the owner rule; wildcards are names, not patterns.
bool StatEntry(const std::wstring& path, struct stat& info) {
  const auto native = NativePath(path);
  UniqueFd entry;
  return native && !HasWildcard(path) && ReachEntry(*native, true, entry) == 0 && ::fstat(entry.Get(), &info) == 0;
}

class PosixFileSystem : public FileSystem {
 public:
  bool FileExists(const std::wstring& path) override {
    struct stat info {};
    return StatEntry(path, info) && !S_ISDIR(info.st_mode);
  }

  bool FolderExists(const std::wstring& path) override {
    struct stat info {};
    return StatEntry(path, info) && S_ISDIR(info.st_mode);
  }

  bool FindFolder(const std::wstring& path) override {
    const auto native = NativePath(path);
    if (!native || HasWildcard(path)) return false;
    UniqueFd folder;
    const int error = ReachEntry(*native + "/", true, folder);
    if (error == ENOENT || error == ENOTDIR) return false;
    if (error != 0) ThrowErrno(L"FindFolder", path, error);
    return true;
  }

  void DeleteFile(const std::wstring& path, bool force) override { DeleteFiles(disk_, path, force); }

  void DeleteFolder(const std::wstring& path, bool force) override { DeleteFolders(disk_, path, force); }

  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    const wchar_t* operation = L"MoveFile";
    const auto from = NativePath(source);
    const auto to = NativePath(destination);
    if (!from || !to) throw Error(operation, source, Reason::kPathNotFound);
    if (HasWildcard(FromUtf8(SplitLast(*from).name))) {
      MoveMatching(source, *from, *to);
      return;
    }
    Reached place;
    if (const int error = ReachParent(*from, place); error != 0) {
      if (error == ENOENT || error == ENOTDIR) throw Error(operation, source, Reason::kPathNotFound);
      ThrowErrno(operation, source, error);
    }
    struct stat info {};
    // "folder\" as a source names the folder itself (a link to one is moved as the link).
    const int follow = EndsWithSeparator(*from) ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(place.folder.Get(), place.name.c_str(), &info, follow) != 0 ||
        (follow == 0 && !S_ISDIR(info.st_mode))) {
      throw Error(operation, source, Reason::kFileNotFound);
    }
    const Reached into = Destination(*to, place.name, operation, source);
    MovePosixEntry(place.folder.Get(), place.name, into.folder.Get(), into.name, operation, source);
  }

  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    const wchar_t* operation = L"ReplaceFile";
    const auto from = NativePath(source);
    const auto to = NativePath(destination);
    if (!from || !to) throw Error(operation, source, Reason::kPathNotFound);
    Reached fromPlace;
    struct stat info {};
    if (ReachParent(*from, fromPlace) != 0 ||
        ::fstatat(fromPlace.folder.Get(), fromPlace.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(info.st_mode)) {
      throw Error(operation, source, Reason::kFileNotFound);
    }
    const Reached toPlace = ParentOf(*to, operation, source);
    struct stat target {};
    const bool oneFile = ::fstatat(toPlace.folder.Get(), toPlace.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                         target.st_dev == info.st_dev && target.st_ino == info.st_ino;
    if (::renameat(fromPlace.folder.Get(), fromPlace.name.c_str(), toPlace.folder.Get(), toPlace.name.c_str()) == 0) {
      // Two names of one file: the system's rename leaves both, the replace
      // must leave only the destination.
      if (oneFile) DropSecondName(fromPlace, toPlace, info, operation, source);
      return;
    }
    if (errno != EXDEV) ThrowErrno(operation, source, errno);
    // The destination is only ever replaced by a complete copy, in one rename
    // within its own file system; the source goes last.
    if (const int error =
            MoveAcross(fromPlace.folder.Get(), fromPlace.name, toPlace.folder.Get(), toPlace.name, Placing::kReplace);
        error != 0) {
      ThrowErrno(operation, source, error);
    }
  }

  std::unique_ptr<Item> GetFile(const std::wstring& path) override { return GetPosixFile(path); }

  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override { return GetPosixFolder(path); }

  std::wstring GetFileVersion(const std::wstring& path) override { return PosixFileVersion(path); }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    return OpenPosixTextFile(path, mode, create);
  }

  std::unique_ptr<FolderPathWalk> WalkFolderPath() override { return std::make_unique<PosixFolderPathWalk>(); }

  std::optional<std::int32_t> GetAttributes(const std::wstring& path) override {
    const auto native = NativePath(path);
    UniqueFd entry;
    // A pattern is a name no file has, as for the Windows call.
    if (!native || HasWildcard(path) || ReachEntry(*native, true, entry) != 0) return std::nullopt;
    const std::int32_t value = PosixGetAttributes(entry.Get());
    if (value == -1) return std::nullopt;
    return value;
  }

  Outcome SetAttributes(const std::wstring& path, std::int32_t value) override {
    const auto native = NativePath(path);
    if (path.empty()) return ErrnoOutcome(ENOENT);
    if (!native || HasWildcard(path)) return Outcome(Reason::kInvalidName);
    UniqueFd entry;
    if (const int error = ReachEntry(*native, true, entry); error != 0) return ErrnoOutcome(error);
    const int failure = PosixSetAttributes(entry.Get(), value);
    return failure == 0 ? Outcome() : ErrnoOutcome(failure);
  }

  Outcome CreateFolder(const std::wstring& path) override {
    auto native = NativePath(path);
    if (!native) return path.empty() ? ErrnoOutcome(ENOENT) : Outcome(Reason::kInvalidName);
    // mkdir is given the level without its closing separators, which count against no limit.
    while (native->size() > 1 && EndsWithSeparator(*native)) native->pop_back();
    Reached place;
    if (const int error = ReachParent(*native, place); error != 0) return ErrnoOutcome(error);
    // "/" and "a/.." name a folder that is there already.
    if (place.name == "." || place.name == "..") return ErrnoOutcome(EEXIST);
    if (::mkdirat(place.folder.Get(), place.name.c_str(), 0777) == 0) return {};
    return ErrnoOutcome(errno);
  }

  bool PlainFileExists(const std::wstring& path) override {
    const auto native = NativePath(path);
    if (!native || EndsWithSeparator(*native)) return false;
    if (HasWildcard(FromUtf8(SplitLast(*native).folder))) return false;
    Reached place;
    if (ReachParent(*native, place) != 0) return false;
    const int folder = place.folder.Get();
    const std::wstring pattern = FromUtf8(place.name);
    if (!HasWildcard(pattern)) return !IsDotName(place.name) && IsPlainEntry(folder, place.name.c_str());
    const UniqueFd listing(OpenForListing(folder));
    const UniqueDir stream = listing ? OpenDirStream(listing.Get()) : nullptr;
    if (!stream) return false;
    while (const dirent* entry = ::readdir(stream.get())) {
      if (IsDotName(entry->d_name)) continue;
      if (MatchWildcard(pattern, FromUtf8(entry->d_name), false) && IsPlainEntry(folder, entry->d_name)) {
        return true;
      }
    }
    return false;
  }

 private:
  PosixDisk disk_;

  // Where a move puts an entry named `name`: "folder\" is inside that existing
  // folder under the same name, anything else is the destination itself.
  static Reached Destination(const std::string& to, const std::string& name, const wchar_t* operation,
                             const std::wstring& subject) {
    if (!EndsWithSeparator(to)) return ParentOf(to, operation, subject);
    Reached into;
    if (ReachEntry(to, true, into.folder) != 0) throw Error(operation, subject, Reason::kPathNotFound);
    into.name = name;
    return into;
  }

  // Removes `from` after a rename onto another name of the same file did
  // nothing. Not when both name one entry (the same folder and the same name,
  // or names that differ only in case, which a folding file system takes as
  // one), and only while `from` is still that file.
  static void DropSecondName(const Reached& from, const Reached& to, const struct stat& file, const wchar_t* operation,
                             const std::wstring& subject) {
    if (file.st_nlink < 2) return;
    struct stat fromFolder {};
    struct stat toFolder {};
    if (::fstat(from.folder.Get(), &fromFolder) != 0) ThrowErrno(operation, subject, errno);
    if (::fstat(to.folder.Get(), &toFolder) != 0) ThrowErrno(operation, subject, errno);
    if (fromFolder.st_dev == toFolder.st_dev && fromFolder.st_ino == toFolder.st_ino &&
        ::strcasecmp(from.name.c_str(), to.name.c_str()) == 0) {
      return;
    }
    struct stat now {};
    if (::fstatat(from.folder.Get(), from.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      ThrowErrno(operation, subject, errno);
    }
    if (now.st_dev != file.st_dev || now.st_ino != file.st_ino) return;
    if (::unlinkat(from.folder.Get(), from.name.c_str(), 0) != 0) ThrowErrno(operation, subject, errno);
  }

  // Wildcard moves take files only, into a destination that is an existing folder.
  static void MoveMatching(const std::wstring& source, const std::string& from, const std::string& destination) {
    const wchar_t* operation = L"MoveFile";
    UniqueFd into;
    if (ReachEntry(destination + "/", true, into) != 0) throw Error(operation, source, Reason::kPathNotFound);
    const Reached place = FolderPart(from, operation, source);
    const auto matches = Matching(place.folder.Get(), place.name, false, operation, source);
    if (matches.empty()) throw Error(operation, source, Reason::kFileNotFound);
    for (const auto& match : matches) {
      MovePosixEntry(place.folder.Get(), match.name, into.Get(), match.name, operation, source);
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace korvo
