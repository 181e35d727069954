#include "commands/cmd_line_parameters.h"

#include <array>
#include <memory>

#include "commands/attributes.h"
#include "commands/delete.h"
#include "commands/file_info.h"
#include "commands/folders.h"
#include "commands/registry.h"
#include "commands/shortcuts.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {
namespace {

// One row a command: its word, the parser that reads its text, the handler that runs it.
constexpr std::array kCommands = {
    CommandRow<ParseAttributes, RunAttributes>(L"/attr"),
    CommandRow<ParseDelete, RunDelete>(L"/del"),
    CommandRow<ParseMakeFolder, RunMakeFolder>(L"/mkdir"),
    CommandRow<ParseDelete, RunRemoveFolder>(L"/rmdir"),
    CommandRow<ParseMove, RunMove>(L"/move"),
    CommandRow<ParseRegistry, RunRegistry>(L"/reg"),
    CommandRow<ParseLink, RunLink>(L"/lnk"),
    CommandRow<ParseUrl, RunUrl>(L"/url"),
    CommandRow<ParseFileInfo, RunFileInfo>(L"/finfo"),
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

bool CmdLineParameters(Platform& platform, const std::wstring& strCmd, const std::wstring& strOperation,
                       const std::wstring& strArg, std::wstring* spent) {
  const std::unique_ptr<FileSystem> fileSystem = platform.CreateFileSystem();
  CommandContext context{platform, *fileSystem, spent};
  for (const Command& row : kCommands) {
    if (text::Equal(strOperation, row.word)) {
      row.run(context, CommandText{strCmd, strOperation, strArg});
      return true;
    }
  }
  return false;
}

}  // namespace korvo
