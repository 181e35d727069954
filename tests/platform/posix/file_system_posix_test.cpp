// What only the POSIX layer has: links, permission bits, the DOSATTRIB
// attribute, byte names, other file systems, locales and deep trees.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <iterator>
#include <regex>
#include <string>

#include "confine_posix.h"
#include "fails_with.h"
#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

std::wstring Wide(const std::filesystem::path& path) { return FromUtf8(path.string()); }

// Whether the folder's file system keeps user extended attributes.
bool HasUserXattrs(const std::filesystem::path& path) {
  const std::string name = path.string();
  if (::setxattr(name.c_str(), "user.korvo-probe", "1", 1, 0) != 0) return false;
  ::removexattr(name.c_str(), "user.korvo-probe");
  return true;
}

std::string DosAttrib(const std::filesystem::path& path) {
  char buffer[64];
  const ssize_t size = ::getxattr(path.string().c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
  return size < 0 ? std::string("<none>") : std::string(buffer, static_cast<std::size_t>(size));
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.string().c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Sets the locale for one test and puts "C" back.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : set_(std::setlocale(LC_ALL, name) != nullptr) {}
  ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool Set() const { return set_; }

 private:
  bool set_;
};

TEST(FileSystemPosix, DeleteFolderRemovesLinksButNeverTheirTargets) {
  ScopedFolder folder;
  folder.MakeFile(L"outside/dir/precious.txt", "keep");
  folder.MakeFile(L"outside/file.txt", "keep");
  folder.MakeFile(L"tree/sub/a.txt");
  std::filesystem::create_directory_symlink(folder.Native(L"outside/dir"), folder.Native(L"tree/sub/to-dir"));
  std::filesystem::create_symlink(folder.Native(L"outside/file.txt"), folder.Native(L"tree/to-file"));
  std::filesystem::create_symlink(folder.Native(L"nowhere"), folder.Native(L"tree/dangling"));
  // A folder link given by name is removed as a link, not emptied.
  std::filesystem::create_directory_symlink(folder.Native(L"outside/dir"), folder.Native(L"link-to-dir"));
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  fs->DeleteFolder(folder.Path(L"tree"), true);
  fs->DeleteFolder(folder.Path(L"link-to-dir"), true);
  EXPECT_FALSE(folder.Exists(L"tree"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder.Native(L"link-to-dir")));
  EXPECT_EQ(folder.Read(L"outside/dir/precious.txt"), "keep");
  EXPECT_EQ(folder.Read(L"outside/file.txt"), "keep");
}

TEST(FileSystemPosix, DeleteFileTakesFileLinksAndSkipsFolderLinks) {
  ScopedFolder folder;
  folder.MakeFile(L"target.txt", "keep");
  folder.MakeFolder(L"dir");
  std::filesystem::create_symlink(folder.Native(L"target.txt"), folder.Native(L"file.lnk"));
  std::filesystem::create_directory_symlink(folder.Native(L"dir"), folder.Native(L"dir.lnk"));
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(FailsWith([&] { fs->DeleteFile(folder.Path(L"dir.lnk"), true); }, Reason::kFileNotFound));
  fs->DeleteFile(folder.Path(L"*.lnk"), true);
  EXPECT_FALSE(std::filesystem::is_symlink(folder.Native(L"file.lnk")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Native(L"dir.lnk")));
  EXPECT_EQ(folder.Read(L"target.txt"), "keep");
}

// Wildcard matches take their kind from the directory listing where it can;
// every kind of entry must still land on the right side of file versus folder.
TEST(FileSystemPosix, WildcardDeletesSortEveryKindOfEntry) {
  enum class Kind { kFile, kFolder, kFileLink, kFolderLink, kDanglingLink, kFifo };
  struct Case {
    const char* label;
    Kind kind;
    bool fileDeleteTakesIt;
    bool folderDeleteTakesIt;
  };
  const Case cases[] = {
      {"file", Kind::kFile, true, false},
      {"folder", Kind::kFolder, false, true},
      {"link to a file", Kind::kFileLink, true, false},
      {"link to a folder", Kind::kFolderLink, false, true},
      {"dangling link", Kind::kDanglingLink, true, false},
      {"fifo", Kind::kFifo, true, false},
  };
  auto layer = CreateLayer();
  for (const auto& c : cases) {
    for (const bool folderDelete : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (folderDelete ? " / DeleteFolder" : " / DeleteFile"));
      ScopedFolder folder;
      folder.MakeFile(L"targets/file.txt", "keep");
      folder.MakeFile(L"targets/dir/inside.txt", "keep");
      folder.MakeFolder(L"scan");
      const auto entry = folder.Native(L"scan/entry");
      switch (c.kind) {
        case Kind::kFile: folder.MakeFile(L"scan/entry"); break;
        case Kind::kFolder: folder.MakeFile(L"scan/entry/inside.txt"); break;
        case Kind::kFileLink: std::filesystem::create_symlink(folder.Native(L"targets/file.txt"), entry); break;
        case Kind::kFolderLink: std::filesystem::create_directory_symlink(folder.Native(L"targets/dir"), entry); break;
        case Kind::kDanglingLink: std::filesystem::create_symlink(folder.Native(L"nowhere"), entry); break;
        case Kind::kFifo: ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); break;
      }
      auto fs = layer->CreateFileSystem();
      const bool taken = folderDelete ? c.folderDeleteTakesIt : c.fileDeleteTakesIt;
      const auto run = [&] {
        if (folderDelete) {
          fs->DeleteFolder(folder.Path(L"scan/e*"), true);
        } else {
          fs->DeleteFile(folder.Path(L"scan/e*"), true);
        }
      };
      if (taken) {
        run();
      } else {
        EXPECT_TRUE(FailsWith(run, folderDelete ? Reason::kPathNotFound : Reason::kFileNotFound));
      }
      EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(entry)), !taken);
      EXPECT_EQ(folder.Read(L"targets/file.txt"), "keep");
      EXPECT_EQ(folder.Read(L"targets/dir/inside.txt"), "keep");
    }
  }
}

// The path's text folds "x/.." into "x"'s folder and "x/." into "x"; a delete takes neither,
// as the Windows layer does not (the double still folds them, so this is not yet contract).
TEST(FileSystemPosix, DeletesRefuseANameEndingInADotOrTwo) {
  ScopedFolder folder;
  folder.MakeFile(L"old/a.txt");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  for (const wchar_t* path : {L"old\\a.txt\\.", L"old\\a.txt\\x\\.."}) {
    EXPECT_TRUE(FailsWith([&] { fs->DeleteFile(folder.Path(path), true); }, Reason::kFileNotFound)) << path;
  }
  for (const wchar_t* path : {L"old\\.", L"old\\sub\\.."}) {
    EXPECT_TRUE(FailsWith([&] { fs->DeleteFolder(folder.Path(path), true); }, Reason::kPathNotFound)) << path;
  }
  EXPECT_TRUE(folder.Exists(L"old/a.txt"));
}

TEST(FileSystemPosix, WildcardsMatchCaseSensitivelyAndByteNames) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  const std::filesystem::path odd = folder.Native() / std::string("\xff\xfe.txt");  // not UTF-8
  { std::ofstream(odd) << "x"; }
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(FailsWith([&] { fs->DeleteFile(folder.Path(L"*.TXT"), true); }, Reason::kFileNotFound));
  fs->DeleteFile(folder.Path(L"*.txt"), true);
  EXPECT_FALSE(folder.Exists(L"a.txt"));
  EXPECT_FALSE(std::filesystem::exists(odd));
}

TEST(FileSystemPosix, ForcedDeleteFolderOpensLockedFolders) {
  ScopedFolder folder;
  folder.MakeFile(L"tree/ro/a.txt");
  folder.MakeFile(L"tree/closed/b.txt");
  folder.MakeFile(L"tree/readonly.txt");
  ::chmod(folder.Native(L"tree/readonly.txt").c_str(), 0444);
  ::chmod(folder.Native(L"tree/ro").c_str(), 0555);
  ::chmod(folder.Native(L"tree/closed").c_str(), 0);
  auto layer = CreateLayer();
  layer->CreateFileSystem()->DeleteFolder(folder.Path(L"tree"), true);
  EXPECT_FALSE(folder.Exists(L"tree"));
}

TEST(FileSystemPosix, DeepTreesAreWalkedAndRemoved) {
  ScopedFolder folder;
  constexpr int kDepth = 3000;  // far beyond the descriptors kept open, and PATH_MAX
  folder.MakeFolder(L"deep");
  int fd = ::open(folder.Native(L"deep").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0777), 0);
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "ab", 2), 2);
    ::close(file);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_EQ(fs->GetFolder(folder.Path(L"deep"))->Size(), std::to_wstring(2 * kDepth));
  fs->DeleteFolder(folder.Path(L"deep"), true);
  EXPECT_FALSE(folder.Exists(L"deep"));
}

TEST(FileSystemPosix, AttributesLiveInModeAndDosAttrib) {
  ScopedFolder folder;
  if (!HasUserXattrs(folder.Native())) GTEST_SKIP() << "the temp folder's file system has no user xattrs";
  folder.MakeFile(L"a.txt");
  ::chmod(folder.Native(L"a.txt").c_str(), 0664);
  auto layer = CreateLayer();
  const auto fileSystem = layer->CreateFileSystem();
  const std::wstring path = folder.Path(L"a.txt");
  ASSERT_TRUE(fileSystem->SetAttributes(path, 0x22));
  EXPECT_EQ(DosAttrib(folder.Native(L"a.txt")), "0x22");
  ASSERT_TRUE(fileSystem->SetAttributes(path, 0x21));
  EXPECT_EQ(DosAttrib(folder.Native(L"a.txt")), "0x20");
  EXPECT_EQ(ModeOf(folder.Native(L"a.txt")), 0444u);
  ASSERT_TRUE(fileSystem->SetAttributes(path, 0x80));
  EXPECT_EQ(DosAttrib(folder.Native(L"a.txt")), "<none>");
  EXPECT_NE(ModeOf(folder.Native(L"a.txt")) & S_IWUSR, 0u);
  EXPECT_EQ(fileSystem->GetAttributes(path).value_or(-1), 0x80);

  // The value as Samba may store it: text, a NUL, then binary data.
  const char samba[] = "0x6\0\x03\x00\x01";
  ASSERT_EQ(::setxattr(folder.Native(L"a.txt").c_str(), "user.DOSATTRIB", samba, sizeof samba - 1, 0), 0);
  EXPECT_EQ(fileSystem->GetAttributes(path).value_or(-1), 0x06);
}

TEST(FileSystemPosix, MovesAcrossFileSystems) {
  ScopedFolder folder;
  const std::filesystem::path& shm = SecondFileSystemScratch();
  struct stat here {
  }, there{};
  if (::stat(shm.c_str(), &there) != 0 || ::stat(folder.Native().c_str(), &here) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::filesystem::path away = shm / ("korvo-test-" + std::to_string(::getpid()));
  std::filesystem::create_directory(away);
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{away};
  folder.MakeFile(L"a.txt", "A");
  folder.MakeFile(L"b.txt", "B");
  folder.MakeFile(L"dir/c.txt", "C");
  { std::ofstream(away / "old.txt") << "old"; }
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  fs->MoveFile(folder.Path(L"a.txt"), Wide(away / "a.txt"));
  EXPECT_FALSE(folder.Exists(L"a.txt"));
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(folder.Path(L"b.txt"), Wide(away / "old.txt")); }, Reason::kFileExists));
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(folder.Path(L"dir"), Wide(away / "dir")); }));
  EXPECT_TRUE(folder.Exists(L"dir/c.txt"));
  EXPECT_FALSE(std::filesystem::exists(away / "dir"));
  fs->ReplaceFile(folder.Path(L"b.txt"), Wide(away / "old.txt"));
  EXPECT_FALSE(folder.Exists(L"b.txt"));
  std::ifstream moved(away / "a.txt"), replaced(away / "old.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "A");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "B");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(away), {}), 2);  // no temporary left
}

TEST(FileSystemPosix, TextFilesFollowTheLocaleCharacterSet) {
  ScopedFolder folder;
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  {
    const ScopedLocale locale("C.UTF-8");
    if (!locale.Set()) GTEST_SKIP() << "no C.UTF-8 locale";
    auto stream = fs->OpenTextFile(folder.Path(L"utf8.txt"), OpenMode::kReplace, true);
    stream->WriteLine(L"\u041F\u0440\u0438\u0432\u0435\u0442");
  }
  EXPECT_EQ(folder.Read(L"utf8.txt"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n");
  // The C locale is ASCII: anything beyond fails before the file exists.
  auto stream = fs->OpenTextFile(folder.Path(L"ascii.txt"), OpenMode::kReplace, true);
  EXPECT_TRUE(FailsWith([&] { stream->WriteLine(L"caf\u00E9"); }, Reason::kNotInCodePage));
  stream.reset();
  EXPECT_FALSE(folder.Exists(L"ascii.txt"));
}

TEST(FileSystemPosix, DatesUseTheLocaleDateAndTime) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  struct timespec times[2] = {{1709543287, 0}, {1709543287, 0}};  // 2024-03-04 09:08:07 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Native(L"a.txt").c_str(), times, 0), 0);
  auto layer = CreateLayer();
  auto file = layer->CreateFileSystem()->GetFile(folder.Path(L"a.txt"));
  // The C locale's %x %X: MM/DD/YY HH:MM:SS in local time.
  const std::string text = ToUtf8(file->DateLastModified());
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(03/0[345]/24 \d\d:\d8:07)"))) << text;
}

TEST(FileSystemPosix, UnreadableSubfolderFailsFolderSize) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ScopedFolder folder;
  folder.MakeFile(L"dir/closed/a.txt");
  ::chmod(folder.Native(L"dir/closed").c_str(), 0);
  auto layer = CreateLayer();
  auto dir = layer->CreateFileSystem()->GetFolder(folder.Path(L"dir"));
  EXPECT_TRUE(FailsWith([&] { dir->Size(); }, Reason::kAccessDenied));
}

TEST(FileSystemPosix, RelativeItemsInARemovedCurrentFolderAreNotFound) {
  ScopedFolder folder;
  folder.MakeFolder(L"gone");
  const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(previous, 0);
  ASSERT_EQ(::chdir(folder.Native(L"gone").c_str()), 0);
  ASSERT_EQ(::rmdir(folder.Native(L"gone").c_str()), 0);
  // A folder that surely exists at the root under this relative name.
  const std::wstring rootName = Wide(*std::next(folder.Native().begin()));
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(FailsWith([&] { fs->GetFolder(rootName); }));
  EXPECT_TRUE(FailsWith([&] { fs->GetFolder(L"..\\" + rootName); }));
  EXPECT_EQ(::fchdir(previous), 0);
  ::close(previous);
}

}  // namespace
}  // namespace korvo::testing
