// /del and /rmdir.
#pragma once

#include <string>

#include "commands/command.h"

namespace korvo {

/// What /del and /rmdir act on.
struct DeleteArguments {
  std::wstring path;  ///< the text after the word, one leading "\" removed
};

/// Reads the path after the command word.
DeleteArguments ParseDelete(const CommandText& command);
/// Deletes the file, or the files a wildcard matches, read-only ones too.
void RunDelete(CommandContext& context, const DeleteArguments& arguments);
/// Deletes the folder with its contents, read-only ones too.
void RunRemoveFolder(CommandContext& context, const DeleteArguments& arguments);

}  // namespace korvo
