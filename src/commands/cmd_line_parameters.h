// The command executor: runs the one handler that the operation name selects.
#pragma once

#include <string>

namespace korvo {

class Platform;

/// Runs one command. `strCmd` is the command text, rewritten by the handler;
/// failures propagate to the caller. False when no operation matched.
bool CmdLineParameters(Platform& platform, std::wstring& strCmd, const std::wstring& strOperation,
                       const std::wstring& strArg);

}  // namespace korvo
