#include "commands/cmd_line_parameters.h"

#include <array>

#include "commands/handlers.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {
namespace {

struct Operation {
  const wchar_t* name;
  void (*handler)(CommandContext&);
};

// Compared in this order, whole text and ignoring case.
constexpr std::array<Operation, 9> kOperations = {{
    {L"/DEL", RunDelete},
    {L"/RMDIR", RunRemoveFolder},
    {L"/MKDIR", RunMakeFolder},
    {L"/MOVE", RunMove},
    {L"/ATTR", RunAttributes},
    {L"/LNK", RunLink},
    {L"/URL", RunUrl},
    {L"/REG", RunRegistry},
    {L"/FINFO", RunFileInfo},
}};

}  // namespace

bool CmdLineParameters(Platform& platform, std::wstring& strCmd, const std::wstring& strOperation,
                       const std::wstring& strArg) {
  const std::unique_ptr<FileSystem> fileSystem = platform.CreateFileSystem();
  CommandContext command{platform, *fileSystem, strCmd, strOperation, strArg};
  for (const auto& row : kOperations) {
    if (text::Equal(strOperation, row.name)) {
      row.handler(command);
      return true;
    }
  }
  return false;
}

}  // namespace korvo
