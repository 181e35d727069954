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

// The last component as the caller wrote it, which is the name reached unless the text folds
// ("." or ".." last): then the reached name, converted.
std::wstring LastName(const std::wstring& path, const std::string& reached) {
  const std::size_t end = path.find_last_not_of(L"\\/");
  if (end != std::wstring::npos) {
    const std::size_t start = path.find_last_of(L"\\/", end);
    const std::wstring_view last = std::wstring_view(path).substr(
        start == std::wstring::npos ? 0 : start + 1, end + 1 - (start == std::wstring::npos ? 0 : start + 1));
    if (last != L"." && last != L"..") return std::wstring(last);
  }
  return FromUtf8(reached);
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
    place.sight = Unseen(SysResult::LastErrno().ToOutcome());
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

class PosixDisk : public Disk {
 public:
  explicit PosixDisk(mode_t folderMode) : folderMode_(folderMode) {}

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
    if (const SysResult result = ReachParent(*native, reached); !result) {
      place->sight = Unseen(OnTheWay(result.ToOutcome()));
      place->reached = false;
      return place;
    }
    place->native = *native;
    place->folder = std::make_shared<const UniqueFd>(std::move(reached.folder));
    place->name = std::move(reached.name);
    place->last = LastName(path, place->name);
    place->pattern = HasWildcard(place->last);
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
    SysResult opened =
        ReachChild(found.folder->Get(), found.name, true, how == LookAt::kFolder || found.folderOnly, target, &stands);
    struct stat info {};
    if (opened) opened = SysResult::Call(::fstat(target.Get(), &info));
    if (!opened) {
      found.sight = Unseen(opened.ToOutcome());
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
    UniqueFd listing;
    UniqueDir stream;
    if (SysResult opened = OpenForListing(search.folder->Get(), listing); !opened) return opened.ToOutcome();
    if (SysResult opened = OpenDirStream(listing.Get(), stream); !opened) return opened.ToOutcome();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream.get());
      // The end of the listing leaves errno as it was; a failure sets it.
      if (entry == nullptr) return SysResult::Errno(errno).ToOutcome();
      std::string name = entry->d_name;
      if (IsDotName(name)) continue;
      std::wstring wide = FromUtf8(name);
      if (!MatchWildcard(widePattern, wide, false)) continue;
      auto match = std::make_unique<PosixPlace>();
      match->last = std::move(wide);
      match->folder = search.folder;
      match->name = std::move(name);
      SeeListed(*match, entry->d_type);
      if (match->sight.kind == kind) matches.push_back(std::move(match));
    }
  }

  std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) override {
    PosixPlace& above = Posix(folder);
    auto place = std::make_unique<PosixPlace>();
    place->last = name;
    if (name.find(L'\0') != std::wstring::npos) {
      // A name holding a NUL has no native form.
      place->reached = false;
      place->sight.why = Outcome(Reason::kInvalidName);
      return place;
    }
    place->name = ToNativePath(name);
    place->native = JoinPath(above.native, place->name);
    place->pattern = HasWildcard(name);
    if (above.target && above.sight.kind == EntryKind::kFolder) {
      place->folder = above.target;
      return place;
    }
    // Made, not looked at: opened now, a link followed under the owner rule as for every path.
    UniqueFd opened;
    if (const SysResult reached = ReachChild(above.folder->Get(), above.name, true, true, opened); !reached) {
      place->sight = Unseen(OnTheWay(reached.ToOutcome()));
      place->reached = false;
      return place;
    }
    place->folder = std::make_shared<const UniqueFd>(std::move(opened));
    return place;
  }

  Outcome RemoveFile(Place& file, bool force) override {
    const PosixPlace& found = Posix(file);
    return RemoveFileEntry(found.folder->Get(), found.name, force).ToOutcome();
  }

  Outcome RemoveFolder(Place& folder, bool force) override {
    const PosixPlace& found = Posix(folder);
    if (!found.folderLink) return RemoveTree(found.folder->Get(), found.name, force).ToOutcome();
    return SysResult::Call(::unlinkat(found.folder->Get(), found.name.c_str(), 0)).ToOutcome();
  }

  Outcome Move(Place& from, Place& to) override {
    const PosixPlace& source = Posix(from);
    const PosixPlace& target = Posix(to);
    // The source was there, so a name missing on the way is the destination's folder.
    return OnTheWay(MovePosixEntry(source.folder->Get(), source.name, target.folder->Get(), target.name).ToOutcome());
  }

  Outcome Replace(Place& from, Place& to) override {
    const PosixPlace& source = Posix(from);
    const PosixPlace& target = Posix(to);
    const int fromFolder = source.folder->Get();
    const int toFolder = target.folder->Get();
    struct stat there {};
    const bool oneFile = ::fstatat(toFolder, target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                         there.st_dev == source.entry.st_dev && there.st_ino == source.entry.st_ino;
    const SysResult renamed =
        SysResult::Call(::renameat(fromFolder, source.name.c_str(), toFolder, target.name.c_str()));
    if (renamed) {
      // Two names of one file: the system's rename leaves both, the replace
      // must leave only the destination.
      return oneFile ? DropSecondName(source, target).ToOutcome() : Outcome();
    }
    if (!renamed.Is(EXDEV)) return renamed.ToOutcome();
    // The destination is only ever replaced by a complete copy, in one rename
    // within its own file system; the source goes last.
    return MoveAcross(fromFolder, source.name, toFolder, target.name, Placing::kReplace).ToOutcome();
  }

  Outcome MakeFolder(Place& place) override {
    PosixPlace& level = Posix(place);
    // "/" and "a/.." name a folder that is there already.
    if (IsDotName(level.name)) return Outcome(Reason::kFileExists);
    // As the whole-path call would be limited: mkdir is given the level without its closing separators.
    const std::size_t end = level.native.find_last_not_of('/');
    if ((end == std::string::npos ? 1 : end + 1) >= kLongestPath) return Outcome(Reason::kNameTooLong);
    if (::mkdirat(level.folder->Get(), level.name.c_str(), folderMode_) != 0) return SysResult::LastErrno().ToOutcome();
    // What the look saw there is gone: the next level is reached through the folder just made.
    level.target.reset();
    level.sight = {};
    level.sight.kind = EntryKind::kFolder;
    return {};
  }

  std::optional<std::int32_t> ReadAttributes(Place& place) override {
    UniqueFd target;
    Reached stands;
    std::int32_t value = 0;
    if (!Open(place, target, stands) || !PosixGetAttributes(target.Get(), stands.folder.Get(), stands.name, value)) {
      return std::nullopt;
    }
    return value;
  }

  Outcome WriteAttributes(Place& place, std::int32_t value) override {
    UniqueFd target;
    Reached stands;
    if (const SysResult opened = Open(place, target, stands); !opened) return opened.ToOutcome();
    return PosixSetAttributes(target.Get(), stands.folder.Get(), stands.name, value).ToOutcome();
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

 private:
  // What a reached place leads to, links followed under the owner rule, and where that stands.
  static SysResult Open(Place& place, UniqueFd& target, Reached& stands) {
    const PosixPlace& found = Posix(place);
    if (SysResult opened = ReachChild(found.folder->Get(), found.name, true, found.folderOnly, target, &stands);
        !opened) {
      return opened;
    }
    if (!stands.folder) {
      stands.folder = UniqueFd(::fcntl(found.folder->Get(), F_DUPFD_CLOEXEC, 0));
      if (!stands.folder) return SysResult::LastErrno();
      stands.name = found.name;
    }
    return {};
  }

  // Removes `from` after a rename onto another name of the same file did
  // nothing. Not when both name one entry (the same folder and the same name,
  // or names that differ only in case, which a folding file system takes as
  // one), and only while `from` is still that file.
  static SysResult DropSecondName(const PosixPlace& from, const PosixPlace& to) {
    if (from.entry.st_nlink < 2) return {};
    struct stat fromFolder {};
    struct stat toFolder {};
    if (::fstat(from.folder->Get(), &fromFolder) != 0 || ::fstat(to.folder->Get(), &toFolder) != 0) {
      return SysResult::LastErrno();
    }
    if (fromFolder.st_dev == toFolder.st_dev && fromFolder.st_ino == toFolder.st_ino &&
        ::strcasecmp(from.name.c_str(), to.name.c_str()) == 0) {
      return {};
    }
    struct stat now {};
    if (::fstatat(from.folder->Get(), from.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return SysResult::LastErrno();
    if (now.st_dev != from.entry.st_dev || now.st_ino != from.entry.st_ino) return {};
    return SysResult::Call(::unlinkat(from.folder->Get(), from.name.c_str(), 0));
  }

  mode_t folderMode_;
};

}  // namespace

std::unique_ptr<Disk> CreatePosixDisk(mode_t folderMode) { return std::make_unique<PosixDisk>(folderMode); }

std::unique_ptr<Disk> CreateDisk() { return CreatePosixDisk(0777); }

}  // namespace korvo
