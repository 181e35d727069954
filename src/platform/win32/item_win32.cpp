// Windows: file and folder items, whose properties are read when asked.
#include "platform/win32/item_win32.h"

#include <utility>

#include "platform/error.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/tree_win32.h"
#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

// The system's default text of a time stamp: local short date, then the default
// time format. As in the OLE date text, a time of exactly midnight is left out, and
// so is the date of day zero (30 December 1899).
std::wstring DateText(const std::wstring& operation, const std::wstring& path, const FILETIME& stamp) {
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&stamp, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    throw Error(operation, path, Reason::kInvalidDate);
  }
  wchar_t date[128];
  wchar_t time[128];
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128) == 0 ||
      GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &local, nullptr, time, 128) == 0) {
    ThrowLastWin32Error(operation, path);
  }
  if (local.wHour == 0 && local.wMinute == 0 && local.wSecond == 0) return date;
  if (local.wYear == 1899 && local.wMonth == 12 && local.wDay == 30) return time;
  return std::wstring(date) + L" " + time;
}

class Win32Item : public PlacedItem {
 public:
  // A folder's path is kept without its trailing "\", unless it is a root.
  Win32Item(std::wstring fullPath, bool folder) : path_(std::move(fullPath)), folder_(folder) {}

  std::wstring Path() override { return path_; }
  std::wstring Name() override { return IsRoot() ? std::wstring() : path_.substr(LastComponentStart(path_)); }
  std::wstring ParentFolder() override {
    if (IsRoot()) throw Error(L"ParentFolder", path_, Reason::kNoParentFolder);
    const std::size_t root = Win32RootLength(path_);
    const std::size_t last = LastComponentStart(path_);
    return last <= root ? path_.substr(0, root) : path_.substr(0, last - 1);
  }
  std::wstring DateCreated() override { return DateText(L"DateCreated", path_, Read(L"DateCreated").ftCreationTime); }
  std::wstring DateLastModified() override {
    return DateText(L"DateLastModified", path_, Read(L"DateLastModified").ftLastWriteTime);
  }
  std::wstring DateLastAccessed() override {
    return DateText(L"DateLastAccessed", path_, Read(L"DateLastAccessed").ftLastAccessTime);
  }
  std::wstring Type() override {
    const WIN32_FILE_ATTRIBUTE_DATA data = Read(L"Type");
    // A root has no name; its own short text stands for it.
    return Win32TypeName(IsRoot() ? path_ : Name(), data.dwFileAttributes);
  }
  std::wstring Size() override {
    const WIN32_FILE_ATTRIBUTE_DATA data = Read(L"Size");
    if (folder_) return std::to_wstring(TreeSize(path_));
    return std::to_wstring((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  }

  void MovedTo(Place& place) override { path_ = FolderPath(Win32(place).full); }

 private:
  bool IsRoot() const { return path_.size() <= Win32RootLength(path_); }
  WIN32_FILE_ATTRIBUTE_DATA Read(const std::wstring& operation) const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Win32ExtendedPath(path_).c_str(), GetFileExInfoStandard, &data)) {
      ThrowLastWin32Error(operation, path_);
    }
    return data;
  }

  std::wstring path_;
  bool folder_;
};

}  // namespace

std::unique_ptr<PlacedItem> MakeWin32Item(const Win32Place& place, bool folder) {
  return std::make_unique<Win32Item>(folder ? FolderPath(place.full) : place.full, folder);
}

std::wstring Win32DateNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return DateText(L"DateCreated", L"", now);
}

}  // namespace korvo
