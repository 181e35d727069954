#include "frontend/cmd_line_read.h"

#include <cstdint>
#include <exception>
#include <span>

#include "commands/cmd_line_parameters.h"
#include "platform/platform.h"
#include "text/text.h"
#include "text/unicode.h"

namespace korvo {
namespace {

// A trace line is read by a person: a command or subject longer than this is
// shown by its start, so that reporting a failure costs little however long the line.
constexpr std::size_t kTraceHead = 1024;

std::wstring Head(std::wstring_view text) {
  if (text.size() <= kTraceHead) return std::wstring(text);
  return std::wstring(text.substr(0, kTraceHead)) + L"...";
}

}  // namespace

CommandWords RecogniseCommand(const std::wstring& strCmd) {
  CommandWords words;
  const std::wstring_view command(strCmd);
  const std::size_t slash = text::Find(command, L"/");
  // Tested in the table's order; a later match overwrites an earlier one. The operation is the
  // text up to the first "/" and as many characters after it as the word has after its own.
  // A word that starts with "/" can stand only where a "/" does: the command's "/"s are
  // visited once and every such word compared there, not searched for through the whole text.
  const std::span<const Command> rows = Commands();
  std::uint64_t found = 0;  // one bit a row, for the first 64
  for (std::size_t at = slash == 0 ? std::wstring_view::npos : slash - 1; at != std::wstring_view::npos;
       at = command.find(L'/', at + 1)) {
    for (std::size_t row = 0; row < rows.size() && row < 64; ++row) {
      const std::wstring_view word = rows[row].word;
      if (!word.empty() && word.front() == L'/' && text::Equal(command.substr(at, word.size()), word)) {
        found |= std::uint64_t{1} << row;
      }
    }
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::wstring_view word = rows[row].word;
    const bool slashWord = row < 64 && !word.empty() && word.front() == L'/';
    if (slashWord ? (found >> row & 1) != 0 : text::Contains(command, word)) {
      words.operation = text::Upper(text::TrimView(command.substr(0, slash + word.size() - 1)));
    }
  }
  const std::size_t open = text::Find(command, L"[");
  if (open != 0) {
    const std::size_t close = text::Find(command, L"]");
    // A missing "]", or one before the "[", leaves the argument empty.
    if (close > open) words.argument = text::Upper(command.substr(open, close - open - 1));
  }
  return words;
}

void CmdLineRead(Platform& platform, std::wstring commandLine) {
  static constexpr std::wstring_view kSeparator = L"###";
  const std::wstring_view trimmed = text::TrimView(commandLine);
  if (trimmed.empty()) return;
  // Pieces are found in place; only the command being run has a text of its
  // own, and the last one takes over the whole line's storage.
  std::size_t from = static_cast<std::size_t>(trimmed.data() - commandLine.data());
  const std::size_t end = from + trimmed.size();
  Trace& trace = platform.GetTrace();
  for (std::size_t number = 1;; ++number) {
    // The line is taken over only for the last piece, after which the loop ends.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    const std::wstring_view rest = std::wstring_view(commandLine).substr(from, end - from);
    const std::size_t cut = rest.find(kSeparator);
    const bool last = cut == std::wstring_view::npos;
    const std::wstring_view piece = last ? rest : rest.substr(0, cut);
    if (piece.empty()) return trace.Stopped(number, StopCause::kEmptyPiece);
    if (!text::Contains(piece, L"/")) return trace.Stopped(number, StopCause::kNoSlash);
    std::wstring strCmd;
    if (last) {
      strCmd = std::move(commandLine);
      strCmd.resize(end);
      strCmd.erase(0, from);
    } else {
      strCmd.assign(piece);
    }
    // The piece as cut, for the trace; commands read it and leave it as it is. Untraced, a long
    // piece is needed after it is read only for the head a failure report shows: the command
    // then frees it, so that its arguments are the only copy of a long line while it runs.
    const bool letGo = !trace.On() && strCmd.size() > kTraceHead;
    const std::wstring head = letGo ? Head(strCmd) : std::wstring();
    const std::wstring_view whole = letGo ? std::wstring_view(head) : std::wstring_view(strCmd);
    const CommandWords words = RecogniseCommand(strCmd);
    trace.BeginPiece(number);
    try {
      if (CmdLineParameters(platform, strCmd, words.operation, words.argument, letGo ? &strCmd : nullptr)) {
        trace.Done(whole);
      } else {
        trace.NoSuchCommand(whole);
      }
    } catch (const Error& failure) {
      platform.GetSystem().TraceFailure(Head(whole) + L": " + failure.Operation() + L"(" + Head(failure.Subject()) +
                                        L"): " + failure.ReasonLine());
      trace.Abandoned(whole, failure);
    } catch (const std::exception& failure) {
      const std::wstring what = FromUtf8(failure.what());
      platform.GetSystem().TraceFailure(Head(whole) + L": " + Head(what));
      trace.Abandoned(whole, what);
    }
    if (last) return;
    from += cut + kSeparator.size();
  }
}

}  // namespace korvo
