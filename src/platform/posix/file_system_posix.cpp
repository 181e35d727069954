// POSIX: the file system's disk calls (files, folders, attributes), on the folders
// reached one level at a time: every call acts on the descriptor a path was reached through.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/layer.h"
#include "platform/posix/associations_posix.h"
#include "platform/posix/attributes_posix.h"
#include "platform/posix/copy_posix.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"
#include "platform/posix/item_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/place_posix.h"
#include "platform/posix/reach_posix.h"
#include "platform/posix/text_file_posix.h"
#include "platform/posix/tree_posix.h"
#include "platform/shared/wildcard.h"
#include "text/unicode.h"

namespace korvo {
namespace {

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// A missing name, or a missing level above it, as opposed to one that could not be looked at.
bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

void Unseen(PosixPlace& place, int error) {
  place.sight = {};
  place.sight.why = ErrnoOutcome(error);
  place.sight.blocked = !Missing(error);
}

// A link counts as what it points at (a link to a folder is a folder, as Windows
// marks a directory link), but is only ever removed itself.
void SeeEntry(PosixPlace& place, const struct stat& info) {
  place.sight = {};
  place.entry = info;
  struct stat target {};
  place.folderLink = S_ISLNK(info.st_mode) && ::fstatat(place.folder->Get(), place.name.c_str(), &target, 0) == 0 &&
                     S_ISDIR(target.st_mode);
  place.sight.kind = S_ISDIR(info.st_mode) || place.folderLink ? EntryKind::kFolder : EntryKind::kFile;
}

// One look at the entry itself, in the folder it was reached in.
void LookAtEntry(PosixPlace& place) {
  struct stat info {};
  if (::fstatat(place.folder->Get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    Unseen(place, errno);
  } else {
    SeeEntry(place, info);
  }
}

// The kind from the type readdir reports; only links, and file systems that
// report no type, need a look at the entry itself.
void SeeListed(PosixPlace& place, unsigned char type) {
  switch (type) {
    case DT_DIR: place.sight.kind = EntryKind::kFolder; break;
    case DT_LNK:
    case DT_UNKNOWN: LookAtEntry(place); break;
    default: place.sight.kind = EntryKind::kFile; break;
  }
}

// Keeps the levels reached open as bare path descriptors and names each new
// level relative to the deepest one that still leads to it, so a level costs
// the same at any depth. "." and ".." are taken by text, as for every path: a
// ".." goes back to the folder reached for the level above, never to whatever
// stands above the folder reached. It answers as the whole-path calls (stat of
// the level, mkdir of it without its closing separator) would, their limits
// included: once the path is too long to name, every later level fails without
// asking the system, as does every level below one that is not a folder. Links
// along the way are followed under the owner rule, as for every path.
class PosixFolderPathWalk : public FolderPathWalk {
 public:
  bool FolderExists(const std::wstring& level) override {
    if (!Reach(level) || length_ >= kLongestPath) return false;
    if (!Place()) return false;
    // Opened rather than looked at (a link followed under the walk's rule): the
    // folder found is where the next level is reached from, in the same call.
    UniqueFd folder;
    if (ReachChild(placeFd_, placeName_, true, true, folder) != 0) return false;
    found_ = std::move(folder);
    return true;
  }

  Outcome CreateDirectory(const std::wstring& level) override {
    if (!Reach(level)) return Why();
    if (CreateLength() >= kLongestPath) return Outcome(Reason::kNameTooLong);
    if (!Place()) return Why();
    if (::mkdirat(placeFd_, placeName_.c_str(), 0777) != 0) return ErrnoOutcome(errno);
    madeOne_ = true;
    return {};
  }

  // The deepest level, and every level below one just made, is most often new:
  // created first (one call), looked at only when that fails. Levels above are
  // most often there: looked at first, which reaches them too.
  Outcome MakeLevel(const std::wstring& level, bool deepest) override {
    if (!deepest && !madeOne_) return FolderPathWalk::MakeLevel(level, deepest);
    Outcome made = CreateDirectory(level);
    if (!made && FolderExists(level)) return {};
    return made;
  }

 private:
  // Folders kept open for the levels above, to go back to on "..": beyond these,
  // a climb reaches its folder again by text.
  static constexpr std::size_t kHeld = 32;

  // Takes in a level: the same one again, or the next, which adds to the one before.
  bool Reach(const std::wstring& level) {
    if (level.size() == seen_) return !Lost();
    // The level before, found a folder, leads on to this one.
    if (found_) Hold(parts_.size(), std::move(found_));
    // Neither length shrinks from one level to the next: past the limit,
    // nothing below can be named.
    if (seen_ != 0 && !broken_ && CreateLength() >= kLongestPath) Break(ErrnoOutcome(ENAMETOOLONG));
    placed_ = false;
    const bool first = seen_ == 0;
    const std::wstring tail = level.substr(seen_);
    seen_ = level.size();
    // A path holding a NUL has no native form, nor has any level below it.
    if (tail.find(L'\0') != std::wstring::npos && !broken_) Break(Outcome(Reason::kInvalidName));
    const std::string native = ToNativePath(tail);
    length_ += native.size();
    const std::size_t last = native.find_last_not_of('/');
    trailing_ = last == std::string::npos ? trailing_ + native.size() : native.size() - last - 1;
    // Relative to the current folder, or from the root; "a//b" is "a/b": a later part never restarts at the root.
    if (first) absolute_ = !native.empty() && native.front() == '/';
    const std::size_t before = parts_.size();
    const std::size_t kept = FoldPath(parts_, native, absolute_);
    climbed_ = kept < before;
    // What was reached below the parts kept leads elsewhere now.
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(HeldUpTo(kept)), held_.end());
    if (lostAt_ > kept) lostAt_ = kNotLost;
    return !Lost();
  }

  // The folder holding the level's last component, reached once per level from
  // the deepest folder held above it: the level before, as a rule.
  bool Place() {
    if (placed_) return !Lost();
    placed_ = true;
    const std::size_t count = parts_.size();
    const std::size_t depth = count == 0 ? 0 : count - 1;
    placeName_ = count == 0 ? "." : parts_.back();
    if (depth == 0 && !absolute_) {
      placeFd_ = AT_FDCWD;
      return true;
    }
    if (const int held = FolderAt(depth); held != AT_FDCWD) {
      placeFd_ = held;
      return true;
    }
    std::size_t from = 0;
    if (const std::size_t above = HeldUpTo(depth); above != 0) from = held_[above - 1].first;
    int error = 0;
    if (climbed_ && depth - from > kHeld) {
      // Gone back up past the folders held: the last few levels are reached one
      // at a time and kept, so that the next climbs find them.
      const std::size_t stepFrom = depth - kHeld / 2;
      error = ReachDown(from, stepFrom, depth);
    } else if (depth == from + 1 && (from != 0 || !absolute_)) {
      // One level below a folder held (the next level, as a rule): opened as it stands.
      UniqueFd next;
      error = ReachChild(FolderAt(from), parts_[from], true, true, next);
      if (error == 0) Hold(depth, std::move(next));
    } else {
      Reached reached;
      error = ReachParent(Text(from, count), reached, FolderAt(from));
      if (error == 0) Hold(depth, std::move(reached.folder));
    }
    if (error != 0) {
      // Nothing below this folder can be reached while the path leads through it.
      lostAt_ = depth;
      lostBecause_ = ErrnoOutcome(error);
      return false;
    }
    placeFd_ = FolderAt(depth);
    return true;
  }

  // Reaches the folder at `middle` levels from `from` at once, then each level
  // down to `depth`, keeping them all.
  int ReachDown(std::size_t from, std::size_t middle, std::size_t depth) {
    UniqueFd at;
    if (const int error = ReachEntry(Text(from, middle) + "/", true, at, FolderAt(from)); error != 0) return error;
    Hold(middle, std::move(at));
    for (std::size_t level = middle; level < depth; ++level) {
      UniqueFd next;
      if (const int error = ReachChild(FolderAt(level), parts_[level], true, true, next); error != 0) {
        return error;
      }
      Hold(level + 1, std::move(next));
    }
    return 0;
  }

  // The parts from `from` to `to`, as a path from the folder held at `from` (or from the start).
  std::string Text(std::size_t from, std::size_t to) const {
    std::string text(from == 0 && absolute_ ? 1 : 0, '/');
    for (std::size_t part = from; part < to; ++part) {
      text += parts_[part];
      if (part + 1 < to) text += '/';
    }
    return text;
  }

  // The folder held at `depth` levels, or where the path starts.
  int FolderAt(std::size_t depth) const {
    const std::size_t above = HeldUpTo(depth);
    return above != 0 && held_[above - 1].first == depth ? held_[above - 1].second.Get() : AT_FDCWD;
  }

  // How many folders are held at `depth` levels or fewer: they are kept in order of depth.
  std::size_t HeldUpTo(std::size_t depth) const {
    const auto above = std::upper_bound(held_.begin(), held_.end(), depth,
                                        [](std::size_t wanted, const auto& held) { return wanted < held.first; });
    return static_cast<std::size_t>(above - held_.begin());
  }

  void Hold(std::size_t depth, UniqueFd folder) {
    const std::size_t above = HeldUpTo(depth);
    if (above != 0 && held_[above - 1].first == depth) {
      held_[above - 1].second = std::move(folder);
    } else {
      // A few levels at a time, without a node of its own for each.
      if (held_.capacity() == 0) held_.reserve(kHeld + 1);
      held_.emplace(held_.begin() + static_cast<std::ptrdiff_t>(above), depth, std::move(folder));
    }
    // The shallowest go first: a climb that far reaches them again.
    if (held_.size() > kHeld) held_.erase(held_.begin()->first == depth ? std::next(held_.begin()) : held_.begin());
  }

  void Break(Outcome why) {
    broken_ = true;
    brokenBecause_ = std::move(why);
  }
  bool Lost() const { return broken_ || lostAt_ != kNotLost; }
  // A folder that could not be reached stands before whatever broke the path later on.
  const Outcome& Why() const { return lostAt_ != kNotLost ? lostBecause_ : brokenBecause_; }

  // The length mkdir would be given: the level without its closing separators.
  std::size_t CreateLength() const { return length_ > trailing_ ? length_ - trailing_ : 1; }

  static constexpr std::size_t kNotLost = static_cast<std::size_t>(-1);

  bool absolute_ = false;
  std::vector<std::string> parts_;                      // the level, folded by text
  std::vector<std::pair<std::size_t, UniqueFd>> held_;  // the folder reached for each of the first n parts, by depth
  bool climbed_ = false;                                // the level went back above the one before
  UniqueFd found_;                                      // the level last found to be a folder, opened
  bool madeOne_ = false;
  std::string placeName_;
  int placeFd_ = AT_FDCWD;
  bool placed_ = false;
  std::size_t seen_ = 0;
  std::size_t length_ = 0;
  std::size_t trailing_ = 0;
  bool broken_ = false;  // every later level fails (too long to name, or no native form)
  Outcome brokenBecause_;
  std::size_t lostAt_ = kNotLost;  // the folder at this depth could not be reached, nor anything below it
  Outcome lostBecause_;
};

class PosixDisk : public Disk {
 public:
  std::unique_ptr<Place> Reach(const std::wstring& path) override {
    auto place = std::make_unique<PosixPlace>();
    const auto native = NativePath(path);
    if (!native) {
      // Nothing has an empty name, nor one holding a NUL, which has no native form.
      place->reached = false;
      place->sight.why = Outcome(path.empty() ? Reason::kPathNotFound : Reason::kInvalidName);
      return place;
    }
    Reached reached;
    if (const int error = ReachParent(*native, reached); error != 0) {
      // A missing level is a missing path.
      Unseen(*place, error == ENOENT ? ENOTDIR : error);
      place->reached = false;
      return place;
    }
    place->native = *native;
    place->folder = std::make_shared<const UniqueFd>(std::move(reached.folder));
    place->name = std::move(reached.name);
    place->pattern = HasWildcard(FromUtf8(place->name));
    place->folderOnly = IsDotName(place->name) || EndsWithSeparator(*native);
    return place;
  }

  void Look(Place& place, LookAt how) override {
    PosixPlace& found = Posix(place);
    if (!found.reached) return;
    if (how == LookAt::kEntry) {
      LookAtEntry(found);
      return;
    }
    // Links are followed under the owner rule, as for every path.
    UniqueFd target;
    Reached stands;
    int error =
        ReachChild(found.folder->Get(), found.name, true, how == LookAt::kFolder || found.folderOnly, target, &stands);
    struct stat info {};
    if (error == 0 && ::fstat(target.Get(), &info) != 0) error = errno;
    if (error != 0) {
      Unseen(found, error);
      return;
    }
    found.sight = {};
    found.sight.kind = S_ISDIR(info.st_mode) ? EntryKind::kFolder : EntryKind::kFile;
    found.target = std::make_shared<const UniqueFd>(std::move(target));
    if (stands.folder) {
      found.targetFolder = std::make_shared<const UniqueFd>(std::move(stands.folder));
      found.targetName = std::move(stands.name);
    } else {
      found.targetFolder = found.folder;
      found.targetName = found.name;
    }
  }

  Outcome List(Place& pattern, EntryKind kind, Places& matches) override {
    const PosixPlace& search = Posix(pattern);
    std::wstring widePattern = FromUtf8(search.name);
    // "*.*" means every name, dotted or not, as on Windows.
    if (widePattern == L"*.*") widePattern = L"*";
    // A bare path descriptor lists nothing: the folder is opened for reading through it.
    const UniqueFd listing(OpenForListing(search.folder->Get()));
    const UniqueDir stream = listing ? OpenDirStream(listing.Get()) : nullptr;
    if (!stream) return ErrnoOutcome(errno);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream.get());
      if (entry == nullptr) break;
      std::string name = entry->d_name;
      if (IsDotName(name) || !MatchWildcard(widePattern, FromUtf8(name), false)) continue;
      auto match = std::make_unique<PosixPlace>();
      match->folder = search.folder;
      match->name = std::move(name);
      SeeListed(*match, entry->d_type);
      if (match->sight.kind == kind) matches.push_back(std::move(match));
    }
    return ErrnoOutcome(errno);
  }

  std::unique_ptr<Place> Inside(Place& folder, const Place& entry) override {
    auto place = std::make_unique<PosixPlace>();
    place->folder = Posix(folder).target;
    place->name = Posix(entry).name;
    place->native = JoinPath(Posix(folder).native, place->name);
    return place;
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

  Outcome Move(Place& from, Place& to) override {
    const PosixPlace& source = Posix(from);
    const PosixPlace& target = Posix(to);
    return ErrnoOutcome(MovePosixEntry(source.folder->Get(), source.name, target.folder->Get(), target.name));
  }

  Outcome Replace(Place& from, Place& to) override {
    const PosixPlace& source = Posix(from);
    const PosixPlace& target = Posix(to);
    const int fromFolder = source.folder->Get();
    const int toFolder = target.folder->Get();
    struct stat there {};
    const bool oneFile = ::fstatat(toFolder, target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                         there.st_dev == source.entry.st_dev && there.st_ino == source.entry.st_ino;
    if (::renameat(fromFolder, source.name.c_str(), toFolder, target.name.c_str()) == 0) {
      // Two names of one file: the system's rename leaves both, the replace
      // must leave only the destination.
      return ErrnoOutcome(oneFile ? DropSecondName(source, target) : 0);
    }
    if (errno != EXDEV) return ErrnoOutcome(errno);
    // The destination is only ever replaced by a complete copy, in one rename
    // within its own file system; the source goes last.
    return ErrnoOutcome(MoveAcross(fromFolder, source.name, toFolder, target.name, Placing::kReplace));
  }

  Outcome MakeFolder(const std::wstring& path) override {
    auto native = NativePath(path);
    if (!native) return Outcome(Reason::kInvalidName);
    // mkdir is given the level without its closing separators, which count against no limit.
    while (native->size() > 1 && EndsWithSeparator(*native)) native->pop_back();
    Reached place;
    if (const int error = ReachParent(*native, place); error != 0) return ErrnoOutcome(error);
    // "/" and "a/.." name a folder that is there already.
    if (IsDotName(place.name)) return ErrnoOutcome(EEXIST);
    return ErrnoOutcome(::mkdirat(place.folder.Get(), place.name.c_str(), 0777) == 0 ? 0 : errno);
  }

  std::optional<std::int32_t> ReadAttributes(Place& place) override {
    UniqueFd target;
    Reached stands;
    if (Open(place, target, stands) != 0) return std::nullopt;
    const std::int32_t value = PosixGetAttributes(target.Get(), stands.folder.Get(), stands.name);
    if (value == -1) return std::nullopt;
    return value;
  }

  Outcome WriteAttributes(Place& place, std::int32_t value) override {
    UniqueFd target;
    Reached stands;
    if (const int error = Open(place, target, stands); error != 0) return ErrnoOutcome(error);
    return ErrnoOutcome(PosixSetAttributes(target.Get(), stands.folder.Get(), stands.name, value));
  }

  std::wstring FileVersion(Place& file, const std::wstring& path) override {
    const PosixPlace& found = Posix(file);
    return PosixFileVersion(found.target->Get(), found.targetFolder->Get(), found.targetName, path);
  }

  std::unique_ptr<PlacedItem> MakeItem(Place& place) override {
    return MakePosixItem(Posix(place), place.sight.kind == EntryKind::kFolder);
  }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    return OpenPosixTextFile(path, mode, create);
  }

  std::unique_ptr<FolderPathWalk> WalkFolderPath() override { return std::make_unique<PosixFolderPathWalk>(); }

 private:
  // What a reached place leads to, links followed under the owner rule, and where that stands.
  static int Open(Place& place, UniqueFd& target, Reached& stands) {
    const PosixPlace& found = Posix(place);
    if (const int error = ReachChild(found.folder->Get(), found.name, true, found.folderOnly, target, &stands);
        error != 0) {
      return error;
    }
    if (!stands.folder) {
      stands.folder = UniqueFd(::fcntl(found.folder->Get(), F_DUPFD_CLOEXEC, 0));
      if (!stands.folder) return errno;
      stands.name = found.name;
    }
    return 0;
  }

  // Removes `from` after a rename onto another name of the same file did
  // nothing. Not when both name one entry (the same folder and the same name,
  // or names that differ only in case, which a folding file system takes as
  // one), and only while `from` is still that file. Returns 0 or an errno.
  static int DropSecondName(const PosixPlace& from, const PosixPlace& to) {
    if (from.entry.st_nlink < 2) return 0;
    struct stat fromFolder {};
    struct stat toFolder {};
    if (::fstat(from.folder->Get(), &fromFolder) != 0 || ::fstat(to.folder->Get(), &toFolder) != 0) return errno;
    if (fromFolder.st_dev == toFolder.st_dev && fromFolder.st_ino == toFolder.st_ino &&
        ::strcasecmp(from.name.c_str(), to.name.c_str()) == 0) {
      return 0;
    }
    struct stat now {};
    if (::fstatat(from.folder->Get(), from.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (now.st_dev != from.entry.st_dev || now.st_ino != from.entry.st_ino) return 0;
    return ::unlinkat(from.folder->Get(), from.name.c_str(), 0) == 0 ? 0 : errno;
  }
};

}  // namespace

std::unique_ptr<Disk> CreateDisk() { return std::make_unique<PosixDisk>(); }

}  // namespace korvo
