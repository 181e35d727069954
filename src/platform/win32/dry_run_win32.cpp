// Windows: what the layer tells a dry run: its path forms, and the checks of its changing calls.
#include <string>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/layer.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/item_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/place_win32.h"
#include "platform/win32/text_file_win32.h"
#include "platform/win32/tree_win32.h"
#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

// The longest name one folder level takes, in characters.
constexpr std::size_t kLongestName = 255;

}  // namespace

std::wstring DryRunPath(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return {};
  std::wstring full = Win32FullPath(path);
  // Text the system could not resolve (or that names a device) has no form to keep a record by.
  if (full.empty() || Win32RootLength(full) == 0) return {};
  return FolderPath(std::move(full));
}

PathStyle DryRunPathStyle() { return PathStyle::Windows(); }

std::wstring DryRunName(const Place& place) {
  const std::wstring& full = Win32(place).full;
  return full.substr(LastComponentStart(full));
}

void DryRunCheckTextFile(const std::wstring& path, OpenMode mode, bool create) {
  CheckWin32TextFile(path, Win32FullPath(path), mode, create);
}

std::string DryRunEncodeLine(const std::wstring& text, const std::wstring& path) {
  std::string bytes;
  if (!EncodeInCodePage(CP_ACP, text, bytes)) throw Error(L"WriteLine", path, Reason::kNotInCodePage);
  return bytes + "\r\n";
}

// The bits SetFileAttributesW takes; a value with none of them reads back as normal.
std::int32_t DryRunAttributesAfter(std::int32_t /*old*/, std::int32_t value, bool folder) {
  const auto kept = static_cast<std::int32_t>(static_cast<DWORD>(value) & kSettable);
  const std::int32_t now = kept | (folder ? kAttributeDirectory : 0);
  return now == 0 ? kAttributeNormal : now;
}

std::int32_t DryRunNewAttributes(bool folder) { return folder ? kAttributeDirectory : kAttributeArchive; }

Outcome DryRunNameRefusal(const std::wstring& name) {
  if (name.size() > kLongestName) return Outcome(Reason::kNameTooLong);
  for (const wchar_t c : name) {
    if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
      return Outcome(Reason::kInvalidName);
    }
  }
  return {};
}

Outcome DryRunMoveIntoItself() { return Outcome::Of(Win32Error({}, {}, ERROR_INVALID_PARAMETER)); }

bool DryRunMovesOntoItself() { return true; }

std::unique_ptr<RegistryStore> DryRunRegistryStore() { return CreateRegistryStore(); }

std::wstring DryRunDateNow() { return Win32DateNow(); }

}  // namespace korvo
