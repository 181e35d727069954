// Output files and shortcuts written into a folder others can write: what another
// user plants there (FIFOs, links) neither stops the batch nor redirects a write.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "program.h"

namespace korvo::e2e {
namespace {

using WrittenFiles = ProgramTest;

bool IsFifo(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST_F(WrittenFiles, FifoAtAnOutputOrShortcutNameDoesNotStopTheBatch) {
  program.MakeFolder("shared");
  for (const char* name : {"shared/out.txt", "shared/out.url", "shared/out.lnk"}) {
    ASSERT_EQ(::mkfifo((program.Root() / name).c_str(), 0666), 0) << name;
  }
  const std::string shared = program.Path("shared");
  const auto result =
      program.Run("/finfo . } shared\\out.txt###/finfo . }} shared\\out.txt###/url destination=" + shared +
                  "; name=out; path=http://example.com/###/lnk destination=" + shared +
                  "; name=out; path=C:\\a.exe###/mkdir after");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(program.Exists("after"));
  for (const char* name : {"shared/out.txt", "shared/out.url", "shared/out.lnk"}) {
    EXPECT_TRUE(IsFifo(program.Root() / name)) << name;
  }
}

TEST_F(WrittenFiles, PlantedLinkAtAnOutputNameNeverReceivesTheOutput) {
  program.MakeFile("victim.txt", "precious\n");
  program.MakeFolder("shared");
  ASSERT_EQ(::symlink((program.Root() / "victim.txt").c_str(), (program.Root() / "shared/out.txt").c_str()), 0);
  ASSERT_EQ(::symlink((program.Root() / "gone.txt").c_str(), (program.Root() / "shared/new.txt").c_str()), 0);
  const auto result = program.Run("/finfo . } shared\\out.txt###/finfo . } shared\\new.txt");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(program.Read("victim.txt"), "precious\n");
  EXPECT_FALSE(program.Exists("gone.txt"));
  // The replacing writes put a file of korvo's own in place of each link.
  for (const char* name : {"shared/out.txt", "shared/new.txt"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(program.Root() / name))) << name;
    EXPECT_NE(program.Read(name).find("#\r\n"), std::string::npos) << name;
  }
}

TEST_F(WrittenFiles, PlantedLinkAtTheShortcutSubfolderRedirectsNothing) {
  if (program.UnderWine()) {
    GTEST_SKIP() << "Wine 8 shows a Linux symbolic link to a folder as a plain folder, not as a reparse point, so "
                    "the Windows program cannot tell it from the real one";
  }
  program.MakeFolder("elsewhere");
  program.MakeFolder("shared");
  ASSERT_EQ(::symlink((program.Root() / "elsewhere").c_str(), (program.Root() / "shared/Tools").c_str()), 0);
  const std::string shared = program.Path("shared");
  const auto result = program.Run("/url destination=" + shared +
                                  "; name=x; path=http://example.com/; folder=Tools###"
                                  "/lnk destination=" +
                                  shared + "; name=x; path=C:\\a.exe; folder=Tools");
  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(std::filesystem::is_empty(program.Root() / "elsewhere"));
}

}  // namespace
}  // namespace korvo::e2e
