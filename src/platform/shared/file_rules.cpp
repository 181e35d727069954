// The file-system rules of every layer, over the layer's disk calls.
#include "platform/shared/file_rules.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/shared/wildcard.h"

namespace korvo {
namespace {

// Where the last component starts: after the last "\" or "/", the separators of every layer.
std::size_t LastComponent(std::wstring_view path) {
  const std::size_t at = path.find_last_of(L"\\/");
  return at == std::wstring_view::npos ? 0 : at + 1;
}

bool ClosesWithSeparator(std::wstring_view path) { return !path.empty() && LastComponent(path) == path.size(); }

// A wildcard stands only in the last component; no folder on the way has such a name.
bool WildcardAbove(std::wstring_view path) { return HasWildcard(path.substr(0, LastComponent(path))); }

bool WildcardLast(std::wstring_view path) { return HasWildcard(path.substr(LastComponent(path))); }

// A last component of "." or ".." names the current or a parent folder only by where it
// stands, not an entry: nothing for a delete to take.
bool DotLast(std::wstring_view path) {
  const std::wstring_view last = path.substr(LastComponent(path));
  return last == L"." || last == L"..";
}

[[noreturn]] void Fail(const wchar_t* operation, const std::wstring& subject, const Outcome& why) {
  throw Error(operation, subject, why.Reason(), why.Detail());
}

// A name that is not there fails as `missing`; one that could not be looked at, with its own reason.
[[noreturn]] void FailUnseen(const wchar_t* operation, const std::wstring& subject, const Sight& sight,
                             Reason missing) {
  if (sight.blocked) Fail(operation, subject, sight.why);
  throw Error(operation, subject, missing);
}

// The existing folder a path names, to put entries in.
std::unique_ptr<Place> Container(Disk& disk, const wchar_t* operation, const std::wstring& subject,
                                 const std::wstring& path) {
  auto folder = disk.Reach(path);
  if (folder->reached) disk.Look(*folder, LookAt::kFolder);
  if (folder->sight.kind == EntryKind::kFolder) return folder;
  if (folder->sight.blocked) Fail(operation, subject, folder->sight.why);
  throw Error(operation, subject, Reason::kPathNotFound);
}

// Where a move puts `entry`: "into\" is inside that existing folder under the same
// name, anything else is the destination itself.
std::unique_ptr<Place> Destination(Disk& disk, const wchar_t* operation, const std::wstring& subject,
                                   const std::wstring& destination, const Place& entry) {
  if (ClosesWithSeparator(destination)) {
    const auto folder = Container(disk, operation, subject, destination);
    return disk.Inside(*folder, entry.last);
  }
  auto place = disk.Reach(destination);
  if (!place->reached) Fail(operation, subject, place->sight.why);
  return place;
}

// A move that failed because something is there already names the destination; any other, the source.
void Moved(const wchar_t* operation, const std::wstring& source, const std::wstring& destination,
           const Outcome& moved) {
  if (!moved) Fail(operation, moved.Reason() == Reason::kFileExists ? destination : source, moved);
}

// A component that only climbs or stays ("." and "..", and on Windows any run of dots and
// blanks, which names the folder it stands in): it names no folder of its own.
bool NamesNoFolder(std::wstring_view component) {
  return component.find_first_not_of(L". ") == std::wstring_view::npos;
}

// A component that names one entry inside the level before it, to be reached from that level.
bool OneName(std::wstring_view component) {
  return component.find_first_of(L"\\/") == std::wstring_view::npos && !NamesNoFolder(component);
}

// True when some part of the text, between any separators, names no folder of its own.
bool Climbs(std::wstring_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find_first_of(L"\\/", start), path.size());
    if (end > start && NamesNoFolder(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// One level is reached as it is made: without its closing separators, which count against
// no limit. A root keeps them, as does a drive ("C:\\"), which without them names its current folder.
std::wstring Unclosed(const std::wstring& level) {
  const std::size_t end = level.find_last_not_of(L"\\/");
  if (end == std::wstring::npos || level[end] == L':') return level;
  return level.substr(0, end + 1);
}

// Every folder korvo makes is made here, one level at a time over the disk's one primitive.
// Levels are most often there above the deepest and new below it, so the deepest is made first
// and, only when that fails for a missing level above, the path is walked: each level looked at
// (which reaches it), made when missing, and every level below one just made made at once,
// looked at only when that fails. Each level is reached from the one before, so a level costs
// the same at any depth; a level that climbs ("..") is reached again by its text.
class FolderMaker {
 public:
  explicit FolderMaker(Disk& disk) : disk_(disk) {}

  FoldersMade Make(const std::wstring& path) {
    // Each level ends at a "\" or the end; separators before the first name belong to it.
    const std::size_t begin = path.find_first_not_of(L'\\');
    if (begin == std::wstring::npos) return made_;
    if (!HasWildcard(path) && !Climbs(path) && MadeAtOnce(path)) return made_;
    deepest_.reset();
    std::unique_ptr<Place>& level = deepest_;
    bool belowMade = false;
    bool wild = false;
    for (std::size_t start = begin; start < path.size();) {
      const std::size_t end = std::min(path.find(L'\\', start), path.size());
      const std::wstring component = path.substr(start, end - start);
      // The level's whole text, only where it is reached by it or named in a failure: a copy
      // at every level would cost with the depth.
      const auto text = [&] { return path.substr(0, std::min(end + 1, path.size())); };
      start = path.find_first_not_of(L'\\', end);
      if (start == std::wstring::npos) start = path.size();
      const bool last = start == path.size();
      // No folder has a wildcard in its name: such a level, and every level below it, is only made.
      wild = wild || HasWildcard(component);
      if (level && OneName(component)) {
        // Below a level that could not be reached nothing is: it fails alike, unasked.
        if (level->reached) level = disk_.Inside(*level, component);
      } else {
        level = disk_.Reach(text());
        belowMade = false;
      }
      const Order order = wild ? Order::kMakeOnly : last || belowMade ? Order::kMakeFirst : Order::kLookFirst;
      const Outcome outcome = MakeLevel(*level, order, belowMade);
      if (!outcome && made_.unmade++ == 0) {
        made_.firstLevel = text();
        made_.firstWhy = outcome;
      }
    }
    return made_;
  }

  // The deepest level's place, once Make is done.
  std::unique_ptr<Place> TakeDeepest() { return std::move(deepest_); }

  // One level: made, or found a folder there.
  Outcome One(const std::wstring& path) {
    const auto level = disk_.Reach(Unclosed(path));
    bool made = false;
    return MakeLevel(*level, Order::kMakeOnly, made);
  }

 private:
  enum class Order { kLookFirst, kMakeFirst, kMakeOnly };

  // The deepest level made in one step, or found a folder; false decides nothing.
  bool MadeAtOnce(const std::wstring& deepest) {
    deepest_ = disk_.Reach(deepest);
    Place& level = *deepest_;
    if (!level.reached) return false;
    Outcome outcome = disk_.MakeFolder(level);
    if (outcome) return true;
    // A missing level above rules the folder out; any other refusal may be one that exists.
    if (outcome.Reason() == Reason::kPathNotFound) return false;
    disk_.Look(level, LookAt::kFolder);
    return level.sight.kind == EntryKind::kFolder;
  }

  Outcome MakeLevel(Place& level, Order order, bool& belowMade) {
    if (!level.reached) return level.sight.why;
    if (order == Order::kLookFirst) {
      disk_.Look(level, LookAt::kFolder);
      if (level.sight.kind == EntryKind::kFolder) return {};
      // A name that could not be looked at (a link refused) is not made over either.
      if (level.sight.blocked) return level.sight.why;
    }
    Outcome outcome = disk_.MakeFolder(level);
    if (outcome) {
      belowMade = true;
      return outcome;
    }
    // Another program making the same level meanwhile is as good as making it.
    if (order == Order::kMakeOnly || (order == Order::kLookFirst && outcome.Reason() != Reason::kFileExists)) {
      return outcome;
    }
    disk_.Look(level, LookAt::kFolder);
    if (level.sight.kind == EntryKind::kFolder) return {};
    return level.sight.blocked ? level.sight.why : outcome;
  }

  Disk& disk_;
  FoldersMade made_;
  std::unique_ptr<Place> deepest_;  // the last level reached
};

// A folder item: the layer's for its properties, moved by the rules.
class RulesFolder : public Folder {
 public:
  RulesFolder(std::shared_ptr<Disk> disk, std::unique_ptr<Place> place, std::unique_ptr<PlacedItem> item)
      : disk_(std::move(disk)), place_(std::move(place)), item_(std::move(item)) {}

  std::wstring Path() override { return item_->Path(); }
  std::wstring Name() override { return item_->Name(); }
  std::wstring ParentFolder() override { return item_->ParentFolder(); }
  std::wstring DateCreated() override { return item_->DateCreated(); }
  std::wstring DateLastModified() override { return item_->DateLastModified(); }
  std::wstring DateLastAccessed() override { return item_->DateLastAccessed(); }
  std::wstring Type() override { return item_->Type(); }
  std::wstring Size() override { return item_->Size(); }

  // Onto a new name, or inside an existing folder written with a closing separator;
  // never into a folder of the same name, so folders are never merged.
  void Move(const std::wstring& destination) override {
    const wchar_t* operation = L"Folder.Move";
    const std::wstring path = Path();
    // A root, or a folder named only by where it stands, has no name to move under.
    if (destination.empty() || place_->bare || Name().empty()) throw Error(operation, path, Reason::kPathNotFound);
    auto to = Destination(*disk_, operation, path, destination, *place_);
    Moved(operation, path, destination, disk_->Move(*place_, *to));
    to->sight = place_->sight;
    item_->MovedTo(*to);
    place_ = std::move(to);
  }

 private:
  std::shared_ptr<Disk> disk_;
  std::unique_ptr<Place> place_;
  std::unique_ptr<PlacedItem> item_;
};

class RulesFileSystem : public FileSystem {
 public:
  explicit RulesFileSystem(std::unique_ptr<Disk> disk) : disk_(std::move(disk)) {}

  EntryKind KindOf(const std::wstring& path) override {
    if (HasWildcard(path)) return EntryKind::kNone;
    const auto place = disk_->Reach(path);
    if (!place->reached) return EntryKind::kNone;
    disk_->Look(*place, LookAt::kTarget);
    // A closing separator names a folder, never a file.
    if (place->sight.kind == EntryKind::kFile && ClosesWithSeparator(path)) return EntryKind::kNone;
    return place->sight.kind;
  }

  bool FolderExists(const std::wstring& path) override { return KindOf(path) == EntryKind::kFolder; }

  bool FindFolder(const std::wstring& path) override {
    if (path.empty() || HasWildcard(path)) return false;
    const auto place = disk_->Reach(path);
    if (place->reached) disk_->Look(*place, LookAt::kFolder);
    const Sight& sight = place->sight;
    if (sight.kind == EntryKind::kNone && sight.blocked) Fail(L"FindFolder", path, sight.why);
    return sight.kind == EntryKind::kFolder;
  }

  void DeleteFile(const std::wstring& path, bool force) override {
    Delete(L"DeleteFile", path, EntryKind::kFile, Reason::kFileNotFound, force);
  }

  void DeleteFolder(const std::wstring& path, bool force) override {
    Delete(L"DeleteFolder", path, EntryKind::kFolder, Reason::kPathNotFound, force);
  }

  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    const wchar_t* operation = L"MoveFile";
    if (source.empty()) throw Error(operation, source, Reason::kFileNotFound);
    if (destination.empty()) throw Error(operation, destination, Reason::kPathNotFound);
    if (WildcardLast(source)) {
      MoveMatches(source, destination);
      return;
    }
    const auto from = disk_->Reach(source);
    if (!from->reached) Fail(operation, source, from->sight.why);
    if (ClosesWithSeparator(source)) {
      // "folder\" as a source names the folder itself (a link to one is moved as the link).
      disk_->Look(*from, LookAt::kFolder);
      if (from->sight.kind != EntryKind::kFolder) FailUnseen(operation, source, from->sight, Reason::kFileNotFound);
    } else {
      disk_->Look(*from, LookAt::kEntry);
      if (from->sight.kind == EntryKind::kNone) Fail(operation, source, from->sight.why);
    }
    const auto to = Destination(*disk_, operation, source, destination, *from);
    Moved(operation, source, destination, disk_->Move(*from, *to));
  }

  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    const wchar_t* operation = L"ReplaceFile";
    if (source.empty()) throw Error(operation, source, Reason::kFileNotFound);
    if (destination.empty()) throw Error(operation, destination, Reason::kPathNotFound);
    const auto from = disk_->Reach(source);
    if (from->reached) disk_->Look(*from, LookAt::kEntry);
    if (from->sight.kind == EntryKind::kNone) FailUnseen(operation, source, from->sight, Reason::kFileNotFound);
    if (from->sight.kind != EntryKind::kFile) throw Error(operation, source, Reason::kFileNotFound);
    const auto to = disk_->Reach(destination);
    if (!to->reached) Fail(operation, destination, to->sight.why);
    // A source gone meanwhile is the source's failure; any other, the destination's.
    if (const Outcome replaced = disk_->Replace(*from, *to); !replaced) {
      Fail(operation, replaced.Reason() == Reason::kFileNotFound ? source : destination, replaced);
    }
  }

  std::unique_ptr<Item> GetFile(const std::wstring& path) override {
    const auto file = Found(L"GetFile", path, EntryKind::kFile, Reason::kFileNotFound);
    return disk_->MakeItem(*file);
  }

  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override {
    auto folder = Found(L"GetFolder", path, EntryKind::kFolder, Reason::kPathNotFound);
    auto item = disk_->MakeItem(*folder);
    return std::make_unique<RulesFolder>(disk_, std::move(folder), std::move(item));
  }

  std::wstring GetFileVersion(const std::wstring& path) override {
    const wchar_t* operation = L"GetFileVersion";
    if (HasWildcard(path)) throw Error(operation, path, Reason::kFileNotFound);
    const auto place = disk_->Reach(path);
    if (place->reached) disk_->Look(*place, LookAt::kTarget);
    if (place->sight.kind == EntryKind::kNone) FailUnseen(operation, path, place->sight, Reason::kFileNotFound);
    // A folder has no version; the answer for "no version" is empty text, not a failure.
    if (place->sight.kind == EntryKind::kFolder) return {};
    return disk_->FileVersion(*place, path);
  }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    return disk_->OpenTextFile(path, mode, create);
  }

  FoldersMade MakeFolders(const std::wstring& path) override { return FolderMaker(*disk_).Make(path); }

  // A pattern is a name no file has.
  std::optional<std::int32_t> GetAttributes(const std::wstring& path) override {
    if (path.empty() || HasWildcard(path)) return std::nullopt;
    const auto place = disk_->Reach(path);
    if (!place->reached) return std::nullopt;
    return disk_->ReadAttributes(*place);
  }

  Outcome SetAttributes(const std::wstring& path, std::int32_t value) override {
    if (path.empty()) return Outcome(Reason::kPathNotFound);
    if (HasWildcard(path)) return Outcome(Reason::kInvalidName);
    const auto place = disk_->Reach(path);
    if (!place->reached) return place->sight.why;
    return disk_->WriteAttributes(*place, value);
  }

  Outcome CreateFolder(const std::wstring& path) override {
    if (path.empty()) return Outcome(Reason::kPathNotFound);
    return FolderMaker(*disk_).One(path);
  }

  bool PlainFileExists(const std::wstring& path) override {
    if (path.empty() || ClosesWithSeparator(path) || WildcardAbove(path)) return false;
    const auto place = disk_->Reach(path);
    if (!place->reached) return false;
    if (place->pattern) {
      Places files;
      return disk_->List(*place, EntryKind::kFile, files) && !files.empty();
    }
    if (place->bare || DotLast(path)) return false;
    disk_->Look(*place, LookAt::kEntry);
    return place->sight.kind == EntryKind::kFile;
  }

 private:
  // Deletes the entries of `kind` (files, or folders with their contents) that the pattern
  // matches, or the one the name is, in listing order; the first failure keeps the rest.
  void Delete(const wchar_t* operation, const std::wstring& path, EntryKind kind, Reason missing, bool force) {
    if (path.empty()) throw Error(operation, path, Reason::kPathNotFound);
    const Places targets = Targets(operation, path, kind, missing);
    // Without a match the name is missing, whatever else stands there.
    if (targets.empty()) throw Error(operation, path, missing);
    for (const auto& target : targets) {
      const Outcome removed =
          kind == EntryKind::kFile ? disk_->RemoveFile(*target, force) : disk_->RemoveFolder(*target, force);
      if (!removed) Fail(operation, path, removed);
    }
  }

  // The entries a delete takes: those the pattern matches, or the one the name is, of `kind`.
  // A name that could not be looked at fails with its reason; a missing one gives nothing.
  Places Targets(const wchar_t* operation, const std::wstring& path, EntryKind kind, Reason missing) {
    // A closing separator names no entry to match, as on Windows, nor do "." and "..": nothing goes.
    if (ClosesWithSeparator(path) || DotLast(path)) throw Error(operation, path, missing);
    if (WildcardAbove(path)) throw Error(operation, path, Reason::kInvalidName);
    auto place = disk_->Reach(path);
    if (!place->reached) Fail(operation, path, place->sight.why);
    if (place->bare) throw Error(operation, path, missing);
    Places targets;
    if (place->pattern) {
      if (const Outcome listed = disk_->List(*place, kind, targets); !listed) Fail(operation, path, listed);
      return targets;
    }
    disk_->Look(*place, LookAt::kEntry);
    const Sight& sight = place->sight;
    if (sight.kind == EntryKind::kNone && sight.why.Reason() != Reason::kFileNotFound) {
      Fail(operation, path, sight.why);
    }
    if (sight.kind == kind) targets.push_back(std::move(place));
    return targets;
  }

  // Wildcard moves take files only, into a destination that is an existing folder, one by
  // one in listing order; the first failure stops the rest.
  void MoveMatches(const std::wstring& source, const std::wstring& destination) {
    const wchar_t* operation = L"MoveFile";
    const auto into = Container(*disk_, operation, source, destination);
    if (WildcardAbove(source)) throw Error(operation, source, Reason::kInvalidName);
    const auto pattern = disk_->Reach(source);
    if (!pattern->reached) Fail(operation, source, pattern->sight.why);
    Places files;
    if (const Outcome listed = disk_->List(*pattern, EntryKind::kFile, files); !listed) Fail(operation, source, listed);
    if (files.empty()) throw Error(operation, source, Reason::kFileNotFound);
    for (const auto& file : files) {
      Moved(operation, source, destination, disk_->Move(*file, *disk_->Inside(*into, file->last)));
    }
  }

  // The file or folder a path leads to, for its item.
  std::unique_ptr<Place> Found(const wchar_t* operation, const std::wstring& path, EntryKind kind, Reason missing) {
    // A pattern names no single item, nor does a closing separator a file.
    if (HasWildcard(path) || (kind == EntryKind::kFile && ClosesWithSeparator(path))) {
      throw Error(operation, path, missing);
    }
    auto place = disk_->Reach(path);
    if (place->reached) disk_->Look(*place, LookAt::kTarget);
    if (place->sight.kind == EntryKind::kNone) FailUnseen(operation, path, place->sight, missing);
    if (place->sight.kind != kind) throw Error(operation, path, missing);
    return place;
  }

  std::shared_ptr<Disk> disk_;
};

}  // namespace

std::unique_ptr<Place> MakeFolderPath(Disk& disk, const std::wstring& path, FoldersMade& made) {
  FolderMaker maker(disk);
  made = maker.Make(path);
  auto deepest = maker.TakeDeepest();
  if (made.unmade != 0 || !deepest || !deepest->reached) return nullptr;
  return deepest;
}

Sight Unseen(Outcome why) {
  Sight sight;
  sight.blocked = !Absent(why);
  sight.why = std::move(why);
  return sight;
}

std::unique_ptr<FileSystem> MakeFileSystem(std::unique_ptr<Disk> disk) {
  return std::make_unique<RulesFileSystem>(std::move(disk));
}

}  // namespace korvo
