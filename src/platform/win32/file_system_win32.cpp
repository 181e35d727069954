// Windows: the file system's disk calls, on the native ...W calls. A name is taken by
// its full path, resolved once; what a command asks about it is asked of Windows once.
#include "platform/win32/windows_api.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/layer.h"
#include "platform/shared/wildcard.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/item_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/place_win32.h"
#include "platform/win32/text_file_win32.h"
#include "platform/win32/tree_win32.h"

namespace korvo {
namespace {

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

// A last component that names one entry: no wildcard of either kind (the search also
// takes "<", ">" and "\"" as wildcards), no ":" (a direct call would reach a named
// stream, which a search never finds), and not a root, which a search never finds
// either. Such a name is looked up directly; a search would open and read its folder.
bool NamesOneEntry(const std::wstring& fullPath) {
  const std::size_t last = LastComponentStart(fullPath);
  return last > Win32RootLength(fullPath) && last < fullPath.size() &&
         fullPath.find_first_of(L"*?<>\":", last) == std::wstring::npos;
}

// A bare drive names that drive's current folder only by accident of resolution; deletes
// refuse it rather than resolve it.
bool IsBareDrive(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

// Creates one level given as a full path; the trailing "\" is dropped, as the "\\?\"
// form of a long path takes it literally.
Outcome CreateFullLevel(std::wstring full) {
  if (full.empty()) return Outcome::Of(Win32Error({}, {}, ERROR_PATH_NOT_FOUND));
  if (EndsWithSeparator(full) && full.size() > Win32RootLength(full)) full.pop_back();
  if (CreateDirectoryW(Win32ExtendedPath(full).c_str(), nullptr)) return {};
  return Outcome::Of(Win32Error({}, {}, GetLastError()));
}

// Windows names a path no longer than this.
constexpr std::size_t kLongestPath = 32767;

Outcome Win32Outcome(DWORD error) {
  return error == ERROR_SUCCESS ? Outcome() : Outcome::Of(Win32Error({}, {}, error));
}

EntryKind KindOf(DWORD attributes) { return IsFolder(attributes) ? EntryKind::kFolder : EntryKind::kFile; }

// What a name's attribute query said.
struct Known {
  std::wstring fullPath;
  DWORD attributes;
  DWORD error;
};

class Win32Disk : public Disk {
 public:
  std::unique_ptr<Place> Reach(const std::wstring& path) override {
    auto place = std::make_unique<Win32Place>();
    place->full = Win32FullPath(path);
    place->folder = FolderPath(place->full.substr(0, LastComponentStart(place->full)));
    const std::wstring named = FolderPath(place->full);
    place->last = named.substr(LastComponentStart(named));
    place->pattern = !NamesOneEntry(place->full);
    place->bare = IsBareDrive(path);
    return place;
  }

  // Every kind of look is the one attribute query: it does not follow a link, and a link to a
  // folder carries the folder's mark.
  void Look(Place& place, LookAt) override {
    Win32Place& found = Win32(place);
    const Known& known = Ask(found.full);
    found.attributes = known.attributes;
    if (known.attributes != INVALID_FILE_ATTRIBUTES) {
      found.sight = {};
      found.sight.kind = KindOf(known.attributes);
    } else {
      // Whether nothing is there is the rules' reading of the reason, as on every layer.
      found.sight = Unseen(Win32Outcome(known.error));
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
      match->last = entry.name;
      match->folder = search.folder;
      match->attributes = entry.attributes;
      match->reparseTag = entry.reparseTag;
      match->listed = true;
      match->sight.kind = kind;
      matches.push_back(std::move(match));
    }
    return {};
  }

  std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) override {
    // Windows names a level only by its whole path: the name's own closing dots and blanks are
    // dropped as they would be in the whole path.
    return Reach(JoinPath(FolderPath(Win32(folder).full), name));
  }

  Outcome RemoveFile(Place& file, bool force) override {
    Forget();
    const Win32Place& found = Win32(file);
    return Win32Outcome(RemoveFileEntry(found.full, found.attributes, force));
  }

  Outcome RemoveFolder(Place& folder, bool force) override {
    Forget();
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
      if (Outcome listed = List(found, EntryKind::kFolder, again); !listed) return listed;
      if (again.empty()) return Outcome(Reason::kPathNotFound);
      return RemoveFolder(*again.front(), force);
    }
    const Entry entry{{}, found.attributes, found.reparseTag, 0};
    if (IsLink(entry)) return Win32Outcome(RemoveFolderEntry(found.full, found.attributes, force));
    return Win32Outcome(RemoveTree(found.full, found.attributes, force));
  }

  Outcome Move(Place& from, Place& to) override {
    Forget();
    const std::wstring source = Win32ExtendedPath(FolderPath(Win32(from).full));
    // A file may be copied to another volume; a folder is not, as Windows does not move one across.
    const DWORD flags = from.sight.kind == EntryKind::kFile ? MOVEFILE_COPY_ALLOWED : 0;
    if (MoveFileExW(source.c_str(), Win32ExtendedPath(Win32(to).full).c_str(), flags)) return {};
    return Win32Outcome(GetLastError());
  }

  Outcome Replace(Place& from, Place& to) override {
    const Win32Place& source = Win32(from);
    const std::wstring target = Win32(to).full;
    // The replaced file may be read-only, as a forced delete would have ignored that; the
    // attribute comes back when the move fails, so the destination stays as it was.
    const DWORD toAttributes = Ask(target).attributes;
    Forget();
    const bool unlock =
        toAttributes != INVALID_FILE_ATTRIBUTES && !IsFolder(toAttributes) && (toAttributes & FILE_ATTRIBUTE_READONLY);
    if (unlock) {
      const DWORD writable = toAttributes & kSettable & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      SetFileAttributesW(Win32ExtendedPath(target).c_str(), writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable);
    }
    if (!MoveFileExW(Win32ExtendedPath(source.full).c_str(), Win32ExtendedPath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      if (unlock) SetFileAttributesW(Win32ExtendedPath(target).c_str(), toAttributes & kSettable);
      return Win32Outcome(error);
    }
    // When both names are one file, unlocking the destination unlocked the source
    // too; the moved file keeps the read-only it came with.
    if (unlock && (source.attributes & FILE_ATTRIBUTE_READONLY)) {
      SetFileAttributesW(Win32ExtendedPath(target).c_str(), source.attributes & kSettable);
    }
    return {};
  }

  Outcome MakeFolder(Place& place) override {
    Forget();
    // No level is named beyond the longest path Windows takes, and the system is not asked.
    if (Win32(place).full.size() > kLongestPath) return Outcome(Reason::kNameTooLong);
    return CreateFullLevel(Win32(place).full);
  }

  std::optional<std::int32_t> ReadAttributes(Place& place) override {
    const DWORD value = Ask(Win32(place).full).attributes;
    if (value == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }

  Outcome WriteAttributes(Place& place, std::int32_t value) override {
    Forget();
    if (SetFileAttributesW(Win32ExtendedPath(Win32(place).full).c_str(), static_cast<DWORD>(value))) return {};
    return Win32Outcome(GetLastError());
  }

  // The form that reaches a file beyond MAX_PATH, as the look did.
  std::wstring FileVersion(Place& file, const std::wstring&) override {
    return Win32FileVersion(Win32ExtendedPath(Win32(file).full));
  }

  std::unique_ptr<PlacedItem> MakeItem(Place& place) override {
    return MakeWin32Item(Win32(place), place.sight.kind == EntryKind::kFolder);
  }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override {
    Forget();
    // No Windows name holds a wildcard.
    if (HasWildcard(path)) throw Error(L"OpenTextFile", path, Reason::kInvalidName);
    return OpenWin32TextFile(path, Win32FullPath(path), mode, create);
  }

 private:
  // A command asks about the same names several times in a row (a file? a folder?),
  // and nothing between those questions changes them but this object and the items it
  // makes, which forget every answer before they change anything.
  const Known& Ask(const std::wstring& fullPath) {
    for (const Known& known : *known_) {
      if (known.fullPath == fullPath) return known;
    }
    DWORD error = ERROR_SUCCESS;
    const DWORD attributes = Attributes(fullPath, error);
    known_->push_back({fullPath, attributes, error});
    return known_->back();
  }
  void Forget() { known_->clear(); }

  std::shared_ptr<std::vector<Known>> known_ = std::make_shared<std::vector<Known>>();
};

}  // namespace

std::unique_ptr<Disk> CreateDisk() { return std::make_unique<Win32Disk>(); }

}  // namespace korvo
