#include "frontend/start_up.h"

#include "frontend/cmd_line_read.h"
#include "frontend/help.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {

void StartUp(Platform& platform) {
  const std::wstring help = HelpText();
  System& system = platform.GetSystem();
  std::wstring commandLine = system.CommandLineText();
  if (commandLine.empty()) return;
  if (text::Contains(commandLine, L"/?")) {
    system.ShowMessage(help, HelpTitle());
    return;
  }
  // Handed over, not copied: the line may be megabytes long.
  CmdLineRead(platform, std::move(commandLine));
}

}  // namespace korvo
