/*
 * Tests for the trace that StartUp writes once a MemoryPlatform has had StartTrace called. Most
 * tests run a command line through StartUp, strip each trace line's fixed stamp with Events and
 * compare the rest with expected event text: a start line, then one line per "###" piece, then
 * notes or "would" effects. Other tests drive Trace directly through small TraceOutput subclasses.
 * Two more rules are checked: a run without an output writes nothing, and a traced run makes the
 * same platform calls and leaves the same files as an untraced one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/start_up.h"
#include "memory_platform.h"
#include "platform/trace.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

// Events requires every line to begin with this exact prefix, so every test here depends on the
// platform giving this time and process id.
constexpr const char* kStamp = "2026-12-13T10:15:02.123Z korvo[4711] ";
const std::string kStart = std::string(kStamp) + "start " KORVO_VERSION_TEXT ": ";

// The lines a run wrote, without the stamp every line starts with (checked here).
std::vector<std::string> Events(const MemoryPlatform& platform) {
  std::vector<std::string> events;
  for (const auto& line : platform.traceLines) {
    // rfind with start position 0 can only match at index 0, so this is a starts-with test.
    EXPECT_EQ(line.rfind(kStamp, 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n') << line;
    // The first newline must also be the last character, so each appended line holds exactly one
    // event. A command whose raw line break reached the trace unescaped would fail here.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    // Drops the stamp in front and the newline at the end, so a line of stamp plus "1 /del a ->
    // done\n" becomes "1 /del a -> done".
    events.push_back(line.substr(std::string(kStamp).size(), line.size() - std::string(kStamp).size() - 1));
  }
  return events;
}

// The tests rely on this layout: C:\Tools\old.txt exists so "/del" of it reports done, and the
// Desktop special folder exists so "/url" can save there. StartTrace comes after the files are in
// place.
struct TracedPlatform : MemoryPlatform {
  TracedPlatform() {
    AddFolder(L"C:\\Tools");
    AddFile(L"C:\\Tools\\old.txt");
    specialFolders[L"Desktop"] = L"C:\\Users\\u\\Desktop";
    AddFolder(L"C:\\Users\\u\\Desktop");
    StartTrace();
  }
};

TEST(Trace, EachKindOfEventIsWordedForGrep) {
  struct Case {
    const wchar_t* line;
    std::vector<std::string> events;  ///< after the start line
  };
  // Events are numbered by piece. An unknown command is skipped and the next piece still runs. An
  // empty piece, from "######" or a trailing "###", stops the run. So does a first piece without
  // "/", and then no command line is written at all.
  const Case cases[] = {
      {L"/del C:\\Tools\\old.txt", {"1 /del C:\\Tools\\old.txt -> done"}},
      {L"/del C:\\Tools\\none.txt",
       {"1 /del C:\\Tools\\none.txt -> abandoned: DeleteFile(C:\\Tools\\none.txt): file not found"}},
      {L"/nothing here###/del C:\\Tools\\old.txt",
       {"1 /nothing here -> no such command", "2 /del C:\\Tools\\old.txt -> done"}},
      // A later word in the argument leaves an operation name no row has.
      {L"/del c:/docs/finfo.txt", {"1 /del c:/docs/finfo.txt -> no such command"}},
      {L"/del C:\\Tools\\old.txt######/del x", {"1 /del C:\\Tools\\old.txt -> done", "stopped: piece 2 is empty"}},
      {L"/del C:\\Tools\\old.txt###", {"1 /del C:\\Tools\\old.txt -> done", "stopped: piece 2 is empty"}},
      {L"x###/del C:\\Tools\\old.txt", {"stopped: piece 1 has no \"/\""}},
      // Pieces are shown as cut, blanks included.
      {L"/mkdir C:\\Tools\\Ed ### /del C:\\Tools\\old.txt",
       {"1 /mkdir C:\\Tools\\Ed  -> done", "2  /del C:\\Tools\\old.txt -> done"}},
      // A line break inside a command cannot split its event.
      {L"/del C:\\Tools\\a\r\nb",
       {"1 /del C:\\Tools\\a\\u{d}\\u{a}b -> abandoned: DeleteFile(C:\\Tools\\a\\u{d}\\u{a}b): file not found"}},
      {L"/del C:\\Tools\\\u00e9t\u00e9",
       {"1 /del C:\\Tools\\\xc3\xa9t\xc3\xa9 -> abandoned: "
        "DeleteFile(C:\\Tools\\\xc3\xa9t\xc3\xa9): file not found"}},
  };
  for (const auto& c : cases) {
    TracedPlatform platform;
    platform.commandLine = c.line;
    StartUp(platform);
    const auto events = Events(platform);
    ASSERT_FALSE(events.empty()) << ToUtf8(c.line);
    // Only the start line's prefix is checked here; its full text is the next test's concern.
    EXPECT_EQ(events[0].rfind("start " KORVO_VERSION_TEXT ": ", 0), 0u) << events[0];
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()), c.events) << ToUtf8(c.line);
  }
}

// The start line holds the uncut line and, when no command ran, " -> " and the outcome. For three
// blanks that gives the prefix's space, the three blanks and the arrow's space: five in a row.
TEST(Trace, StartLineCarriesTheWholeLineAndHowStartUpEnded) {
  struct Case {
    const wchar_t* line;
    std::string start;
  };
  const Case cases[] = {
      {L"/del a###/del b", "start " KORVO_VERSION_TEXT ": /del a###/del b"},
      {L"/url destination=desktop; name=x; path=http://h/?q=1",
       "start " KORVO_VERSION_TEXT ": /url destination=desktop; name=x; "
       "path=http://h/?q=1 -> help"},
      {L"", "start " KORVO_VERSION_TEXT ":  -> nothing ran (empty line)"},
      {L"   ", "start " KORVO_VERSION_TEXT ":     -> nothing ran (blank line)"},
  };
  for (const auto& c : cases) {
    TracedPlatform platform;
    platform.commandLine = c.line;
    StartUp(platform);
    const auto events = Events(platform);
    ASSERT_FALSE(events.empty()) << ToUtf8(c.line);
    EXPECT_EQ(events[0], c.start);
  }
}

// A 5000-character folder name must reach the trace in full, while the platform's debugger entry
// stays a single short line.
TEST(Trace, EveryPathIsWrittenWhole) {
  const std::wstring deep = L"C:\\Tools\\" + std::wstring(5000, L'd');
  TracedPlatform platform;
  platform.commandLine = L"/del C:\\Tools\\old.txt###/rmdir " + deep;
  StartUp(platform);
  const auto events = Events(platform);
  // Three events: the start line, piece 1 done, and piece 2 abandoned because the deep folder does
  // not exist.
  ASSERT_EQ(events.size(), 3u);
  const std::string path = ToUtf8(deep);
  EXPECT_EQ(events[2], "2 /rmdir " + path + " -> abandoned: DeleteFolder(" + path + "): path not found");
  // The debugger's line stays short.
  ASSERT_EQ(platform.traces.size(), 1u);
  // The bound is far below the 5000-character path, so the debugger line cannot carry the path
  // whole.
  EXPECT_LT(platform.traces[0].size(), 2200u);
}

// Failures a command passes over on purpose: noted under its line, the command
// otherwise running exactly as without a trace.
TEST(Trace, IgnoredFailuresAreNotedUnderTheirCommand) {
  struct Case {
    const char* name;
    const wchar_t* line;
    std::vector<std::string> events;  ///< after the start line
  };
  // The first case fails at old.txt\, which is a file, so sub and deeper are counted as 2 more
  // levels not created. The piece still ends done, and piece 2 still deletes the file.
  const Case cases[] = {
      {"a /mkdir level where a file stands",
       L"/mkdir C:\\Tools\\old.txt\\sub\\deeper###/del C:\\Tools\\old.txt",
       {"1 /mkdir C:\\Tools\\old.txt\\sub\\deeper -> done",
        "1 note: CreateDirectory(C:\\Tools\\old.txt\\): file already exists", "1 note: 2 more levels not created",
        "2 /del C:\\Tools\\old.txt -> done"}},
      {"only the last /mkdir level fails",
       L"/mkdir C:\\Tools\\old.txt",
       {"1 /mkdir C:\\Tools\\old.txt -> done", "1 note: CreateDirectory(C:\\Tools\\old.txt\\): file already exists"}},
      {"the /lnk subfolder",
       L"/lnk destination=C:\\Tools; name=Ed; path=C:\\ed.exe; folder=A\\B",
       {"1 /lnk destination=C:\\Tools; name=Ed; path=C:\\ed.exe; folder=A\\B -> abandoned: "
        "SaveLink(C:\\Tools\\A\\B\\Ed.lnk): path not found",
        "1 note: CreateDirectory(C:\\Tools\\A\\B): path not found"}},
      {"the /url subfolder",
       L"/url destination=desktop; name=Home; path=https://example.org/; folder=Web\\Links",
       {"1 /url destination=desktop; name=Home; path=https://example.org/; folder=Web\\Links -> abandoned: "
        "SaveUrl(C:\\Users\\u\\Desktop\\Web\\Links\\Home.url): path not found",
        "1 note: CreateDirectory(C:\\Users\\u\\Desktop\\Web\\Links): path not found"}},
      {"a /url subfolder made",
       L"/url destination=desktop; name=Home; path=https://example.org/; folder=Links",
       {"1 /url destination=desktop; name=Home; path=https://example.org/; folder=Links -> done, wrote "
        "C:\\Users\\u\\Desktop\\Links\\Home.url"}},
      {"an attribute write",
       L"/attr [+r] C:\\Tools\\gone.txt",
       {"1 /attr [+r] C:\\Tools\\gone.txt -> done", "1 note: SetFileAttributes(C:\\Tools\\gone.txt): file not found"}},
      {"each attribute write",
       L"/attr [-hs] C:\\Tools\\gone.txt",
       {"1 /attr [-hs] C:\\Tools\\gone.txt -> done", "1 note: SetFileAttributes(C:\\Tools\\gone.txt): file not found",
        "1 note: SetFileAttributes(C:\\Tools\\gone.txt): file not found"}},
  };
  // Each case runs on two platforms with the same files, one traced and one not, so any effect of
  // tracing on behaviour shows up as a difference below.
  for (const auto& c : cases) {
    TracedPlatform traced;
    MemoryPlatform plain;
    plain.ResetTo(traced);  // the same files, no trace
    // The chained assignment gives both runs the same command line.
    traced.commandLine = plain.commandLine = c.line;
    StartUp(traced);
    StartUp(plain);
    const auto events = Events(traced);
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()), c.events) << c.name;
    EXPECT_TRUE(plain.traceLines.empty()) << c.name;
    // Calls, file entries, links, urls and debugger traces must all match, so the trace may only
    // add traceLines.
    EXPECT_EQ(traced.calls, plain.calls) << c.name;
    EXPECT_EQ(traced.entries, plain.entries) << c.name;
    EXPECT_EQ(traced.links, plain.links) << c.name;
    EXPECT_EQ(traced.urls, plain.urls) << c.name;
    EXPECT_EQ(traced.traces, plain.traces) << c.name;
  }
}

// Fail makes the named platform call fail. The CreateFolder failure appears in the trace under the
// name CreateDirectory. Events are the start line, the command line and the two notes, and
// SaveLink is still called once.
TEST(Trace, ARequestedFailureOfTheSubfolderStepIsNotedAndTheSaveStillTried) {
  TracedPlatform platform;
  platform.Fail(L"PlainFileExists");
  platform.Fail(L"CreateFolder");
  platform.commandLine = L"/lnk destination=C:\\Tools; name=Ed; path=C:\\ed.exe; folder=Sub";
  StartUp(platform);
  const auto events = Events(platform);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], "1 note: PlainFileExists(C:\\Tools\\Sub): failure requested by the test");
  EXPECT_EQ(events[3], "1 note: CreateDirectory(C:\\Tools\\Sub): failure requested by the test");
  EXPECT_EQ(platform.CallsOf(L"SaveLink").size(), 1u);
}

// What a reader does to a trace line to get the text back: every "\u{hex}" is that one character.
std::wstring Unescaped(const std::string& line) {
  const std::wstring text = FromUtf8(line);
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t close = text.find(L'}', i);
    if (text.compare(i, 3, L"\\u{") == 0 && close != std::wstring::npos) {
      out += static_cast<wchar_t>(std::stoul(text.substr(i + 3, close - i - 3), nullptr, 16));
      i = close;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A name can carry what a terminal takes as a command (C0, DEL, C1): it reaches the trace
// escaped, in every line that shows it, and a reader can undo the escape to the exact name.
// Ordinary paths, backslashes and all, are written as they are.
TEST(Trace, ControlCharactersAreEscapedReversiblyAndPathsStayAsTheyAre) {
  struct Case {
    const char* what;
    std::wstring name;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"a plain Windows path", L"C:\\Tools\\u\\x{1}", "C:\\Tools\\u\\x{1}"},
      {"an escape sequence that paints the terminal", L"C:\\a\x1b[31mred", "C:\\a\\u{1b}[31mred"},
      {"a bell, a tab and NUL's neighbour", std::wstring(L"C:\\b\a\t") + wchar_t{1}, "C:\\b\\u{7}\\u{9}\\u{1}"},
      {"line breaks", L"C:\\c\r\n\x85x", "C:\\c\\u{d}\\u{a}\\u{85}x"},
      {"DEL and the C1 range's ends", L"C:\\d\x7f\x80\x9b\x9f", "C:\\d\\u{7f}\\u{80}\\u{9b}\\u{9f}"},
      {"the first characters past the controls", L"C:\\e\xa0\u00e9 ~", "C:\\e\xc2\xa0\xc3\xa9 ~"},
      {"a name that reads as an escape", L"C:\\f\\u{1b}", "C:\\f\\u{5c}u{1b}"},
      {"a backslash at the very end", L"C:\\g\\u", "C:\\g\\u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TracedPlatform platform;
    platform.commandLine = L"/del " + c.name;
    StartUp(platform);
    const auto events = Events(platform);
    ASSERT_EQ(events.size(), 2u);
    const std::string expected = "/del " + c.written;
    EXPECT_EQ(events[0], "start " KORVO_VERSION_TEXT ": " + expected);
    // The reason (file or path not found) is no matter here.
    const std::string failed = "1 " + expected + " -> abandoned: DeleteFile(" + c.written + "): ";
    // Only the prefix is compared, since the reason after it differs from case to case.
    EXPECT_EQ(events[1].substr(0, failed.size()), failed);
    for (const auto& event : events) {
      const std::wstring text = FromUtf8(event);
      EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](wchar_t u) {
        // C0 controls are below 0x20; DEL and the C1 range are 0x7F to 0x9F. No character in any
        // event may fall in either range.
        return static_cast<std::uint32_t>(u) < 0x20 || (static_cast<std::uint32_t>(u) >= 0x7F && u <= 0x9F);
      })) << event;
    }
    const std::wstring undone = L"1 /del " + c.name + L" -> abandoned: DeleteFile(" + c.name + L"): ";
    // Undoing the escapes in the command line must give back the exact name passed in, in both
    // places it appears.
    EXPECT_EQ(Unescaped(events[1]).substr(0, undone.size()), undone);
  }
}

// The done line names a written file with the separator of the layer's paths, as its other lines do.
TEST(Trace, TheWrittenFileIsNamedWithTheLayersSeparator) {
  // A fixed-time output that collects lines and reports a chosen path separator.
  class Output : public TraceOutput {
   public:
    Output(std::vector<std::string>& lines, wchar_t separator) : lines_(lines), separator_(separator) {}
    UtcTime Now() override { return {}; }
    std::uint64_t ProcessId() override { return 1; }
    void AppendLine(std::string_view line) override { lines_.emplace_back(line); }
    wchar_t PathSeparator() const override { return separator_; }

   private:
    std::vector<std::string>& lines_;
    wchar_t separator_;
  };
  // The same mixed path is written with '/' throughout when the separator is '/'. When it is '\'
  // the path is left as given, leading '/' included.
  for (const auto& [separator, written] :
       {std::pair{L'/', std::string("/tmp/x/sub/ls.lnk")}, std::pair{L'\\', std::string("/tmp/x\\sub\\ls.lnk")}}) {
    std::vector<std::string> lines;
    Trace trace(std::make_unique<Output>(lines, separator));
    trace.BeginPiece(1);
    trace.Wrote(L"/tmp/x\\sub\\ls.lnk");
    // The written file is held until Done and shows up in Done's line, so the whole piece yields
    // one line.
    trace.Done(L"/lnk");
    ASSERT_EQ(lines.size(), 1u);
    // The text after "] " is the event, past the stamp.
    EXPECT_EQ(lines[0].substr(lines[0].find("] ") + 2), "1 /lnk -> done, wrote " + written + "\n");
  }
}

// A dry run's effects are kept until the command's line; each is written with its whole subject,
// whatever the one before it shared with it.
TEST(Trace, EffectsAreWrittenWithTheirWholeSubjects) {
  // Keeps only the text after "] ", so the stamp's time and process id do not enter the
  // comparison.
  struct Lines : TraceOutput {
    explicit Lines(std::vector<std::string>& lines) : lines(lines) {}
    UtcTime Now() override { return {}; }
    std::uint64_t ProcessId() override { return 1; }
    void AppendLine(std::string_view line) override { lines.emplace_back(line.substr(line.find("] ") + 2)); }
    std::vector<std::string>& lines;
  };
  std::vector<std::string> lines;
  Trace trace(std::make_unique<Lines>(lines));
  trace.BeginPiece(1);
  const std::wstring deep = L"C:\\a\\" + std::wstring(300, L'd');
  // A long subject followed by one that extends it checks that each effect is written with its
  // whole subject, even when it shares a start with the one before.
  trace.Would(Effect::Kind::kCreateFolder, L"C:\\a");
  trace.Would(Effect::Kind::kCreateFolder, deep);
  trace.Would(Effect::Kind::kCreateFolder, deep + L"\\e");
  trace.Would(Effect::Kind::kDeleteFile, L"C:\\a\\x");  // shorter, sharing a part
  Effect move;
  move.kind = Effect::Kind::kMove;
  move.subject = L"D:\\b";  // sharing nothing
  move.other = L"C:\\a";
  trace.Would(std::move(move));
  trace.Would(Effect::Kind::kDeleteFile, L"");
  // Done writes the command's line first, then the kept effects in the order they were given.
  trace.Done(L"/cmd");
  const std::string path = ToUtf8(deep);
  const std::vector<std::string> expected = {
      "1 /cmd -> done\n",
      "1 would: create folder C:\\a\n",
      "1 would: create folder " + path + "\n",
      "1 would: create folder " + path + "\\e\n",
      "1 would: delete C:\\a\\x\n",
      "1 would: move D:\\b -> C:\\a\n",
      "1 would: delete \n",
  };
  // An empty subject still yields a line, ending in "delete " with a trailing blank.
  EXPECT_EQ(lines, expected);
}

TEST(Trace, WithoutAnOutputNothingIsMadeAndNothingHappens) {
  // A default-constructed Trace has no output: On is false and every call below must write nothing
  // and not fail.
  Trace none;
  EXPECT_FALSE(none.On());
  none.Start(L"/del a", StartOutcome::kCommands);
  none.BeginPiece(1);
  none.Note(L"CreateDirectory", L"a", L"access denied");
  none.Done(L"/del a");
  none.Stopped(2, StopCause::kEmptyPiece);

  // A platform that never called StartTrace collects no trace lines, even across several pieces.
  MemoryPlatform platform;  // no StartTrace
  platform.commandLine = L"/mkdir Q:\\x###/del a";
  StartUp(platform);
  EXPECT_TRUE(platform.traceLines.empty());
}

TEST(Trace, TimeStampIsUtcToTheMillisecond) {
  // Each field is zero-padded: month 1 becomes 01, and 6 milliseconds becomes .006, with a Z
  // suffix for UTC.
  EXPECT_EQ(TraceTimeText({2026, 12, 13, 10, 15, 2, 123}), "2026-12-13T10:15:02.123Z");
  EXPECT_EQ(TraceTimeText({2027, 1, 2, 3, 4, 5, 6}), "2027-01-02T03:04:05.006Z");
}

}  // namespace
}  // namespace korvo::testing
