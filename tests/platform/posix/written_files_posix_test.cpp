// The files korvo writes (output files, .lnk, .url) in folders others can write:
// planted links, FIFOs, a full file system, and what a replaced file keeps.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "fails_with.h"
#include "layer.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

const std::string kUrlBytes = "[InternetShortcut]\r\nURL=http://example.com/\r\n";

// One way korvo writes a file named `name` in `folder`; throws korvo::Error when it fails.
struct Writer {
  const char* what;
  bool appends;
  std::function<void(Platform&, const std::wstring& folder, const std::wstring& name, const std::wstring& line)> write;
};

void WriteText(Platform& layer, const std::wstring& path, OpenMode mode, const std::wstring& line) {
  auto stream = layer.CreateFileSystem()->OpenTextFile(path, mode, true);
  stream->WriteLine(line);
  stream->Close();
}

const Writer kWriters[] = {
    {"replacing text", false,
     [](Platform& layer, const std::wstring& folder, const std::wstring& name, const std::wstring& line) {
       WriteText(layer, folder + L"\\" + name, OpenMode::kReplace, line);
     }},
    {"appending text", true,
     [](Platform& layer, const std::wstring& folder, const std::wstring& name, const std::wstring& line) {
       WriteText(layer, folder + L"\\" + name, OpenMode::kAppend, line);
     }},
    {".url", false,
     [](Platform& layer, const std::wstring& folder, const std::wstring& name, const std::wstring& line) {
       layer.CreateShell()->SaveUrl(folder, name, {line, L""});
     }},
    {".lnk", false,
     [](Platform& layer, const std::wstring& folder, const std::wstring& name, const std::wstring& line) {
       LinkProperties properties;
       properties.targetPath = line;
       layer.CreateShell()->SaveLink(folder, name, properties);
     }},
};

std::string Native(const ScopedFolder& folder, const std::wstring& name) { return folder.Native(name).string(); }

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Names in the folder other than those expected: a temporary file left behind shows up here.
std::vector<std::string> Others(const std::filesystem::path& folder, const std::vector<std::string>& expected) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
  }
  return others;
}

TEST(WrittenFilesPosix, PlantedLinkAtTheNameIsNeverWrittenThrough) {
  for (const Writer& writer : kWriters) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(writer.what) + (dangling ? ", dangling link" : ", link to a file"));
      ScopedFolder folder;
      folder.MakeFolder(L"shared");
      if (!dangling) folder.MakeFile(L"victim", "precious\n");
      ASSERT_EQ(::symlink(Native(folder, L"victim").c_str(), Native(folder, L"shared/out").c_str()), 0);
      auto layer = CreateLayer();
      const bool failed = FailsWith([&] { writer.write(*layer, folder.Path(L"shared"), L"out", L"x"); });
      if (dangling) {
        EXPECT_FALSE(folder.Exists(L"victim"));
      } else {
        EXPECT_EQ(folder.Read(L"victim"), "precious\n");
      }
      if (writer.appends) {
        // An append has nothing to replace: it refuses the link and leaves it.
        EXPECT_TRUE(failed);
        EXPECT_TRUE(IsLink(Native(folder, L"shared/out")));
      } else {
        EXPECT_FALSE(failed);
        EXPECT_TRUE(IsRegular(Native(folder, L"shared/out")));
      }
      EXPECT_TRUE(Others(folder.Native(L"shared"), {"out"}).empty());
    }
  }
}

TEST(WrittenFilesPosix, FifoAtTheNameIsRefusedWithoutBlocking) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    ScopedFolder folder;
    const std::string fifo = Native(folder, L"out");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    auto layer = CreateLayer();
    auto call = std::async(std::launch::async, [&] {
      return static_cast<bool>(FailsWith([&] { writer.write(*layer, folder.Path(), L"out", L"x"); }));
    });
    if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the stuck writer go, so that the failure is reported instead of hanging the suite.
      const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      call.wait();
      if (reader >= 0) ::close(reader);
      ADD_FAILURE() << "the write blocked on a FIFO";
      continue;
    }
    EXPECT_TRUE(call.get());
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

TEST(WrittenFilesPosix, LinkWhereTheShortcutSubfolderShouldBeFailsTheSave) {
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a folder");
    ScopedFolder folder;
    folder.MakeFolder(L"base");
    if (!dangling) folder.MakeFolder(L"elsewhere");
    ASSERT_EQ(::symlink(Native(folder, L"elsewhere").c_str(), Native(folder, L"base/Tools").c_str()), 0);
    auto layer = CreateLayer();
    for (const Writer& writer : kWriters) {
      if (writer.what[0] != '.') continue;
      EXPECT_TRUE(
          FailsWith([&] { writer.write(*layer, folder.Path(L"base"), L"Tools\\x", L"x"); }, Reason::kLinkInPath))
          << writer.what;
    }
    EXPECT_EQ(dangling, !folder.Exists(L"elsewhere"));
    if (!dangling) {
      EXPECT_TRUE(std::filesystem::is_empty(folder.Native(L"elsewhere")));
    }
  }
  // A real subfolder, and the named folder itself through a link, are written as before.
  ScopedFolder folder;
  folder.MakeFolder(L"real/Tools");
  ASSERT_EQ(::symlink(Native(folder, L"real").c_str(), Native(folder, L"named").c_str()), 0);
  CreateLayer()->CreateShell()->SaveUrl(folder.Path(L"named"), L"Tools\\x.url", {L"http://example.com/", L""});
  EXPECT_EQ(folder.Read(L"real/Tools/x.url"), kUrlBytes);
}

TEST(WrittenFilesPosix, ReplacedFileKeepsOwnerModeAndAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another owner needs root";
  for (const Writer& writer : kWriters) {
    if (writer.appends) continue;
    SCOPED_TRACE(writer.what);
    ScopedFolder folder;
    folder.MakeFile(L"out", "old contents\n");
    const std::string path = Native(folder, L"out");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
    const bool xattrs = ::setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
    writer.write(*CreateLayer(), folder.Path(), L"out", L"http://example.com/");
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_NE(folder.Read(L"out"), "old contents\n");
    if (xattrs) {
      char value[8] = {};
      EXPECT_EQ(::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value), 3);
      EXPECT_STREQ(value, "0x2");
    }
  }
}

TEST(WrittenFilesPosix, OwnerThatCannotBeKeptTakesTheSetIdBitsWithIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stage a file of another owner";
  ScopedFolder folder;
  folder.MakeFolder(L"open");
  ASSERT_EQ(::chmod(folder.Native(L"open").c_str(), 0777), 0);
  folder.MakeFile(L"open/tool.url", "old");
  const std::string path = Native(folder, L"open/tool.url");
  ASSERT_EQ(::chmod(path.c_str(), 06777), 0);
  // The write runs as another user, who cannot give the new file root's ownership.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    try {
      CreateLayer()->CreateShell()->SaveUrl(folder.Path(L"open"), L"tool.url", {L"http://example.com/", L""});
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0777u);
  EXPECT_EQ(folder.Read(L"open/tool.url"), kUrlBytes);
}

// A small file system of its own, so that it can be filled.
class SmallFileSystem {
 public:
  SmallFileSystem() : root_(folder_.Native(L"small")) {
    std::filesystem::create_directories(root_);
    mounted_ = ::mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const ScopedFolder& Folder() const { return folder_; }
  // Takes all but about `left` bytes of the space.
  void FillLeaving(off_t left) const {
    const int fd = ::open((root_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t put; (put = ::write(fd, block.data(), block.size())) > 0;) size += put;
    EXPECT_EQ(::ftruncate(fd, size > left ? size - left : 0), 0);
    ::close(fd);
  }

 private:
  ScopedFolder folder_;
  std::filesystem::path root_;
  bool mounted_ = false;
};

TEST(WrittenFilesPosix, FullFileSystemLeavesTheOldFileWhole) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    SmallFileSystem disk;
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    const ScopedFolder& folder = disk.Folder();
    const std::string old = "old line\r\n";
    folder.MakeFile(L"small/out", old);
    disk.FillLeaving(8192);
    // Larger than the space left, so a write runs out part of the way through.
    const std::wstring line(20000, L'n');
    EXPECT_TRUE(FailsWith([&] { writer.write(*CreateLayer(), folder.Path(L"small"), L"out", line); }));
    EXPECT_EQ(folder.Read(L"small/out"), old);
    EXPECT_TRUE(Others(folder.Native(L"small"), {"out", "filler"}).empty());
  }
}

}  // namespace
}  // namespace korvo::testing
