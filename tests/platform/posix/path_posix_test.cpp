// POSIX: paths past the system's own limit reach the entries their text names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "layer.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/reach_posix.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

// A folder holding a chain of 200-byte levels, made a level at a time, and removed
// by the layer's own walk (no whole path names its bottom). Each level also holds a
// file whose name is as long as a level's, so a path through it cuts where the chain's does.
class DeepFolder {
 public:
  DeepFolder() : root_(folder_.Native().string()) {}
  ~DeepFolder() {
    if (bottom_ >= 0) ::close(bottom_);
    CreateLayer()->CreateFileSystem()->DeleteFolder(folder_.Path(L"deep"), true);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // Levels below "deep" until the path is at least `length` bytes; the path of the last one.
  std::string Make(std::size_t length) {
    std::string path = root_ + "/deep";
    ::mkdir(path.c_str(), 0777);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (char letter = 'a'; path.size() < length; letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1)) {
      const int file = ::openat(fd, kFileLevel.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ::close(file);
      const std::string level = std::string(199, 'l') + letter;
      EXPECT_EQ(::mkdirat(fd, level.c_str(), 0777), 0) << std::strerror(errno);
      const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      path += "/" + level;
    }
    bottom_ = fd;
    return path;
  }

  // The bottom level, open.
  int Bottom() const { return bottom_; }
  const std::string& Root() const { return root_; }

  // A file in every level, and a name no level holds, both as long as a level's name.
  inline static const std::string kFileLevel = std::string(199, 'l') + 'F';
  inline static const std::string kMissingLevel = std::string(199, 'l') + 'M';

 private:
  ScopedFolder folder_;
  std::string root_;
  int bottom_ = -1;
};

struct stat StatAt(int folder, const char* name) {
  struct stat info {};
  EXPECT_EQ(::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW), 0) << name << ": " << std::strerror(errno);
  return info;
}

// The whole-path calls, each on what the resolver reached: -1 with errno set on failure.
// The resolver's failures here are all the system's own, never a refusal of its rules.
int Failed(const SysResult& reached) {
  for (const int error : {ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP, EACCES, EINVAL}) {
    if (reached.Is(error)) {
      errno = error;
      return -1;
    }
  }
  ADD_FAILURE() << "the resolver failed for a reason of its own: " << ToUtf8(reached.ToOutcome().ReasonLine());
  errno = EIO;
  return -1;
}

int Lstat(const std::string& path, struct stat& info) {
  UniqueFd entry;
  if (const SysResult reached = ReachEntry(path, false, entry); !reached) return Failed(reached);
  return ::fstat(entry.Get(), &info);
}

template <class Call>
int AtParent(const std::string& path, Call call) {
  Reached place;
  if (const SysResult reached = ReachParent(path, place); !reached) return Failed(reached);
  return call(place.folder.Get(), place.name.c_str());
}

int MakeFolder(const std::string& path) {
  return AtParent(path, [](int folder, const char* name) { return ::mkdirat(folder, name, 0777); });
}

int Remove(const std::string& path, int flags) {
  return AtParent(path, [flags](int folder, const char* name) { return ::unlinkat(folder, name, flags); });
}

int Rename(const std::string& from, const std::string& to) {
  Reached source;
  Reached target;
  if (const SysResult reached = ReachParent(from, source); !reached) return Failed(reached);
  if (const SysResult reached = ReachParent(to, target); !reached) return Failed(reached);
  return ::renameat(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str());
}

// The resolver reaches, makes, rename and remove what the long text names,
// with the text's own turns: repeated separators (also where a piece is cut), "."
// and "..", a link to a folder on the way, a closing separator.
TEST(Reach, LongPathsReachWhatTheirTextNames) {
  DeepFolder deep;
  const std::string bottom = deep.Make(9000);
  ASSERT_EQ(::mkdirat(deep.Bottom(), "sub", 0777), 0);
  ASSERT_EQ(::symlinkat((deep.Root() + "/deep").c_str(), deep.Bottom(), "up"), 0);
  const int file = ::openat(deep.Bottom(), "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  const auto sameEntry = [&](const std::string& path, const char* name) {
    struct stat info {};
    ASSERT_EQ(Lstat(path, info), 0) << path.size() << ": " << std::strerror(errno);
    const struct stat expected = StatAt(deep.Bottom(), name);
    EXPECT_EQ(info.st_ino, expected.st_ino) << path.size();
  };
  sameEntry(bottom + "/f.txt", "f.txt");
  // Every separator doubled, the text shifted a byte at a time so that some piece ends
  // between the two.
  std::string doubled = bottom;
  for (std::size_t at = 0; (at = doubled.find('/', at + 3)) != std::string::npos;) doubled.insert(at, "/");
  for (std::size_t shift = 0; shift < 202; ++shift) {
    sameEntry(std::string(shift, '/') + doubled + "//f.txt", "f.txt");
  }
  sameEntry(bottom + "/./sub/../f.txt", "f.txt");
  sameEntry(bottom + "/sub/", "sub");
  // The link is followed as on the whole path: "up" leads back to "deep".
  sameEntry(bottom + "/up" + bottom.substr(deep.Root().size() + 5) + "/f.txt", "f.txt");

  ASSERT_EQ(MakeFolder(bottom + "/made"), 0) << std::strerror(errno);
  EXPECT_TRUE(S_ISDIR(StatAt(deep.Bottom(), "made").st_mode));
  ASSERT_EQ(Rename(bottom + "/f.txt", bottom + "/made/g.txt"), 0);
  StatAt(deep.Bottom(), "made/g.txt");
  ASSERT_EQ(Remove(bottom + "/made/g.txt", 0), 0);
  EXPECT_EQ(Remove(bottom + "/made", AT_REMOVEDIR), 0);
}

// Where a level cannot be reached the call fails with the whole path's error, and
// makes nothing, wherever that level lies against the pieces the path is cut into:
// each level in turn missing, or a file; a link loop; a path past the longest taken.
TEST(Reach, UnreachableLevelsFailAsTheWholePathWould) {
  DeepFolder deep;
  const std::string bottom = deep.Make(9000);
  ASSERT_EQ(::symlinkat("loop", deep.Bottom(), "loop"), 0);
  struct Row {
    std::string path;
    int error;
  };
  std::vector<Row> rows = {
      {bottom + "/loop/" + DeepFolder::kMissingLevel, ELOOP},
      {bottom + std::string(kLongestPath, '/') + "new", ENAMETOOLONG},
  };
  const std::size_t first = deep.Root().size() + 5;  // the separator after "deep"
  for (std::size_t at = first; at < bottom.size(); at += 201) {
    for (const auto& [name, error] :
         {std::pair{DeepFolder::kMissingLevel, ENOENT}, std::pair{DeepFolder::kFileLevel, ENOTDIR}}) {
      std::string path = bottom;
      path.replace(at + 1, 200, name);
      rows.push_back({path + "/new", error});
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    errno = 0;
    EXPECT_NE(MakeFolder(rows[i].path), 0) << i;
    EXPECT_EQ(errno, rows[i].error) << i << ": " << std::strerror(errno);
    struct stat info {};
    EXPECT_NE(Lstat(rows[i].path, info), 0) << i;
    EXPECT_EQ(errno, rows[i].error) << i;
  }
  // Nothing was made on the way: no level holds the missing name, or "new".
  int fd = ::open((deep.Root() + "/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t at = first; fd >= 0; at += 201) {
    struct stat info {};
    EXPECT_NE(::fstatat(fd, DeepFolder::kMissingLevel.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0) << at;
    EXPECT_NE(::fstatat(fd, "new", &info, AT_SYMLINK_NOFOLLOW), 0) << at;
    const int next = at < bottom.size() ? ::openat(fd, bottom.substr(at + 1, 200).c_str(), O_RDONLY | O_DIRECTORY) : -1;
    ::close(fd);
    fd = next;
  }
}

}  // namespace
}  // namespace korvo::testing
