#include "commands/shortcut_keys.h"

#include <array>

#include "text/text.h"

namespace korvo {
namespace {

struct KeyRow {
  const wchar_t* key;
  std::wstring ShortcutKeys::*value;
  std::size_t skipped;
  bool url;
};

// In the order each item is tested. "Skipped" counts from the item's start, not from
// where the key was found, so a key found later in an item takes a shifted value.
constexpr std::array<KeyRow, 12> kKeys = {{
    {L"destination=", &ShortcutKeys::destination, 12, true},
    {L"name=", &ShortcutKeys::name, 5, true},
    {L"path=", &ShortcutKeys::target, 5, true},
    {L"hotkey=", &ShortcutKeys::hotkey, 7, false},
    {L"icon=", &ShortcutKeys::icon, 5, true},
    {L"workdir=", &ShortcutKeys::workdir, 8, false},
    {L"folder=", &ShortcutKeys::subfolder, 7, true},
    {L"description=", &ShortcutKeys::description, 12, false},
    {L"winstyle=", &ShortcutKeys::winstyle, 9, false},
    {L"arguments=", &ShortcutKeys::arguments, 10, false},
    {L"runas=", &ShortcutKeys::runas, 6, false},
    {L"appid=", &ShortcutKeys::appid, 6, false},
}};

struct FolderWord {
  const wchar_t* word;
  const wchar_t* shellName;
};

constexpr std::array<FolderWord, 16> kFolderWords = {{
    {L"desktop", L"Desktop"},
    {L"programs", L"Programs"},
    {L"startmenu", L"StartMenu"},
    {L"startup", L"Startup"},
    {L"favorites", L"Favorites"},
    {L"mydocuments", L"MyDocuments"},
    {L"sendto", L"SendTo"},
    {L"recent", L"Recent"},
    {L"nethood", L"NetHood"},
    {L"fonts", L"Fonts"},
    {L"printhood", L"PrintHood"},
    {L"templates", L"Templates"},
    {L"allusersdesktop", L"AllUsersDesktop"},
    {L"allusersstartmenu", L"AllUsersStartMenu"},
    {L"allusersprograms", L"AllUsersPrograms"},
    {L"allusersstartup", L"AllUsersStartup"},
}};

}  // namespace

ShortcutKeys ReadShortcutKeys(const std::wstring& argumentText, ShortcutKind kind) {
  ShortcutKeys keys;
  for (const auto& rawItem : text::Split(argumentText, L";")) {
    const std::wstring item = text::Trim(rawItem);
    if (item.empty() || !text::Contains(item, L"=")) break;
    for (const auto& row : kKeys) {
      if (kind == ShortcutKind::kUrl && !row.url) continue;
      if (text::Contains(item, row.key)) keys.*row.value = text::Trim(text::MidFrom(item, row.skipped + 1));
    }
  }
  return keys;
}

bool RunAsAdministrator(const std::wstring& word) { return text::Equal(word, L"yes"); }

std::int16_t WindowStyle(const std::wstring& word) {
  if (text::Equal(word, L"max")) return 3;
  if (text::Equal(word, L"std")) return 4;
  if (text::Equal(word, L"min")) return 7;
  return 0;
}

std::optional<std::wstring> SpecialFolderName(const std::wstring& word) {
  const std::wstring lower = text::Trim(text::Lower(word));
  for (const auto& row : kFolderWords) {
    if (text::Equal(lower, row.word)) return std::wstring(row.shellName);
  }
  return std::nullopt;
}

}  // namespace korvo
