// /del and /rmdir.
#include "commands/delete.h"

#include "commands/arguments.h"
#include "platform/platform.h"

namespace korvo {

DeleteArguments ParseDelete(const CommandText& command) {
  return {StripLeadingBackslash(ArgumentText(command.strCmd, command.strOperation))};
}

void RunDelete(CommandContext& context, const DeleteArguments& arguments) {
  context.fileSystem.DeleteFile(arguments.path, true);
}

void RunRemoveFolder(CommandContext& context, const DeleteArguments& arguments) {
  context.fileSystem.DeleteFolder(arguments.path, true);
}

}  // namespace korvo
