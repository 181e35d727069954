// POSIX: file and folder items, whose properties are read when asked.
#include "platform/posix/item_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cwchar>

#include "platform/posix/associations_posix.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/tree_posix.h"
#include "text/text.h"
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
  korvo::text::TakePendingLocale();
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char buffer[256];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%x %X", &local);
  buffer[length] = '\0';
  return FromLocaleText(buffer);
}

// A file removed since it was found, read through its descriptor: not found, as by its name.
Outcome Removed() { return Outcome(Reason::kFileNotFound); }

class PosixItem : public PlacedItem {
 public:
  // `entry` is the item itself as it was found: its properties are read through it, its
  // contents through where it stands (`standsIn`, under `standsAs`).
  PosixItem(const PosixPlace& place, bool folder)
      : native_(AbsolutePath(place.native)),
        entry_(place.target),
        standsIn_(place.targetFolder),
        standsAs_(place.targetName),
        folder_(folder) {}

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
  std::wstring Type() override {
    return PosixTypeDescription(entry_->Get(), standsIn_ ? standsIn_->Get() : -1, standsAs_, Path(), folder_);
  }
  std::wstring Size() override {
    if (folder_) {
      std::uint64_t bytes = 0;
      if (const SysResult counted = TreeSize(entry_->Get(), bytes); !counted) counted.Throw(L"Size", Path());
      return std::to_wstring(bytes);
    }
    struct stat info {};
    if (::fstat(entry_->Get(), &info) != 0) SysResult::LastErrno().Throw(L"Size", Path());
    if (info.st_nlink == 0) Removed().Throw(L"Size", Path());
    return std::to_wstring(static_cast<unsigned long long>(info.st_size));
  }

  void MovedTo(Place& place) override { native_ = AbsolutePath(Posix(place).native); }

 private:
  std::wstring Date(DateKind kind, const wchar_t* operation) {
    struct statx info {};
    if (::statx(entry_->Get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0) {
      SysResult::LastErrno().Throw(operation, Path());
    }
    // Read through the item as found, yet asked now: a file removed since has no dates.
    if (info.stx_nlink == 0) Removed().Throw(operation, Path());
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
  std::shared_ptr<const UniqueFd> entry_;
  std::shared_ptr<const UniqueFd> standsIn_;
  std::string standsAs_;
  bool folder_;
};

}  // namespace

std::unique_ptr<PlacedItem> MakePosixItem(const PosixPlace& place, bool folder) {
  return std::make_unique<PosixItem>(place, folder);
}

std::wstring PosixDateNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return DateText(now);
}

}  // namespace korvo
