// /del and /rmdir.
#include "commands/arguments.h"
#include "commands/handlers.h"

namespace korvo {

void RunDelete(CommandContext& command) {
  command.strCmd = StripLeadingBackslash(ArgumentText(command.strCmd, command.strOperation));
  command.fileSystem.DeleteFile(command.strCmd, true);
}

void RunRemoveFolder(CommandContext& command) {
  command.strCmd = StripLeadingBackslash(ArgumentText(command.strCmd, command.strOperation));
  command.fileSystem.DeleteFolder(command.strCmd, true);
}

}  // namespace korvo
