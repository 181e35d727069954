// POSIX: file and folder items, whose properties are read when asked.
#include "platform/posix/item_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cwchar>
#include <optional>

#include "platform/posix/associations_posix.h"
#include "platform/posix/copy_posix.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/reach_posix.h"
#include "platform/posix/tree_posix.h"
#include "text/unicode.h"

namespace korvo {
namespace {

enum class DateKind { kCreated, kModified, kAccessed };

// strftime writes the locale's multibyte text.
std::wstring FromLocaleText(const char* text) {
  std::mbstate_t state{};
  const char* source = text;
  const std::size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
  if (length == static_cast<std::size_t>(-1)) return FromUtf8(text);
  std::wstring wide(length, L'\0');
  source = text;
  state = std::mbstate_t{};
  std::mbsrtowcs(wide.data(), &source, length, &state);
  return wide;
}

std::wstring DateText(const struct timespec& when) {
  const std::time_t seconds = when.tv_sec;
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char buffer[256];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%x %X", &local);
  buffer[length] = '\0';
  return FromLocaleText(buffer);
}

template <class Base>
class PosixItem : public Base {
 public:
  // `place` is where the item was found, `entry` the item itself as then opened.
  PosixItem(std::string native, Reached place, UniqueFd entry, bool folder)
      : native_(std::move(native)), place_(std::move(place)), entry_(std::move(entry)), folder_(folder) {}

  std::wstring Path() override { return FromUtf8(native_); }
  std::wstring Name() override {
    if (native_ == "/") return {};
    return FromUtf8(native_.substr(native_.rfind('/') + 1));
  }
  std::wstring ParentFolder() override {
    if (native_ == "/") throw Error(L"ParentFolder", Path(), Reason::kNoParentFolder);
    return FromUtf8(SplitLast(native_).folder);
  }
  std::wstring DateCreated() override { return Date(DateKind::kCreated, L"DateCreated"); }
  std::wstring DateLastModified() override { return Date(DateKind::kModified, L"DateLastModified"); }
  std::wstring DateLastAccessed() override { return Date(DateKind::kAccessed, L"DateLastAccessed"); }
  std::wstring Type() override { return PosixTypeDescription(Path(), folder_); }
  std::wstring Size() override {
    if (folder_) return std::to_wstring(TreeSize(entry_.Get(), L"Size", Path()));
    struct stat info {};
    if (::fstat(entry_.Get(), &info) != 0) ThrowErrno(L"Size", Path(), errno);
    if (info.st_nlink == 0) ThrowErrno(L"Size", Path(), ENOENT);
    return std::to_wstring(static_cast<unsigned long long>(info.st_size));
  }

 protected:
  const Reached& Place() const { return place_; }
  void MovedTo(const std::string& native, Reached place) {
    native_ = AbsolutePath(native);
    place_ = std::move(place);
  }

 private:
  std::wstring Date(DateKind kind, const wchar_t* operation) {
    struct statx info {};
    if (::statx(entry_.Get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
      ThrowErrno(operation, Path(), errno);
    }
    // Read through the item as found, yet asked now: a file removed since has no dates.
    if (info.stx_nlink == 0) ThrowErrno(operation, Path(), ENOENT);
    const auto convert = [](const struct statx_timestamp& stamp) {
      return timespec{static_cast<std::time_t>(stamp.tv_sec), static_cast<long>(stamp.tv_nsec)};
    };
    switch (kind) {
      case DateKind::kCreated:
        // Without a birth time the status-change time is the nearest there is.
        return DateText(convert((info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime));
      case DateKind::kModified: return DateText(convert(info.stx_mtime));
      case DateKind::kAccessed: return DateText(convert(info.stx_atime));
    }
    return {};
  }

  std::string native_;
  Reached place_;
  UniqueFd entry_;
  bool folder_;
};

class PosixFolder : public PosixItem<Folder> {
 public:
  PosixFolder(std::string native, Reached place, UniqueFd entry)
      : PosixItem<Folder>(std::move(native), std::move(place), std::move(entry), true) {}

  void Move(const std::wstring& destination) override {
    const wchar_t* operation = L"Folder.Move";
    const auto target = NativePath(destination);
    if (!target) throw Error(operation, Path(), Reason::kPathNotFound);
    std::string to = *target;
    Reached into;
    if (EndsWithSeparator(to)) {
      // Written with a separator: inside that existing folder, keeping the name.
      if (ReachEntry(to, true, into.folder) != 0) throw Error(operation, Path(), Reason::kPathNotFound);
      into.name = ToUtf8(Name());
      to = JoinPath(to, into.name);
    } else {
      into = ParentOf(to, operation, Path());
    }
    MovePosixEntry(Place().folder.Get(), Place().name, into.folder.Get(), into.name, operation, Path());
    MovedTo(to, std::move(into));
  }
};

}  // namespace

void MovePosixEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                    const wchar_t* operation, const std::wstring& subject) {
  int error = RenameNoReplace(fromFolder, fromName, toFolder, toName);
  // Only a regular file is copied across file systems; a folder is not, as
  // Windows does not move one across volumes.
  if (error == EXDEV) error = MoveAcross(fromFolder, fromName, toFolder, toName, Placing::kNoReplace);
  if (error == ENOENT) {
    // The source was there, so a missing name is the destination's folder.
    error = ENOTDIR;
  }
  if (error != 0) ThrowErrno(operation, subject, error);
}

namespace {

// An item found by its path: where it lies, and the entry itself (links
// followed under the owner rule). Items take "." and ".." by text, as Windows
// resolves a full path before looking at the disk; a trailing separator still
// demands a folder.
struct Found {
  std::string native;
  Reached place;
  UniqueFd entry;
  bool folder = false;
};

// Nothing when there is no such item; a link refused on the way fails with its own reason.
std::optional<Found> FindItem(const std::wstring& path, const wchar_t* operation) {
  const auto native = NativePath(path);
  if (!native) return std::nullopt;
  Found found;
  int error = ReachParent(*native, found.place);
  const bool folderOnly = EndsWithSeparator(*native) || found.place.name == "." || found.place.name == "..";
  if (error == 0) error = ReachChild(found.place.folder.Get(), found.place.name, true, folderOnly, found.entry);
  if (error == kUnsafeLink) ThrowErrno(operation, path, error);
  struct stat info {};
  if (error != 0 || ::fstat(found.entry.Get(), &info) != 0) return std::nullopt;
  found.folder = S_ISDIR(info.st_mode);
  found.native = AbsolutePath(*native);
  return found;
}

}  // namespace

std::unique_ptr<Item> GetPosixFile(const std::wstring& path) {
  auto found = FindItem(path, L"GetFile");
  if (!found || found->folder) throw Error(L"GetFile", path, Reason::kFileNotFound);
  return std::make_unique<PosixItem<Item>>(std::move(found->native), std::move(found->place), std::move(found->entry),
                                           false);
}

std::unique_ptr<Folder> GetPosixFolder(const std::wstring& path) {
  auto found = FindItem(path, L"GetFolder");
  if (!found || !found->folder) throw Error(L"GetFolder", path, Reason::kPathNotFound);
  return std::make_unique<PosixFolder>(std::move(found->native), std::move(found->place), std::move(found->entry));
}

}  // namespace korvo
