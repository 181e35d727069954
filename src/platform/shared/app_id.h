// The application user model ID a shortcut carries for taskbar grouping, pinning and notifications.
#pragma once

#include <string>

namespace korvo {

/// The longest ID the shell takes, in UTF-16 units.
inline constexpr std::size_t kMaxAppUserModelIdLength = 128;

/// True for an ID the shell takes: none (empty), or at most 128 UTF-16 units with no blank.
bool IsValidAppUserModelId(const std::wstring& id);

}  // namespace korvo
