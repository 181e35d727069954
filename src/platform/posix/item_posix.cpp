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
  PosixItem(std::string native, bool folder) : native_(std::move(native)), folder_(folder) {}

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
    if (folder_) return std::to_wstring(TreeSize(native_, L"Size", Path()));
    struct stat info {};
    if (::stat(SystemPath(native_).c_str(), &info) != 0) ThrowErrno(L"Size", Path(), errno);
    return std::to_wstring(static_cast<unsigned long long>(info.st_size));
  }

 protected:
  const std::string& Native() const { return native_; }
  void MovedTo(const std::string& native) { native_ = AbsolutePath(native); }

 private:
  std::wstring Date(DateKind kind, const wchar_t* operation) {
    struct statx info {};
    if (::statx(AT_FDCWD, SystemPath(native_).c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0) {
      ThrowErrno(operation, Path(), errno);
    }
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
  bool folder_;
};

class PosixFolder : public PosixItem<Folder> {
 public:
  explicit PosixFolder(std::string native) : PosixItem<Folder>(std::move(native), true) {}

  void Move(const std::wstring& destination) override {
    const wchar_t* operation = L"Folder.Move";
    const auto target = NativePath(destination);
    if (!target) throw Error(operation, Path(), Reason::kPathNotFound);
    std::string to = *target;
    if (EndsWithSeparator(to)) {
      // Written with a separator: inside that existing folder, keeping the name.
      struct stat info {};
      if (::stat(SystemPath(to).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw Error(operation, Path(), Reason::kPathNotFound);
      to = JoinPath(to, ToUtf8(Name()));
    }
    MovePosixEntry(Native(), to, operation, Path());
    MovedTo(to);
  }
};

}  // namespace

void MovePosixEntry(const std::string& from, const std::string& to, const wchar_t* operation,
                    const std::wstring& subject) {
  int error = RenameNoReplace(from, to);
  // Only a regular file is copied across file systems; a folder is not, as
  // Windows does not move one across volumes.
  if (error == EXDEV) error = MoveAcross(from, to, Placing::kNoReplace);
  if (error == ENOENT) {
    // The source was there, so a missing name is the destination's folder.
    error = ENOTDIR;
  }
  if (error != 0) ThrowErrno(operation, subject, error);
}

namespace {

// Items take "." and ".." by text, as Windows resolves a full path before
// looking at the disk; a trailing separator still demands a folder.
std::optional<std::string> ResolvedItemPath(const std::wstring& path, struct stat& info) {
  const auto native = NativePath(path);
  if (!native) return std::nullopt;
  std::string resolved = AbsolutePath(*native);
  const std::string probe = EndsWithSeparator(*native) && resolved != "/" ? resolved + "/" : resolved;
  if (::stat(SystemPath(probe).c_str(), &info) != 0) return std::nullopt;
  return resolved;
}

}  // namespace

std::unique_ptr<Item> GetPosixFile(const std::wstring& path) {
  struct stat info {};
  const auto resolved = ResolvedItemPath(path, info);
  if (!resolved || S_ISDIR(info.st_mode)) throw Error(L"GetFile", path, Reason::kFileNotFound);
  return std::make_unique<PosixItem<Item>>(*resolved, false);
}

std::unique_ptr<Folder> GetPosixFolder(const std::wstring& path) {
  struct stat info {};
  const auto resolved = ResolvedItemPath(path, info);
  if (!resolved || !S_ISDIR(info.st_mode)) throw Error(L"GetFolder", path, Reason::kPathNotFound);
  return std::make_unique<PosixFolder>(*resolved);
}

}  // namespace korvo
