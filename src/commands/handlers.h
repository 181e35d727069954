// The command handlers; each runs with the command's file-system object.
#pragma once

#include <string>

namespace korvo {

class FileSystem;
class Platform;

/// What every handler receives.
struct CommandContext {
  Platform& platform;
  FileSystem& fileSystem;
  std::wstring& strCmd;
  const std::wstring& strOperation;
  const std::wstring& strArg;
};

void RunDelete(CommandContext& command);
void RunRemoveFolder(CommandContext& command);
void RunMakeFolder(CommandContext& command);
void RunMove(CommandContext& command);
void RunAttributes(CommandContext& command);
void RunLink(CommandContext& command);
void RunUrl(CommandContext& command);
void RunRegistry(CommandContext& command);
void RunFileInfo(CommandContext& command);

}  // namespace korvo
