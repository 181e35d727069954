// /mkdir and /move.
#pragma once

#include <string>

#include "commands/command.h"

namespace korvo {

/// What /mkdir creates.
struct MakeFolderArguments {
  std::wstring path;  ///< ended by "\", one leading "\" removed
};

/// What /move moves where.
struct MoveArguments {
  std::wstring source;       ///< the text before the first "=", trimmed, one leading "\" removed
  std::wstring destination;  ///< the text after the last "=", trimmed, one leading "\" removed
};

/// Reads the folder path after the command word.
MakeFolderArguments ParseMakeFolder(const CommandText& command);
/// Creates each missing level of the path; a level that cannot be made does not end the command.
void RunMakeFolder(CommandContext& context, const MakeFolderArguments& arguments);
/// Reads `source = destination`; both are empty without an "=".
MoveArguments ParseMove(const CommandText& command);
/// Replaces a destination file, moves onto a free name, or moves a folder into a folder.
void RunMove(CommandContext& context, const MoveArguments& arguments);

}  // namespace korvo
