// Windows: the file-system object, on the native ...W calls.
#include "platform/win32/windows_api.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/shared/file_rules.h"
#include "platform/shared/wildcard.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/handle_win32.h"
#include "platform/win32/item_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/text_file_win32.h"
#include "platform/win32/tree_win32.h"

namespace korvo {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The attributes of a full path, or INVALID_FILE_ATTRIBUTES with the query's error.
DWORD Attributes(const std::wstring& fullPath, DWORD& error) {
  if (fullPath.empty()) {
    error = ERROR_PATH_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  const DWORD attributes = GetFileAttributesW(Win32ExtendedPath(fullPath).c_str());
  error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
  return attributes;
}

DWORD Attributes(const std::wstring& fullPath) {
  DWORD ignored = ERROR_SUCCESS;
  return Attributes(fullPath, ignored);
}

// A last component that names one entry: no wildcard of either kind (the search also
// takes "<", ">" and "\"" as wildcards), no ":" (a direct call would reach a named
// stream, which a search never finds), and not a root, which a search never finds
// either. Such a name is looked up directly; a search would open and read its folder.
bool NamesOneEntry(const std::wstring& fullPath) {
  const std::size_t last = LastComponentStart(fullPath);
  return last > Win32RootLength(fullPath) && last < fullPath.size() &&
         fullPath.find_first_of(L"*?<>\":", last) == std::wstring::npos;
}

// The folder part and the pattern of a path whose last component may hold a wildcard.
struct Pattern {
  std::wstring folder;  // full path of the folder, a trailing "\" only on a root
  std::wstring full;    // full path of the whole pattern
};

Pattern SplitPattern(const std::wstring& path) {
  const std::wstring full = Win32FullPath(path);
  const std::size_t last = LastComponentStart(full);
  return {FolderPath(full.substr(0, last)), full};
}

// A typed last component of "." or ".." (or a bare drive) names the current or a parent
// folder only by accident of resolution; deletes refuse it rather than resolve it.
bool NamesRelativeFolder(const std::wstring& path) {
  const std::wstring last = path.substr(LastComponentStart(path));
  return last == L"." || last == L".." || (path.size() == 2 && path[1] == L':');
}

bool FolderAt(const std::wstring& fullPath) {
  const DWORD attributes = Attributes(fullPath);
  return attributes != INVALID_FILE_ATTRIBUTES && IsFolder(attributes);
}

// Creates one level given as a full path; the trailing "\" is dropped, as the "\\?\"
// form of a long path takes it literally.
Outcome CreateFullLevel(std::wstring full) {
  if (full.empty()) return Outcome::Of(Win32Error({}, {}, ERROR_PATH_NOT_FOUND));
  if (EndsWithSeparator(full) && full.size() > Win32RootLength(full)) full.pop_back();
  if (CreateDirectoryW(Win32ExtendedPath(full).c_str(), nullptr)) return {};
  return Outcome::Of(Win32Error({}, {}, GetLastError()));
}

// Windows names a level only by its whole path, which no path longer than
// 32,767 characters can be; past that length no level is named and the system
// is not asked again.
class Win32FolderPathWalk : public FolderPathWalk {
 public:
  bool FolderExists(const std::wstring& level) override {
    if (!Nameable(level) || HasWildcard(level)) return false;
    const std::wstring full = Win32FullPath(level);
    // Nothing stood below a level this walk made, so the creation alone answers there
    // (levels with "." or ".." resolve above it and are asked).
    if (BelowMadeLevel(full)) return false;
    return FolderAt(full);
  }
  Outcome CreateDirectory(const std::wstring& level) override {
    if (!Nameable(level)) return Outcome(Reason::kNameTooLong);
    std::wstring full = Win32FullPath(level);
    Outcome made = CreateFullLevel(full);
    if (made) {
      if (!EndsWithSeparator(full)) full += L'\\';
      madeLevel_ = std::move(full);
    } else if (made.Reason() == Reason::kFileExists && BelowMadeLevel(full) && FolderAt(full)) {
      return {};  // another program made it since: it exists, as asking first would have found
    }
    return made;
  }

 private:
  bool BelowMadeLevel(const std::wstring& full) const {
    return !madeLevel_.empty() && full.size() > madeLevel_.size() && !IsSeparator(full[madeLevel_.size()]) &&
           full.compare(0, madeLevel_.size(), madeLevel_) == 0;
  }
  static bool Nameable(const std::wstring& level) { return level.size() <= kLongestPath; }
  static constexpr std::size_t kLongestPath = 32767;
  std::wstring madeLevel_;  // full path of the last level made, ending in "\"
};

// Absent, however Windows words it: the name or a level of it is not there. Anything
// else is a name that could not be looked at.
bool Absent(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY: return true;
    default: return false;
  }
}

Outcome Win32Outcome(DWORD error) {
  return error == ERROR_SUCCESS ? Outcome() : Outcome::Of(Win32Error({}, {}, error));
}

// A name as Windows takes it: by its full path, resolved once.
class Win32Place : public Place {
 public:
  std::wstring full;    // full path of the name, or of the pattern
  std::wstring folder;  // full path of the folder holding it, a trailing "\" only on a root
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  DWORD reparseTag = 0;
  bool listed = false;  // found by a search, which also gave the reparse tag
};

Win32Place& Win32(Place& place) { return static_cast<Win32Place&>(place); }

EntryKind KindOf(DWORD attributes) { return IsFolder(attributes) ? EntryKind::kFolder : EntryKind::kFile; }

class Win32Disk : public Disk {
 public:
  std::unique_ptr<Place> Reach(const std::wstring& path) override {
    auto place = std::make_unique<Win32Place>();
    place->full = Win32FullPath(path);
    place->folder = FolderPath(place->full.substr(0, LastComponentStart(place->full)));
    place->pattern = !NamesOneEntry(place->full);
    place->bare = NamesRelativeFolder(path);
    return place;
  }

  void Look(Place& place, LookAt) override {
    Win32Place& found = Win32(place);
    DWORD error = ERROR_SUCCESS;
    found.attributes = Attributes(found.full, error);
    found.sight = {};
    if (found.attributes != INVALID_FILE_ATTRIBUTES) {
      found.sight.kind = KindOf(found.attributes);
    } else {
      found.sight.why = Win32Outcome(error);
      found.sight.blocked = !Absent(error);
    }
  }

  Outcome List(Place& pattern, EntryKind kind, Places& matches) override {
    const Win32Place& search = Win32(pattern);
    std::vector<Entry> entries;
    // A search that finds no name has found no match; a missing folder is the failure.
    if (const DWORD error = FindEntries(search.full, entries); error && error != ERROR_FILE_NOT_FOUND) {
      return Win32Outcome(error);
    }
    for (const auto& entry : entries) {
      if (KindOf(entry.attributes) != kind) continue;
      auto match = std::make_unique<Win32Place>();
      match->full = JoinPath(search.folder, entry.name);
      match->attributes = entry.attributes;
      match->reparseTag = entry.reparseTag;
      match->listed = true;
      match->sight.kind = kind;
      matches.push_back(std::move(match));
    }
    return {};
  }

  Outcome RemoveFile(Place& file, bool force) override {
    const Win32Place& found = Win32(file);
    return Win32Outcome(RemoveFileEntry(found.full, found.attributes, force));
  }

  Outcome RemoveFolder(Place& folder, bool force) override {
    Win32Place& found = Win32(folder);
    if (!found.listed) {
      // An empty folder goes in one call; one with contents refuses (as does one that
      // cannot go) and is then emptied and removed entry by entry.
      if (!(found.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!(found.attributes & FILE_ATTRIBUTE_READONLY) && RemoveDirectoryW(Win32ExtendedPath(found.full).c_str())) {
          return {};
        }
        return Win32Outcome(RemoveTree(found.full, found.attributes, force));
      }
      // A reparse point's tag, which decides whether it is entered, comes only from a search.
      Places again;
      if (const Outcome listed = List(found, EntryKind::kFolder, again); !listed) return listed;
      if (again.empty()) return Outcome(Reason::kPathNotFound);
      return RemoveFolder(*again.front(), force);
    }
    const Entry entry{{}, found.attributes, found.reparseTag, 0};
    if (IsLink(entry)) return Win32Outcome(RemoveFolderEntry(found.full, found.attributes, force));
    return Win32Outcome(RemoveTree(found.full, found.attributes, force));
  }
};

class Win32FileSystem : public FileSystem {
 public:
  bool FileExists(const std::wstring& path) override {
    if (HasWildcard(path) || EndsWithSeparator(path)) return false;
    const DWORD attributes = KnownAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !IsFolder(attributes);
  }

  bool FolderExists(const std::wstring& path) override {
    if (HasWildcard(path)) return false;
    const DWORD attributes = KnownAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && IsFolder(attributes);
  }

  bool FindFolder(const std::wstring& path) override {
    if (path.empty() || HasWildcard(path)) return false;
    DWORD error = ERROR_SUCCESS;
    const DWORD attributes = Attributes(Win32FullPath(path), error);
    if (attributes != INVALID_FILE_ATTRIBUTES) return IsFolder(attributes);
    switch (error) {
      // Absent, however Windows words it; anything else is a folder that cannot be looked at.
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_INVALID_DRIVE:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
      case ERROR_DIRECTORY:
      case ERROR_NOT_READY: return false;
      default: ThrowWin32Error(L"FindFolder", path, error);
    }
  }

  void DeleteFile(const std::wstring& path, bool force) override {
    Forget();
    DeleteFiles(disk_, path, force);
  }

  void DeleteFolder(const std::wstring& path, bool force) override {
    Forget();
    DeleteFolders(disk_, path, force);
  }

  void MoveFile(const std::wstring& source, const std::wstring& destination) override {
    Forget();
    if (source.empty()) throw Error(L"MoveFile", source, Reason::kFileNotFound);
    if (destination.empty()) throw Error(L"MoveFile", destination, Reason::kPathNotFound);
    if (HasWildcard(source.substr(LastComponentStart(source)))) {
      MoveMatches(source, destination);
      return;
    }
    const std::wstring from = FolderPath(Win32FullPath(source));
    std::wstring to = Win32FullPath(destination);
    // "into\" keeps the source's name inside that folder.
    if (EndsWithSeparator(destination)) to = JoinPath(FolderPath(to), from.substr(LastComponentStart(from)));
    Move(L"MoveFile", source, destination, from, to, MOVEFILE_COPY_ALLOWED);
  }

  void ReplaceFile(const std::wstring& source, const std::wstring& destination) override {
    Forget();
    const std::wstring from = Win32FullPath(source);
    const std::wstring to = Win32FullPath(destination);
    const DWORD fromAttributes = Attributes(from);
    if (fromAttributes == INVALID_FILE_ATTRIBUTES || IsFolder(fromAttributes)) {
      throw Error(L"ReplaceFile", source, Reason::kFileNotFound);
    }
    // The replaced file may be read-only, as a forced delete would have ignored that; the
    // attribute comes back when the move fails, so the destination stays as it was.
    const DWORD toAttributes = Attributes(to);
    const bool unlock =
        toAttributes != INVALID_FILE_ATTRIBUTES && !IsFolder(toAttributes) && (toAttributes & FILE_ATTRIBUTE_READONLY);
    if (unlock) {
      const DWORD writable = toAttributes & kSettable & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      SetFileAttributesW(Win32ExtendedPath(to).c_str(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable);
    }
    if (!MoveFileExW(Win32ExtendedPath(from).c_str(), Win32ExtendedPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      if (unlock) SetFileAttributesW(Win32ExtendedPath(to).c_str(), toAttributes & kSettable);
      ThrowWin32Error(L"ReplaceFile", error == ERROR_FILE_NOT_FOUND ? source : destination, error);
    }
    // When both names are one file, unlocking the destination unlocked the source
    // too; the moved file keeps the read-only it came with.
    if (unlock && (fromAttributes & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(Win32ExtendedPath(to).c_str(), fromAttributes & kSettable);
    }
  }

  std::unique_ptr<Item> GetFile(const std::wstring& path) override {
    const std::wstring full = Win32FullPath(path);
    const bool plain = !HasWildcard(path) && !EndsWithSeparator(path);
    const DWORD attributes = plain ? KnownAttributes(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || IsFolder(attributes))
      throw Error(L"GetFile", path, Reason::kFileNotFound);
    return MakeWin32Item(full, false, [known = known_] { known->clear(); });
  }

  std::unique_ptr<Folder> GetFolder(const std::wstring& path) override {
    const std::wstring full = Win32FullPath(path);
    const DWORD attributes = HasWildcard(path) ? INVALID_FILE_ATTRIBUTES : KnownAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !IsFolder(attributes))
      throw Error(L"GetFolder", path, Reason::kPathNotFound);
    return MakeWin32Item(FolderPath(full), true, [known = known_] { known->clear(); });
  }

  std::wstring GetFileVersion(const std::wstring& path) override {
    const std::wstring full = Win32FullPath(path);
    const DWORD attributes = HasWildcard(path) ? INVALID_FILE_ATTRIBUTES : KnownAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) throw Error(L"GetFileVersion", path, Reason::kFileNotFound);
    // The form that reaches a file beyond MAX_PATH, as the check above did.
    return Win32FileVersion(Win32ExtendedPath(full));
  }

  std::unique_ptr<FolderPathWalk> WalkFolderPath() override {
    Forget();
    return std::make_unique<Win32FolderPathWalk>();
  }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    Forget();
    if (HasWildcard(path)) throw Error(L"OpenTextFile", path, Reason::kInvalidName);
    return OpenWin32TextFile(path, Win32FullPath(path), mode, create);
  }

  std::optional<std::int32_t> GetAttributes(const std::wstring& path) override {
    const DWORD value = Attributes(Win32FullPath(path));
    if (value == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }

  Outcome SetAttributes(const std::wstring& path, std::int32_t value) override {
    Forget();
    if (path.empty()) return Outcome::Of(Win32Error({}, {}, ERROR_PATH_NOT_FOUND));
    if (SetFileAttributesW(Win32ExtendedPath(Win32FullPath(path)).c_str(), static_cast<DWORD>(value))) return {};
    return Outcome::Of(Win32Error({}, {}, GetLastError()));
  }

  Outcome CreateFolder(const std::wstring& path) override {
    Forget();
    return CreateFullLevel(Win32FullPath(path));
  }

  bool PlainFileExists(const std::wstring& path) override {
    if (path.empty()) return false;
    WIN32_FIND_DATAW data;
    HANDLE found = FindFirstFileExW(Win32ExtendedPath(Win32FullPath(path)).c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) return false;
    UniqueFindHandle search(found);
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    } while (FindNextFileW(search.get(), &data));
    return false;
  }

 private:
  struct Known {
    std::wstring path;
    DWORD attributes;
  };

  // A command asks about the same names several times in a row (a file? a folder?),
  // and nothing between those questions changes them but this object and the items it
  // makes, which forget every answer first. A query that failed is remembered as
  // INVALID_FILE_ATTRIBUTES.
  DWORD KnownAttributes(const std::wstring& path) {
    for (const Known& known : *known_) {
      if (known.path == path) return known.attributes;
    }
    const DWORD attributes = Attributes(Win32FullPath(path));
    known_->push_back({path, attributes});
    return attributes;
  }
  void Forget() { known_->clear(); }

  std::shared_ptr<std::vector<Known>> known_ = std::make_shared<std::vector<Known>>();
  Win32Disk disk_;

  static void Move(const std::wstring& operation, const std::wstring& source, const std::wstring& destination,
                   const std::wstring& from, const std::wstring& to, DWORD flags) {
    if (MoveFileExW(Win32ExtendedPath(from).c_str(), Win32ExtendedPath(to).c_str(), flags)) return;
    const DWORD error = GetLastError();
    const bool destinationAtFault = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    ThrowWin32Error(operation, destinationAtFault ? destination : source, error);
  }

  // Files matching the source's last component go into the destination folder, one by
  // one in directory order; the first failure stops the rest.
  static void MoveMatches(const std::wstring& source, const std::wstring& destination) {
    const Pattern pattern = SplitPattern(source);
    std::vector<Entry> entries;
    const DWORD error = FindEntries(pattern.full, entries);
    if (error != ERROR_SUCCESS) ThrowWin32Error(L"MoveFile", source, error);
    const std::wstring into = FolderPath(Win32FullPath(destination));
    bool matched = false;
    for (const auto& entry : entries) {
      if (IsFolder(entry.attributes)) continue;
      matched = true;
      const std::wstring from = JoinPath(pattern.folder, entry.name);
      Move(L"MoveFile", from, destination, from, JoinPath(into, entry.name), MOVEFILE_COPY_ALLOWED);
    }
    if (!matched) throw Error(L"MoveFile", source, Reason::kFileNotFound);
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace korvo
