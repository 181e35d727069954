// /mkdir and /move.
#include "commands/arguments.h"
#include "commands/handlers.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {

void RunMakeFolder(CommandContext& command) {
  std::wstring path = ArgumentText(command.strCmd, command.strOperation);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  command.strCmd = StripLeadingBackslash(path);
  const auto components = text::Split(command.strCmd, L"\\");
  // The walk keeps its place between levels, so a deep path costs no more per level than a short one.
  const auto walk = command.fileSystem.WalkFolderPath();
  std::wstring level;
  Trace& trace = command.platform.GetTrace();
  // Levels below one that could not be made fail alike: the trace names the
  // first and counts the others, so a deep path cannot make it grow by the square.
  std::size_t unmade = 0;
  // The last component is always empty (the appended "\") and is not visited.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (components[i].empty()) break;
    level += components[i];
    level += L'\\';
    // Existing levels are skipped; a failed creation does not end the command.
    if (walk->FolderExists(level)) continue;
    if (const Outcome made = walk->CreateDirectory(level); !made && unmade++ == 0) {
      trace.Note(L"CreateDirectory", level, made.ReasonLine());
    }
  }
  if (unmade > 1) trace.Note(std::to_wstring(unmade - 1) + L" more levels not created");
}

void RunMove(CommandContext& command) {
  command.strCmd = ArgumentText(command.strCmd, command.strOperation);
  std::wstring source;
  std::wstring destination;
  const std::size_t firstEquals = text::Find(command.strCmd, L"=");
  if (firstEquals != 0) {
    const std::size_t lastEquals = command.strCmd.rfind(L'=') + 1;
    source = StripLeadingBackslash(text::Trim(text::Left(command.strCmd, firstEquals - 1)));
    destination = StripLeadingBackslash(text::Trim(text::MidFrom(command.strCmd, lastEquals + 1)));
  }
  FileSystem& fs = command.fileSystem;

  // Replace step: one operation, so a missing source or a failed move never
  // costs the destination file.
  if (fs.FileExists(destination) && !fs.FolderExists(destination) && !fs.FolderExists(source)) {
    if (!fs.FileExists(source)) throw Error(L"MoveFile", source, Reason::kFileNotFound);
    fs.ReplaceFile(source, destination);
  }
  if (!fs.FileExists(destination) && !fs.FolderExists(destination)) fs.MoveFile(source, destination);
  if (fs.FolderExists(destination) && fs.FolderExists(source)) fs.GetFolder(source)->Move(destination);
}

}  // namespace korvo
