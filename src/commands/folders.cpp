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
  // Existing levels are skipped; a level that cannot be made does not end the command. Levels
  // below one that could not be made fail alike: the trace names the first and counts the
  // others, so a deep path cannot make it grow by the square.
  // The levels end at the first empty component: a path that starts with one names none.
  const std::wstring& path = arguments.path;
  const std::size_t empty = path.find(L"\\\\");
  if (path.empty() || path.front() == L'\\') return;
  const FoldersMade made =
      context.fileSystem.MakeFolders(path.substr(0, empty == std::wstring::npos ? path.size() : empty + 1));
  if (made.unmade == 0) return;
  Trace& trace = context.platform.GetTrace();
  trace.Note(L"CreateDirectory", made.firstLevel, made.firstWhy.ReasonLine());
  if (made.unmade > 1) trace.Note(std::to_wstring(made.unmade - 1) + L" more levels not created");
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
