// /finfo: one record line of facts about a file or folder.
#pragma once

#include <optional>

#include "commands/arguments.h"
#include "commands/command.h"

namespace korvo {

/// What /finfo describes and where the record goes; nothing without a "}".
using FileInfoArguments = std::optional<OutputTarget>;

/// Reads `subject } file` or `subject }} file` after the command word.
FileInfoArguments ParseFileInfo(const CommandText& command);
/// Reads every field of the subject, then writes the record; without a target it does nothing.
void RunFileInfo(CommandContext& context, const FileInfoArguments& arguments);

}  // namespace korvo
