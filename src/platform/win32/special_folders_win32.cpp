// Windows: the shell folder names, their CSIDLs, and where each folder is.
#include "platform/win32/special_folders_win32.h"

#include "platform/win32/windows_api.h"

#include <shlobj.h>

#include <array>

#include "platform/layer.h"
#include "platform/win32/library_win32.h"
#include "text/text.h"

namespace korvo {
namespace {

struct CsidlRow {
  const wchar_t* shellName;
  int csidl;
};

// Kept as a table: one row per line would hide its columns.
// clang-format off
constexpr std::array<CsidlRow, 16> kCsidls = {{
    {L"Desktop", 0x10},          {L"Programs", 0x02},          {L"StartMenu", 0x0B},
    {L"Startup", 0x07},          {L"Favorites", 0x06},         {L"MyDocuments", 0x05},
    {L"SendTo", 0x09},           {L"Recent", 0x08},            {L"NetHood", 0x13},
    {L"Fonts", 0x14},            {L"PrintHood", 0x1B},         {L"Templates", 0x15},
    {L"AllUsersDesktop", 0x19},  {L"AllUsersStartMenu", 0x16}, {L"AllUsersPrograms", 0x17},
    {L"AllUsersStartup", 0x18},
}};
// clang-format on

}  // namespace

std::optional<int> SpecialFolderCsidl(std::wstring_view shellName) {
  for (const auto& row : kCsidls) {
    if (text::Equal(shellName, row.shellName)) return row.csidl;
  }
  return std::nullopt;
}

std::wstring SpecialFolderPath(const std::wstring& name) {
  const auto csidl = SpecialFolderCsidl(name);
  if (!csidl) throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
  const auto* shell32 = Shell32();
  if (shell32 == nullptr) throw Error(L"SpecialFolders", name, Reason::kLibraryNotAvailable);
  wchar_t buffer[MAX_PATH] = {};
  const HRESULT result = shell32->getFolderPath(nullptr, *csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  // S_FALSE: a folder this system knows of but does not have.
  if (result != S_OK || buffer[0] == L'\0') throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
  std::wstring path = buffer;
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace korvo
