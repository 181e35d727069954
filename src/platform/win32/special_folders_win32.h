// Windows: where each shell special folder lives, by its CSIDL.
#pragma once

#include <optional>
#include <string_view>

namespace korvo {

/// The CSIDL number of a shell folder name ("Desktop" -> 0x10); nothing for an unknown name.
std::optional<int> SpecialFolderCsidl(std::wstring_view shellName);

}  // namespace korvo
