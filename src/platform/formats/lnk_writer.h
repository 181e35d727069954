// The shell link (".lnk") file of MS-SHLLINK, written byte by byte, and the rules
// that turn the shortcut command's properties into the link's fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// What a shell link holds, in the form the file stores it.
struct LnkFields {
  std::wstring target;
  std::wstring workingDirectory;
  std::wstring description;
  std::wstring iconPath;
  std::int32_t iconIndex = 0;
  std::uint32_t showCommand = 1;
  std::uint16_t hotkey = 0;
  std::wstring arguments;
  bool runAsUser = false;
  std::wstring appUserModelId;
  bool operator==(const LnkFields&) const = default;
};

/// An icon location "path,index" split at its last comma; no comma means index 0.
struct IconLocation {
  std::wstring path;
  std::int32_t index = 0;
};
IconLocation SplitIconLocation(const std::wstring& location);

/// The show command stored for a window style: 3 and 7 as they are, anything else 1 (normal).
std::uint32_t ShowCommandFor(std::int16_t windowStyle);

/// The link's fields for the command's properties; nothing when the hotkey text does not parse.
std::optional<LnkFields> ToLnkFields(const LinkProperties& properties);

/// The link's fields for a save of `path`; throws for a hotkey text that does not parse
/// or an application ID the shell would refuse.
LnkFields LinkFieldsFor(const std::wstring& path, const LinkProperties& properties);

/// True for a target the shell can name by drive ("C:\..." or "c:/..."), which gets a
/// shell-item list; any other target is kept in the link info and as the relative path.
bool IsDrivePath(const std::wstring& path);

/// The file's bytes; nothing when a text is too long for its size field.
std::optional<std::string> WriteLnk(const LnkFields& fields);

}  // namespace korvo
