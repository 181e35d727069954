// The random corpus of the differential test run by the Linux program and by
// the Windows program under Wine (and by the shipping i686 program beside the
// x86_64 one), each on its own copy of the fixture tree; the end trees (names,
// kinds, contents, read-only, hidden and system) must be the same when read
// from Linux through the POSIX mapping. Wine keeps its registry
// apart from the POSIX layer's store, so only the file system is compared.
// Every name keeps one case throughout: Linux names are case-sensitive,
// Windows' are not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixture_posix.h"
#include "program.h"
#include "random_lines.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;
using e2e::Env;

// What Wine keeps in the extended attribute: hidden and system, not archive.
constexpr std::int32_t kKept = kAttributeHidden | kAttributeSystem;
using e2e::Program;

// Every line works on its own copy of the fixture, in the folder named by its
// seed, so one program start can carry many lines without one line seeing
// another's work.
std::string SeedFolder(std::uint32_t seed) { return "s" + std::to_string(seed); }

// Read-only, hidden and system, as Windows shows them. Archive is left out:
// Wine reports it on every file and keeps no record of it. So is read-only on a
// folder: Wine ignores it there, where Windows and the POSIX layer keep it.
std::string Letters(const fs::path& path, const struct stat& info) {
  char value[64] = {};
  const auto size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  const unsigned long bits = size > 2 ? std::strtoul(value + 2, nullptr, 16) : 0;
  std::string letters;
  if (!S_ISDIR(info.st_mode) && (info.st_mode & 0222) == 0) letters += 'R';
  if (bits & kAttributeHidden) letters += 'H';
  if (bits & kAttributeSystem) letters += 'S';
  return letters;
}

// Entry -> kind, content and attribute letters, per seed folder.
using State = std::map<std::string, std::string>;

std::map<std::string, State> Tree(const fs::path& root) {
  std::map<std::string, State> seeds;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    const auto slash = relative.find('/');
    if (slash == std::string::npos) {
      seeds[relative];
      continue;
    }
    std::string key = relative.substr(slash + 1);
    for (auto& c : key) {
      if (c == '/') c = '\\';
    }
    struct stat info {};
    lstat(it->path().c_str(), &info);
    std::string description;
    if (S_ISDIR(info.st_mode)) {
      description = "folder";
    } else if (S_ISREG(info.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      description = "file \"" + std::string(std::istreambuf_iterator<char>(in), {}) + "\"";
    } else {
      description = "other";
    }
    seeds[relative.substr(0, slash)][key] = description + " " + Letters(it->path(), info);
  }
  return seeds;
}

// Runs the corpus through both programs, each on its own copies of the fixture, and
// compares their end trees seed by seed.
void ExpectSameEndTrees(const Program& first, const Program& second) {
  constexpr std::uint32_t kSeeds = 200;
  constexpr std::uint32_t kLinesPerStart = 25;  // a Wine start costs far more than the commands
  std::map<std::uint32_t, std::string> lines;
  for (std::uint32_t from = 1; from <= kSeeds; from += kLinesPerStart) {
    std::string batch;
    for (std::uint32_t seed = from; seed < from + kLinesPerStart && seed <= kSeeds; ++seed) {
      LineOptions options;
      options.registry = false;
      // "*" and "?" are plain characters in POSIX names and never valid in
      // Windows names, so a /mkdir or /move that would make such a name is left
      // out.
      options.patternTargets = false;
      const std::string prefix = SeedFolder(seed) + "\\";
      options.prefix.assign(prefix.begin(), prefix.end());
      lines[seed] = Narrow(RandomLine(seed, options));
      for (const Program* program : {&first, &second}) MakeFixture(program->Root() / SeedFolder(seed), kKept);
      batch += (batch.empty() ? "" : "###") + lines[seed];
    }
    for (const Program* program : {&first, &second}) {
      const auto result = program->Run(batch);
      ASSERT_FALSE(result.timedOut) << batch;
      EXPECT_EQ(result.exitStatus, 0) << batch;
    }
  }

  const auto firstTree = Tree(first.Root());
  const auto secondTree = Tree(second.Root());
  // Two programs that did nothing would agree too: most lines must have changed
  // their tree.
  MakeFixture(first.Root() / "untouched", kKept);
  const State untouched = Tree(first.Root()).at("untouched");
  int changed = 0;
  for (const auto& [seed, line] : lines) changed += firstTree.at(SeedFolder(seed)) != untouched;
  EXPECT_GT(changed, static_cast<int>(kSeeds) / 2);
  for (const auto& [seed, line] : lines) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + line);
    const std::string folder = SeedFolder(seed);
    ASSERT_TRUE(firstTree.count(folder) && secondTree.count(folder));
    EXPECT_EQ(firstTree.at(folder), secondTree.at(folder));
  }
}

TEST(NativeAndWine, SameCorpusEndsInTheSameTree) {
  Program native(Env("KORVO_NATIVE_PROGRAM"), false);
  Program wine(Env("KORVO_WINE_PROGRAM"), true);
  for (const Program* program : {&native, &wine}) {
    if (const auto why = program->Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  ExpectSameEndTrees(native, wine);
}

// The shipping i686 program (KORVO_WINE32_PROGRAM, through KORVO_WINE32_RUN) against the
// x86_64 one: pointer size, calling convention and runtime are all that differ.
TEST(ShippingAndX64Programs, SameCorpusEndsInTheSameTree) {
  Program x64(Env("KORVO_WINE_PROGRAM"), true);
  Program shipping(Env("KORVO_WINE32_PROGRAM"), true, Env("KORVO_WINE32_RUN"));
  if (Env("KORVO_WINE32_RUN").empty()) GTEST_SKIP() << "KORVO_WINE32_RUN is not set (the mingw-x86 suite sets it)";
  for (const Program* program : {&x64, &shipping}) {
    if (const auto why = program->Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  ExpectSameEndTrees(x64, shipping);
}

}  // namespace
}  // namespace korvo::testing
