// /finfo: one record line of facts about a file or folder.
#include <memory>

#include "commands/arguments.h"
#include "commands/attributes.h"
#include "commands/handlers.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {
namespace {

// What FindExecutable is handed and what counts as success.
constexpr std::size_t kProgramBufferSize = 260;
constexpr int kFoundProgram = 32;

std::wstring AttributeLetters(std::int32_t value) {
  std::wstring letters;
  if (value & kAttributeArchive) letters += L'A';
  if (value & kAttributeHidden) letters += L'H';
  if (value & kAttributeReadOnly) letters += L'R';
  if (value & kAttributeSystem) letters += L'S';
  if (value & kAttributeNormal) letters += L'N';
  return letters;
}

}  // namespace

void RunFileInfo(CommandContext& command) {
  command.strCmd = ArgumentText(command.strCmd, command.strOperation);
  if (!text::Contains(command.strCmd, L"}")) return;
  const OutputTarget target = ReadOutputTarget(command.strCmd);
  FileSystem& fileSystem = command.fileSystem;
  System& system = command.platform.GetSystem();

  std::unique_ptr<Item> item;
  std::wstring program;
  if (fileSystem.FolderExists(target.subject)) {
    item = fileSystem.GetFolder(target.subject);
  } else {
    item = fileSystem.GetFile(target.subject);
    std::wstring buffer(kProgramBufferSize, L' ');
    if (system.FindExecutable(item->Path(), buffer) > kFoundProgram) program = buffer.substr(0, buffer.find(L'\0'));
  }
  const std::wstring letters = AttributeLetters(system.GetFileAttributes(target.subject));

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
}

}  // namespace korvo
