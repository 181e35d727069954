#include "platform/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <type_traits>

#include "platform/error.h"
#include "text/unicode.h"

namespace korvo {
namespace {

// A control character (C0, DEL or C1) would reach a terminal that shows the trace as a
// command, and a line break would split an event: each is written `\u{1b}`, its code in hex.
// A backslash that would read as the start of such an escape is itself written `\u{5c}`;
// every other backslash, as in every Windows path, stays as it is. So every `\u{...}` in a
// line stands for exactly one character, and a reader undoes them all in one pass.
bool IsControl(wchar_t c) {
  const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

bool StartsEscape(std::wstring_view text, std::size_t at) {
  return text[at] == L'\\' && text.substr(at + 1, 2) == L"u{";
}

std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsControl(text[i]) && !StartsEscape(text, i)) {
      out += text[i];
      continue;
    }
    wchar_t code[16];
    std::swprintf(code, std::size(code), L"\\u{%x}",
                  static_cast<unsigned>(static_cast<std::make_unsigned_t<wchar_t>>(text[i])));
    out += code;
  }
  return out;
}

// The line's text in UTF-8, escaped as above; most lines need no escape and are not copied for one.
void AppendText(std::string& line, const std::wstring& text) {
  // Printable ASCII is its own UTF-8: copied in one pass, the rest of the line's text is
  // looked at only from the first character that is not.
  const std::size_t start = line.size();
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] >= 0x20 && text[ascii] < 0x7F &&
         !(text[ascii] == L'\\' && StartsEscape(text, ascii))) {
    ++ascii;
  }
  if (ascii == text.size()) {
    line.resize(start + text.size());
    std::transform(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(start),
                   [](wchar_t c) { return static_cast<char>(c); });
    return;
  }
  for (std::size_t i = ascii; i < text.size(); ++i) {
    if (IsControl(text[i]) || StartsEscape(text, i)) {
      line += ToUtf8(Escaped(text));
      return;
    }
  }
  line += ToUtf8(text);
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
    // Joined before it is escaped, so no escape can begin in one piece and end in the next.
    std::wstring text;
    for (const std::wstring_view piece : pieces) text += piece;
    AppendText(line, text);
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
  lastSubject_.clear();
  wrote_.clear();
}

void Trace::Wrote(std::wstring_view path) {
  if (!On()) return;
  try {
    wrote_ = path;
    // Named as the layer names files (the command joined its parts with "\\").
    const wchar_t separator = output_->PathSeparator();
    if (separator != L'\\') std::replace(wrote_.begin(), wrote_.end(), L'\\', separator);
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
  std::wstring subject;
  for (std::size_t i = 0; i < effects_.size();) {
    std::size_t end = i;
    while (end < effects_.size() && IsDelete(effects_[end].effect)) ++end;
    if (end - i > 1) Write({number, L"would: delete ", std::to_wstring(end - i), L" entries"});
    if (end == i) end = i + 1;
    for (; i < end; ++i) {
      Effect& effect = effects_[i].effect;
      subject.resize(effects_[i].shared);
      subject += effect.subject;
      effect.subject.swap(subject);
      Write({number, L"would: ", EffectText(effect)});
      effect.subject.swap(subject);
    }
  }
  effects_.clear();
  lastSubject_.clear();
  // Notes are gathered while the command runs and written under its line.
  for (const auto& note : notes_) Write({number, L"note: ", note});
  notes_.clear();
}

void Trace::Would(Effect effect) {
  if (!On()) return;
  try {
    const std::wstring subject = std::move(effect.subject);
    Keep(std::move(effect), subject);
  } catch (...) {
  }
}

void Trace::Would(Effect::Kind kind, std::wstring_view subject) {
  if (!On()) return;
  try {
    Effect effect;
    effect.kind = kind;
    Keep(std::move(effect), subject);
  } catch (...) {
  }
}

void Trace::Keep(Effect effect, std::wstring_view subject) {
  // Mostly the subject before with more added (a folder path one level deeper): one comparison.
  std::size_t shared = lastSubject_.size();
  if (subject.substr(0, shared) != lastSubject_) {
    shared = static_cast<std::size_t>(
        std::mismatch(lastSubject_.begin(), lastSubject_.end(), subject.begin(), subject.end()).first -
        lastSubject_.begin());
  }
  effect.subject = subject.substr(shared);
  lastSubject_.resize(shared);
  lastSubject_ += effect.subject;
  effects_.push_back({std::move(effect), shared});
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
