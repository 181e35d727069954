// /del, /rmdir, /mkdir, /move and /attr through the whole program, the same
// cases for the Linux program and for the Windows program under Wine.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>

#include "program.h"

namespace korvo::e2e {
namespace {

using FileCommands = ProgramTest;

TEST_F(FileCommands, DeleteWithWildcardsAndReadOnlyFiles) {
  program.MakeFile("t/a.tmp");
  program.MakeFile("t/b.tmp");
  program.MakeFile("t/keep.txt");
  program.MakeFolder("t/folder.tmp");
  chmod((program.Root() / "t/a.tmp").c_str(), 0444);
  program.Run("/del t\\*.tmp");
  EXPECT_FALSE(program.Exists("t/a.tmp"));
  EXPECT_FALSE(program.Exists("t/b.tmp"));
  EXPECT_TRUE(program.Exists("t/keep.txt"));
  EXPECT_TRUE(program.Exists("t/folder.tmp")) << "a file delete never removes folders";
}

TEST_F(FileCommands, DeleteByAbsolutePathAndLeadingBackslash) {
  program.MakeFile("x/one.txt");
  program.MakeFile("x/two.txt");
  program.Run("/del " + program.Path("x/one.txt") + "###/del \\x\\two.txt");
  EXPECT_FALSE(program.Exists("x/one.txt"));
  EXPECT_FALSE(program.Exists("x/two.txt"));
}

TEST_F(FileCommands, AFailingCommandDoesNotStopTheNext) {
  program.MakeFile("b.txt");
  const auto result = program.Run("/del missing.txt###/del folder-that-is-not-there\\x###/del b.txt");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(program.Exists("b.txt"));
}

TEST_F(FileCommands, RemoveFolderWithReadOnlyContents) {
  program.MakeFile("old/sub/deep/a.txt");
  program.MakeFile("old/b.txt");
  chmod((program.Root() / "old/b.txt").c_str(), 0444);
  program.MakeFile("keep/c.txt");
  program.Run("/rmdir old###/rmdir keep\\");
  EXPECT_FALSE(program.Exists("old"));
  EXPECT_TRUE(program.Exists("keep/c.txt")) << "a trailing separator deletes nothing";
}

TEST_F(FileCommands, RemoveFolderLeavesTheTargetOfALinkInside) {
  program.MakeFile("outside/precious.txt");
  program.MakeFolder("tree");
  ASSERT_EQ(symlink((program.Root() / "outside").c_str(), (program.Root() / "tree/link").c_str()), 0);
  program.Run("/rmdir tree");
  EXPECT_TRUE(program.Exists("outside/precious.txt"));
  if (program.UnderWine()) {
    GTEST_SKIP() << "Wine 8 cannot remove a Linux symbolic link to a folder by any Windows call; "
                    "only the target's survival is checked";
  }
  EXPECT_FALSE(program.Exists("tree"));
}

TEST_F(FileCommands, MakeFolderCreatesEveryMissingLevel) {
  program.MakeFolder("a");
  program.Run("/mkdir a\\b\\c\\d###/mkdir x\\\\y###/mkdir p\\..\\q");
  EXPECT_TRUE(std::filesystem::is_directory(program.Root() / "a/b/c/d"));
  EXPECT_TRUE(std::filesystem::is_directory(program.Root() / "x"));
  EXPECT_FALSE(program.Exists("x/y"));
  // A level the path climbs out of is made on the way, as any other.
  EXPECT_TRUE(std::filesystem::is_directory(program.Root() / "p"));
  EXPECT_TRUE(std::filesystem::is_directory(program.Root() / "q"));
}

TEST_F(FileCommands, MoveRenamesReplacesAndNeverLosesTheDestination) {
  program.MakeFile("a.txt", "new");
  program.MakeFile("b.txt", "old");
  program.MakeFile("c.txt", "kept");
  program.Run("/move a.txt = b.txt###/move missing.txt = c.txt###/move b.txt = d.txt");
  EXPECT_FALSE(program.Exists("a.txt"));
  EXPECT_FALSE(program.Exists("b.txt"));
  EXPECT_EQ(program.Read("d.txt"), "new");
  EXPECT_EQ(program.Read("c.txt"), "kept");
}

TEST_F(FileCommands, MoveFolders) {
  program.MakeFile("F1/x.txt");
  program.MakeFile("F2/y.txt");
  program.MakeFile("F5/z.txt");
  program.Run("/move F1 = F3###/move F2 = F3\\###/move F5 = F3");
  EXPECT_TRUE(program.Exists("F3/x.txt")) << "a folder is renamed onto a new name";
  EXPECT_TRUE(program.Exists("F3/F2/y.txt")) << "a trailing separator moves the folder inside";
  EXPECT_TRUE(program.Exists("F5/z.txt")) << "an existing folder without a separator is left alone";
  EXPECT_FALSE(program.Exists("F3/z.txt"));
}

/// Attribute letters of a file as the other side sees them: read-only from the
/// permission bits, H/S/A from the extended attribute both korvo and Wine keep.
std::string Letters(const std::filesystem::path& path) {
  std::string letters;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "?";
  char value[64] = {};
  const auto size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  const unsigned long bits = size > 0 ? std::strtoul(value, nullptr, 16) : 0;
  if (bits & 0x20) letters += 'A';
  if (bits & 0x02) letters += 'H';
  if ((info.st_mode & 0222) == 0) letters += 'R';
  if (bits & 0x04) letters += 'S';
  return letters;
}

TEST_F(FileCommands, AttributesRoundTrip) {
  program.MakeFile("x");
  program.Run("/attr [+RH] x");
  const std::string set = Letters(program.Root() / "x");
  EXPECT_NE(set.find('R'), std::string::npos) << set;
  EXPECT_NE(set.find('H'), std::string::npos) << set;
  program.Run("/attr [-RHSA] x");
  EXPECT_EQ(Letters(program.Root() / "x"), "");
  program.Run("/attr [+s] x###/attr [+a] x");
  if (program.UnderWine()) {
    // Wine keeps only hidden and system in the extended attribute (and reports
    // archive on every file), so only the system bit can be seen from here.
    EXPECT_EQ(Letters(program.Root() / "x"), "S");
  } else {
    EXPECT_EQ(Letters(program.Root() / "x"), "AS");
  }
}

TEST_F(FileCommands, AttributesSeenByWindowsOwnTool) {
  if (!program.UnderWine()) GTEST_SKIP() << "attrib is a Windows tool";
  program.MakeFile("w.txt");
  program.Run("/attr [+RH] w.txt");
  const auto shown = program.RunTool("attrib " + program.Path("w.txt"));
  ASSERT_GE(shown.size(), 12u) << shown;
  const std::string flags = shown.substr(0, 12);
  EXPECT_NE(flags.find('R'), std::string::npos) << shown;
  EXPECT_NE(flags.find('H'), std::string::npos) << shown;
  // Traced, so that a run that did nothing says why (Wine that did not start, or korvo).
  const auto run = program.Run("/attr [-RHSA] w.txt", {"KORVO_TRACE=" + program.Path("trace.log")});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const auto cleared = program.RunTool("attrib " + program.Path("w.txt"));
  // Wine reports the archive bit on every file, so only R, H and S are checked cleared.
  EXPECT_EQ(cleared.substr(0, 12).find_first_of("RHS"), std::string::npos)
      << cleared << program.Read("trace.log") << run.errors;
}

}  // namespace
}  // namespace korvo::e2e
