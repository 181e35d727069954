// The command-line text as Windows hands it over: program name first.
#pragma once

#include <string>

namespace korvo {

/// The text after the program-name token (quoted or not) and the blanks after it.
std::wstring StripProgramName(const std::wstring& commandLine);

}  // namespace korvo
