// Every command on a tree whose paths are far beyond MAX_PATH; the tree is made by the
// program itself, and checked from Linux one level at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "program.h"

namespace korvo::e2e {
namespace {

// Opens `relative` ('/'-separated) below `root` one level at a time, so its length is not limited; -1 when missing.
int OpenBelow(const std::filesystem::path& root, const std::string& relative, int flags) {
  int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t from = 0;
  while (folder >= 0) {
    const std::size_t slash = relative.find('/', from);
    const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    const int next =
        openat(folder, part.c_str(), (slash == std::string::npos ? flags : O_RDONLY | O_DIRECTORY) | O_CLOEXEC);
    close(folder);
    if (slash == std::string::npos) return next;
    folder = next;
    from = slash + 1;
  }
  return -1;
}

bool ExistsBelow(const std::filesystem::path& root, const std::string& relative) {
  const int fd = OpenBelow(root, relative, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

std::string ReadBelow(const std::filesystem::path& root, const std::string& relative) {
  std::string text;
  const int fd = OpenBelow(root, relative, O_RDONLY);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(count));
  close(fd);
  return text;
}

// The fields of the first record line, without their "#" ends.
std::vector<std::string> Fields(const std::string& text) {
  const std::string line = text.substr(0, text.find("\r\n"));
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find('#', from)) != std::string::npos; from = at + 1) {
    fields.push_back(line.substr(from, at - from));
  }
  fields.resize(11);
  return fields;
}

class LongPathsE2e : public ProgramTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Runs one command line; every run ends normally, whatever the path did.
  void Run(const std::string& commandLine) {
    const RunResult result = program.Run(commandLine, environment_);
    EXPECT_FALSE(result.timedOut) << commandLine.substr(0, 80);
    EXPECT_EQ(result.exitStatus, 0) << commandLine.substr(0, 80);
  }

  std::vector<std::string> environment_;
};

TEST_P(LongPathsE2e, EveryCommandWorksOnTheTree) {
  // Levels of 100 characters below "long" until the folder's path, as the program names it, is this long.
  std::string deep = "long";
  for (int level = 0; program.Path(deep).size() < GetParam(); ++level) {
    deep += "/" + std::string(99, 'p') + static_cast<char>('a' + level % 26);
  }
  const auto below = [&](const std::string& name) { return deep + "/" + name; };
  // The program is handed "\\"-separated levels, as /mkdir takes them on both systems.
  const auto named = [&](const std::string& relative) {
    std::string path = program.Path(relative);
    for (std::size_t at = 1; at < path.size(); ++at) {
      if (path[at] == '/') path[at] = '\\';
    }
    return path;
  };
  const std::string folder = named(deep);
  const auto in = [&](const std::string& name) { return named(below(name)); };
  const auto& root = program.Root();
  if (program.UnderWine() && GetParam() >= PATH_MAX) {
    // Each command still ends normally on a path Wine cannot name, the program intact
    // (a line each: a Windows command line holds at most 32,767 characters).
    for (const std::string& line :
         {"/mkdir " + in("made"), "/finfo " + in("a.txt") + " } " + in("file.out"), "/attr [+R] " + in("a.txt"),
          "/move " + in("a.txt") + " = " + in("b.txt"), "/del " + in("b.txt"),
          "/lnk destination=" + folder + "; name=editor; path=C:\\Tools\\ed.exe",
          "/url destination=" + folder + "; name=home; path=https://example.org/",
          "/reg [R] HKCU\\Software\\KorvoLongPaths\\Count } " + in("reg.out"), "/rmdir " + folder}) {
      Run(line);
    }
    GTEST_SKIP() << "Linux takes no path of PATH_MAX (" << PATH_MAX
                 << ") or more in one call, and Wine's file layer hands it whole paths";
  }

  std::string textProgram;
  // Natively this also puts the registry store into the scratch folder; under Wine it is the prefix's registry.
  environment_ = program.RegisterTextProgram(textProgram);
  program.MakeFile("short.txt", "hello");
  program.MakeFolder("short-folder");
  Run("/finfo " + program.Path("short.txt") + " } " + program.Path("short-file.out"));
  Run("/finfo " + program.Path("short-folder") + " } " + program.Path("short-folder.out"));
  const auto shortFile = Fields(program.Read("short-file.out"));
  const auto shortFolder = Fields(program.Read("short-folder.out"));

  // /mkdir makes every level; /finfo then writes files down there.
  Run("/mkdir " + in("made"));
  ASSERT_TRUE(ExistsBelow(root, below("made"))) << "/mkdir at " << folder.size() << " characters";
  Run("/finfo " + program.Path("short.txt") + " } " + in("a.txt"));
  ASSERT_TRUE(ExistsBelow(root, below("a.txt")));

  // A file and a folder down there have the record a short path to the same kind of item has.
  Run("/finfo " + in("a.txt") + " } " + in("file.out"));
  const auto file = Fields(ReadBelow(root, below("file.out")));
  EXPECT_EQ(file[0], program.Path(below("a.txt")));
  EXPECT_EQ(file[1], program.Path(deep));
  EXPECT_EQ(file[2], "a.txt");
  EXPECT_EQ(file[7], shortFile[7]) << "type";
  EXPECT_EQ(file[9], shortFile[9]) << "program";
  EXPECT_FALSE(file[9].empty());
  Run("/finfo " + folder + " } " + in("folder.out"));
  const auto folderRecord = Fields(ReadBelow(root, below("folder.out")));
  EXPECT_EQ(folderRecord[0], program.Path(deep));
  EXPECT_EQ(folderRecord[7], shortFolder[7]) << "type";
  EXPECT_EQ(folderRecord[9], "");

  Run("/attr [+R] " + in("a.txt") + "###/finfo " + in("a.txt") + " } " + in("attr.out") + "###/attr [-R] " +
      in("a.txt"));
  EXPECT_NE(Fields(ReadBelow(root, below("attr.out")))[6].find('R'), std::string::npos);

  Run("/move " + in("a.txt") + " = " + in("b.txt"));
  EXPECT_TRUE(ExistsBelow(root, below("b.txt")));
  EXPECT_FALSE(ExistsBelow(root, below("a.txt")));
  Run("/del " + in("b.txt") + "###/del " + in("*.out"));
  EXPECT_FALSE(ExistsBelow(root, below("b.txt")));
  EXPECT_FALSE(ExistsBelow(root, below("file.out")));

  Run("/lnk destination=" + folder + "; name=editor; path=C:\\Tools\\ed.exe###/url destination=" + folder +
      "; name=home; path=https://example.org/");
  EXPECT_TRUE(ExistsBelow(root, below("editor.lnk")));
  EXPECT_NE(ReadBelow(root, below("home.url")).find("URL=https://example.org/"), std::string::npos);

  Run("/reg [+] HKCU\\Software\\KorvoLongPaths\\Count; 7; DWORD###/reg [R] HKCU\\Software\\KorvoLongPaths\\Count } " +
      in("reg.out") + "###/reg [-] HKCU\\Software\\KorvoLongPaths\\Count###/reg [-] HKCU\\Software\\KorvoLongPaths\\");
  EXPECT_EQ(ReadBelow(root, below("reg.out")), "7#\r\n");

  Run("/rmdir " + named("long"));
  EXPECT_FALSE(ExistsBelow(root, "long"));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongPathsE2e, ::testing::Values(300, 1000, 5000),
                         [](const auto& info) { return std::to_string(info.param) + "Characters"; });

}  // namespace
}  // namespace korvo::e2e
