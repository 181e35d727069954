// KORVO_DRY_RUN through the built program: a line that makes a folder, moves a file into it,
// deletes by a wildcard and writes a registry value, run dry and then for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "program.h"

namespace korvo::e2e {
namespace {

namespace fs = std::filesystem;

// The trace lines without their stamps.
std::vector<std::string> Unstamped(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t stamp = line.find("] ");
    lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
  }
  return lines;
}

class DryRunE2e : public ProgramTest {
 protected:
  DryRunE2e() {
    std::random_device random;
    // A key of this test's own: under Wine the registry is the prefix's, shared by the suites.
    key_ = "HKCU\\Software\\korvo-dry-" + std::to_string(random()) + "\\";
  }
  ~DryRunE2e() override {
    if (!IsSkipped()) Run("/reg [-] " + key_ + "Count###/reg [-] " + key_);
  }

  RunResult Run(const std::string& line, std::vector<std::string> environment = {}) const {
    environment.push_back("XDG_DATA_HOME=" + (program.Root() / "data").string());
    return program.Run(line, environment);
  }
  // The program's name for a path inside the scratch folder, from its parts.
  std::string Named(const std::string& folder, const std::string& name = {}) const {
    const std::string path = program.Path(folder);
    return name.empty() ? path : path + (program.UnderWine() ? "\\" : "/") + name;
  }
  // The value as the program reads it back; empty when it cannot.
  std::string Value() const {
    fs::remove(program.Root() / "value.txt");
    Run("/reg [R] " + key_ + "Count } " + program.Path("value.txt"));
    return program.Exists("value.txt") ? program.Read("value.txt") : std::string();
  }
  std::string Line() const {
    return "/mkdir box###/move a.txt = box\\a.txt###/del *.tmp###/reg [+] " + key_ + "Count; 5; DWORD";
  }

  std::string key_;
};

TEST_F(DryRunE2e, ForeseesTheLineThenTheRealRunDoesIt) {
  for (const char* file : {"a.txt", "b.tmp", "c.tmp"}) program.MakeFile(file, "x");
  const auto dry = Run(Line(), {"KORVO_DRY_RUN=1", "KORVO_TRACE=" + program.Path("trace-dry.txt")});
  EXPECT_EQ(dry.exitStatus, 0);

  // Nothing changed: no folder, every file where it was, no value.
  EXPECT_FALSE(program.Exists("box"));
  for (const char* file : {"a.txt", "b.tmp", "c.tmp"}) EXPECT_TRUE(program.Exists(file)) << file;
  EXPECT_EQ(Value(), "");

  const auto lines = Unstamped(program.Read("trace-dry.txt"));
  ASSERT_EQ(lines.size(), 11u) << program.Read("trace-dry.txt");
  EXPECT_TRUE(lines[0].starts_with("start ")) << lines[0];
  EXPECT_EQ(lines[1], "1 /mkdir box -> done");
  EXPECT_EQ(lines[2], "1 would: create folder " + Named("box"));
  EXPECT_EQ(lines[3], "2 /move a.txt = box\\a.txt -> done");
  EXPECT_EQ(lines[4], "2 would: move " + Named("a.txt") + " -> " + Named("box", "a.txt"));
  EXPECT_EQ(lines[5], "3 /del *.tmp -> done");
  EXPECT_EQ(lines[6], "3 would: delete 2 entries");
  // The entries in the order the folder lists them.
  EXPECT_EQ((std::set<std::string>{lines[7], lines[8]}),
            (std::set<std::string>{"3 would: delete " + Named("b.tmp"), "3 would: delete " + Named("c.tmp")}));
  EXPECT_EQ(lines[9], "4 /reg [+] " + key_ + "Count; 5; DWORD -> done");
  EXPECT_EQ(lines[10], "4 would: set " + key_ + "Count = 5 (REG_DWORD)");

  const auto real = Run(Line());
  EXPECT_EQ(real.exitStatus, 0);
  EXPECT_TRUE(program.Exists("box/a.txt"));
  for (const char* file : {"a.txt", "b.tmp", "c.tmp"}) EXPECT_FALSE(program.Exists(file)) << file;
  EXPECT_EQ(Value(), "5#\r\n");
}

// Without KORVO_TRACE a dry run is read from standard error (on Linux; a Windows program has none).
TEST_F(DryRunE2e, WithoutATraceFileWritesToStandardErrorAndHelpStaysHelp) {
  if (program.UnderWine()) GTEST_SKIP() << "the Windows program traces into KORVO_TRACE's file only";
  program.MakeFile("a.tmp", "x");
  const auto dry = Run("/del *.tmp", {"KORVO_DRY_RUN=true"});
  EXPECT_EQ(dry.exitStatus, 0);
  EXPECT_NE(dry.errors.find("1 /del *.tmp -> done\n"), std::string::npos) << dry.errors;
  EXPECT_NE(dry.errors.find("1 would: delete " + Named("a.tmp") + "\n"), std::string::npos) << dry.errors;
  EXPECT_TRUE(program.Exists("a.tmp"));
  // Anything but "1" or "true" is a real run.
  Run("/del *.tmp", {"KORVO_DRY_RUN=yes"});
  EXPECT_FALSE(program.Exists("a.tmp"));
  const auto help = Run("/?", {"KORVO_DRY_RUN=1"});
  EXPECT_NE(help.output.find("/del filename"), std::string::npos);
}

}  // namespace
}  // namespace korvo::e2e
