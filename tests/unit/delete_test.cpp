#include <gtest/gtest.h>

#include "frontend/cmd_line_read.h"
#include "memory_platform.h"

namespace korvo::testing {
namespace {

TEST(Delete, ArgumentRulesDecideThePathHandedOn) {
  struct Case {
    const wchar_t* line;
    const wchar_t* call;
  };
  const Case cases[] = {
      {L"/del C:\\Temp\\a.txt", L"C:\\Temp\\a.txt"},
      {L"/del \\C:\\Temp\\a.txt", L"C:\\Temp\\a.txt"},
      {L"/del \\\\server\\share\\a.txt", L"\\server\\share\\a.txt"},
      {L" /del C:\\Temp\\a.txt", L"C:\\Temp\\a.txt"},
      {L"/del C:\\Temp\\*.tmp", L"C:\\Temp\\*.tmp"},
      {L"/DEL", L""},
  };
  for (const auto& c : cases) {
    MemoryPlatform platform;
    CmdLineRead(platform, c.line);
    // Every /del forces.
    EXPECT_EQ(platform.CallsOf(L"DeleteFile"), std::vector<Call>{Call(L"DeleteFile", c.call, {}, 0, true)}) << c.line;
  }
}

TEST(Delete, WildcardsAndReadOnlyFiles) {
  MemoryPlatform platform;
  platform.AddFile(L"C:\\T\\a.tmp", L"", 0x21);
  platform.AddFile(L"C:\\T\\b.tmp");
  platform.AddFile(L"C:\\T\\c.txt");
  CmdLineRead(platform, L"/del C:\\T\\*.tmp");
  EXPECT_FALSE(platform.HasFile(L"C:\\T\\a.tmp"));
  EXPECT_FALSE(platform.HasFile(L"C:\\T\\b.tmp"));
  EXPECT_TRUE(platform.HasFile(L"C:\\T\\c.txt"));
}

TEST(RemoveFolder, DeletesTheFolderWithItsContents) {
  MemoryPlatform platform;
  platform.AddFile(L"C:\\Temp\\Old\\sub\\a.txt", L"", 0x01);
  platform.AddFile(L"C:\\Temp\\keep.txt");
  CmdLineRead(platform, L"/rmdir \\C:\\Temp\\Old");
  EXPECT_EQ(platform.CallsOf(L"DeleteFolder"), std::vector<Call>{Call(L"DeleteFolder", L"C:\\Temp\\Old", {}, 0, true)});
  EXPECT_FALSE(platform.HasFolder(L"C:\\Temp\\Old"));
  EXPECT_FALSE(platform.HasFile(L"C:\\Temp\\Old\\sub\\a.txt"));
  EXPECT_TRUE(platform.HasFile(L"C:\\Temp\\keep.txt"));
}

TEST(Executor, UnknownOperationOnlyCreatesAndReleasesTheObject) {
  MemoryPlatform platform;
  CmdLineRead(platform, L"/del c:/docs/finfo.txt");
  EXPECT_EQ(platform.fileSystemsCreated, 1);
  EXPECT_EQ(platform.fileSystemsReleased, 1);
  ASSERT_EQ(platform.calls.size(), 1u);
  EXPECT_EQ(platform.calls[0].operation, L"CreateFileSystem");
}

}  // namespace
}  // namespace korvo::testing
