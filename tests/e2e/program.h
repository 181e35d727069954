// Runs the built korvo program (natively, or the Windows build under Wine) in a
// scratch folder, and names paths inside it the way that program takes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvo::e2e {

/// An environment variable's value; empty when it is not set.
std::string Env(const char* name);

struct RunResult {
  int exitStatus = -1;
  std::string output;  ///< standard output
  std::string errors;  ///< standard error
  bool timedOut = false;
};

class Program {
 public:
  /// Reads KORVO_PROGRAM, KORVO_LAYER (posix or wine), KORVO_WINE_RUN and KORVO_WINE_TOOL.
  Program();
  /// Runs this program, under Wine (through `wineRun`, by default KORVO_WINE_RUN) or natively.
  Program(std::string program, bool wine, std::string wineRun = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Empty when the program can run; otherwise why not (the test skips with it).
  std::string Unavailable() const;
  bool UnderWine() const { return wine_; }

  /// Runs the program with this command-line text, working folder = the scratch folder.
  RunResult Run(const std::string& commandLine, const std::vector<std::string>& environment = {}) const;

  /// Runs a Windows tool (such as "attrib x" or "reg query ...") in the same Wine prefix, through
  /// KORVO_WINE_TOOL (the 64-bit system's own tools beside a 32-bit program), else the program's runner; its output.
  std::string RunTool(const std::string& commandLine, const std::vector<std::string>& environment = {}) const;
  /// The runner RunTool uses, for tests that run a tool themselves.
  const std::string& ToolRunner() const { return wineTool_; }

  /// Gives text files a program to open them with, into `expected` (its path natively, "notepad.exe" under
  /// Wine); the environment that runs must carry.
  std::vector<std::string> RegisterTextProgram(std::string& expected) const;

  /// The scratch folder on Linux.
  const std::filesystem::path& Root() const { return root_; }
  /// A path inside the scratch folder as the program takes it ("Z:\..." under Wine).
  std::string Path(const std::string& relative = "") const;

  // Setting up and checking the scratch folder from Linux.
  void MakeFile(const std::string& relative, const std::string& bytes = "x") const;
  void MakeFolder(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;

 private:
  RunResult Spawn(std::vector<std::string> args, const std::vector<std::string>& environment) const;

  std::string program_;
  std::string wineRun_;
  std::string wineTool_;
  bool wine_ = false;
  std::filesystem::path root_;
};

/// A test that runs the program; skipped, with the reason, when it cannot run.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = program.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  Program program;
};

}  // namespace korvo::e2e
