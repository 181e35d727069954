#include <gtest/gtest.h>

#include "frontend/cmd_line_read.h"
#include "memory_platform.h"

namespace korvo::testing {
namespace {

// The folders the double holds besides the drive, as it keeps their paths, in its order.
std::vector<std::wstring> FoldersMade(const MemoryPlatform& platform) {
  std::vector<std::wstring> folders;
  for (const auto& [key, entry] : platform.entries) {
    if (entry.folder && key != L"C:") folders.push_back(key);
  }
  return folders;
}

TEST(MakeFolder, WalksTheComponentsAndCreatesMissingLevels) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> created;
  };
  const Case cases[] = {
      {L"/mkdir C:\\A\\B\\C", {L"C:\\A", L"C:\\A\\B", L"C:\\A\\B\\C"}},
      {L"/mkdir C:\\A\\B\\C\\", {L"C:\\A", L"C:\\A\\B", L"C:\\A\\B\\C"}},
      {L"/mkdir A\\B", {L"A", L"A\\B"}},
      {L"/mkdir C:\\A\\\\B", {L"C:\\A"}},
      {L"/mkdir \\\\server\\share\\dir", {}},
      {L"/mkdir \\C:\\A", {L"C:\\A"}},
      {L"/mkdir", {}},
  };
  for (const auto& c : cases) {
    MemoryPlatform platform;
    platform.AddFolder(L"C:");
    CmdLineRead(platform, c.line);
    EXPECT_EQ(FoldersMade(platform), c.created) << c.line;
  }
}

// A file where a level should be: the level is not made over it, nothing below it is
// tried, and the command goes on.
TEST(MakeFolder, ExistingLevelsAreSkippedAndFailuresIgnored) {
  MemoryPlatform platform;
  platform.AddFolder(L"C:\\A");
  platform.AddFile(L"C:\\A\\B");
  CmdLineRead(platform, L"/mkdir C:\\A\\B\\C###/del x");
  EXPECT_EQ(platform.PathsOf(L"MakeFolder"), std::vector<std::wstring>{L"C:\\A\\B"});
  EXPECT_TRUE(platform.HasFile(L"C:\\A\\B"));
  EXPECT_EQ(platform.CallsOf(L"DeleteFile").size(), 1u);
  EXPECT_TRUE(platform.traces.size() == 1u);  // only the /del failed
}

// A /move of a file as the double records it.
Call FileMove(const std::wstring& source, const std::wstring& destination) {
  return {L"MoveFile", source, destination};
}

class Move : public ::testing::Test {
 protected:
  std::vector<Call> Moves() const { return platform.CallsOf(L"MoveFile"); }
  MemoryPlatform platform;
};

TEST_F(Move, ReplacesAnExistingDestinationFileInOneStep) {
  platform.AddFile(L"C:\\a.txt", L"new");
  platform.AddFile(L"C:\\b.txt", L"old");
  CmdLineRead(platform, L"/move C:\\a.txt = C:\\b.txt");
  EXPECT_EQ(platform.CallsOf(L"ReplaceFile"), std::vector<Call>{Call(L"ReplaceFile", L"C:\\a.txt", L"C:\\b.txt")});
  EXPECT_TRUE(platform.CallsOf(L"DeleteFile").empty());
  EXPECT_TRUE(Moves().empty());
  EXPECT_FALSE(platform.HasFile(L"C:\\a.txt"));
  EXPECT_EQ(platform.Content(L"C:\\b.txt"), L"new");
}

TEST_F(Move, AMissingSourceNeverCostsTheDestination) {
  platform.AddFile(L"C:\\b.txt", L"old");
  CmdLineRead(platform, L"/move C:\\a.txt = C:\\b.txt");
  EXPECT_EQ(platform.Content(L"C:\\b.txt"), L"old");
  EXPECT_TRUE(platform.CallsOf(L"ReplaceFile").empty());
  EXPECT_EQ(platform.traces.size(), 1u);
}

TEST_F(Move, AFailingReplaceLeavesTheDestination) {
  platform.AddFile(L"C:\\a.txt", L"new");
  platform.AddFile(L"C:\\b.txt", L"old");
  platform.Fail(L"ReplaceFile");
  CmdLineRead(platform, L"/move C:\\a.txt = C:\\b.txt");
  EXPECT_EQ(platform.Content(L"C:\\b.txt"), L"old");
  EXPECT_TRUE(platform.HasFile(L"C:\\a.txt"));
}

TEST_F(Move, PlainMoveAndFolderRename) {
  platform.AddFile(L"C:\\a.txt");
  platform.AddFolder(L"C:\\F1");
  CmdLineRead(platform, L"/move C:\\a.txt = C:\\b.txt###/move C:\\F1 = C:\\F3");
  EXPECT_EQ(Moves(), (std::vector<Call>{FileMove(L"C:\\a.txt", L"C:\\b.txt"), FileMove(L"C:\\F1", L"C:\\F3")}));
  EXPECT_TRUE(platform.HasFile(L"C:\\b.txt"));
  EXPECT_TRUE(platform.HasFolder(L"C:\\F3"));
  EXPECT_TRUE(platform.CallsOf(L"Folder.Move").empty());
}

TEST_F(Move, FileOntoAFolderDoesNothing) {
  platform.AddFile(L"C:\\a.txt");
  platform.AddFolder(L"C:\\Dir");
  CmdLineRead(platform, L"/move C:\\a.txt = C:\\Dir");
  EXPECT_TRUE(Moves().empty());
  EXPECT_TRUE(platform.CallsOf(L"ReplaceFile").empty());
  EXPECT_TRUE(platform.CallsOf(L"Folder.Move").empty());
  EXPECT_TRUE(platform.HasFile(L"C:\\a.txt"));
}

TEST_F(Move, FolderOntoAnExistingFolderGoesThroughTheFolderItem) {
  platform.AddFile(L"C:\\F1\\x.txt");
  platform.AddFolder(L"C:\\F2");
  CmdLineRead(platform, L"/move C:\\F1 = C:\\F2\\");
  EXPECT_EQ(platform.CallsOf(L"Folder.Move"), std::vector<Call>{Call(L"Folder.Move", L"C:\\F1", L"C:\\F2\\")});
  EXPECT_TRUE(platform.HasFile(L"C:\\F2\\F1\\x.txt"));
  // Without the trailing separator the folder item refuses and nothing moves.
  platform.AddFolder(L"C:\\F4");
  CmdLineRead(platform, L"/move C:\\F4 = C:\\F2");
  EXPECT_TRUE(platform.HasFolder(L"C:\\F4"));
}

// Nothing between the questions changes the answers, so each name is asked about once,
// whichever way the command goes.
TEST_F(Move, AsksAboutEachNameOnce) {
  const wchar_t* lines[] = {
      L"/move C:\\a.txt = C:\\b.txt",    // a replace
      L"/move C:\\none = C:\\b.txt",     // a missing source over a file
      L"/move C:\\F1 = C:\\b.txt",       // a folder over a file
      L"/move C:\\a.txt = C:\\new.txt",  // a plain move
      L"/move C:\\F1 = C:\\F2\\",        // a folder into a folder
      L"/move C:\\a.txt = C:\\F2",       // a file onto a folder
  };
  for (const wchar_t* line : lines) {
    MemoryPlatform fresh;
    fresh.AddFile(L"C:\\a.txt");
    fresh.AddFile(L"C:\\b.txt");
    fresh.AddFolder(L"C:\\F1");
    fresh.AddFolder(L"C:\\F2");
    CmdLineRead(fresh, line);
    std::vector<Call> asked = fresh.CallsOf(L"KindOf");
    for (const Call& call : fresh.CallsOf(L"FolderExists")) asked.push_back(call);
    for (std::size_t i = 0; i < asked.size(); ++i) {
      for (std::size_t j = i + 1; j < asked.size(); ++j) EXPECT_NE(asked[i], asked[j]) << line;
    }
  }
}

TEST_F(Move, SeparatorRules) {
  platform.AddFile(L"a");
  CmdLineRead(platform, L"/move a=b=c###/move a } b###/move \\x = \\y");
  EXPECT_EQ(Moves(), (std::vector<Call>{FileMove(L"a", L"c"), FileMove(L"", L""), FileMove(L"x", L"y")}));
  EXPECT_TRUE(platform.HasFile(L"c"));
}

}  // namespace
}  // namespace korvo::testing
