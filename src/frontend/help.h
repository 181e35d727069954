// The help box: the program's only visible output.
#pragma once

#include <string>

namespace korvo {

/// The 20 help lines joined by CR LF, without a line break after the last.
std::wstring HelpText();
/// The help box title.
std::wstring HelpTitle();

}  // namespace korvo
