#include "memory_platform.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/formats/pe_version.h"
#include "platform/registry.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/wildcard.h"
#include "platform/shell.h"
#include "text/text.h"
#include "text/unicode.h"

namespace korvo::testing {

bool PathLess::operator()(const std::wstring& a, const std::wstring& b) const {
  // Case-blind without copying either key: upper-case copies on every comparison were
  // most of the fuzz target's time.
  return text::Less(a, b);
}

std::wstring NormalisePath(const std::wstring& path) {
  std::wstring slashes = path;
  std::replace(slashes.begin(), slashes.end(), L'/', L'\\');
  // "." and ".." are taken out of the text, as Windows takes them out: ".." never climbs
  // above a root ("\\") or a drive ("C:"), and stays at the start of a relative path.
  std::vector<std::wstring> kept;
  for (const auto& component : text::Split(slashes, L"\\")) {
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
  for (std::size_t i = 1; i < kept.size(); ++i) result += L"\\" + kept[i];
  if (kept.size() == 1 && kept.front().empty()) result = L"\\";
  while (result.size() > 1 && result.back() == L'\\') result.pop_back();
  return result;
}

std::wstring ParentPath(const std::wstring& path) {
  const auto at = path.rfind(L'\\');
  if (at == std::wstring::npos || path.size() == 1) return {};
  // The root's children have the root as their parent.
  return at == 0 ? std::wstring(L"\\") : path.substr(0, at);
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

bool EndsInSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

bool HasWildcard(const std::wstring& name) { return name.find_first_of(L"*?") != std::wstring::npos; }

// The last component of a normalised path.
std::wstring NameOf(const std::wstring& path) {
  const auto at = path.rfind(L'\\');
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

// A path inside a folder (the root's children are written "\\name").
std::wstring ChildPath(const std::wstring& folder, const std::wstring& name) {
  return (folder == L"\\" ? folder : folder + L"\\") + name;
}

// The entries of one folder whose names match the last component of `path` (wildcards allowed).
std::vector<std::wstring> Matches(const MemoryPlatform& platform, const std::wstring& path, bool folders) {
  const std::wstring normal = platform.FullPath(path);
  const std::wstring parent = ParentPath(normal);
  const std::wstring pattern = NameOf(normal);
  std::vector<std::wstring> matches;
  for (const auto& [key, entry] : platform.entries) {
    if (entry.folder == folders && text::Equal(ParentPath(key), parent) && MatchWildcard(pattern, NameOf(key), true)) {
      matches.push_back(key);
    }
  }
  return matches;
}

bool ParentMissing(const MemoryPlatform& platform, const std::wstring& path) {
  const std::wstring parent = ParentPath(platform.FullPath(path));
  return !parent.empty() && !platform.HasFolder(parent);
}

bool Below(const std::wstring& key, const std::wstring& root) {
  return text::Equal(key, root) || text::Equal(text::Left(key, root.size() + 1), root + L"\\");
}

// Moves an entry and everything below it to a new path.
void MoveTree(MemoryPlatform& platform, const std::wstring& from, const std::wstring& to) {
  std::vector<std::pair<std::wstring, MemoryPlatform::Entry>> moved;
  for (auto it = platform.entries.begin(); it != platform.entries.end();) {
    const std::wstring& key = it->first;
    if (text::Equal(key, from) || text::Equal(text::Left(key, from.size() + 1), from + L"\\")) {
      moved.emplace_back(to + key.substr(from.size()), it->second);
      it = platform.entries.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, entry] : moved) platform.entries[key] = entry;
}

class MemoryItem : public Folder {
 public:
  MemoryItem(MemoryPlatform& platform, std::wstring path) : platform_(platform), path_(std::move(path)) {}
  std::wstring Path() override { return Property(L"Path", path_); }
  std::wstring Name() override { return Property(L"Name", NameOf(path_)); }
  std::wstring ParentFolder() override {
    std::wstring parent = Property(L"ParentFolder", ParentPath(path_));
    // A root, or a name at the top of a relative tree, has none.
    if (parent.empty()) throw Error(L"ParentFolder", path_, Reason::kNoParentFolder);
    return parent;
  }
  std::wstring DateCreated() override { return Property(L"DateCreated", L"01.02.2024 10:11:12"); }
  std::wstring DateLastModified() override { return Property(L"DateLastModified", L"03.04.2024 13:14:15"); }
  std::wstring DateLastAccessed() override { return Property(L"DateLastAccessed", L"05.06.2024 16:17:18"); }
  std::wstring Type() override {
    const auto* entry = platform_.Find(path_);
    return Property(L"Type", entry != nullptr && entry->folder ? L"File folder" : L"Text Document");
  }
  std::wstring Size() override {
    // A folder's size is the total of the files anywhere below it.
    std::size_t total = 0;
    for (const auto& [key, entry] : platform_.entries) {
      if (!entry.folder && Below(key, path_)) total += entry.content.size();
    }
    return Property(L"Size", std::to_wstring(total));
  }
  void Move(const std::wstring& destination) override {
    platform_.Record({L"Folder.Move", path_, destination});
    // A destination folder written without a trailing separator is an error.
    const bool into = !destination.empty() && destination.back() == L'\\';
    const std::wstring target =
        into ? ChildPath(platform_.FullPath(destination), NameOf(path_)) : platform_.FullPath(destination);
    if (platform_.Find(target) != nullptr) throw Error(L"Folder.Move", destination, Reason::kFileExists);
    if (ParentMissing(platform_, target)) throw Error(L"Folder.Move", destination, Reason::kPathNotFound);
    if (Below(target, path_)) throw Error(L"Folder.Move", destination, Reason::kAccessDenied);  // into itself
    MoveTree(platform_, path_, target);
  }

 private:
  // Properties are read when asked: an item gone since fails.
  std::wstring Property(const std::wstring& name, const std::wstring& value) {
    platform_.Record(name, path_);
    if (platform_.Find(path_) == nullptr) throw Error(name, path_, Reason::kFileNotFound);
    return value;
  }
  MemoryPlatform& platform_;
  std::wstring path_;
};

class MemoryFileSystem : public FileSystem {
 public:
  explicit MemoryFileSystem(MemoryPlatform& platform) : platform_(platform) { ++platform_.fileSystemsCreated; }
  ~MemoryFileSystem() override { ++platform_.fileSystemsReleased; }

  bool FileExists(const std::wstring& path) override {
    platform_.Record(L"FileExists", path);
    // "*" and "?" make a pattern, which names no single file (Windows allows neither in a name).
    if (EndsInSeparator(path) || HasWildcard(path)) return false;
    const auto* entry = platform_.Find(path);
    return entry != nullptr && !entry->folder;
  }
  bool FolderExists(const std::wstring& path) override {
    platform_.Record(L"FolderExists", path);
    if (HasWildcard(path)) return false;
    const auto* entry = platform_.Find(path);
    return entry != nullptr && entry->folder;
  }
  bool FindFolder(const std::wstring& path) override {
    platform_.Record(L"FindFolder", path);
    if (HasWildcard(path)) return false;
    const auto* entry = platform_.Find(path);
    return entry != nullptr && entry->folder;
  }
  void DeleteFile(const std::wstring& path, bool force) override {
    platform_.Record({L"DeleteFile", path, {}, 0, force});
    const std::wstring normal = platform_.FullPath(path);
    if (HasWildcard(ParentPath(normal))) throw Error(L"DeleteFile", path, Reason::kInvalidName);
    if (path.empty() || ParentMissing(platform_, path)) throw Error(L"DeleteFile", path, Reason::kPathNotFound);
    const std::vector<std::wstring> matches = Matches(platform_, path, false);
    if (path.empty() || path.back() == L'\\' || matches.empty())
      throw Error(L"DeleteFile", path, Reason::kFileNotFound);
    for (const auto& key : matches) {
      if (!force && (platform_.entries[key].attributes & kAttributeReadOnly)) {
        throw Error(L"DeleteFile", key, Reason::kAccessDenied);
      }
      platform_.entries.erase(key);
    }
  }
  void DeleteFolder(const std::wstring& path, bool force) override {
    platform_.Record({L"DeleteFolder", path, {}, 0, force});
    if (path.empty() || EndsInSeparator(path) || ParentMissing(platform_, path)) {
      throw Error(L"DeleteFolder", path, Reason::kPathNotFound);
    }
    // The last component may be a wildcard; it matches folders only.
    const std::vector<std::wstring> roots = Matches(platform_, path, true);
    if (roots.empty()) throw Error(L"DeleteFolder", path, Reason::kPathNotFound);
    for (const auto& root : roots) {
      if (!force) {
        for (const auto& [key, entry] : platform_.entries) {
          if (Below(key, root) && (entry.attributes & kAttributeReadOnly)) {
            throw Error(L"DeleteFolder", key, Reason::kAccessDenied);
          }
        }
      }
      for (auto it = platform_.entries.begin(); it != platform_.entries.end();) {
        it = Below(it->first, root) ? platform_.entries.erase(it) : std::next(it);
      }
    }
  }
  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    platform_.Record({L"MoveFile", source, destination});
    const std::wstring normal = platform_.FullPath(source);
    // A wildcard moves the matching files (never folders) into the destination,
    // which must be an existing folder, written with a trailing separator or not.
    const bool wildcard = HasWildcard(normal.substr(ParentPath(normal).size()));
    const bool into = EndsInSeparator(destination) || wildcard;
    if (into && !platform_.HasFolder(destination)) throw Error(L"MoveFile", destination, Reason::kPathNotFound);
    const std::vector<std::wstring> sources = wildcard                            ? Matches(platform_, source, false)
                                              : platform_.Find(source) != nullptr ? std::vector<std::wstring>{normal}
                                                                                  : std::vector<std::wstring>{};
    if (source.empty() || sources.empty()) throw Error(L"MoveFile", source, Reason::kFileNotFound);
    for (const auto& from : sources) {
      const std::wstring to =
          into ? ChildPath(platform_.FullPath(destination), NameOf(from)) : platform_.FullPath(destination);
      if (destination.empty() || platform_.Find(to) != nullptr) {
        throw Error(L"MoveFile", destination, Reason::kFileExists);
      }
      if (ParentMissing(platform_, to)) throw Error(L"MoveFile", destination, Reason::kPathNotFound);
      if (Below(to, from)) throw Error(L"MoveFile", destination, Reason::kAccessDenied);  // a folder into itself
      MoveTree(platform_, from, to);
    }
  }
  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    platform_.Record({L"ReplaceFile", source, destination});
    auto* entry = platform_.Find(source);
    if (entry == nullptr || entry->folder) throw Error(L"ReplaceFile", source, Reason::kFileNotFound);
    const Entry moved = *entry;
    platform_.entries.erase(platform_.FullPath(source));
    platform_.entries[platform_.FullPath(destination)] = moved;
  }
  std::unique_ptr<Item> GetFile(const std::wstring& path) override {
    platform_.Record(L"GetFile", path);
    const auto* entry = platform_.Find(path);
    if (entry == nullptr || entry->folder || EndsInSeparator(path))
      throw Error(L"GetFile", path, Reason::kFileNotFound);
    return std::make_unique<MemoryItem>(platform_, platform_.FullPath(path));
  }
  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override {
    platform_.Record(L"GetFolder", path);
    const auto* entry = platform_.Find(path);
    if (entry == nullptr || !entry->folder) throw Error(L"GetFolder", path, Reason::kPathNotFound);
    return std::make_unique<MemoryItem>(platform_, platform_.FullPath(path));
  }
  std::wstring GetFileVersion(const std::wstring& path) override {
    platform_.Record(L"GetFileVersion", path);
    const auto* entry = platform_.Find(path);
    if (entry == nullptr) throw Error(L"GetFileVersion", path, Reason::kFileNotFound);
    if (entry->folder) return {};
    // The content's characters are the file's bytes; one beyond a byte is no PE image.
    std::vector<std::uint8_t> bytes;
    for (const wchar_t c : entry->content) {
      if (static_cast<std::uint32_t>(c) > 0xFF) return {};
      bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return ReadPeFileVersion(bytes);
  }
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    platform_.Record(L"OpenTextFile", path);
    if (platform_.recordCalls) platform_.opens.push_back({path, mode, create});
    auto* entry = platform_.Find(path);
    if (entry != nullptr && (entry->folder || (entry->attributes & kAttributeReadOnly))) {
      throw Error(L"OpenTextFile", path, Reason::kAccessDenied);
    }
    if (entry == nullptr) {
      const std::wstring parent = ParentPath(platform_.FullPath(path));
      if (!create || path.empty() || (!parent.empty() && !platform_.HasFolder(parent))) {
        throw Error(L"OpenTextFile", path, Reason::kPathNotFound);
      }
    }
    return std::make_unique<MemoryStream>(platform_, platform_.FullPath(path), mode);
  }

  std::optional<std::int32_t> GetAttributes(const std::wstring& path) override {
    platform_.Record(L"GetAttributes", path);
    const auto* entry = platform_.Find(path);
    // A file named with a trailing separator is not found, as with a real path.
    if (entry == nullptr || (EndsInSeparator(path) && !entry->folder)) return std::nullopt;
    return entry->attributes;
  }
  // These two give their failure back instead of throwing it, a requested one too.
  Outcome SetAttributes(const std::wstring& path, std::int32_t value) override {
    try {
      platform_.Record({L"SetAttributes", path, {}, value});
    } catch (const Error& failure) {
      return Outcome::Of(failure);
    }
    // The Win32 layer's reasons: a pattern or a file named as a folder is no name, a missing folder
    // on the way (or no path) is a path not found.
    auto* entry = platform_.Find(path);
    if (HasWildcard(path) || (entry != nullptr && EndsInSeparator(path) && !entry->folder)) {
      return Outcome(Reason::kInvalidName);
    }
    if (path.empty() || ParentMissing(platform_, path)) return Outcome(Reason::kPathNotFound);
    if (entry == nullptr) return Outcome(Reason::kFileNotFound);
    entry->attributes = value;
    return {};
  }
  Outcome CreateFolder(const std::wstring& path) override {
    try {
      platform_.Record(L"CreateFolder", path);
    } catch (const Error& failure) {
      return Outcome::Of(failure);
    }
    const std::wstring normal = platform_.FullPath(path);
    const std::wstring parent = ParentPath(normal);
    if (platform_.Find(normal) != nullptr) return Outcome(Reason::kFileExists);
    if (!parent.empty() && !platform_.HasFolder(parent)) return Outcome(Reason::kPathNotFound);
    platform_.AddFolder(normal);
    return {};
  }
  bool PlainFileExists(const std::wstring& path) override {
    platform_.Record(L"PlainFileExists", path);
    return !path.empty() && !Matches(platform_, path, false).empty();
  }

  // Each level is asked by its whole path, as the calls are recorded.
  FoldersMade MakeFolders(const std::wstring& path) override {
    FoldersMade made;
    const std::wstring deepest = path.back() == L'\\' ? path : path + L'\\';
    for (std::size_t end = deepest.find(L'\\', deepest.find_first_not_of(L'\\')); end != std::wstring::npos;
         end = deepest.find(L'\\', end + 1)) {
      const std::wstring level = deepest.substr(0, end + 1);
      if (FolderExists(level)) continue;
      if (const Outcome created = CreateFolder(level); !created && made.unmade++ == 0) {
        made.firstLevel = level;
        made.firstWhy = created;
      }
    }
    return made;
  }

 private:
  using Entry = MemoryPlatform::Entry;
  MemoryPlatform& platform_;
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
    if (!platform_.HasFolder(ParentPath(platform_.FullPath(path))))
      throw Error(L"SaveLink", path, Reason::kPathNotFound);
    platform_.links[path] = fields;
  }
  void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) override {
    const std::wstring path = folder + L"\\" + name;
    platform_.Record(L"SaveUrl", path);
    if (!platform_.HasFolder(ParentPath(platform_.FullPath(path))))
      throw Error(L"SaveUrl", path, Reason::kPathNotFound);
    platform_.urls[path] = bytes;
  }
  std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) override {
    platform_.Record(L"AssociatedProgram", path);
    const auto found = platform_.associations.find(platform_.FullPath(path));
    if (found == platform_.associations.end()) return std::nullopt;
    return found->second;
  }

 private:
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
  const bool relative = !normal.empty() && normal.front() != L'\\' && normal.find(L':') == std::wstring::npos;
  return relative && !currentFolder.empty() ? NormalisePath(ChildPath(currentFolder, normal)) : normal;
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
