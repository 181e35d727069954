#include "frontend/start_up.h"

#include "frontend/cmd_line_read.h"
#include "frontend/help.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {

void StartUp(Platform& platform) {
  System& system = platform.GetSystem();
  std::wstring commandLine = system.CommandLineText();
  Trace& trace = platform.GetTrace();
  if (commandLine.empty()) {
    trace.Start(commandLine, StartOutcome::kEmptyLine);
    return;
  }
  if (text::Contains(commandLine, L"/?")) {
    trace.Start(commandLine, StartOutcome::kHelp);
    system.ShowMessage(HelpText(), HelpTitle());
    return;
  }
  if (trace.On()) {
    trace.Start(commandLine, text::TrimView(commandLine).empty() ? StartOutcome::kBlankLine : StartOutcome::kCommands);
  }
  // Handed over, not copied: the line may be megabytes long.
  CmdLineRead(platform, std::move(commandLine));
}

}  // namespace korvo
