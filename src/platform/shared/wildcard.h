// Wildcard matching of one path component: "*" any run, "?" one character.
#pragma once

#include <string_view>

namespace korvo {

/// True when `name` matches `pattern`; linear in the lengths, no backtracking blow-up.
bool MatchWildcard(std::wstring_view pattern, std::wstring_view name, bool ignoreCase);

/// True when the text holds "*" or "?".
bool HasWildcard(std::wstring_view text);

}  // namespace korvo
