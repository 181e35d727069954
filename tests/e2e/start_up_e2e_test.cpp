#include <gtest/gtest.h>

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

TEST_F(StartUp, FailingCommandsPrintNothingAndExitZero) {
  const auto result = program.Run("/del missing.txt###/rmdir nowhere###/attr [+R] ###/move a } b");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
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
