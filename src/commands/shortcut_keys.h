// The key list of /lnk and /url, the window-style word and the special-folder words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvo {

/// The values a key list fills; all start empty.
struct ShortcutKeys {
  std::wstring destination{};
  std::wstring name{};
  std::wstring target{};
  std::wstring hotkey{};
  std::wstring icon{};
  std::wstring workdir{};
  std::wstring subfolder{};
  std::wstring description{};
  std::wstring winstyle{};
  std::wstring arguments{};
  std::wstring runas{};
  std::wstring appid{};
};

/// Which keys a command reads: /lnk all twelve, /url destination, name, path, icon and folder.
enum class ShortcutKind { kLink, kUrl };

/// Reads the argument text's ";"-separated items until an empty one or one without "=".
ShortcutKeys ReadShortcutKeys(const std::wstring& argumentText, ShortcutKind kind);

/// True for the run-as word "yes" (any case); anything else means no.
bool RunAsAdministrator(const std::wstring& word);

/// "max" 3, "std" 4, "min" 7 (any case); anything else 0.
std::int16_t WindowStyle(const std::wstring& word);

/// The shell folder name for a destination word ("desktop" -> "Desktop"), after
/// lower-casing and trimming it; nothing for any other text.
std::optional<std::wstring> SpecialFolderName(const std::wstring& word);

}  // namespace korvo
