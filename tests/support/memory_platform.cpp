#include "memory_platform.h"

#include <algorithm>

#include "platform/wildcard.h"
#include "text/text.h"

namespace korvo::testing {

bool PathLess::operator()(const std::wstring& a, const std::wstring& b) const {
  return text::Upper(a) < text::Upper(b);
}

std::wstring NormalisePath(const std::wstring& path) {
  std::wstring result = path;
  std::replace(result.begin(), result.end(), L'/', L'\\');
  while (result.size() > 1 && result.back() == L'\\') result.pop_back();
  return result;
}

std::wstring ParentPath(const std::wstring& path) {
  const auto at = path.rfind(L'\\');
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

namespace {

class MemoryStream : public TextStream {
 public:
  MemoryStream(MemoryPlatform& platform, std::wstring path) : platform_(platform), path_(std::move(path)) {}
  void WriteLine(const std::wstring& line) override {
    platform_.Record(L"WriteLine", line);
    auto* entry = platform_.Find(path_);
    if (entry == nullptr) throw Error(L"WriteLine", path_, Reason::kFileNotFound);
    entry->content += line + L"\r\n";
  }
  void Close() override { platform_.Record(L"Close", path_); }

 private:
  MemoryPlatform& platform_;
  std::wstring path_;
};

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
  std::wstring Name() override {
    const auto at = path_.rfind(L'\\');
    return Property(L"Name", at == std::wstring::npos ? path_ : path_.substr(at + 1));
  }
  std::wstring ParentFolder() override { return Property(L"ParentFolder", ParentPath(path_)); }
  std::wstring DateCreated() override { return Property(L"DateCreated", L"01.02.2024 10:11:12"); }
  std::wstring DateLastModified() override { return Property(L"DateLastModified", L"03.04.2024 13:14:15"); }
  std::wstring DateLastAccessed() override { return Property(L"DateLastAccessed", L"05.06.2024 16:17:18"); }
  std::wstring Type() override {
    const auto* entry = platform_.Find(path_);
    return Property(L"Type", entry != nullptr && entry->folder ? L"File folder" : L"Text Document");
  }
  std::wstring Size() override {
    const auto* entry = platform_.Find(path_);
    return Property(L"Size", std::to_wstring(entry == nullptr ? 0 : entry->content.size()));
  }
  void Move(const std::wstring& destination) override {
    platform_.Record(L"Folder.Move", path_ + L" -> " + destination);
    // A destination folder written without a trailing separator is an error.
    const bool into = !destination.empty() && destination.back() == L'\\';
    const std::wstring target = into ? NormalisePath(destination) + L"\\" + Name() : NormalisePath(destination);
    if (platform_.Find(target) != nullptr) throw Error(L"Folder.Move", destination, Reason::kFileExists);
    MoveTree(platform_, path_, target);
  }

 private:
  std::wstring Property(const std::wstring& name, const std::wstring& value) {
    platform_.Record(name, path_);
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
    if (!path.empty() && path.back() == L'\\') return false;
    const auto* entry = platform_.Find(path);
    return entry != nullptr && !entry->folder;
  }
  bool FolderExists(const std::wstring& path) override {
    platform_.Record(L"FolderExists", path);
    const auto* entry = platform_.Find(path);
    return entry != nullptr && entry->folder;
  }
  void DeleteFile(const std::wstring& path, bool force) override {
    platform_.Record(L"DeleteFile", path + (force ? L", force" : L""));
    const std::wstring normal = NormalisePath(path);
    const std::wstring parent = ParentPath(normal);
    const std::wstring pattern = normal.substr(parent.empty() ? 0 : parent.size() + 1);
    std::vector<std::wstring> matches;
    for (const auto& [key, entry] : platform_.entries) {
      if (!entry.folder && text::Equal(ParentPath(key), parent) &&
          MatchWildcard(pattern, key.substr(parent.empty() ? 0 : parent.size() + 1), true)) {
        matches.push_back(key);
      }
    }
    if (path.empty() || path.back() == L'\\' || matches.empty()) throw Error(L"DeleteFile", path, Reason::kFileNotFound);
    for (const auto& key : matches) {
      if (!force && (platform_.entries[key].attributes & kAttributeReadOnly)) {
        throw Error(L"DeleteFile", key, Reason::kAccessDenied);
      }
      platform_.entries.erase(key);
    }
  }
  void DeleteFolder(const std::wstring& path, bool force) override {
    platform_.Record(L"DeleteFolder", path + (force ? L", force" : L""));
    const auto* entry = platform_.Find(path);
    if (path.empty() || path.back() == L'\\' || entry == nullptr || !entry->folder) {
      throw Error(L"DeleteFolder", path, Reason::kPathNotFound);
    }
    const std::wstring root = NormalisePath(path);
    for (auto it = platform_.entries.begin(); it != platform_.entries.end();) {
      if (text::Equal(it->first, root) || text::Equal(text::Left(it->first, root.size() + 1), root + L"\\")) {
        it = platform_.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    platform_.Record(L"MoveFile", source + L" -> " + destination);
    auto* entry = platform_.Find(source);
    if (source.empty() || entry == nullptr) throw Error(L"MoveFile", source, Reason::kFileNotFound);
    if (destination.empty() || platform_.Find(destination) != nullptr) {
      throw Error(L"MoveFile", destination, Reason::kFileExists);
    }
    MoveTree(platform_, NormalisePath(source), NormalisePath(destination));
  }
  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    platform_.Record(L"ReplaceFile", source + L" -> " + destination);
    auto* entry = platform_.Find(source);
    if (entry == nullptr || entry->folder) throw Error(L"ReplaceFile", source, Reason::kFileNotFound);
    const Entry moved = *entry;
    platform_.entries.erase(NormalisePath(source));
    platform_.entries[NormalisePath(destination)] = moved;
  }
  std::unique_ptr<Item> GetFile(const std::wstring& path) override {
    platform_.Record(L"GetFile", path);
    const auto* entry = platform_.Find(path);
    if (entry == nullptr || entry->folder) throw Error(L"GetFile", path, Reason::kFileNotFound);
    return std::make_unique<MemoryItem>(platform_, NormalisePath(path));
  }
  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override {
    platform_.Record(L"GetFolder", path);
    const auto* entry = platform_.Find(path);
    if (entry == nullptr || !entry->folder) throw Error(L"GetFolder", path, Reason::kPathNotFound);
    return std::make_unique<MemoryItem>(platform_, NormalisePath(path));
  }
  std::wstring GetFileVersion(const std::wstring& path) override {
    platform_.Record(L"GetFileVersion", path);
    const auto* entry = platform_.Find(path);
    return entry == nullptr ? std::wstring() : entry->version;
  }
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, IoMode mode, bool create) override {
    platform_.Record(L"OpenTextFile", path + (mode == IoMode::kAppending ? L", 8" : L", 2") + (create ? L", create" : L""));
    auto* entry = platform_.Find(path);
    if (entry != nullptr && entry->folder) throw Error(L"OpenTextFile", path, Reason::kAccessDenied);
    if (entry == nullptr) {
      const std::wstring parent = ParentPath(NormalisePath(path));
      if (!create || path.empty() || (!parent.empty() && !platform_.HasFolder(parent))) {
        throw Error(L"OpenTextFile", path, Reason::kPathNotFound);
      }
      platform_.AddFile(path);
    } else if (mode == IoMode::kWriting) {
      entry->content.clear();
    }
    return std::make_unique<MemoryStream>(platform_, NormalisePath(path));
  }

 private:
  using Entry = MemoryPlatform::Entry;
  MemoryPlatform& platform_;
};

class MemoryShell : public Shell {
 public:
  explicit MemoryShell(MemoryPlatform& platform) : platform_(platform) {}
  std::wstring SpecialFolders(const std::wstring& name) override {
    platform_.Record(L"SpecialFolders", name);
    const auto found = platform_.specialFolders.find(name);
    if (found == platform_.specialFolders.end()) throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
    return found->second;
  }
  void SaveLink(const std::wstring& path, const LinkProperties& properties) override {
    platform_.Record(L"SaveLink", path);
    if (!platform_.HasFolder(ParentPath(NormalisePath(path)))) throw Error(L"SaveLink", path, Reason::kPathNotFound);
    platform_.links[path] = properties;
  }
  void SaveUrl(const std::wstring& path, const std::wstring& url) override {
    platform_.Record(L"SaveUrl", path + L" -> " + url);
    if (!platform_.HasFolder(ParentPath(NormalisePath(path)))) throw Error(L"SaveUrl", path, Reason::kPathNotFound);
    platform_.urls[path] = url;
  }
  std::wstring RegRead(const std::wstring& name) override {
    platform_.Record(L"RegRead", name);
    const auto found = platform_.registry.find(name);
    if (found == platform_.registry.end()) throw Error(L"RegRead", name, Reason::kFileNotFound);
    const RegValue& value = found->second.value;
    if (const auto* textValue = std::get_if<std::wstring>(&value)) return *textValue;
    if (const auto* small = std::get_if<std::int32_t>(&value)) return std::to_wstring(*small);
    return std::to_wstring(std::get<std::int64_t>(value));
  }
  void RegWrite(const std::wstring& name, const RegValue& value, const std::wstring& type) override {
    platform_.Record(L"RegWrite", name + L", " + type);
    platform_.registry[name] = {value, type};
  }
  void RegDelete(const std::wstring& name) override {
    platform_.Record(L"RegDelete", name);
    if (platform_.registry.erase(name) == 0) throw Error(L"RegDelete", name, Reason::kFileNotFound);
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
  std::int32_t GetFileAttributes(const std::wstring& path) override {
    platform_.Record(L"GetFileAttributes", path);
    const auto* entry = platform_.Find(path);
    return entry == nullptr ? -1 : entry->attributes;
  }
  bool SetFileAttributes(const std::wstring& path, std::int32_t value) override {
    platform_.Record(L"SetFileAttributes", path + L", " + std::to_wstring(value));
    auto* entry = platform_.Find(path);
    if (entry == nullptr) return false;
    entry->attributes = value;
    return true;
  }
  bool CreateDirectory(const std::wstring& path) override {
    platform_.Record(L"CreateDirectory", path);
    const std::wstring normal = NormalisePath(path);
    const std::wstring parent = ParentPath(normal);
    if (platform_.Find(normal) != nullptr || (!parent.empty() && !platform_.HasFolder(parent))) return false;
    platform_.AddFolder(normal);
    return true;
  }
  int FindExecutable(const std::wstring& file, std::wstring& buffer) override {
    platform_.Record(L"FindExecutable", file);
    const auto found = platform_.associations.find(NormalisePath(file));
    if (found == platform_.associations.end()) {
      buffer.assign(1, L'\0');
      return 31;
    }
    buffer = found->second + L'\0' + buffer.substr(std::min(buffer.size(), found->second.size() + 1));
    return 42;
  }
  bool PlainFileExists(const std::wstring& path) override {
    platform_.Record(L"PlainFileExists", path);
    const auto* entry = platform_.Find(path);
    return entry != nullptr && !entry->folder;
  }
  void TraceFailure(const std::wstring& line) override { platform_.traces.push_back(line); }

 private:
  MemoryPlatform& platform_;
};

}  // namespace

MemoryPlatform::MemoryPlatform() : system_(std::make_unique<MemorySystem>(*this)) {}

void MemoryPlatform::AddFolder(const std::wstring& path) {
  const std::wstring normal = NormalisePath(path);
  if (normal.empty()) return;
  const std::wstring parent = ParentPath(normal);
  if (!parent.empty() && !HasFolder(parent)) AddFolder(parent);
  Entry entry;
  entry.folder = true;
  entry.attributes = kAttributeDirectory;
  entries[normal] = entry;
}

void MemoryPlatform::AddFile(const std::wstring& path, const std::wstring& content, std::int32_t attributes) {
  const std::wstring normal = NormalisePath(path);
  const std::wstring parent = ParentPath(normal);
  if (!parent.empty() && !HasFolder(parent)) AddFolder(parent);
  Entry entry;
  entry.attributes = attributes;
  entry.content = content;
  entries[normal] = entry;
}

MemoryPlatform::Entry* MemoryPlatform::Find(const std::wstring& path) {
  if (path.empty()) return nullptr;
  const auto found = entries.find(NormalisePath(path));
  return found == entries.end() ? nullptr : &found->second;
}

bool MemoryPlatform::HasFile(const std::wstring& path) const {
  const auto found = entries.find(NormalisePath(path));
  return found != entries.end() && !found->second.folder;
}

bool MemoryPlatform::HasFolder(const std::wstring& path) const {
  const auto found = entries.find(NormalisePath(path));
  return found != entries.end() && found->second.folder;
}

std::wstring MemoryPlatform::Content(const std::wstring& path) const {
  const auto found = entries.find(NormalisePath(path));
  return found == entries.end() ? std::wstring() : found->second.content;
}

void MemoryPlatform::Record(const std::wstring& operation, const std::wstring& arguments) {
  calls.emplace_back(operation, arguments);
  if (failing.count(operation) != 0) throw Error(operation, arguments, Reason::kOther, L"failure requested by the test");
}

std::vector<std::wstring> MemoryPlatform::CallsOf(const std::wstring& operation) const {
  std::vector<std::wstring> result;
  for (const auto& [name, arguments] : calls) {
    if (name == operation) result.push_back(arguments);
  }
  return result;
}

std::unique_ptr<FileSystem> MemoryPlatform::CreateFileSystem() {
  Record(L"CreateFileSystem", L"");
  return std::make_unique<MemoryFileSystem>(*this);
}

std::unique_ptr<Shell> MemoryPlatform::CreateShell() {
  Record(L"CreateShell", L"");
  return std::make_unique<MemoryShell>(*this);
}

System& MemoryPlatform::GetSystem() { return *system_; }

}  // namespace korvo::testing
