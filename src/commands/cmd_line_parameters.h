// The command executor and the command table: one row a command.
#pragma once

#include <span>
#include <string>

#include "commands/command.h"

namespace korvo {

class Platform;

/// The commands in the order the splitter tests their words (where a text holds two, the later row wins).
std::span<const Command> Commands();

/// Runs one command: the row whose word is `strOperation` reads `strCmd` and `strArg`, then
/// runs; failures propagate to the caller. False when no row matched. `spent`, when given, is
/// the caller's own `strCmd`, freed once the command is read and before it runs.
bool CmdLineParameters(Platform& platform, const std::wstring& strCmd, const std::wstring& strOperation,
                       const std::wstring& strArg, std::wstring* spent = nullptr);

}  // namespace korvo
