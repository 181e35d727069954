#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "program.h"

namespace korvo::e2e {
namespace {

namespace fs = std::filesystem;

// A folder beside the scratch folders, for trace files that must not count as effects.
class TraceFolder {
 public:
  TraceFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("korvo-trace-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TraceFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path Native(const std::string& name) const { return path_ / name; }
  /// The path as the program takes it.
  std::string For(const Program& program, const std::string& name) const {
    std::string path = Native(name).string();
    if (!program.UnderWine()) return path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
  }

 private:
  fs::path path_;
};

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// What a command line left in a scratch folder: every entry with its kind and a file's bytes.
std::map<std::string, std::string> Effects(const fs::path& root) {
  std::map<std::string, std::string> effects;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      effects[name] = "<folder>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      effects[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return effects;
}

const std::regex kStamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z korvo\[(\d+)\] (.*)$)");

// The events of a trace's lines, each checked for its stamp.
std::vector<std::string> Events(const std::vector<std::string>& lines) {
  std::vector<std::string> events;
  for (const auto& line : lines) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, kStamp)) << line;
    events.push_back(match.size() == 3 ? match[2].str() : line);
  }
  return events;
}

void Prepare(const Program& program) {
  program.MakeFile("keep.txt", "kept");
  program.MakeFile("gone.txt", "x");
}

// A success, a failure, a failure passed over, an unknown command and an empty piece.
const std::string kMixed =
    "/mkdir made\\sub###/del missing.txt###/attr [+r] absent.txt###/nothing###/del gone.txt######/del keep.txt";

using Trace = ProgramTest;

TEST_F(Trace, AMixedLineIsTracedAndDoesWhatItDoesWithout) {
  Program plain;
  Prepare(program);
  Prepare(plain);
  TraceFolder folder;
  const auto traced = program.Run(kMixed, {"KORVO_TRACE=" + folder.For(program, "trace.log")});
  const auto untraced = plain.Run(kMixed);
  EXPECT_EQ(traced.exitStatus, 0);
  EXPECT_EQ(traced.output, "");
  EXPECT_EQ(untraced.output, "");
  EXPECT_EQ(Effects(program.Root()), Effects(plain.Root()));
  EXPECT_TRUE(program.Exists("made/sub"));
  EXPECT_FALSE(program.Exists("gone.txt"));
  EXPECT_TRUE(program.Exists("keep.txt"));

  const auto events = Events(Lines(folder.Native("trace.log")));
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[0], "start " KORVO_VERSION_TEXT ": " + kMixed);
  EXPECT_EQ(events[1], "1 /mkdir made\\sub -> done");
  EXPECT_EQ(events[2], "2 /del missing.txt -> abandoned: DeleteFile(missing.txt): file not found");
  EXPECT_EQ(events[3], "3 /attr [+r] absent.txt -> done");
  EXPECT_EQ(events[4], "3 note: SetFileAttributes(absent.txt): file not found");
  EXPECT_EQ(events[5], "4 /nothing -> no such command");
  EXPECT_EQ(events[6], "5 /del gone.txt -> done");
  EXPECT_EQ(events[7], "stopped: piece 6 is empty");
}

// A shortcut's folder may be made, a special folder or the root of the drive: the done line says where it went.
TEST_F(Trace, TheDoneLineNamesTheFileACommandWrote) {
  program.MakeFolder("links");
  program.MakeFile("a.txt");
  TraceFolder folder;
  const std::vector<std::string> pieces = {
      "/lnk destination=" + program.Path("links") + "; name=a; path=C:\\a.exe; folder=Sub",
      "/url destination=" + program.Path("links") + "; name=Home; path=http://example.com/",
      "/finfo " + program.Path("a.txt") + " }} " + program.Path("out.txt"),
      "/mkdir " + program.Path("made"),
  };
  std::string line;
  for (const auto& piece : pieces) line += (line.empty() ? "" : "###") + piece;
  program.Run(line, {"KORVO_TRACE=" + folder.For(program, "trace.log")});
  ASSERT_TRUE(program.Exists("links/Sub/a.lnk"));
  ASSERT_TRUE(program.Exists("out.txt"));

  const auto events = Events(Lines(folder.Native("trace.log")));
  ASSERT_EQ(events.size(), 5u);
  // Named as the layer names files, as in its "would:" lines.
  const std::string separator = program.UnderWine() ? "\\" : "/";
  EXPECT_EQ(events[1],
            "1 " + pieces[0] + " -> done, wrote " + program.Path("links") + separator + "Sub" + separator + "a.lnk");
  EXPECT_EQ(events[2], "2 " + pieces[1] + " -> done, wrote " + program.Path("links") + separator + "Home.url");
  EXPECT_EQ(events[3], "3 " + pieces[2] + " -> done, wrote " + program.Path("out.txt"));
  EXPECT_EQ(events[4], "4 " + pieces[3] + " -> done");
}

// A name that carries terminal controls (here: a title change, a bell and the one-character
// CSI of C1) reaches the trace escaped: on Linux a dry run shows it on standard error.
TEST_F(Trace, ControlCharactersInANameReachTheTraceEscaped) {
  const std::string name =
      "a\x1b]0;owned\x07"
      "b\xc2\x9b"
      "31m\x7f.txt";
  const std::string escaped = "a\\u{1b}]0;owned\\u{7}b\\u{9b}31m\\u{7f}.txt";
  TraceFolder folder;
  const std::string line = "/del " + program.Path("") + (program.UnderWine() ? "\\" : "/") + name;
  std::vector<std::string> traces;
  program.Run(line, {"KORVO_DRY_RUN=1", "KORVO_TRACE=" + folder.For(program, "trace.log")});
  std::ifstream file(folder.Native("trace.log"), std::ios::binary);
  traces.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!program.UnderWine()) traces.push_back(program.Run(line, {"KORVO_DRY_RUN=1"}).errors);
  for (const auto& trace : traces) {
    SCOPED_TRACE(trace);
    ASSERT_FALSE(trace.empty());
    for (std::size_t i = 0; i < trace.size(); ++i) {
      const auto byte = static_cast<unsigned char>(trace[i]);
      EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == '\n') << "byte " << int{byte} << " at " << i;
      // C1 in UTF-8: C2 80 to C2 9F.
      if (byte == 0xC2 && i + 1 < trace.size()) {
        EXPECT_GT(static_cast<unsigned char>(trace[i + 1]), 0x9F) << i;
      }
    }
    EXPECT_NE(trace.find(escaped), std::string::npos);
  }
}

TEST_F(Trace, ATraceThatCannotBeWrittenChangesNothing) {
  Prepare(program);
  TraceFolder folder;
  fs::create_directories(folder.Native("a-folder"));
  std::ofstream(folder.Native("target.log")) << "";
  fs::create_symlink(folder.Native("target.log"), folder.Native("link.log"));
  std::vector<std::string> values = {
      folder.For(program, "no-such-folder/trace.log"),
      folder.For(program, "a-folder"),
      "trace.log",  // not absolute
      "0",
  };
  // Wine shows a Unix link as the file it names, where Windows would show a reparse point.
  if (!program.UnderWine()) values.push_back(folder.For(program, "link.log"));
  for (const auto& value : values) {
    Program plain;
    Prepare(program);
    Prepare(plain);
    const auto traced = program.Run(kMixed, {"KORVO_TRACE=" + value});
    plain.Run(kMixed);
    EXPECT_EQ(traced.exitStatus, 0) << value;
    EXPECT_EQ(traced.output, "") << value;
    EXPECT_EQ(Effects(program.Root()), Effects(plain.Root())) << value;
  }
  EXPECT_EQ(fs::file_size(folder.Native("target.log")), 0u);
  EXPECT_FALSE(program.Exists("trace.log"));
}

TEST_F(Trace, OnPosixOneTwoAndTrueMeanStandardError) {
  if (program.UnderWine()) GTEST_SKIP() << "a Windows program has no standard error to trace to";
  for (const std::string value : {"1", "2", "true"}) {
    const auto result = program.Run("/del missing.txt", {"KORVO_TRACE=" + value});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    std::vector<std::string> lines;
    std::istringstream in(result.errors);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto events = Events(lines);
    EXPECT_EQ(events, (std::vector<std::string>{"start " KORVO_VERSION_TEXT ": /del missing.txt",
                                                "1 /del missing.txt -> abandoned: DeleteFile(missing.txt): "
                                                "file not found"}))
        << value;
  }
  const auto quiet = program.Run("/del missing.txt", {"KORVO_TRACE=yes"});
  EXPECT_EQ(quiet.errors, "");
}

// Processes appending to one trace at once: every line whole, each process's in its order.
TEST_F(Trace, ConcurrentProcessesNeverTearALine) {
  constexpr int kProcesses = 8;
  constexpr int kCommands = 200;
  TraceFolder folder;
  // Set here rather than in the children, which must do nothing unsafe between fork and exec.
  ::setenv("KORVO_TRACE", folder.For(program, "shared.log").c_str(), 1);
  std::vector<std::thread> runs;
  std::vector<int> statuses(kProcesses, -1);
  for (int p = 0; p < kProcesses; ++p) {
    runs.emplace_back([&, p] {
      std::string line;
      for (int c = 0; c < kCommands; ++c) {
        if (c != 0) line += "###";
        line += "/mkdir p" + std::to_string(p) + "\\level-" + std::to_string(c) + "-" + std::string(40, 'x');
      }
      statuses[static_cast<std::size_t>(p)] = program.Run(line).exitStatus;
    });
  }
  for (auto& run : runs) run.join();
  ::unsetenv("KORVO_TRACE");
  for (const int status : statuses) EXPECT_EQ(status, 0);

  const auto lines = Lines(folder.Native("shared.log"));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * (kCommands + 1)));
  const std::regex command(R"(^(\d+) /mkdir p(\d)\\level-(\d+)-x{40} -> done$)");
  std::map<std::string, int> lastOf;  // process id -> last piece seen
  int starts = 0;
  for (const auto& line : lines) {
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(line, stamp, kStamp)) << line;
    const std::string event = stamp[2].str();
    if (event.rfind("start ", 0) == 0) {
      ++starts;
      continue;
    }
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(event, parts, command)) << line;
    EXPECT_EQ(std::stoi(parts[1].str()), std::stoi(parts[3].str()) + 1) << line;
    int& last = lastOf[stamp[1].str()];
    EXPECT_EQ(std::stoi(parts[1].str()), last + 1) << line;
    last = std::stoi(parts[1].str());
  }
  EXPECT_EQ(starts, kProcesses);
  EXPECT_EQ(lastOf.size(), static_cast<std::size_t>(kProcesses));
  for (const auto& [pid, last] : lastOf) EXPECT_EQ(last, kCommands) << pid;
}

}  // namespace
}  // namespace korvo::e2e
