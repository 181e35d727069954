#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "program.h"

namespace korvo::e2e {
namespace {

using StartUp = ProgramTest;

TEST_F(StartUp, NoArgumentsEndsAtOnceWithStatusZero) {
  const auto result = program.Run("");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
}

TEST_F(StartUp, HelpAnywhereRunsNoCommand) {
  if (program.UnderWine()) GTEST_SKIP() << "the help box waits for a click; the window test covers it";
  program.MakeFile("keep.txt");
  const auto result = program.Run("/del " + program.Path("keep.txt") + "###/url path=http://x/?a=1");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(program.Exists("keep.txt"));
  EXPECT_EQ(result.output.rfind("KORVO - параметры командной строки\n[Вызов справки по командной строке]\n", 0), 0u);
  EXPECT_NE(result.output.find("/reg [operation] key; value; type\n"), std::string::npos);
}

// Only the whole line "--help" or "--version" answers; any other line without "/" runs
// nothing and prints nothing, as before.
TEST_F(StartUp, LinuxHelpAndVersionOnlyAsTheWholeLine) {
  if (program.UnderWine()) GTEST_SKIP() << "Linux conventions; the Windows program shows only its help box";
#define KORVO_TEST_TEXT2(x) #x
#define KORVO_TEST_TEXT(x) KORVO_TEST_TEXT2(x)
  const std::string version = "korvo " KORVO_TEST_TEXT(KORVO_VERSION_MAJOR) "." KORVO_TEST_TEXT(
      KORVO_VERSION_MINOR) "." KORVO_TEST_TEXT(KORVO_VERSION_PATCH) "\n";
  const std::string help = program.Run("/?").output;
  ASSERT_NE(help, "");
  program.MakeFile("keep.txt");
  const std::string keep = program.Path("keep.txt");
  const struct {
    std::string commandLine;
    std::string output;
  } cases[] = {
      {"--help", help + "KORVO_TRACE=/absolute/file (or 1: standard error) traces every command; more in: man korvo\n"},
      {"--version", version},
      {"--HELP", ""},
      {"-h", ""},
      {"help", ""},
      {"--help --version", ""},
      {"--version x", ""},
      {"--help###/del " + keep, ""},
      {"--version###/del " + keep, ""},
  };
  for (const auto& c : cases) {
    const auto result = program.Run(c.commandLine);
    EXPECT_EQ(result.exitStatus, 0) << c.commandLine;
    EXPECT_EQ(result.output, c.output) << c.commandLine;
    EXPECT_TRUE(program.Exists("keep.txt")) << c.commandLine;
  }
  EXPECT_EQ(help.rfind("KORVO - параметры командной строки\n", 0), 0u);
}

TEST_F(StartUp, FailingCommandsPrintNothingAndExitZero) {
  const auto result = program.Run("/del missing.txt###/rmdir nowhere###/attr [+R] ###/move a } b");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
}

// The calling program may close its end of the pipe before reading the help:
// the write fails, and the exit status stays 0 instead of a death by SIGPIPE.
TEST_F(StartUp, HelpIntoAClosedPipeExitsZero) {
  if (program.UnderWine()) GTEST_SKIP() << "the help box is a window there, not a write to standard output";
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const char* korvo = std::getenv("KORVO_PROGRAM");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    ::execl(korvo, korvo, "/?", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// GIO and SQLite are loaded by the commands that need them, and the C++ runtime
// is linked in: binding their symbols at every start was most of its cost.
TEST_F(StartUp, LoadsNoLibraryBeyondTheCLibrary) {
  if (program.UnderWine()) GTEST_SKIP() << "the dynamic loader's trace is Linux's";
  const auto result = program.Run("/del missing.txt", {"LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_NE(result.output.find("libc.so"), std::string::npos) << "no loader trace: " << result.output;
  for (const char* library : {"libgio", "libgobject", "libglib", "libsqlite3", "libstdc++", "libgcc_s"}) {
    EXPECT_EQ(result.output.find(library), std::string::npos) << library << " in\n" << result.output;
  }
}

}  // namespace
}  // namespace korvo::e2e
