// Shortcut hotkey text ("Ctrl+Alt+E") and the hotkey word a shell link stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvo {

/// The hotkey word (modifiers << 8 | virtual key) for a text such as "CTRL+ALT+E";
/// 0 for an empty text; nothing when the text is not a hotkey.
std::optional<std::uint16_t> ParseHotkey(std::wstring_view text);

}  // namespace korvo
