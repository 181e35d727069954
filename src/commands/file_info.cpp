// /finfo: one record line of facts about a file or folder.
#include "commands/file_info.h"

#include <memory>

#include "commands/attributes.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {
namespace {

std::wstring AttributeLetters(std::int32_t value) {
  std::wstring letters;
  for (const AttributeLetter& row : kAttributeLetters) {
    if (value & row.bit) letters += row.letter;
  }
  if (value & kAttributeNormal) letters += L'N';
  return letters;
}

}  // namespace

FileInfoArguments ParseFileInfo(const CommandText& command) {
  const std::wstring rest = ArgumentText(command.strCmd, command.strOperation);
  if (!text::Contains(rest, L"}")) return std::nullopt;
  return ReadOutputTarget(rest);
}

void RunFileInfo(CommandContext& context, const FileInfoArguments& arguments) {
  if (!arguments) return;
  const OutputTarget& target = *arguments;
  FileSystem& fileSystem = context.fileSystem;

  std::unique_ptr<Item> item;
  std::wstring program;
  if (fileSystem.FolderExists(target.subject)) {
    item = fileSystem.GetFolder(target.subject);
  } else {
    item = fileSystem.GetFile(target.subject);
    program = context.platform.CreateShell()->AssociatedProgram(item->Path()).value_or(std::wstring());
  }
  // A path whose attributes cannot be read counts as -1: every letter.
  const std::wstring letters = AttributeLetters(fileSystem.GetAttributes(target.subject).value_or(-1));

  // Every field is read before the output file is touched, so a failing read
  // leaves it as it was.
  std::wstring record;
  for (const std::wstring& field :
       {item->Path(), item->ParentFolder(), item->Name(), item->DateCreated(), item->DateLastModified(),
        item->DateLastAccessed(), letters, item->Type(), item->Size(), program}) {
    record += field + L'#';
  }
  record += fileSystem.GetFileVersion(item->Path()) + L'#';

  auto stream = fileSystem.OpenTextFile(target.file, target.mode, true);
  stream->WriteLine(record);
  stream->Close();
  context.platform.GetTrace().Wrote(target.file);
}

}  // namespace korvo
