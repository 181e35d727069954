#include "memory_platform.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/formats/pe_version.h"
#include "platform/registry.h"
#include "platform/shared/file_rules.h"
#include "platform/shared/path_style.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/wildcard.h"
#include "platform/shell.h"
#include "text/text.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

// The double keeps Windows paths on any host. Its keys hold no closing separator: a drive's
// root is "C:", the top root "\".
constexpr PathStyle kStyle = PathStyle::Windows();

bool IsSeparator(wchar_t c) { return kStyle.IsSeparator(c); }

// A key without a separator (a drive, a relative name, "C:a") stands at the top of its tree:
// no folder holds it and it is its own name.
bool AtTop(std::wstring_view key) { return std::ranges::none_of(key, IsSeparator); }

}  // namespace

bool PathLess::operator()(const std::wstring& a, const std::wstring& b) const {
  // Case-blind without copying either key: upper-case copies on every comparison were
  // most of the fuzz target's time.
  return kStyle.Less(a, b);
}

std::wstring NormalisePath(const std::wstring& path) {
  const std::wstring separator(1, kStyle.Separator());
  std::wstring slashes = path;
  std::ranges::replace_if(slashes, IsSeparator, kStyle.Separator());
  // "." and ".." are taken out of the text, as Windows takes them out: ".." never climbs
  // above a root ("\\") or a drive ("C:"), and stays at the start of a relative path.
  std::vector<std::wstring> kept;
  for (const auto& component : text::Split(slashes, separator)) {
    // "a\\b" is "a\b", as Windows takes it.
    if (!kept.empty() && (component == L"." || component.empty())) continue;
    if (!kept.empty() && component == L"..") {
      const bool anchor = kept.size() == 1 && (kept.front().empty() || kept.front().back() == L':');
      if (anchor) continue;
      if (kept.back() != L"..") {
        kept.pop_back();
        continue;
      }
    }
    kept.push_back(component);
  }
  std::wstring result = kept.empty() ? std::wstring() : kept.front();
  for (std::size_t i = 1; i < kept.size(); ++i) result += separator + kept[i];
  if (kept.size() == 1 && kept.front().empty()) result = separator;
  while (result.size() > 1 && IsSeparator(result.back())) result.pop_back();
  return result;
}

std::wstring ParentPath(const std::wstring& path) {
  if (path.size() == 1 || AtTop(path)) return {};
  const std::wstring_view parent = kStyle.Parent(path);
  // The style gives "\a" no root; the double's top root holds it.
  if (parent.empty()) return std::wstring(1, kStyle.Separator());
  // "C:\" is kept as "C:".
  return std::wstring(IsSeparator(parent.back()) ? parent.substr(0, parent.size() - 1) : parent);
}

namespace {

// Characters some 8-bit code page korvo writes in holds (Latin-1 and Cyrillic);
// anything else fails the line, as the real layers' conversion does.
bool Representable(const std::wstring& line) {
  return std::all_of(line.begin(), line.end(), [](wchar_t c) { return c < 0x100 || (c >= 0x400 && c <= 0x45F); });
}

// The file is created (or emptied) by the first line or the close, never by the
// open; a first line that cannot be written leaves it as it was.
class MemoryStream : public TextStream {
 public:
  MemoryStream(MemoryPlatform& platform, std::wstring path, OpenMode mode)
      : platform_(platform), path_(std::move(path)), mode_(mode) {}
  ~MemoryStream() override {
    if (!closed_ && !abandoned_) Start();
  }
  void WriteLine(const std::wstring& line) override {
    platform_.Record(L"WriteLine", line);
    if (closed_) throw Error(L"WriteLine", path_, Reason::kFileClosed);
    if (!Representable(line)) {
      if (!started_) abandoned_ = true;
      throw Error(L"WriteLine", path_, Reason::kNotInCodePage);
    }
    Start();
    auto* entry = platform_.Find(path_);
    if (entry == nullptr) throw Error(L"WriteLine", path_, Reason::kFileNotFound);
    entry->content += line + L"\r\n";
  }
  void Close() override {
    platform_.Record(L"Close", path_);
    if (closed_) return;
    closed_ = true;
    if (!abandoned_) Start();
  }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    auto* entry = platform_.Find(path_);
    if (entry == nullptr) {
      platform_.AddFile(path_);
    } else if (mode_ == OpenMode::kReplace) {
      entry->content.clear();
    }
  }
  MemoryPlatform& platform_;
  std::wstring path_;
  OpenMode mode_;
  bool started_ = false;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The double's path arithmetic is the Windows style's (kStyle above); "." and ".." are taken
// out by text (NormalisePath).
bool EndsInSeparator(const std::wstring& path) { return !path.empty() && IsSeparator(path.back()); }

// A bare drive ("C:") names a folder only by where it stands.
bool IsBareDrive(const std::wstring& path) { return path.size() == 2 && kStyle.RootLength(path) == 2; }

// The last component of a normalised path.
std::wstring NameOf(const std::wstring& path) { return AtTop(path) ? path : std::wstring(kStyle.LastName(path)); }

// A key at or below a folder's key. A folder written with a closing separator (the top root)
// holds only itself here, as the double has always counted it: no key has two in a row.
bool Below(const std::wstring& key, const std::wstring& root) {
  return kStyle.Below(key, root) && (!EndsInSeparator(root) || kStyle.Equal(key, root));
}

using Entry = MemoryPlatform::Entry;

// Moves an entry and everything below it to a new path.
void MoveTree(MemoryPlatform& platform, const std::wstring& from, const std::wstring& to) {
  std::vector<std::pair<std::wstring, Entry>> moved;
  for (auto it = platform.entries.begin(); it != platform.entries.end();) {
    if (Below(it->first, from)) {
      moved.emplace_back(to + it->first.substr(from.size()), it->second);
      it = platform.entries.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, entry] : moved) platform.entries[key] = entry;
}

/// A name as the double's disk reached it: its key in the store.
class MemoryPlace : public Place {
 public:
  std::wstring key;      // the path as the double keeps it
  std::wstring folder;   // the key of the folder holding it; empty at the top of a tree
  std::wstring name;     // its last component
  bool closing = false;  // written with a closing separator: it names a folder only
};

MemoryPlace& Memory(Place& place) { return static_cast<MemoryPlace&>(place); }

// An item's properties, each recorded and read when asked: an item gone since fails.
class MemoryItem : public PlacedItem {
 public:
  MemoryItem(MemoryPlatform& platform, std::shared_ptr<std::wstring> path)
      : platform_(platform), path_(std::move(path)) {}
  std::wstring Path() override { return Property(L"Path", *path_); }
  std::wstring Name() override { return Property(L"Name", NameOf(*path_)); }
  std::wstring ParentFolder() override {
    std::wstring parent = Property(L"ParentFolder", ParentPath(*path_));
    // A root, or a name at the top of a relative tree, has none.
    if (parent.empty()) throw Error(L"ParentFolder", *path_, Reason::kNoParentFolder);
    return parent;
  }
  std::wstring DateCreated() override { return Property(L"DateCreated", L"01.02.2024 10:11:12"); }
  std::wstring DateLastModified() override { return Property(L"DateLastModified", L"03.04.2024 13:14:15"); }
  std::wstring DateLastAccessed() override { return Property(L"DateLastAccessed", L"05.06.2024 16:17:18"); }
  std::wstring Type() override {
    const auto* entry = platform_.Find(*path_);
    return Property(L"Type", entry != nullptr && entry->folder ? L"File folder" : L"Text Document");
  }
  std::wstring Size() override {
    // A folder's size is the total of the files anywhere below it.
    std::size_t total = 0;
    for (const auto& [key, entry] : platform_.entries) {
      if (!entry.folder && Below(key, *path_)) total += entry.content.size();
    }
    return Property(L"Size", std::to_wstring(total));
  }
  void MovedTo(Place& place) override { *path_ = Memory(place).key; }

 private:
  std::wstring Property(const std::wstring& name, const std::wstring& value) {
    platform_.Record(name, *path_);
    if (platform_.Find(*path_) == nullptr) throw Error(name, *path_, Reason::kFileNotFound);
    return value;
  }
  MemoryPlatform& platform_;
  std::shared_ptr<std::wstring> path_;
};

// The double's disk: the calls the shared file-system rules make, answered from the
// store of entries. Like Windows, a name is taken by its whole path.
class MemoryDisk : public Disk {
 public:
  explicit MemoryDisk(MemoryPlatform& platform) : platform_(platform) {}

  std::unique_ptr<Place> Reach(const std::wstring& path) override {
    auto place = std::make_unique<MemoryPlace>();
    place->closing = EndsInSeparator(path);
    place->bare = IsBareDrive(path);
    if (!path.empty()) place->key = platform_.FullPath(path);
    if (place->key.empty()) {
      place->reached = false;
      place->sight.why = Outcome(Reason::kPathNotFound);
      return place;
    }
    place->folder = ParentPath(place->key);
    place->name = NameOf(place->key);
    place->last = place->name;
    place->pattern = HasWildcard(place->name);
    if (!place->folder.empty() && !IsFolder(place->folder)) {
      place->reached = false;
      place->sight.why = Outcome(Reason::kPathNotFound);
    }
    return place;
  }

  // Every kind of look is the same: the store holds no links.
  void Look(Place& place, LookAt) override {
    MemoryPlace& found = Memory(place);
    if (!found.reached) return;
    found.sight = {};
    const Entry* entry = At(found.key);
    if (entry == nullptr) return;
    // A file written as a folder is not there, whichever way it is looked at.
    if (!entry->folder && found.closing) {
      found.sight.why = Outcome(Reason::kPathNotFound);
      return;
    }
    found.sight.kind = entry->folder ? EntryKind::kFolder : EntryKind::kFile;
  }

  Outcome List(Place& pattern, EntryKind kind, Places& matches) override {
    const MemoryPlace& search = Memory(pattern);
    // "*.*" means every name, dotted or not, as on Windows.
    const std::wstring wanted = search.name == L"*.*" ? L"*" : search.name;
    for (const auto& [key, entry] : platform_.entries) {
      if ((entry.folder ? EntryKind::kFolder : EntryKind::kFile) != kind) continue;
      if (!kStyle.Equal(ParentPath(key), search.folder) || !MatchWildcard(wanted, NameOf(key), true)) continue;
      auto match = std::make_unique<MemoryPlace>();
      match->key = key;
      match->folder = search.folder;
      match->name = NameOf(key);
      match->last = match->name;
      match->sight.kind = kind;
      matches.push_back(std::move(match));
    }
    return {};
  }

  // One name below the folder's key, never the whole path again.
  std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) override {
    auto place = std::make_unique<MemoryPlace>();
    place->folder = Memory(folder).key;
    place->name = name;
    place->last = name;
    place->key = kStyle.Join(place->folder, name);
    place->pattern = HasWildcard(name);
    if (!IsFolder(place->folder)) {
      place->reached = false;
      place->sight.why = Outcome(Reason::kPathNotFound);
    }
    return place;
  }

  Outcome RemoveFile(Place& file, bool force) override {
    const auto found = platform_.entries.find(Memory(file).key);
    if (found == platform_.entries.end() || found->second.folder) return Outcome(Reason::kFileNotFound);
    if (!force && (found->second.attributes & kAttributeReadOnly)) return Outcome(Reason::kAccessDenied);
    platform_.entries.erase(found);
    return {};
  }

  // Without force, a read-only entry anywhere in the tree keeps all of it.
  Outcome RemoveFolder(Place& folder, bool force) override {
    const std::wstring& root = Memory(folder).key;
    if (!IsFolder(root)) return Outcome(Reason::kPathNotFound);
    if (!force) {
      for (const auto& [key, entry] : platform_.entries) {
        if (Below(key, root) && (entry.attributes & kAttributeReadOnly)) return Outcome(Reason::kAccessDenied);
      }
    }
    for (auto it = platform_.entries.begin(); it != platform_.entries.end();) {
      it = Below(it->first, root) ? platform_.entries.erase(it) : std::next(it);
    }
    return {};
  }

  Outcome Move(Place& from, Place& to) override {
    const MemoryPlace& source = Memory(from);
    const MemoryPlace& target = Memory(to);
    if (!target.reached) return target.sight.why;
    if (!target.folder.empty() && !IsFolder(target.folder)) return Outcome(Reason::kPathNotFound);
    if (At(source.key) == nullptr) return Outcome(Reason::kFileNotFound);
    if (At(target.key) != nullptr) return Outcome(Reason::kFileExists);
    // A folder never goes inside itself.
    if (Below(target.key, source.key)) return Outcome(Reason::kAccessDenied);
    MoveTree(platform_, source.key, target.key);
    return {};
  }

  Outcome Replace(Place& from, Place& to) override {
    const MemoryPlace& source = Memory(from);
    const MemoryPlace& target = Memory(to);
    if (!target.reached) return target.sight.why;
    const auto found = platform_.entries.find(source.key);
    if (found == platform_.entries.end() || found->second.folder) return Outcome(Reason::kFileNotFound);
    const Entry* there = At(target.key);
    if (there != nullptr && there->folder) return Outcome(Reason::kAccessDenied);
    // Both names one file: it stays as it is.
    if (kStyle.Equal(source.key, target.key)) return {};
    const Entry moved = found->second;
    platform_.entries.erase(found);
    platform_.entries.erase(target.key);
    platform_.entries[target.key] = moved;
    return {};
  }

  // Folder making: one level at a reached place, whose folder must be there. Each is
  // recorded by the key it makes, and fails there when the test asked.
  Outcome MakeFolder(Place& place) override {
    const MemoryPlace& level = Memory(place);
    if (!level.reached) return level.sight.why;
    try {
      platform_.Record(L"MakeFolder", level.key);
    } catch (const Error& failure) {
      return Outcome::Of(failure);
    }
    if (At(level.key) != nullptr) return Outcome(Reason::kFileExists);
    if (!level.folder.empty() && !IsFolder(level.folder)) return Outcome(Reason::kPathNotFound);
    platform_.AddFolder(level.key);
    return {};
  }

  std::optional<std::int32_t> ReadAttributes(Place& place) override {
    const MemoryPlace& found = Memory(place);
    const Entry* entry = At(found.key);
    // A file named with a closing separator is not found, as with a real path.
    if (entry == nullptr || (found.closing && !entry->folder)) return std::nullopt;
    return entry->attributes;
  }

  Outcome WriteAttributes(Place& place, std::int32_t value) override {
    const MemoryPlace& found = Memory(place);
    Entry* entry = At(found.key);
    // Windows' reason: a file named as a folder is no name.
    if (entry != nullptr && found.closing && !entry->folder) return Outcome(Reason::kInvalidName);
    if (entry == nullptr) return Outcome(Reason::kFileNotFound);
    entry->attributes = value;
    return {};
  }

  std::unique_ptr<PlacedItem> MakeItem(Place& place) override {
    made_ = std::make_shared<std::wstring>(Memory(place).key);
    return std::make_unique<MemoryItem>(platform_, made_);
  }

  std::wstring FileVersion(Place& file, const std::wstring& path) override {
    const Entry* entry = At(Memory(file).key);
    if (entry == nullptr) throw Error(L"GetFileVersion", path, Reason::kFileNotFound);
    // The content's characters are the file's bytes; one beyond a byte is no PE image.
    std::vector<std::uint8_t> bytes;
    for (const wchar_t c : entry->content) {
      if (static_cast<std::uint32_t>(c) > 0xFF) return {};
      bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return ReadPeFileVersion(bytes);
  }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    // No name written as a folder is a text file.
    if (path.empty() || EndsInSeparator(path)) throw Error(L"OpenTextFile", path, Reason::kPathNotFound);
    auto* entry = platform_.Find(path);
    if (entry != nullptr && (entry->folder || (entry->attributes & kAttributeReadOnly))) {
      throw Error(L"OpenTextFile", path, Reason::kAccessDenied);
    }
    if (entry == nullptr) {
      const std::wstring parent = ParentPath(platform_.FullPath(path));
      if (!parent.empty() && !platform_.HasFolder(parent)) throw Error(L"OpenTextFile", path, Reason::kPathNotFound);
      if (!create) throw Error(L"OpenTextFile", path, Reason::kFileNotFound);
    }
    return std::make_unique<MemoryStream>(platform_, platform_.FullPath(path), mode);
  }

  /// Where the item made last stands, kept up to date as it moves.
  std::shared_ptr<const std::wstring> MadeItemPath() const { return made_; }

 private:
  Entry* At(const std::wstring& key) {
    const auto found = platform_.entries.find(key);
    return found == platform_.entries.end() ? nullptr : &found->second;
  }
  bool IsFolder(const std::wstring& key) {
    const Entry* entry = At(key);
    return entry != nullptr && entry->folder;
  }

  MemoryPlatform& platform_;
  std::shared_ptr<std::wstring> made_;
};

// Records a folder item's moves; its properties are the disk item's, which records them.
class RecordedFolder : public Folder {
 public:
  RecordedFolder(MemoryPlatform& platform, std::unique_ptr<Folder> inner, std::shared_ptr<const std::wstring> path)
      : platform_(platform), inner_(std::move(inner)), path_(std::move(path)) {}
  std::wstring Path() override { return inner_->Path(); }
  std::wstring Name() override { return inner_->Name(); }
  std::wstring ParentFolder() override { return inner_->ParentFolder(); }
  std::wstring DateCreated() override { return inner_->DateCreated(); }
  std::wstring DateLastModified() override { return inner_->DateLastModified(); }
  std::wstring DateLastAccessed() override { return inner_->DateLastAccessed(); }
  std::wstring Type() override { return inner_->Type(); }
  std::wstring Size() override { return inner_->Size(); }
  void Move(const std::wstring& destination) override {
    platform_.Record({L"Folder.Move", *path_, destination});
    inner_->Move(destination);
  }

 private:
  MemoryPlatform& platform_;
  std::unique_ptr<Folder> inner_;
  std::shared_ptr<const std::wstring> path_;
};

// A failure the test asked for, as an outcome.
Outcome Requested(MemoryPlatform& platform, Call call) {
  try {
    platform.Record(std::move(call));
  } catch (const Error& failure) {
    return Outcome::Of(failure);
  }
  return {};
}

// The file-system object the tests see: each call recorded as it comes in (and failed
// there when the test asked), then answered by the shared rules over the double's disk.
class MemoryFileSystem : public FileSystem {
 public:
  explicit MemoryFileSystem(MemoryPlatform& platform) : platform_(platform) {
    auto disk = std::make_unique<MemoryDisk>(platform);
    disk_ = disk.get();
    rules_ = MakeFileSystem(std::move(disk));
    ++platform_.fileSystemsCreated;
  }
  ~MemoryFileSystem() override { ++platform_.fileSystemsReleased; }
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  EntryKind KindOf(const std::wstring& path) override {
    platform_.Record(L"KindOf", path);
    return rules_->KindOf(path);
  }
  bool FolderExists(const std::wstring& path) override {
    platform_.Record(L"FolderExists", path);
    return rules_->FolderExists(path);
  }
  bool FindFolder(const std::wstring& path) override {
    platform_.Record(L"FindFolder", path);
    return rules_->FindFolder(path);
  }
  void DeleteFile(const std::wstring& path, bool force) override {
    platform_.Record({L"DeleteFile", path, {}, 0, force});
    rules_->DeleteFile(path, force);
  }
  void DeleteFolder(const std::wstring& path, bool force) override {
    platform_.Record({L"DeleteFolder", path, {}, 0, force});
    rules_->DeleteFolder(path, force);
  }
  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    platform_.Record({L"MoveFile", source, destination});
    rules_->MoveFile(source, destination);
  }
  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    platform_.Record({L"ReplaceFile", source, destination});
    rules_->ReplaceFile(source, destination);
  }
  std::unique_ptr<Item> GetFile(const std::wstring& path) override {
    platform_.Record(L"GetFile", path);
    return rules_->GetFile(path);
  }
  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override {
    platform_.Record(L"GetFolder", path);
    auto folder = rules_->GetFolder(path);
    return std::make_unique<RecordedFolder>(platform_, std::move(folder), disk_->MadeItemPath());
  }
  std::wstring GetFileVersion(const std::wstring& path) override {
    platform_.Record(L"GetFileVersion", path);
    return rules_->GetFileVersion(path);
  }
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    platform_.Record(L"OpenTextFile", path);
    if (platform_.recordCalls) platform_.opens.push_back({path, mode, create});
    return rules_->OpenTextFile(path, mode, create);
  }
  std::optional<std::int32_t> GetAttributes(const std::wstring& path) override {
    platform_.Record(L"GetAttributes", path);
    return rules_->GetAttributes(path);
  }
  // These two give their failure back instead of throwing it, a requested one too.
  Outcome SetAttributes(const std::wstring& path, std::int32_t value) override {
    if (Outcome failed = Requested(platform_, Call{L"SetAttributes", path, {}, value}); !failed) {
      return failed;
    }
    return rules_->SetAttributes(path, value);
  }
  Outcome CreateFolder(const std::wstring& path) override {
    if (Outcome failed = Requested(platform_, Call{L"CreateFolder", path}); !failed) return failed;
    return rules_->CreateFolder(path);
  }
  bool PlainFileExists(const std::wstring& path) override {
    platform_.Record(L"PlainFileExists", path);
    return rules_->PlainFileExists(path);
  }
  // The levels the rules make are recorded by the disk, one "MakeFolder" each.
  FoldersMade MakeFolders(const std::wstring& path) override {
    if (Outcome failed = Requested(platform_, Call{L"MakeFolders", path}); !failed) return {1, path, failed};
    return rules_->MakeFolders(path);
  }

 private:
  MemoryPlatform& platform_;
  MemoryDisk* disk_ = nullptr;
  std::unique_ptr<FileSystem> rules_;
};

// The shell's calls; the rules before them are korvo's shared ones.
class MemoryShellCalls : public ShellCalls {
 public:
  explicit MemoryShellCalls(MemoryPlatform& platform) : platform_(platform) {}
  std::wstring SpecialFolderPath(const std::wstring& name) override {
    platform_.Record(L"SpecialFolder", name);
    const auto found = platform_.specialFolders.find(name);
    if (found == platform_.specialFolders.end()) throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
    return found->second;
  }
  void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) override {
    const std::wstring path = folder + L"\\" + name;
    platform_.Record(L"SaveLink", path);
    const auto bytes = WriteLnk(fields);
    if (!bytes) throw Error(L"SaveLink", path, Reason::kTextTooLong);
    Store(L"SaveLink", path, *bytes);
    platform_.links[path] = fields;
  }
  void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) override {
    const std::wstring path = folder + L"\\" + name;
    platform_.Record(L"SaveUrl", path);
    Store(L"SaveUrl", path, bytes);
    platform_.urls[path] = bytes;
  }
  std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) override {
    platform_.Record(L"AssociatedProgram", path);
    const auto found = platform_.associations.find(platform_.FullPath(path));
    if (found == platform_.associations.end()) return std::nullopt;
    return found->second;
  }

 private:
  // The file's bytes, one character a byte, in place of what the file held; its
  // attributes stay. A folder of that name is not replaced.
  void Store(const wchar_t* operation, const std::wstring& path, const std::string& bytes) {
    if (!platform_.HasFolder(ParentPath(platform_.FullPath(path)))) throw Error(operation, path, Reason::kPathNotFound);
    std::wstring content;
    for (const char byte : bytes) content.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
    auto* entry = platform_.Find(path);
    if (entry == nullptr) {
      platform_.AddFile(path, content);
    } else if (entry->folder) {
      throw Error(operation, path, Reason::kAccessDenied);
    } else {
      entry->content = std::move(content);
    }
  }

  MemoryPlatform& platform_;
};

// Where a parsed name lies: its key's folded path and its value's folded name.
struct RegistryPlace {
  std::wstring key;
  std::wstring value;
};

RegistryPlace PlaceOf(const RegistryName& parsed) {
  std::wstring key = RegistryRootName(parsed.root);
  if (!parsed.keyPath.empty()) key += L"\\" + parsed.keyPath;
  return {FoldRegistryName(key), FoldRegistryName(parsed.valueName)};
}

// Keys with their parents, values by name: one store for both views, as on POSIX.
void StoreRegistryValue(MemoryPlatform& platform, const RegistryName& parsed, const RegistryData& data) {
  std::wstring path = FoldRegistryName(RegistryRootName(parsed.root));
  platform.registry[path];
  if (!parsed.keyPath.empty()) {
    for (const auto& level : text::Split(FoldRegistryName(parsed.keyPath), L"\\")) {
      path += L"\\" + level;
      platform.registry[path];
    }
  }
  platform.registry[path].values[FoldRegistryName(parsed.valueName)] = data;
}

// The registry's store; the rules above it (names, value text, roots) are korvo's shared ones.
class MemoryRegistryStore : public RegistryStore {
 public:
  explicit MemoryRegistryStore(MemoryPlatform& platform) : platform_(platform) {}
  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) override {
    platform_.Record(L"RegRead", name);
    const RegistryPlace place = PlaceOf(parsed);
    const auto key = platform_.registry.find(place.key);
    if (key == platform_.registry.end()) throw Error(L"RegRead", name, Reason::kFileNotFound);
    const auto value = key->second.values.find(place.value);
    if (value == key->second.values.end()) throw Error(L"RegRead", name, Reason::kFileNotFound);
    return value->second;
  }
  void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) override {
    platform_.Record(L"RegWrite", name);
    StoreRegistryValue(platform_, parsed, data);
  }
  void Delete(const std::wstring& name, const RegistryName& parsed) override {
    platform_.Record(L"RegDelete", name);
    const RegistryPlace place = PlaceOf(parsed);
    const auto key = platform_.registry.find(place.key);
    if (key == platform_.registry.end()) throw Error(L"RegDelete", name, Reason::kFileNotFound);
    if (!parsed.namesKey) {
      if (key->second.values.erase(place.value) == 0) throw Error(L"RegDelete", name, Reason::kFileNotFound);
      return;
    }
    const std::wstring below = place.key + L"\\";
    const auto subkey = platform_.registry.lower_bound(below);
    if (subkey != platform_.registry.end() && subkey->first.starts_with(below)) {
      throw Error(L"RegDelete", name, Reason::kAccessDenied);
    }
    platform_.registry.erase(key);
  }

 private:
  MemoryPlatform& platform_;
};

class MemorySystem : public System {
 public:
  explicit MemorySystem(MemoryPlatform& platform) : platform_(platform) {}
  std::wstring CommandLineText() override {
    platform_.Record(L"CommandLineText", L"");
    return platform_.commandLine;
  }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override {
    platform_.Record(L"ShowMessage", title);
    platform_.messages.emplace_back(text, title);
  }
  void TraceFailure(const std::wstring& line) override { platform_.traces.push_back(line); }

 private:
  MemoryPlatform& platform_;
};

}  // namespace

MemoryPlatform::MemoryPlatform() : system_(std::make_unique<MemorySystem>(*this)) {}

void MemoryPlatform::AddFolder(const std::wstring& path) {
  const std::wstring normal = FullPath(path);
  if (normal.empty()) return;
  const std::wstring parent = ParentPath(normal);
  if (!parent.empty() && !HasFolder(parent)) AddFolder(parent);
  Entry entry;
  entry.folder = true;
  entry.attributes = kAttributeDirectory;
  entries[normal] = entry;
}

void MemoryPlatform::AddFile(const std::wstring& path, const std::wstring& content, std::int32_t attributes) {
  const std::wstring normal = FullPath(path);
  const std::wstring parent = ParentPath(normal);
  if (!parent.empty() && !HasFolder(parent)) AddFolder(parent);
  Entry entry;
  entry.attributes = attributes;
  entry.content = content;
  entries[normal] = entry;
}

MemoryPlatform::Entry* MemoryPlatform::Find(const std::wstring& path) {
  if (path.empty()) return nullptr;
  const auto found = entries.find(FullPath(path));
  return found == entries.end() ? nullptr : &found->second;
}

std::wstring MemoryPlatform::FullPath(const std::wstring& path) const {
  const std::wstring normal = NormalisePath(path);
  const bool relative = !normal.empty() && !IsSeparator(normal.front()) && normal.find(L':') == std::wstring::npos;
  return relative && !currentFolder.empty() ? NormalisePath(kStyle.Join(currentFolder, normal)) : normal;
}

bool MemoryPlatform::HasFile(const std::wstring& path) const {
  const auto found = entries.find(FullPath(path));
  return found != entries.end() && !found->second.folder;
}

bool MemoryPlatform::HasFolder(const std::wstring& path) const {
  const auto found = entries.find(FullPath(path));
  return found != entries.end() && found->second.folder;
}

std::wstring MemoryPlatform::Content(const std::wstring& path) const {
  const auto found = entries.find(FullPath(path));
  return found == entries.end() ? std::wstring() : found->second.content;
}

void PrintTo(const Call& call, std::ostream* out) {
  *out << ToUtf8(call.operation) << "(" << ToUtf8(call.path);
  if (!call.other.empty()) *out << " -> " << ToUtf8(call.other);
  if (call.value != 0) *out << ", " << call.value;
  if (call.force) *out << ", force";
  *out << ")";
}

void MemoryPlatform::Record(Call call) {
  const bool fails = failing.count(call.operation) != 0;
  if (fails) {
    const Error failure(call.operation, call.path, Reason::kOther, L"failure requested by the test");
    if (recordCalls) calls.push_back(std::move(call));
    throw failure;
  }
  if (recordCalls) calls.push_back(std::move(call));
}

namespace {

// Copies only what differs: most fuzz inputs change nothing, and comparing
// allocates nothing where copying allocates every key again.
template <class T>
void CopyIfChanged(T& to, const T& from) {
  if (!(to == from)) to = from;
}

}  // namespace

void MemoryPlatform::ResetTo(const MemoryPlatform& other) {
  CopyIfChanged(entries, other.entries);
  calls.clear();
  CopyIfChanged(failing, other.failing);
  CopyIfChanged(commandLine, other.commandLine);
  CopyIfChanged(currentFolder, other.currentFolder);
  messages.clear();
  traces.clear();
  traceLines.clear();
  opens.clear();
  CopyIfChanged(specialFolders, other.specialFolders);
  CopyIfChanged(links, other.links);
  CopyIfChanged(urls, other.urls);
  CopyIfChanged(registry, other.registry);
  CopyIfChanged(associations, other.associations);
  fileSystemsCreated = 0;
  fileSystemsReleased = 0;
  recordCalls = other.recordCalls;
}

std::vector<Call> MemoryPlatform::CallsOf(const std::wstring& operation) const {
  std::vector<Call> result;
  for (const auto& call : calls) {
    if (call.operation == operation) result.push_back(call);
  }
  return result;
}

std::vector<std::wstring> MemoryPlatform::PathsOf(const std::wstring& operation) const {
  std::vector<std::wstring> result;
  for (const auto& call : calls) {
    if (call.operation == operation) result.push_back(call.path);
  }
  return result;
}

std::unique_ptr<FileSystem> MemoryPlatform::CreateFileSystem() {
  Record(L"CreateFileSystem", L"");
  return std::make_unique<MemoryFileSystem>(*this);
}

std::unique_ptr<Shell> MemoryPlatform::CreateShell() {
  Record(L"CreateShell", L"");
  return korvo::CreateShell(std::make_unique<MemoryShellCalls>(*this));
}

std::unique_ptr<Registry> MemoryPlatform::CreateRegistry() {
  Record(L"CreateRegistry", L"");
  return korvo::CreateRegistry(std::make_unique<MemoryRegistryStore>(*this));
}

void MemoryPlatform::SetRegistryValue(const std::wstring& name, const RegValue& value, RegistryType type) {
  StoreRegistryValue(*this, ParseRegistryName(name, L"RegWrite"), PrepareRegistryWrite(name, value, type));
}

std::optional<MemoryPlatform::RegistryValue> MemoryPlatform::RegistryValueAt(const std::wstring& name) const {
  const RegistryPlace place = PlaceOf(ParseRegistryName(name, L"RegRead"));
  const auto key = registry.find(place.key);
  if (key == registry.end()) return std::nullopt;
  const auto found = key->second.values.find(place.value);
  if (found == key->second.values.end()) return std::nullopt;
  const RegistryData& data = found->second;
  switch (data.type) {
    case RegistryType::kString:
    case RegistryType::kExpandString: return RegistryValue{data.text, data.type};
    case RegistryType::kDword:
    case RegistryType::kBinary: return RegistryValue{static_cast<std::int32_t>(data.number), data.type};
    case RegistryType::kQword: return RegistryValue{data.number, data.type};
  }
  return std::nullopt;
}

bool MemoryPlatform::HasRegistryKey(const std::wstring& name) const {
  return registry.count(PlaceOf(ParseRegistryName(name, L"RegRead")).key) != 0;
}

System& MemoryPlatform::GetSystem() { return *system_; }

Trace& MemoryPlatform::GetTrace() { return trace_; }

void MemoryPlatform::StartTrace() {
  // A fixed clock and process id, so that tests compare whole lines.
  class Output : public TraceOutput {
   public:
    explicit Output(std::vector<std::string>& lines) : lines_(lines) {}
    UtcTime Now() override { return {2026, 12, 13, 10, 15, 2, 123}; }
    std::uint64_t ProcessId() override { return 4711; }
    void AppendLine(std::string_view line) override { lines_.emplace_back(line); }

   private:
    std::vector<std::string>& lines_;
  };
  trace_ = Trace(std::make_unique<Output>(traceLines));
}

}  // namespace korvo::testing
