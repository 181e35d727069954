// POSIX: links planted by another user along a path never lead korvo into
// files that user does not own; links of root's, and a user's own links inside
// the user's own files, keep working.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/folders.h"
#include "fails_with.h"
#include "layer.h"
#include "platform/posix/reach_posix.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

constexpr uid_t kUser = 65534;

// The scene of every case: root's "vault" with a private log, a folder "u"
// that the user owns, a plain file "f" of root's beside them.
class Scene {
 public:
  Scene() {
    ::chmod(folder_.Native().c_str(), 0755);
    folder_.MakeFile(L"vault/app.log", "secret");
    folder_.MakeFolder(L"vault/sub");
    folder_.MakeFile(L"f", "x");
    folder_.MakeFolder(L"u/real");
    ChownUser(L"u");
    ChownUser(L"u/real");
  }

  // A link made by the user: its owner is the user's.
  void UserLink(const std::string& target, const std::wstring& at) const {
    ASSERT_EQ(::symlink(target.c_str(), folder_.Native(at).c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(::lchown(folder_.Native(at).c_str(), kUser, kUser), 0) << std::strerror(errno);
  }
  // A link made by root (korvo's own user in these tests), wherever it stands.
  void RootLink(const std::string& target, const std::wstring& at) const {
    ASSERT_EQ(::symlink(target.c_str(), folder_.Native(at).c_str()), 0) << std::strerror(errno);
  }
  // A folder of `owner`'s with exactly `mode`, whatever the umask.
  void FolderOf(uid_t owner, const std::wstring& at, mode_t mode) const {
    folder_.MakeFolder(at);
    ASSERT_EQ(::lchown(folder_.Native(at).c_str(), owner, owner), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(folder_.Native(at).c_str(), mode), 0) << std::strerror(errno);
  }
  void ChownUser(const std::wstring& at) const {
    ASSERT_EQ(::lchown(folder_.Native(at).c_str(), kUser, kUser), 0) << std::strerror(errno);
  }

  std::string Native(const std::wstring& at = L"") const { return folder_.Native(at).string(); }
  std::wstring Path(const std::wstring& at = L"") const { return folder_.Path(at); }
  const ScopedFolder& Folder() const { return folder_; }

  // Everything in the vault, by name and bytes: it must never change.
  std::string VaultState() const {
    std::string state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Native(L"vault"))) {
      struct stat info {};
      ::lstat(entry.path().c_str(), &info);
      state += entry.path().string() + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + "\n";
      if (entry.is_regular_file()) state += folder_.Read(entry.path().lexically_relative(folder_.Native()).wstring());
    }
    return state;
  }

 private:
  ScopedFolder folder_;
};

bool Root() { return ::geteuid() == 0; }

// Links into the vault that korvo must not take, each "logs" to the vault and
// "key" to its log: wherever a link stands where someone else could have put it
// (or renamed it in), its owner says nothing about who chose its name.
struct Planted {
  const char* name;
  std::function<void(const Scene&)> plant;
  std::wstring logs;  // a path through the link to the vault
  std::wstring key;   // a path whose last component links to the vault's log
};

std::vector<Planted> LinksIntoTheVault() {
  const auto both = [](const Scene& s, const std::wstring& logs, const std::wstring& key, bool root) {
    if (root) {
      s.RootLink(s.Native(L"vault"), logs);
      s.RootLink(s.Native(L"vault/app.log"), key);
    } else {
      s.UserLink(s.Native(L"vault"), logs);
      s.UserLink(s.Native(L"vault/app.log"), key);
    }
  };
  return {
      {"the user's link in the user's folder", [=](const Scene& s) { both(s, L"u/logs", L"u/key", false); }, L"u\\logs",
       L"u\\key"},
      {"root's link made in (or renamed into) the user's folder",
       [=](const Scene& s) { both(s, L"u/logs", L"u/key", true); }, L"u\\logs", L"u\\key"},
      {"a second name of root's link, in the user's folder",
       [=](const Scene& s) {
         both(s, L"r-logs", L"r-key", true);
         // link() names the link itself, as a user could while fs.protected_hardlinks was 0.
         ASSERT_EQ(::link(s.Native(L"r-logs").c_str(), s.Native(L"u/logs").c_str()), 0) << std::strerror(errno);
         ASSERT_EQ(::link(s.Native(L"r-key").c_str(), s.Native(L"u/key").c_str()), 0) << std::strerror(errno);
       },
       L"u\\logs", L"u\\key"},
      {"root's link in the folder the user's own link leads to",
       [=](const Scene& s) {
         s.UserLink("real", L"u/own");
         both(s, L"u/real/logs", L"u/real/key", true);
       },
       L"u\\own\\logs", L"u\\own\\key"},
      {"root's link in root's group-writable folder",
       [=](const Scene& s) {
         s.FolderOf(0, L"g", 0775);
         both(s, L"g/logs", L"g/key", true);
       },
       L"g\\logs", L"g\\key"},
      {"root's link in root's world-writable folder without the sticky bit",
       [=](const Scene& s) {
         s.FolderOf(0, L"w", 0777);
         both(s, L"w/logs", L"w/key", true);
       },
       L"w\\logs", L"w\\key"},
      {"root's link whose own text passes root's link in the user's folder",
       [=](const Scene& s) {
         both(s, L"u/logs", L"u/key", true);
         s.RootLink("u/logs", L"via-logs");
         s.RootLink("u/key", L"via-key");
       },
       L"via-logs", L"via-key"},
  };
}

// Every kind of command, through each link into the vault korvo must not take.
TEST(PathSafety, LinksIntoTheVaultRefuseEveryCommand) {
  if (!Root()) GTEST_SKIP() << "needs root, to own the vault and make another user's links";
  struct Row {
    const char* name;
    std::function<void(FileSystem&, Shell&, const Scene&)> run;
  };
  std::wstring logs;
  std::wstring key;
  const std::vector<Row> rows = {
      {"append",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         fs.OpenTextFile(s.Path(logs + L"\\app.log"), OpenMode::kAppend, true)->WriteLine(L"planted");
       }},
      {"replace",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         fs.OpenTextFile(s.Path(logs + L"\\app.log"), OpenMode::kReplace, true)->WriteLine(L"planted");
       }},
      {"new file",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         fs.OpenTextFile(s.Path(logs + L"\\new.log"), OpenMode::kAppend, true)->WriteLine(L"planted");
       }},
      {"delete", [&](FileSystem& fs, Shell&, const Scene& s) { fs.DeleteFile(s.Path(logs + L"\\app.log"), true); }},
      {"delete wildcard", [&](FileSystem& fs, Shell&, const Scene& s) { fs.DeleteFile(s.Path(logs + L"\\*"), true); }},
      {"rmdir", [&](FileSystem& fs, Shell&, const Scene& s) { fs.DeleteFolder(s.Path(logs + L"\\sub"), true); }},
      {"move out",
       [&](FileSystem& fs, Shell&, const Scene& s) { fs.MoveFile(s.Path(logs + L"\\app.log"), s.Path(L"taken.log")); }},
      {"move in", [&](FileSystem& fs, Shell&, const Scene& s) { fs.MoveFile(s.Path(L"f"), s.Path(logs + L"\\f")); }},
      {"replace in",
       [&](FileSystem& fs, Shell&, const Scene& s) { fs.ReplaceFile(s.Path(L"f"), s.Path(logs + L"\\app.log")); }},
      {"mkdir",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         if (const Outcome made = fs.CreateFolder(s.Path(logs + L"\\made")); !made) {
           throw Error(L"CreateFolder", L"", made.Reason());
         }
       }},
      {"mkdir walk",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         if (const FoldersMade made = fs.MakeFolders(s.Path(logs + L"\\made\\")); made.unmade != 0)
           throw Error(L"CreateDirectory", L"", made.firstWhy.Reason());
       }},
      {"attributes",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         if (const Outcome set = fs.SetAttributes(s.Path(logs + L"\\app.log"), kAttributeReadOnly); !set) {
           throw Error(L"SetAttributes", L"", set.Reason());
         }
       }},
      {"attributes of a last-component link",
       [&](FileSystem& fs, Shell&, const Scene& s) {
         if (const Outcome set = fs.SetAttributes(s.Path(key), kAttributeReadOnly); !set) {
           throw Error(L"SetAttributes", L"", set.Reason());
         }
       }},
      {"item", [&](FileSystem& fs, Shell&, const Scene& s) { fs.GetFile(s.Path(logs + L"\\app.log"))->Size(); }},
      {"url",
       [&](FileSystem&, Shell& shell, const Scene& s) {
         shell.SaveUrl(s.Path(logs), L"x.url", UrlProperties{L"http://example.com/", L""});
       }},
      {"shortcut destination", [&](FileSystem& fs, Shell&, const Scene& s) { fs.FindFolder(s.Path(logs)); }},
  };
  for (const auto& planted : LinksIntoTheVault()) {
    SCOPED_TRACE(planted.name);
    logs = planted.logs;
    key = planted.key;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      Scene scene;
      planted.plant(scene);
      const std::string before = scene.VaultState();
      auto layer = CreateLayer();
      auto fs = layer->CreateFileSystem();
      auto shell = layer->CreateShell();
      EXPECT_TRUE(FailsWith([&] { row.run(*fs, *shell, scene); }, Reason::kUnsafeLink));
      EXPECT_EQ(scene.VaultState(), before);
      EXPECT_FALSE(scene.Folder().Exists(L"taken.log"));
      EXPECT_TRUE(scene.Folder().Exists(L"f"));
    }
  }
}

// Links that cannot move korvo from one owner's hands into another's are followed.
TEST(PathSafety, LinksThatStayInOneOwnersHandsAreFollowed) {
  if (!Root()) GTEST_SKIP() << "needs root, to make another user's links";
  struct Row {
    const char* name;
    std::function<void(Scene&)> plant;
    std::wstring through;  // a folder path through the link
    bool followed;
  };
  const std::vector<Row> rows = {
      {"root's link into root's folder",
       [](Scene& s) { ::symlink(s.Native(L"vault").c_str(), s.Native(L"r").c_str()); }, L"r", true},
      {"user's link to the user's own folder", [](Scene& s) { s.UserLink(s.Native(L"u/real"), L"u/own"); }, L"u\\own",
       true},
      {"user's relative link", [](Scene& s) { s.UserLink("real", L"u/rel"); }, L"u\\rel", true},
      {"user's link through the user's own link",
       [](Scene& s) {
         s.UserLink("real", L"u/rel");
         s.UserLink("rel", L"u/chain");
       },
       L"u\\chain", true},
      {"user's link climbing out by ..", [](Scene& s) { s.UserLink("real/../../vault", L"u/esc"); }, L"u\\esc", false},
      {"user's chain ending in root's folder",
       [](Scene& s) {
         s.UserLink(s.Native(L"vault"), L"u/far");
         s.UserLink("far", L"u/near");
       },
       L"u\\near", false},
      {"user's link to the root folder", [](Scene& s) { s.UserLink("/", L"u/top"); }, L"u\\top", false},
      // A folder others can write: only the owner's own link into the owner's own
      // files, and in a sticky one anyone can write, only root's and the owner's.
      {"user's link in the user's group-writable folder, to the user's own",
       [](Scene& s) {
         s.FolderOf(kUser, L"ug", 0775);
         s.UserLink(s.Native(L"u/real"), L"ug/own");
       },
       L"ug\\own", true},
      {"user's link in root's group-writable folder, to the user's own",
       [](Scene& s) {
         s.FolderOf(0, L"g", 0775);
         s.UserLink(s.Native(L"u/real"), L"g/own");
       },
       L"g\\own", false},
      {"root's link in root's sticky world-writable folder",
       [](Scene& s) {
         s.FolderOf(0, L"t", 01777);
         s.RootLink(s.Native(L"vault"), L"t/r");
       },
       L"t\\r", true},
      {"user's link in root's sticky world-writable folder, to the user's own",
       [](Scene& s) {
         s.FolderOf(0, L"t", 01777);
         s.UserLink(s.Native(L"u/real"), L"t/own");
       },
       L"t\\own", false},
      {"user's link in the user's sticky world-writable folder, to the user's own",
       [](Scene& s) {
         s.FolderOf(kUser, L"ut", 01777);
         s.UserLink(s.Native(L"u/real"), L"ut/own");
       },
       L"ut\\own", true},
      {"root's link in the user's sticky world-writable folder",
       [](Scene& s) {
         s.FolderOf(kUser, L"ut", 01777);
         s.RootLink(s.Native(L"vault"), L"ut/r");
       },
       L"ut\\r", false},
      {"root's link through the user's link to the user's own, in root's folder",
       [](Scene& s) {
         s.UserLink(s.Native(L"u/real"), L"u/own");
         s.RootLink(s.Native(L"u/own"), L"r");
       },
       L"r", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    row.plant(scene);
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    const Outcome made = fs->CreateFolder(scene.Path(row.through + L"\\made"));
    EXPECT_EQ(static_cast<bool>(made), row.followed) << ToUtf8(made.ReasonLine());
    if (!row.followed) {
      EXPECT_EQ(made.Reason(), Reason::kUnsafeLink);
    }
  }
  // A system's own links (root's) keep working wherever they stand.
  auto fs = CreateLayer()->CreateFileSystem();
  for (const char* path : {"/lib/", "/dev/fd/", "/proc/self/cwd/"}) {
    if (std::filesystem::is_directory(path)) {
      EXPECT_TRUE(fs->FolderExists(FromUtf8(path))) << path;
    }
  }
}

// /mkdir takes ".." by text, as every path: after a link, "link\\.." is the folder
// the link stands in, never the one above where it leads; the whole path, as
// the dry run asks for it, names the folder made.
TEST(PathSafety, MakeFolderTakesDotDotByText) {
  struct Row {
    const char* name;
    std::function<void(const ScopedFolder&)> plant;
    std::wstring path;       // handed to /mkdir
    std::wstring made;       // where the last level must be made
    std::wstring elsewhere;  // where it must not
  };
  const auto link = [](const ScopedFolder& f, const std::wstring& target, const std::wstring& at) {
    ASSERT_EQ(::symlink(f.Native(target).c_str(), f.Native(at).c_str()), 0) << std::strerror(errno);
  };
  std::wstring deep = L"deep";
  for (int level = 0; level < 40; ++level) deep += L"\\d";
  for (int level = 0; level <= 40; ++level) deep += L"\\..";
  const std::vector<Row> rows = {
      {"after a link, level by level",
       [&](const ScopedFolder& f) {
         f.MakeFolder(L"vault/drop");
         link(f, L"vault/drop", L"u/in");
       },
       L"u\\in\\..\\made", L"u/made", L"vault/made"},
      {"after a link, in one level with \"/\"",
       [&](const ScopedFolder& f) {
         f.MakeFolder(L"vault/drop");
         link(f, L"vault/drop", L"u/in");
       },
       L"u\\in\\../made", L"u/made", L"vault/made"},
      {"twice after links, level by level",
       [&](const ScopedFolder& f) {
         f.MakeFolder(L"vault/a/b");
         link(f, L"vault/a/b", L"u/in");
       },
       L"u\\in\\..\\..\\u\\made", L"u/made", L"vault/u/made"},
      {"after a file", [](const ScopedFolder& f) { f.MakeFile(L"u/file.txt"); }, L"u\\file.txt\\..\\made", L"u/made",
       L"u/file.txt"},
      {"above more folders than the walk keeps open", [](const ScopedFolder&) {}, deep + L"\\made", L"made",
       L"deep/made"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedFolder folder;
    folder.MakeFolder(L"u");
    row.plant(folder);
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    CommandContext context{*layer, *fs};
    // As a caller names it on Linux: "/" up to the scratch folder, then levels by "\\".
    RunMakeFolder(context, MakeFolderArguments{folder.Native().wstring() + L"\\" + row.path + L"\\"});
    EXPECT_TRUE(std::filesystem::is_directory(folder.Native(row.made)));
    EXPECT_FALSE(std::filesystem::is_directory(folder.Native(row.elsewhere)));
    EXPECT_TRUE(fs->FolderExists(folder.Path(row.path)));
  }
}

// A level swapped for a link after it was looked at changes nothing: what was
// reached is what is acted on.
TEST(PathSafety, ALevelSwappedAfterItWasReachedIsNotFollowed) {
  Scene scene;
  scene.Folder().MakeFile(L"u/dl/setup.bin", "d");
  Reached place;
  ASSERT_TRUE(ReachParent(scene.Native(L"u/dl/setup.bin"), place));
  std::filesystem::rename(scene.Native(L"u/dl"), scene.Native(L"u/dl.old"));
  std::filesystem::create_directory_symlink(scene.Native(L"vault"), scene.Native(L"u/dl"));
  scene.Folder().MakeFile(L"vault/setup.bin", "root's");
  ASSERT_EQ(::unlinkat(place.folder.Get(), place.name.c_str(), 0), 0);
  EXPECT_EQ(scene.Folder().Read(L"vault/setup.bin"), "root's");
  EXPECT_FALSE(scene.Folder().Exists(L"u/dl.old/setup.bin"));
}

// A file with a second name is neither appended to nor replaced: the other
// name may be another owner's file.
TEST(PathSafety, FilesWithASecondNameAreNotWritten) {
  for (const OpenMode mode : {OpenMode::kAppend, OpenMode::kReplace}) {
    Scene scene;
    ASSERT_EQ(::link(scene.Native(L"vault/app.log").c_str(), scene.Native(L"u/h.log").c_str()), 0);
    const std::string before = scene.VaultState();
    auto fs = CreateLayer()->CreateFileSystem();
    EXPECT_TRUE(FailsWith(
        [&] {
          auto stream = fs->OpenTextFile(scene.Path(L"u\\h.log"), mode, true);
          stream->WriteLine(L"planted");
          stream->Close();
        },
        Reason::kHardLinked));
    EXPECT_EQ(scene.VaultState(), before);
  }
}

// A short append (the file-size limit reached mid-line) is taken back only
// while korvo holds the append's lock and nobody has written since; with the
// lock held elsewhere the bytes stay, and the write still fails.
TEST(PathSafety, AShortAppendIsCutBackOnlyUnderItsOwnLock) {
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const bool lockedElsewhere : {false, true}) {
    SCOPED_TRACE(lockedElsewhere);
    ScopedFolder folder;
    folder.MakeFile(L"out.log", std::string(10, 'o'));
    const int other = ::open(folder.Native(L"out.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    if (lockedElsewhere) {
      ASSERT_EQ(::flock(other, LOCK_EX), 0);
    }
    auto fs = CreateLayer()->CreateFileSystem();
    auto stream = fs->OpenTextFile(folder.Path(L"out.log"), OpenMode::kAppend, false);
    rlimit small = old;
    small.rlim_cur = 15;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_TRUE(FailsWith([&] { stream->WriteLine(L"0123456789"); }));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    ::close(other);
    EXPECT_EQ(std::filesystem::file_size(folder.Native(L"out.log")), lockedElsewhere ? 15u : 10u);
  }
  std::signal(SIGXFSZ, previous);
}

}  // namespace
}  // namespace korvo::testing
