// /mkdir and /move.
#include "commands/folders.h"

#include <utility>

#include "commands/arguments.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {

MakeFolderArguments ParseMakeFolder(const CommandText& command) {
  std::wstring path = ArgumentText(command.strCmd, command.strOperation);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return {StripLeadingBackslash(std::move(path))};
}

void RunMakeFolder(CommandContext& context, const MakeFolderArguments& arguments) {
  // The walk keeps its place between levels, so a deep path costs no more per level than a short one.
  const auto walk = context.fileSystem.WalkFolderPath();
  // The levels end at the first empty component: the deepest is the path up to it.
  const std::wstring& path = arguments.path;
  const std::size_t empty = path.find(L"\\\\");
  const std::wstring deepest = path.substr(0, empty == std::wstring::npos ? path.size() : empty + 1);
  if (!deepest.empty() && deepest.front() != L'\\' && walk->MakeAtOnce(deepest)) return;
  const auto components = text::Split(path, L"\\");
  std::wstring level;
  Trace& trace = context.platform.GetTrace();
  // Levels below one that could not be made fail alike: the trace names the
  // first and counts the others, so a deep path cannot make it grow by the square.
  std::size_t unmade = 0;
  // The last component is always empty (the appended "\") and is not visited.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (components[i].empty()) break;
    level += components[i];
    level += L'\\';
    // Existing levels are skipped; a failed creation does not end the command.
    if (const Outcome made = walk->MakeLevel(level, components[i + 1].empty()); !made && unmade++ == 0) {
      trace.Note(L"CreateDirectory", level, made.ReasonLine());
    }
  }
  if (unmade > 1) trace.Note(std::to_wstring(unmade - 1) + L" more levels not created");
}

MoveArguments ParseMove(const CommandText& command) {
  const std::wstring rest = ArgumentText(command.strCmd, command.strOperation);
  MoveArguments arguments;
  const std::size_t firstEquals = text::Find(rest, L"=");
  if (firstEquals != 0) {
    const std::size_t lastEquals = rest.rfind(L'=') + 1;
    arguments.source = StripLeadingBackslash(text::Trim(text::Left(rest, firstEquals - 1)));
    arguments.destination = StripLeadingBackslash(text::Trim(text::MidFrom(rest, lastEquals + 1)));
  }
  return arguments;
}

void RunMove(CommandContext& context, const MoveArguments& arguments) {
  const std::wstring& source = arguments.source;
  const std::wstring& destination = arguments.destination;
  FileSystem& fs = context.fileSystem;

  // Each name is asked about once: after a replace or a move nothing is left to do.
  switch (fs.KindOf(destination)) {
    case EntryKind::kFile: {
      // Replace step: one operation, so a missing source or a failed move never
      // costs the destination file. A folder is not put in a file's place.
      const EntryKind from = fs.KindOf(source);
      if (from == EntryKind::kNone) throw Error(L"MoveFile", source, Reason::kFileNotFound);
      if (from == EntryKind::kFile) fs.ReplaceFile(source, destination);
      break;
    }
    case EntryKind::kNone: fs.MoveFile(source, destination); break;
    // Only a folder goes into a folder.
    case EntryKind::kFolder:
      if (fs.KindOf(source) == EntryKind::kFolder) fs.GetFolder(source)->Move(destination);
      break;
  }
}

}  // namespace korvo
