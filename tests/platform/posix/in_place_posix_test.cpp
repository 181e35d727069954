// POSIX: changes made to a file in place (attributes, appends) and the reads that report
// what a file holds (type, version) refuse a file with a second name and, in a folder
// another user holds, a file that is not that user's; the type is read through korvo's
// own descriptor, never through a name looked up again.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fails_with.h"
#include "layer.h"
#include "platform/layer.h"
#include "platform/posix/associations_posix.h"
#include "platform/posix/platform_posix.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

constexpr uid_t kUser = 65534;

bool Root() { return ::geteuid() == 0; }

// Root's "vault", and "u", a folder the user owns and so holds.
class Scene {
 public:
  Scene() {
    ::chmod(folder_.Native().c_str(), 0755);
    folder_.MakeFolder(L"vault");
    folder_.MakeFolder(L"u");
    if (Root()) Chown(L"u", kUser);
  }
  // Root's file when run as root: the file as made is the runner's.
  void File(const std::wstring& at, const std::string& bytes, mode_t mode, uid_t owner = 0) const {
    folder_.MakeFile(at, bytes);
    ASSERT_EQ(::chmod(Native(at).c_str(), mode), 0);
    if (Root()) Chown(at, owner);
  }
  void Chown(const std::wstring& at, uid_t owner) const {
    ASSERT_EQ(::lchown(Native(at).c_str(), owner, owner), 0) << std::strerror(errno);
  }
  void SecondName(const std::wstring& of, const std::wstring& at) const {
    ASSERT_EQ(::link(Native(of).c_str(), Native(at).c_str()), 0) << std::strerror(errno);
  }
  // Bytes, mode, owner and the attribute korvo keeps of one file.
  std::string State(const std::wstring& at) const {
    struct stat info {};
    if (::lstat(Native(at).c_str(), &info) != 0) return "missing";
    char stored[64] = {};
    const ssize_t size = ::lgetxattr(Native(at).c_str(), "user.DOSATTRIB", stored, sizeof stored - 1);
    return folder_.Read(at) + " mode " + std::to_string(info.st_mode & 07777) + " owner " +
           std::to_string(info.st_uid) + " attr " + (size > 0 ? stored : "-");
  }
  std::string Native(const std::wstring& at) const { return folder_.Native(at).string(); }
  std::wstring Path(const std::wstring& at) const { return folder_.Path(at); }

 private:
  ScopedFolder folder_;
};

// One way of changing or reporting a file in place; throws korvo::Error when it fails.
struct Use {
  const char* what;
  std::function<void(FileSystem&, const std::wstring& path)> run;
};

void SetAttributes(FileSystem& fs, const std::wstring& path, std::int32_t value) {
  if (const Outcome set = fs.SetAttributes(path, value); !set) throw Error(L"SetAttributes", path, set.Reason());
}

const Use kUses[] = {
    {"/attr [+r]", [](FileSystem& fs, const std::wstring& path) { SetAttributes(fs, path, kAttributeReadOnly); }},
    {"/attr [-r]", [](FileSystem& fs, const std::wstring& path) { SetAttributes(fs, path, kAttributeNormal); }},
    {"/attr [+h]", [](FileSystem& fs, const std::wstring& path) { SetAttributes(fs, path, kAttributeHidden); }},
    {"}}",
     [](FileSystem& fs, const std::wstring& path) {
       auto stream = fs.OpenTextFile(path, OpenMode::kAppend, false);
       stream->WriteLine(L"planted");
       stream->Close();
     }},
    // What a dry run asks: the open tells what the append would refuse.
    {"}} opened", [](FileSystem& fs, const std::wstring& path) { fs.OpenTextFile(path, OpenMode::kAppend, false); }},
    {"/finfo version", [](FileSystem& fs, const std::wstring& path) { fs.GetFileVersion(path); }},
    {"/finfo type", [](FileSystem& fs, const std::wstring& path) { fs.GetFile(path)->Type(); }},
};

bool IsAppend(const Use& use) { return std::string(use.what).starts_with("}}"); }

TEST(InPlacePosix, ASecondNameOrAnotherOwnersFileInAHeldFolderIsNeitherChangedNorReported) {
  if (!Root()) GTEST_SKIP() << "needs root, to own the files and make the user's folder";
  struct Row {
    const char* name;
    std::function<void(const Scene&)> plant;
    std::wstring victim;  // must stay as it was
    std::wstring through;
    Reason reason;
    bool readOnly = false;  // an append then fails as it does for any read-only file
  };
  const std::vector<Row> rows = {
      // A user may hard-link a file they can write, whatever fs.protected_hardlinks says.
      {"second name of root's 0666 file",
       [](const Scene& s) {
         s.File(L"vault/shared", "root's", 0666);
         s.SecondName(L"vault/shared", L"u/h");
       },
       L"vault/shared", L"u\\h", Reason::kHardLinked},
      // ... and any file, while fs.protected_hardlinks is 0.
      {"second name of root's 0400 file",
       [](const Scene& s) {
         s.File(L"vault/key", "root's", 0400);
         s.SecondName(L"vault/key", L"u/k");
       },
       L"vault/key", L"u\\k", Reason::kHardLinked, true},
      {"root's file in the user's folder", [](const Scene& s) { s.File(L"u/r", "root's", 0644); }, L"u/r", L"u\\r",
       Reason::kForeignFile},
      {"a third user's file in the user's folder", [](const Scene& s) { s.File(L"u/t", "third's", 0666, 4242); },
       L"u/t", L"u\\t", Reason::kForeignFile},
  };
  for (const auto& row : rows) {
    for (const Use& use : kUses) {
      SCOPED_TRACE(std::string(row.name) + ", " + use.what);
      Scene scene;
      row.plant(scene);
      const std::string before = scene.State(row.victim);
      auto fs = CreateLayer()->CreateFileSystem();
      EXPECT_TRUE(FailsWith([&] { use.run(*fs, scene.Path(row.through)); },
                            row.readOnly && IsAppend(use) ? Reason::kAccessDenied : row.reason));
      EXPECT_EQ(scene.State(row.victim), before);
    }
  }
}

TEST(InPlacePosix, FilesOfTheFoldersOwnerAndFilesInTrustedFoldersAreChangedAndReported) {
  if (!Root()) GTEST_SKIP() << "needs root, to hand files to another user";
  struct Row {
    const char* name;
    std::function<void(const Scene&)> plant;
    std::wstring path;
    bool link = false;  // an append refuses a link at the name, whoever owns it
  };
  const std::vector<Row> rows = {
      {"the user's own file in the user's folder", [](const Scene& s) { s.File(L"u/mine", "x", 0644, kUser); },
       L"u\\mine"},
      {"the user's file in root's folder", [](const Scene& s) { s.File(L"vault/theirs", "x", 0644, kUser); },
       L"vault\\theirs"},
      {"root's file in a sticky world-writable folder",
       [](const Scene& s) {
         s.File(L"vault/tmp/r", "x", 0644);
         ::chmod(s.Native(L"vault/tmp").c_str(), 01777);
       },
       L"vault\\tmp\\r"},
      {"the user's file reached through the user's link in the user's folder",
       [](const Scene& s) {
         s.File(L"u/target", "x", 0644, kUser);
         ::symlink("target", s.Native(L"u/link").c_str());
         s.Chown(L"u/link", kUser);
       },
       L"u\\link", true},
  };
  for (const auto& row : rows) {
    for (const Use& use : kUses) {
      if (row.link && IsAppend(use)) continue;
      SCOPED_TRACE(std::string(row.name) + ", " + use.what);
      Scene scene;
      row.plant(scene);
      auto fs = CreateLayer()->CreateFileSystem();
      EXPECT_FALSE(FailsWith([&] { use.run(*fs, scene.Path(row.path)); }));
    }
  }
}

// Reading changes nothing: a second name in a folder no one else can rename into (a program's
// hard-linked twin in /usr) is reported as any file, while a change in place still refuses it.
TEST(InPlacePosix, ASecondNameInATrustedFolderIsReportedButNotChanged) {
  Scene scene;
  scene.File(L"vault/tool", "MZ", 0755);
  scene.SecondName(L"vault/tool", L"vault/tool-1.0");
  const std::string before = scene.State(L"vault/tool");
  auto fs = CreateLayer()->CreateFileSystem();
  for (const Use& use : kUses) {
    SCOPED_TRACE(use.what);
    const bool read = std::string(use.what).starts_with("/finfo");
    const bool refused = FailsWith([&] { use.run(*fs, scene.Path(L"vault\\tool-1.0")); }, Reason::kHardLinked);
    EXPECT_EQ(refused, !read);
  }
  EXPECT_EQ(scene.State(L"vault/tool"), before);
}

// The trace file is an append like `}}`: one korvo finds must pass the same checks, one it
// makes is its own.
TEST(InPlacePosix, TheTraceFileIsOpenedOnlyWhereAnAppendWouldBe) {
  if (!Root()) GTEST_SKIP() << "needs root, to own the files and make the user's folder";
  struct Row {
    const char* name;
    std::function<void(const Scene&)> plant;
    std::wstring at;
    bool opened;
  };
  const std::vector<Row> rows = {
      {"second name of root's 0666 file",
       [](const Scene& s) {
         s.File(L"vault/shared", "root's", 0666);
         s.SecondName(L"vault/shared", L"u/h");
       },
       L"u/h", false},
      {"root's file in the user's folder", [](const Scene& s) { s.File(L"u/r", "root's", 0644); }, L"u/r", false},
      {"a third user's file in the user's folder", [](const Scene& s) { s.File(L"u/t", "third's", 0666, 4242); },
       L"u/t", false},
      {"the user's own file in the user's folder", [](const Scene& s) { s.File(L"u/mine", "x", 0644, kUser); },
       L"u/mine", true},
      {"a new file in the user's folder", [](const Scene&) {}, L"u/new.log", true},
      {"root's file in root's folder", [](const Scene& s) { s.File(L"vault/log", "x", 0644); }, L"vault/log", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    row.plant(scene);
    const std::string before = scene.State(row.at);
    auto trace = OpenPosixTrace(scene.Native(row.at).c_str());
    EXPECT_EQ(trace != nullptr, row.opened);
    if (trace != nullptr) {
      trace->AppendLine("line\n");
    } else {
      EXPECT_EQ(scene.State(row.at), before);
    }
  }
}

// A root-owned file reached through a link is judged in the folder it stands in, not in the
// folder of the link. (An append takes no link at the name at all.)
TEST(InPlacePosix, AFileReachedThroughALinkIsJudgedWhereItStands) {
  if (!Root()) GTEST_SKIP() << "needs root, to make the user's folder";
  for (const Use& use : kUses) {
    if (IsAppend(use)) continue;
    SCOPED_TRACE(use.what);
    Scene scene;
    scene.File(L"u/r", "root's", 0644);
    ASSERT_EQ(::symlink(scene.Native(L"u/r").c_str(), scene.Native(L"vault/to-u").c_str()), 0);
    const std::string before = scene.State(L"u/r");
    auto fs = CreateLayer()->CreateFileSystem();
    EXPECT_TRUE(FailsWith([&] { use.run(*fs, scene.Path(L"vault\\to-u")); }, Reason::kForeignFile));
    EXPECT_EQ(scene.State(L"u/r"), before);
  }
}

// Bytes whose type only their contents tell (a PNG image), in a file without a telling name.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);

// What was looked at is what is described: a link or a FIFO put at the name afterwards is
// neither followed nor opened.
TEST(InPlacePosix, TheTypeIsReadFromTheFileLookedAtNotFromWhatTheNameHoldsLater) {
  struct Row {
    const char* name;
    std::function<void(const Scene&)> swap;
  };
  const std::vector<Row> rows = {
      {"a link to a private image",
       [](const Scene& s) {
         ::rename(s.Native(L"u/doc").c_str(), s.Native(L"u/doc.old").c_str());
         ::symlink(s.Native(L"vault/secret").c_str(), s.Native(L"u/doc").c_str());
       }},
      {"a FIFO",
       [](const Scene& s) {
         ::rename(s.Native(L"u/doc").c_str(), s.Native(L"u/doc.old").c_str());
         ::mkfifo(s.Native(L"u/doc").c_str(), 0666);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    scene.File(L"vault/secret", kPng, 0600);
    scene.File(L"u/doc", "plain words\n", 0644, kUser);
    auto fs = CreateLayer()->CreateFileSystem();
    const auto item = fs->GetFile(scene.Path(L"u\\doc"));
    row.swap(scene);
    std::optional<std::wstring> type;
    auto call = std::async(std::launch::async, [&] { return FailureOf([&] { type = item->Type(); }); });
    if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int writer = ::open(scene.Native(L"u/doc").c_str(), O_WRONLY | O_NONBLOCK);
      call.wait();
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the type read blocked";
      continue;
    }
    EXPECT_EQ(call.get(), Reason::kNotRegularFile) << (type ? ToUtf8(*type) : "");
  }
}

// The name switching between a file and a FIFO while korvo describes it never blocks the
// batch: nothing opens the name without knowing what it opens.
TEST(InPlacePosix, ANameSwitchingBetweenAFileAndAFifoNeverBlocksTheTypeRead) {
  Scene scene;
  scene.File(L"u/data", "plain words\n", 0644, kUser);
  ASSERT_EQ(::mkfifo(scene.Native(L"u/spare").c_str(), 0666), 0);
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    while (!done) {
      ::renameat2(AT_FDCWD, scene.Native(L"u/data").c_str(), AT_FDCWD, scene.Native(L"u/spare").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  auto reads = std::async(std::launch::async, [&] {
    auto fs = CreateLayer()->CreateFileSystem();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      FailureOf([&] { fs->GetFile(scene.Path(L"u\\data"))->Type(); });
      FailureOf([&] { PosixTypeDescription(scene.Path(L"u\\data"), false); });
      FailureOf([&] { FindAssociatedProgram(scene.Path(L"u\\data")); });
    }
  });
  const bool blocked = reads.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
  done = true;
  switcher.join();
  if (blocked) {
    // Let the stuck read go, so that the failure is reported instead of hanging the suite.
    for (const wchar_t* name : {L"u/data", L"u/spare"}) {
      const int writer = ::open(scene.Native(name).c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    reads.wait();
  }
  EXPECT_FALSE(blocked) << "a type read blocked on a FIFO";
}

}  // namespace
}  // namespace korvo::testing
