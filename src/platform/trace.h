// The opt-in trace of a run: what every command did and why one was abandoned.
// The wording and layout of its lines live here, once; a layer only opens the
// output, tells the time and the process id, and appends whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

class Error;

/// A moment in UTC, to the millisecond.
struct UtcTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

/// Where a layer sends the trace, opened once at start-up.
class TraceOutput {
 public:
  virtual ~TraceOutput() = default;
  /// The time now.
  virtual UtcTime Now() = 0;
  /// This process's id.
  virtual std::uint64_t ProcessId() = 0;
  /// Appends one whole line (UTF-8, "\n" included) in one write; a line that cannot be written is dropped.
  virtual void AppendLine(std::string_view line) = 0;
  /// The separator of the layer's paths, with which the trace names a file a command wrote.
  virtual wchar_t PathSeparator() const { return L'\\'; }
};

/// Why the splitter stopped before a piece.
enum class StopCause { kEmptyPiece, kNoSlash };

/// How start-up ended.
enum class StartOutcome { kCommands, kHelp, kEmptyLine, kBlankLine };

/// One change a dry run finds a command would make, for the trace's "would:" lines.
struct Effect {
  enum class Kind {
    kDeleteFile,           ///< subject
    kDeleteFolder,         ///< subject (a folder that would go, empty by then)
    kCreateFolder,         ///< subject
    kMove,                 ///< subject -> other
    kReplace,              ///< subject -> other, over the file there
    kSetAttributes,        ///< other: the letters turned on and off ("+R-H"), subject
    kWriteShortcut,        ///< subject, count: the link's fields that are set
    kWriteUrl,             ///< subject, count: its bytes
    kWriteLines,           ///< count lines as the whole of subject
    kAppendLines,          ///< count lines added at the end of subject
    kSetRegistryValue,     ///< subject = other (type)
    kDeleteRegistryValue,  ///< subject
    kDeleteRegistryKey,    ///< subject
  };
  Kind kind = Kind::kDeleteFile;
  std::wstring subject;
  std::wstring other;
  std::wstring type;
  std::uint64_t count = 0;
};

/// The trace of one run. Without an output every call returns at once.
class Trace {
 public:
  /// A trace into `output`; none when it is null.
  explicit Trace(std::unique_ptr<TraceOutput> output = nullptr);
  ~Trace();
  Trace(Trace&&) noexcept;
  Trace& operator=(Trace&&) noexcept;

  /// True when lines are written.
  bool On() const { return output_ != nullptr; }

  /// The start line: the program's version, the whole command-line text and how start-up ended.
  void Start(std::wstring_view commandLine, StartOutcome outcome);
  /// Begins piece `number` (from 1): notes until its outcome are written under it.
  void BeginPiece(std::size_t number);
  /// A failure the running command passes over on purpose.
  void Note(std::wstring_view operation, std::wstring_view subject, std::wstring_view reason);
  /// A note in words of its own.
  void Note(std::wstring_view text);
  /// The running command wrote the file `path` (a shortcut or an output file): its done line names it.
  void Wrote(std::wstring_view path);
  /// The piece's command ran to its end.
  void Done(std::wstring_view command);
  /// No operation matched the piece's command.
  void NoSuchCommand(std::wstring_view command);
  /// The piece's command failed and was abandoned.
  void Abandoned(std::wstring_view command, const Error& failure);
  /// The piece's command failed with something other than an Error (its text as given).
  void Abandoned(std::wstring_view command, std::wstring_view failure);
  /// The splitter stopped at piece `number`.
  void Stopped(std::size_t number, StopCause cause);
  /// A change a dry run found the piece's command would make; written under its outcome line.
  void Would(Effect effect);
  /// The same for an effect that names its subject only.
  void Would(Effect::Kind kind, std::wstring_view subject);

 private:
  void Outcome(std::wstring_view command, std::wstring_view outcome, std::wstring_view detail = {});
  void Write(std::initializer_list<std::wstring_view> pieces);
  void Keep(Effect effect, std::wstring_view subject);

  std::unique_ptr<TraceOutput> output_;
  std::size_t piece_ = 0;
  std::vector<std::wstring> notes_;
  // An effect kept until its command's outcome line, its subject as what it adds to the subject of
  // the effect before (`shared` characters of it kept): the levels of a deep folder path, or the
  // entries of one folder, then take what their own names take, not their whole paths each.
  struct Pending {
    Effect effect;
    std::size_t shared = 0;
  };
  std::vector<Pending> effects_;
  std::wstring lastSubject_;
  std::wstring wrote_;
};

/// The "would:" text of an effect, as the trace writes it after "would: ".
std::wstring EffectText(const Effect& effect);

/// The stamp of a line: `2026-12-13T10:15:02.123Z`.
std::string TraceTimeText(const UtcTime& time);

}  // namespace korvo
