#include "platform/trace.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

#include "platform/error.h"
#include "text/unicode.h"

namespace korvo {
namespace {

// One event is one line, whatever line breaks a command carried.
void AppendText(std::string& line, std::wstring_view text) {
  const std::size_t from = line.size();
  line += ToUtf8(std::wstring(text));
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  }
}

bool IsDelete(const Effect& effect) {
  return effect.kind == Effect::Kind::kDeleteFile || effect.kind == Effect::Kind::kDeleteFolder;
}

std::wstring Counted(std::uint64_t count, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

}  // namespace

std::wstring EffectText(const Effect& effect) {
  using Kind = Effect::Kind;
  const std::wstring& subject = effect.subject;
  switch (effect.kind) {
    case Kind::kDeleteFile: return L"delete " + subject;
    case Kind::kDeleteFolder: return L"delete folder " + subject;
    case Kind::kCreateFolder: return L"create folder " + subject;
    case Kind::kMove: return L"move " + subject + L" -> " + effect.other;
    case Kind::kReplace: return L"replace " + subject + L" -> " + effect.other;
    case Kind::kSetAttributes: return L"set attributes " + effect.other + L" " + subject;
    case Kind::kWriteShortcut:
      return L"write shortcut " + subject + L" (" + Counted(effect.count, L"field)", L"fields)");
    case Kind::kWriteUrl:
      return L"write internet shortcut " + subject + L" (" + Counted(effect.count, L"byte)", L"bytes)");
    case Kind::kWriteLines: return L"write " + Counted(effect.count, L"line", L"lines") + L" to " + subject;
    case Kind::kAppendLines: return L"append " + Counted(effect.count, L"line", L"lines") + L" to " + subject;
    case Kind::kSetRegistryValue: return L"set " + subject + L" = " + effect.other + L" (" + effect.type + L")";
    case Kind::kDeleteRegistryValue: return L"delete registry value " + subject;
    case Kind::kDeleteRegistryKey: return L"delete registry key " + subject;
  }
  return {};
}

std::string TraceTimeText(const UtcTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", time.year, time.month, time.day, time.hour,
                time.minute, time.second, time.millisecond);
  return text;
}

Trace::Trace(std::unique_ptr<TraceOutput> output) : output_(std::move(output)) {}
Trace::~Trace() = default;
Trace::Trace(Trace&&) noexcept = default;
Trace& Trace::operator=(Trace&&) noexcept = default;

void Trace::Write(std::initializer_list<std::wstring_view> pieces) {
  // A line that cannot be made is dropped like one that cannot be written: the
  // trace never changes what the commands do.
  try {
    std::string line = TraceTimeText(output_->Now());
    line += " korvo[" + std::to_string(output_->ProcessId()) + "] ";
    for (const std::wstring_view piece : pieces) AppendText(line, piece);
    line += '\n';
    output_->AppendLine(line);
  } catch (...) {
  }
}

void Trace::Start(std::wstring_view commandLine, StartOutcome outcome) {
  if (!On()) return;
  static const std::wstring kVersion = L"start " KORVO_VERSION_TEXT L": ";
  switch (outcome) {
    case StartOutcome::kCommands: Write({kVersion, commandLine}); break;
    case StartOutcome::kHelp: Write({kVersion, commandLine, L" -> help"}); break;
    case StartOutcome::kEmptyLine: Write({kVersion, commandLine, L" -> nothing ran (empty line)"}); break;
    case StartOutcome::kBlankLine: Write({kVersion, commandLine, L" -> nothing ran (blank line)"}); break;
  }
}

void Trace::BeginPiece(std::size_t number) {
  piece_ = number;
  notes_.clear();
  effects_.clear();
  wrote_.clear();
}

void Trace::Wrote(std::wstring_view path) {
  if (!On()) return;
  try {
    wrote_ = path;
  } catch (...) {
  }
}

void Trace::Note(std::wstring_view operation, std::wstring_view subject, std::wstring_view reason) {
  if (!On()) return;
  try {
    std::wstring note(operation);
    note += L'(';
    note += subject;
    note += L"): ";
    note += reason;
    notes_.push_back(std::move(note));
  } catch (...) {
  }
}

void Trace::Note(std::wstring_view text) {
  if (!On()) return;
  try {
    notes_.emplace_back(text);
  } catch (...) {
  }
}

void Trace::Outcome(std::wstring_view command, std::wstring_view outcome, std::wstring_view detail) {
  wchar_t number[24];
  std::swprintf(number, std::size(number), L"%zu ", piece_);
  Write({number, command, outcome, detail});
  // A dry run's effects come first, in the order the command would make them; a run of
  // deletes is counted before its entries, so a reader can stop at the count.
  for (std::size_t i = 0; i < effects_.size();) {
    std::size_t end = i;
    while (end < effects_.size() && IsDelete(effects_[end])) ++end;
    if (end - i > 1) Write({number, L"would: delete ", std::to_wstring(end - i), L" entries"});
    if (end == i) end = i + 1;
    for (; i < end; ++i) Write({number, L"would: ", EffectText(effects_[i])});
  }
  effects_.clear();
  // Notes are gathered while the command runs and written under its line.
  for (const auto& note : notes_) Write({number, L"note: ", note});
  notes_.clear();
}

void Trace::Would(Effect effect) {
  if (!On()) return;
  try {
    effects_.push_back(std::move(effect));
  } catch (...) {
  }
}

void Trace::Done(std::wstring_view command) {
  if (!On()) return;
  // Where a written file went is otherwise nowhere to be seen (a shortcut whose folder is
  // missing goes to the root of the drive).
  if (wrote_.empty()) return Outcome(command, L" -> done");
  Outcome(command, L" -> done, wrote ", wrote_);
}

void Trace::NoSuchCommand(std::wstring_view command) {
  if (On()) Outcome(command, L" -> no such command");
}

void Trace::Abandoned(std::wstring_view command, const Error& failure) {
  if (!On()) return;
  try {
    Outcome(command, L" -> abandoned: ", failure.Message());
  } catch (...) {
  }
}

void Trace::Abandoned(std::wstring_view command, std::wstring_view failure) {
  if (On()) Outcome(command, L" -> abandoned: ", failure);
}

void Trace::Stopped(std::size_t number, StopCause cause) {
  if (!On()) return;
  wchar_t piece[24];
  std::swprintf(piece, std::size(piece), L"%zu", number);
  Write({L"stopped: piece ", piece, cause == StopCause::kEmptyPiece ? L" is empty" : L" has no \"/\""});
}

}  // namespace korvo
