#include "frontend/cmd_line_read.h"

#include <array>
#include <exception>

#include "commands/cmd_line_parameters.h"
#include "platform/platform.h"
#include "text/text.h"

namespace korvo {
namespace {

struct CommandWord {
  const wchar_t* word;
  std::size_t furtherCharacters;
};

// Tested in this order; a later match overwrites an earlier one.
constexpr std::array<CommandWord, 9> kCommandWords = {{
    {L"/attr", 4},
    {L"/del", 3},
    {L"/mkdir", 5},
    {L"/rmdir", 5},
    {L"/move", 4},
    {L"/reg", 3},
    {L"/lnk", 3},
    {L"/url", 3},
    {L"/finfo", 5},
}};

}  // namespace

CommandWords RecogniseCommand(const std::wstring& strCmd) {
  CommandWords words;
  const std::size_t slash = text::Find(strCmd, L"/");
  for (const auto& row : kCommandWords) {
    if (text::Contains(strCmd, row.word)) {
      words.operation = text::Upper(text::Trim(text::Left(strCmd, slash + row.furtherCharacters)));
    }
  }
  const std::size_t open = text::Find(strCmd, L"[");
  if (open != 0) {
    const std::size_t close = text::Find(strCmd, L"]");
    // A missing "]", or one before the "[", leaves the argument empty.
    if (close > open) words.argument = text::Upper(text::Mid(strCmd, open + 1, close - open - 1));
  }
  return words;
}

void CmdLineRead(Platform& platform, const std::wstring& commandLine) {
  for (auto& piece : text::Split(text::Trim(commandLine), L"###")) {
    if (piece.empty() || !text::Contains(piece, L"/")) return;
    std::wstring strCmd = piece;
    const CommandWords words = RecogniseCommand(strCmd);
    try {
      CmdLineParameters(platform, strCmd, words.operation, words.argument);
    } catch (const Error& failure) {
      platform.GetSystem().TraceFailure(piece + L": " + failure.Message());
    } catch (const std::exception& failure) {
      platform.GetSystem().TraceFailure(piece + L": " + FromUtf8(failure.what()));
    }
  }
}

}  // namespace korvo
