// Moves between file systems, second names of one file, and file systems
// mounted inside a tree: what running elevated over shared folders exposes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fails_with.h"
#include "folder_walk.h"
#include "layer.h"
#include "platform/posix/path_posix.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

constexpr uid_t kNobody = 65534;

struct stat StatOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

std::string Xattr(const std::filesystem::path& path, const char* name) {
  char buffer[64];
  const ssize_t size = ::getxattr(path.c_str(), name, buffer, sizeof buffer);
  return size < 0 ? std::string("<none>") : std::string(buffer, static_cast<std::size_t>(size));
}

// A file system mounted on a folder for one test, taken away afterwards.
class ScopedMount {
 public:
  ScopedMount(const std::filesystem::path& source, const std::filesystem::path& on, const char* type,
              unsigned long flags, const char* options = nullptr)
      : on_(on) {
    mounted_ = ::mount(source.c_str(), on.c_str(), type, flags, options) == 0;
  }
  ~ScopedMount() {
    if (mounted_) ::umount2(on_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path on_;
  bool mounted_ = false;
};

// A tmpfs inside the test folder: "away" is another file system.
class AcrossFileSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.MakeFolder(L"away");
    mount = std::make_unique<ScopedMount>("tmpfs", folder.Native(L"away"), "tmpfs", 0, "size=1m");
    if (!mount->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
  }
  // Entries left in the tmpfs, a temporary copy included.
  std::size_t AwayCount() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.Native(L"away")), {}));
  }
  ScopedFolder folder;
  std::unique_ptr<ScopedMount> mount;
};

enum class Step { kMove, kReplace };

// The plain move onto a new name, or the replace of an existing file there.
void Across(FileSystem& fs, Step step, const std::wstring& from, const std::wstring& to) {
  if (step == Step::kMove) {
    fs.MoveFile(from, to);
  } else {
    fs.ReplaceFile(from, to);
  }
}

TEST_F(AcrossFileSystems, CopiesKeepOwnerGroupAttributesModeAndTimes) {
  for (const Step step : {Step::kMove, Step::kReplace}) {
    SCOPED_TRACE(step == Step::kMove ? "move" : "replace");
    folder.MakeFile(L"tool", "program");
    const auto tool = folder.Native(L"tool");
    ASSERT_EQ(::chown(tool.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
    ASSERT_EQ(::setxattr(tool.c_str(), "user.DOSATTRIB", "0x26", 4, 0), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tool.c_str(), times, 0), 0);
    if (step == Step::kReplace) folder.MakeFile(L"away/tool", "old");
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    Across(*fs, step, folder.Path(L"tool"), folder.Path(L"away\\tool"));
    const auto moved = folder.Native(L"away/tool");
    const struct stat info = StatOf(moved);
    EXPECT_FALSE(folder.Exists(L"tool"));
    EXPECT_EQ(folder.Read(L"away/tool"), "program");
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 06755u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 500);
    EXPECT_EQ(Xattr(moved, "user.DOSATTRIB"), "0x26");
    EXPECT_EQ(layer->CreateFileSystem()->GetAttributes(folder.Path(L"away\\tool")).value_or(-1), 0x26);
    EXPECT_EQ(AwayCount(), 1u);
    std::filesystem::remove(moved);
  }
}

// A user who cannot give the copy its owner (or group) must not get a copy
// that carries set-user-ID (or set-group-ID) for someone else.
TEST_F(AcrossFileSystems, SetIdBitsGoWhereTheOwnerCannotBeKept) {
  folder.MakeFile(L"shared/tool", "program");
  const auto tool = folder.Native(L"shared/tool");
  ASSERT_EQ(::chown(tool.c_str(), 4321, 4321), 0);
  ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
  ASSERT_EQ(::chmod(folder.Native(L"shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.Native().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.Native(L"away").c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(2);
    try {
      auto layer = CreateLayer();
      layer->CreateFileSystem()->MoveFile(folder.Path(L"shared\\tool"), folder.Path(L"away\\tool"));
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to an unprivileged user";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const struct stat info = StatOf(folder.Native(L"away/tool"));
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_FALSE(folder.Exists(L"shared/tool"));
}

// Only regular files are copied; a FIFO would block the open (and the batch)
// forever, a device or a link would be read through.
TEST_F(AcrossFileSystems, AnythingButARegularFileFailsAndStays) {
  ASSERT_EQ(::mkfifo(folder.Native(L"fifo").c_str(), 0666), 0);
  folder.MakeFile(L"target.txt", "target");
  std::filesystem::create_symlink(folder.Native(L"target.txt"), folder.Native(L"link"));
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  for (const Step step : {Step::kMove, Step::kReplace}) {
    for (const wchar_t* name : {L"fifo", L"link"}) {
      SCOPED_TRACE(std::string(step == Step::kMove ? "move " : "replace ") + ToUtf8(name));
      if (step == Step::kReplace) folder.MakeFile(std::wstring(L"away/") + name, "old");
      EXPECT_TRUE(FailsWith([&] { Across(*fs, step, folder.Path(name), folder.Path(L"away\\") + name); }));
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder.Native(name))));
      if (step == Step::kReplace) {
        EXPECT_EQ(folder.Read(std::wstring(L"away/") + name), "old");
      }
      EXPECT_EQ(AwayCount(), step == Step::kMove ? 0u : 1u);
      std::filesystem::remove(folder.Native(std::wstring(L"away/") + name));
    }
  }
  EXPECT_TRUE(S_ISFIFO(StatOf(folder.Native(L"fifo")).st_mode));
  EXPECT_EQ(folder.Read(L"target.txt"), "target");
}

// A copy cut short (here by the file-size limit, whose signal ends the process
// mid-write as a kill would; or by a full disk) leaves the real name as it
// was: missing, or the old file.
TEST_F(AcrossFileSystems, ACopyCutShortNeverShowsUnderTheRealName) {
  folder.MakeFile(L"small.txt", std::string(300 * 1024, 's'));
  folder.MakeFile(L"big.txt", std::string(2 * 1024 * 1024, 'b'));
  struct Case {
    const char* name;
    Step step;
    const wchar_t* source;
    bool killed;
  };
  const Case cases[] = {
      {"move killed", Step::kMove, L"small.txt", true},
      {"replace killed", Step::kReplace, L"small.txt", true},
      {"move, disk full", Step::kMove, L"big.txt", false},
      {"replace, disk full", Step::kReplace, L"big.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.step == Step::kReplace) folder.MakeFile(L"away/file", "old");
    const std::wstring from = folder.Path(c.source);
    const std::wstring to = folder.Path(L"away\\file");
    const std::string before = folder.Read(c.source);
    if (c.killed) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const struct rlimit noCore { 0, 0 };
        const struct rlimit limit { 64 * 1024, 64 * 1024 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
        try {
          Across(*CreateLayer()->CreateFileSystem(), c.step, from, to);
        } catch (...) {
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      EXPECT_TRUE(FailsWith([&] { Across(*CreateLayer()->CreateFileSystem(), c.step, from, to); }, Reason::kDiskFull));
    }
    if (c.step == Step::kReplace) {
      EXPECT_EQ(folder.Read(L"away/file"), "old");
    } else {
      EXPECT_FALSE(folder.Exists(L"away/file"));
    }
    EXPECT_EQ(folder.Read(c.source), before);
    // A killed copy may leave its temporary name; a failed one cleans up.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Native(L"away"))) {
      if (entry.path().filename() != "file") {
        EXPECT_TRUE(c.killed) << entry.path();
        EXPECT_EQ(entry.path().filename().string().rfind(".korvo-", 0), 0u) << entry.path();
        std::filesystem::remove(entry.path());
      }
    }
    std::filesystem::remove(folder.Native(L"away/file"));
  }
}

// An append that meets a full disk writes none of its record, so there is
// nothing to cut back and nothing a kill could leave half-written. The lock is
// held elsewhere here, which rules the cut-back out: the file must still be
// exactly as it was.
TEST_F(AcrossFileSystems, AnAppendToAFullDiskWritesNoneOfItsRecord) {
  folder.MakeFile(L"away/out.log", "old\r\n");
  {
    std::ofstream filler(folder.Native(L"away/filler"), std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  const int other = ::open(folder.Native(L"away/out.log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  auto fs = CreateLayer()->CreateFileSystem();
  EXPECT_TRUE(FailsWith(
      [&] {
        auto stream = fs->OpenTextFile(folder.Path(L"away\\out.log"), OpenMode::kAppend, false);
        stream->WriteLine(std::wstring(20000, L'v'));
      },
      Reason::kDiskFull));
  ::close(other);
  EXPECT_EQ(std::filesystem::file_size(folder.Native(L"away/out.log")), 5u);
}

// Two names of one file: replacing one by the other leaves the destination only,
// while one entry named twice is never removed.
TEST(SecondNames, ReplaceLeavesOnlyTheDestinationName) {
  struct Case {
    const char* name;
    const wchar_t* source;
    const wchar_t* destination;
    bool hardLink;
    bool sourceStays;
  };
  const Case cases[] = {
      {"hard link, same folder", L"a.txt", L"b.txt", true, false},
      {"hard link, other folder", L"a.txt", L"sub\\b.txt", true, false},
      {"one entry, same name", L"a.txt", L"a.txt", false, true},
      {"one entry, through ..", L"a.txt", L"sub\\..\\a.txt", false, true},
      {"one entry, through a folder link", L"a.txt", L"here\\a.txt", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFolder folder;
    folder.MakeFile(L"a.txt", "one file");
    folder.MakeFolder(L"sub");
    std::filesystem::create_directory_symlink(folder.Native(), folder.Native(L"here"));
    std::wstring destination = c.destination;
    for (auto& ch : destination) ch = ch == L'\\' ? L'/' : ch;
    // One entry named twice gets a second name elsewhere too, so only telling
    // the entries apart keeps it.
    std::filesystem::create_hard_link(folder.Native(L"a.txt"), folder.Native(c.hardLink ? destination : L"sub/spare"));
    auto layer = CreateLayer();
    layer->CreateFileSystem()->ReplaceFile(folder.Path(c.source), folder.Path(c.destination));
    EXPECT_EQ(folder.Exists(c.source), c.sourceStays);
    EXPECT_EQ(folder.Read(destination), "one file");
    EXPECT_EQ(StatOf(folder.Native(destination)).st_nlink, c.hardLink ? 1u : 2u);
  }
}

// A file system mounted inside a tree (a tmpfs, or a bind mount of a folder on
// the same file system, which shares its device) is not emptied: the folder
// holding it stays, and the removal fails.
TEST(MountsInATree, AreLeftAloneAndTheRemovalFails) {
  struct Case {
    const char* name;
    const char* type;
    unsigned long flags;
  };
  const Case cases[] = {{"tmpfs", "tmpfs", 0}, {"bind mount", nullptr, MS_BIND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFolder folder;
    folder.MakeFile(L"outside/keep.txt", "keep");
    folder.MakeFile(L"tree/sub/a.txt");
    folder.MakeFolder(L"tree/sub/mnt");
    const std::filesystem::path source = c.type != nullptr ? std::filesystem::path("tmpfs") : folder.Native(L"outside");
    ScopedMount mount(source, folder.Native(L"tree/sub/mnt"), c.type, c.flags);
    if (!mount.Mounted()) GTEST_SKIP() << "cannot mount here (needs root): " << std::strerror(errno);
    std::ofstream(folder.Native(L"tree/sub/mnt/inside.txt")) << "inside";
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    for (const wchar_t* target : {L"tree", L"tree\\sub\\mnt"}) {
      EXPECT_TRUE(FailsWith([&] { fs->DeleteFolder(folder.Path(target), true); }, Reason::kFolderNotEmpty)) << target;
    }
    EXPECT_EQ(folder.Read(L"tree/sub/mnt/inside.txt"), "inside");
    if (c.type == nullptr) {
      EXPECT_EQ(folder.Read(L"outside/inside.txt"), "inside");
    }
    EXPECT_EQ(folder.Read(L"outside/keep.txt"), "keep");
  }
}

// Folder making names levels relative to the last one, yet makes what the
// whole-path calls make where POSIX paths have their own turns: links to
// folders, a NUL, paths past the system's own limit, and the longest path
// taken (a level whose path fits only without its closing separator can be
// made but not found).
TEST(MakeFolders, MakesWhatWholePathsMakeAcrossLinksNulsAndTheLengthLimit) {
  const std::size_t base = 2;  // ".\\", walked from inside each twin
  // Levels of 200 bytes, then one whose closing separator lands on the limit,
  // then a slash-only one and more below.
  std::vector<std::wstring> nearLimit;
  std::size_t length = base;
  while (length + 201 < kLongestPath - 50) {
    nearLimit.push_back(std::wstring(200, L'n'));
    length += 201;
  }
  std::vector<std::wstring> atLimit = nearLimit;
  atLimit.push_back(std::wstring(kLongestPath - length - 1, L'e'));
  atLimit.insert(atLimit.end(), {L"/", L"past", L"more"});
  std::vector<std::wstring> overLimit = nearLimit;
  overLimit.insert(overLimit.end(), {std::wstring(60, L'o'), L"x", L"y"});
  const std::vector<std::vector<std::wstring>> cases = {
      {L"link", L"inside", L"..", L"z"},
      {L"dangling", L"below"},
      {L"a", std::wstring(L"b\0c", 3), L"d"},
      {std::wstring(300, L'l'), L"after"},
      atLimit,
      overLimit,
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ScopedFolder walked;
    ScopedFolder asked;
    for (const ScopedFolder* folder : {&walked, &asked}) {
      folder->MakeFolder(L"target");
      std::filesystem::create_directory_symlink(folder->Native(L"target"), folder->Native(L"link"));
      std::filesystem::create_symlink(folder->Native(L"nowhere"), folder->Native(L"dangling"));
    }
    const WalkOutcome outcome = WalkLevels(walked, cases[i], true, true);
    const WalkOutcome whole = WalkLevels(asked, cases[i], false, true);
    EXPECT_EQ(outcome.unmade, whole.unmade)
        << ToUtf8(whole.answers.substr(whole.answers.size() - std::min<std::size_t>(whole.answers.size(), 8)));
    EXPECT_EQ(outcome.firstLevel.size(), whole.firstLevel.size());
    EXPECT_EQ(outcome, whole);
    if (i == 4) {
      EXPECT_NE(whole.answers.find(L"C-"), std::wstring::npos) << ToUtf8(whole.answers);
    }
    // Paths past the limit are removed by descriptors, which no length stops.
    for (const ScopedFolder* folder : {&walked, &asked})
      CreateLayer()->CreateFileSystem()->DeleteFolder(folder->Path(), true);
  }
}

}  // namespace
}  // namespace korvo::testing
