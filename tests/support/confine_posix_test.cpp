// The confinement of the programs that run the real POSIX layer as root: a gap here
// would let a fault in korvo write anywhere on the machine that runs the suites.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "confine_posix.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr long kTmpfsMagic = 0x01021994;

class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Confined()) GTEST_SKIP() << "not confined (Landlock is missing and this is not root)";
  }
  // A name outside the scratch folder: beside it, in the real temporary folder.
  const fs::path outside = fs::temp_directory_path().parent_path() / ("korvo-probe-" + std::to_string(getpid()));
};

TEST_F(Confinement, WritesOutsideTheScratchFolderAreRefusedForTheProgramAndWhatItRuns) {
  ScopedFolder folder;
  folder.MakeFile(L"inside.txt", "x");
  EXPECT_EQ(folder.Read(L"inside.txt"), "x");
  const int fd = open(outside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int error = errno;
  if (fd >= 0) {
    close(fd);
    unlink(outside.c_str());
  }
  EXPECT_LT(fd, 0);
  EXPECT_EQ(error, EACCES);
  EXPECT_NE(mkdir(outside.c_str(), 0700), 0);
  // A program it runs (build/native/korvo in the end-to-end tests) inherits the confinement.
  const std::string shell =
      "{ echo x >" + outside.string() + "; } 2>/dev/null; echo y >" + folder.Native(L"child.txt").string();
  EXPECT_EQ(std::system(shell.c_str()), 0);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(folder.Read(L"child.txt"), "y\n");
  std::error_code ignored;
  fs::remove_all(outside, ignored);
}

TEST_F(Confinement, MountsGoThroughTheParentAndOnlyBeneathTheScratchFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  ScopedFolder folder;
  folder.MakeFolder(L"small");
  folder.MakeFolder(L"bound");
  const auto small = folder.Native(L"small");
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  struct statfs info {};
  ASSERT_EQ(statfs(small.c_str(), &info), 0);
  EXPECT_EQ(info.f_type, kTmpfsMagic);
  EXPECT_EQ(umount2(small.c_str(), MNT_DETACH), 0);
  ASSERT_EQ(statfs(small.c_str(), &info), 0);
  EXPECT_NE(info.f_type, kTmpfsMagic);
  // Outside it, and a bind mount that would bring a writable view of the machine inside it.
  struct Case {
    const char* what;
    const char* source;
    fs::path target;
    const char* type;
    unsigned long flags;
  };
  const Case refused[] = {
      {"a tmpfs outside", "tmpfs", fs::temp_directory_path().parent_path(), "tmpfs", 0},
      {"the root bound inside", "/", folder.Native(L"bound"), nullptr, MS_BIND},
      {"another file system type", "none", folder.Native(L"bound"), "proc", 0},
  };
  for (const auto& c : refused) {
    errno = 0;
    EXPECT_NE(mount(c.source, c.target.c_str(), c.type, c.flags, nullptr), 0) << c.what;
    EXPECT_EQ(errno, EPERM) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(folder.Native(L"bound")));
}

TEST_F(Confinement, SecondFileSystemScratchIsWritableAndElsewhere) {
  const fs::path& second = SecondFileSystemScratch();
  struct stat there {
  }, here{};
  ASSERT_EQ(stat(second.c_str(), &there), 0);
  ASSERT_EQ(stat(fs::temp_directory_path().c_str(), &here), 0);
  if (there.st_dev == here.st_dev) GTEST_SKIP() << "no second file system";
  const auto probe = second / "probe";
  ASSERT_TRUE(fs::create_directory(probe));
  fs::remove(probe);
}

}  // namespace
}  // namespace korvo::testing
