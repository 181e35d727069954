// The dry run against the real run, by the built program (natively, and the Windows build under
// Wine): seeded random lines over a fixture tree and registry key run dry first, which must leave
// the tree (and natively the registry store) the same to the byte and every registry value as it
// was; then for real on the same state. The dry run's outcome lines must be the real run's, piece
// by piece, and its "would:" lines, played over the tree and values as they stood, must give what
// the real run left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_posix.h"
#include "program.h"
#include "random_lines.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;
using e2e::Env;
using e2e::Program;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string DosAttribute(const fs::path& path) {
  char value[64] = {};
  const auto size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

// Folders of the scratch folder that are the test's, not the fixture's.
const std::vector<std::string> kOwnFolders = {"traces", "reg-state", "xdg-config"};

bool Own(const std::string& relative) {
  const std::string top = relative.substr(0, relative.find('/'));
  return std::find(kOwnFolders.begin(), kOwnFolders.end(), top) != kOwnFolders.end();
}

// Every entry to the byte: kind, mode, DOS attributes, contents, size and modification time.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& root) {
  Snapshot snapshot;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (Own(relative)) continue;
    struct stat info {};
    lstat(it->path().c_str(), &info);
    std::ostringstream description;
    description << std::oct << info.st_mode << std::dec << " " << info.st_size << " " << info.st_mtim.tv_sec << "."
                << info.st_mtim.tv_nsec << " [" << DosAttribute(it->path()) << "]";
    if (S_ISREG(info.st_mode)) description << " " << ReadBytes(it->path());
    snapshot[relative] = description.str();
  }
  return snapshot;
}

// Names the entries that differ, not the whole trees.
void ExpectSame(const Snapshot& before, const Snapshot& after) {
  for (const auto& [path, description] : before) {
    const auto found = after.find(path);
    EXPECT_TRUE(found != after.end() && found->second == description)
        << path << ": " << description << " became " << (found == after.end() ? "missing" : found->second);
  }
  for (const auto& [path, description] : after) EXPECT_TRUE(before.count(path)) << path << " appeared";
}

// An entry as a run leaves it, in what a trace's effects can tell: its kind, its attribute
// letters, and its contents where the batch did not write them (else how many lines it has).
struct Entry {
  bool folder = false;
  std::string letters;
  std::string content;
  bool written = false;  // contents the batch wrote: only `lines` is known
  long lines = -1;       // -1: not counted
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

void PrintTo(const Entry& entry, std::ostream* out) {
  *out << (entry.folder ? "folder" : "file") << " [" << entry.letters << "] ";
  if (entry.written) {
    *out << "written";
    if (entry.lines >= 0) *out << ", " << entry.lines << " lines";
  } else if (!entry.folder) {
    *out << '"' << entry.content << '"';
  }
}

long CountLines(const std::string& bytes) {
  long lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  return lines;
}

class Comparison {
 public:
  explicit Comparison(const Program& program) : program_(program) {}

  // The tree as the program's layer shows its attributes: read-only of a folder and the archive
  // bit only natively (Wine keeps neither).
  Tree Read() const {
    Tree tree;
    const fs::path& root = program_.Root();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string relative = it->path().lexically_relative(root).string();
      if (Own(relative) || relative.starts_with("xdg-data")) continue;
      struct stat info {};
      lstat(it->path().c_str(), &info);
      Entry entry;
      entry.folder = S_ISDIR(info.st_mode);
      const std::string stored = DosAttribute(it->path());
      const unsigned long bits = stored.size() > 2 ? std::strtoul(stored.c_str() + 2, nullptr, 16) : 0;
      if ((info.st_mode & 0222) == 0 && !(entry.folder && program_.UnderWine())) entry.letters += 'R';
      if (bits & kAttributeHidden) entry.letters += 'H';
      if (bits & kAttributeSystem) entry.letters += 'S';
      if ((bits & kAttributeArchive) && !program_.UnderWine()) entry.letters += 'A';
      if (!entry.folder) entry.content = ReadBytes(it->path());
      tree[relative] = entry;
    }
    return tree;
  }

  // Plays a trace's effects over the tree and registry values as they stood.
  void Play(const std::vector<std::string>& effects, Tree& tree, std::map<std::string, std::string>& values) const {
    for (std::size_t i = 0; i < effects.size(); ++i) {
      const std::string& effect = effects[i];
      SCOPED_TRACE(effect);
      std::size_t count = 0;
      if (std::sscanf(effect.c_str(), "delete %zu entries", &count) == 1) {
        ASSERT_LE(i + count, effects.size() - 1);
        for (std::size_t k = 1; k <= count; ++k) EXPECT_TRUE(effects[i + k].starts_with("delete ")) << effects[i + k];
        continue;
      }
      if (Take(effect, "delete folder ") || Take(effect, "delete ")) {
        if (effect.starts_with("delete registry value ")) {
          values[Registry(effect, "delete registry value ")] = "missing";
          continue;
        }
        const std::string path =
            Relative(Rest(effect, effect.starts_with("delete folder ") ? "delete folder " : "delete "));
        EXPECT_TRUE(tree.count(path)) << "deletes what is not there";
        Erase(tree, path);
      } else if (Take(effect, "create folder ")) {
        Entry folder;
        folder.folder = true;
        tree[Relative(Rest(effect, "create folder "))] = folder;
      } else if (Take(effect, "move ") || Take(effect, "replace ")) {
        const std::string both = Rest(effect, effect.starts_with("move ") ? "move " : "replace ");
        const std::size_t arrow = both.find(" -> ");
        const std::string from = Relative(both.substr(0, arrow));
        const std::string to = Relative(both.substr(arrow + 4));
        Erase(tree, to);
        Tree moved;
        for (auto it = tree.begin(); it != tree.end();) {
          if (it->first == from || it->first.starts_with(from + "/")) {
            moved[to + it->first.substr(from.size())] = it->second;
            it = tree.erase(it);
          } else {
            ++it;
          }
        }
        tree.merge(moved);
      } else if (Take(effect, "set attributes ")) {
        const std::string rest = Rest(effect, "set attributes ");
        const std::size_t blank = rest.find(' ');
        Entry& entry = tree[Relative(rest.substr(blank + 1))];
        bool on = true;
        for (const char c : rest.substr(0, blank)) {
          if (c == '+' || c == '-') {
            on = c == '+';
          } else if ((c == 'A' && program_.UnderWine()) || (c == 'R' && entry.folder && program_.UnderWine())) {
            continue;
          } else if (on && entry.letters.find(c) == std::string::npos) {
            entry.letters += c;
          } else if (!on) {
            entry.letters.erase(std::remove(entry.letters.begin(), entry.letters.end(), c), entry.letters.end());
          }
        }
        std::string ordered;
        for (const char c : std::string("RHSA")) {
          if (entry.letters.find(c) != std::string::npos) ordered += c;
        }
        entry.letters = ordered;
      } else if (Take(effect, "write shortcut ") || Take(effect, "write internet shortcut ")) {
        const std::string rest =
            Rest(effect, effect.starts_with("write shortcut ") ? "write shortcut " : "write internet shortcut ");
        Written(tree, Relative(rest.substr(0, rest.rfind(" ("))), -1);
      } else if (Take(effect, "write ") || Take(effect, "append ")) {
        const bool append = effect.starts_with("append ");
        long lines = 0;
        std::sscanf(effect.c_str() + (append ? 7 : 6), "%ld", &lines);
        const std::string path = Relative(effect.substr(effect.find(" to ") + 4));
        long before = 0;
        if (append && tree.count(path)) {
          before = tree[path].written ? tree[path].lines : CountLines(tree[path].content);
        }
        Written(tree, path, before < 0 ? -1 : before + lines);
      } else if (Take(effect, "set ")) {
        const std::string rest = Rest(effect, "set ");
        const std::size_t equals = rest.find(" = ");
        const std::string name = rest.substr(0, equals);
        const std::string text = rest.substr(equals + 3, rest.rfind(" (") - equals - 3);
        values[name] = "value " + text;
      } else {
        ADD_FAILURE() << "an effect of no known form";
      }
    }
  }

  // Counts the lines of the files the batch wrote, so they compare with what the effects said.
  static void CountWritten(const Tree& model, Tree& tree) {
    for (auto& [path, entry] : tree) {
      const auto found = model.find(path);
      if (found == model.end() || !found->second.written) continue;
      entry.written = true;
      entry.lines = found->second.lines < 0 ? -1 : CountLines(entry.content);
      entry.content.clear();
    }
  }

 private:
  static bool Take(const std::string& effect, const char* head) { return effect.starts_with(head); }
  static std::string Rest(const std::string& effect, const char* head) { return effect.substr(std::strlen(head)); }
  static std::string Registry(const std::string& effect, const char* head) { return Rest(effect, head); }

  // A path the program wrote, made relative to the scratch folder.
  std::string Relative(const std::string& path) const {
    std::string root = program_.Path("");
    while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    EXPECT_TRUE(path.size() > root.size() && path.compare(0, root.size(), root) == 0) << path << " is not in " << root;
    return Slashed(path.substr(std::min(path.size(), root.size() + 1)));
  }

  static void Erase(Tree& tree, const std::string& path) {
    for (auto it = tree.begin(); it != tree.end();) {
      it = it->first == path || it->first.starts_with(path + "/") ? tree.erase(it) : std::next(it);
    }
  }

  static void Written(Tree& tree, const std::string& path, long lines) {
    Entry entry;
    if (const auto found = tree.find(path); found != tree.end()) entry.letters = found->second.letters;
    entry.written = true;
    entry.lines = lines;
    tree[path] = entry;
  }

  const Program& program_;
};

constexpr const char* kKey = "HKCU\\Software\\korvo\\";

// Runs the program with its registry store in the scratch folder (natively; Wine keeps its own).
e2e::RunResult RunIn(const Program& program, const std::string& line, std::vector<std::string> environment = {}) {
  environment.push_back("XDG_DATA_HOME=" + (program.Root() / "xdg-data").string());
  environment.push_back("XDG_CONFIG_HOME=" + (program.Root() / "xdg-config").string());
  return program.Run(line, environment);
}

// The fixture values through the program itself, each read into a file of its own.
std::map<std::string, std::string> ReadValues(const Program& program) {
  fs::remove_all(program.Root() / "reg-state");
  fs::create_directories(program.Root() / "reg-state");
  std::string line;
  for (const auto& name : kFixtureValues) {
    line += (line.empty() ? "" : "###") + std::string("/reg [R] ") + kKey + Narrow(name) + " } " +
            program.Path("reg-state\\" + Narrow(name) + ".txt");
  }
  EXPECT_EQ(RunIn(program, line).exitStatus, 0);
  std::map<std::string, std::string> values;
  for (const auto& name : kFixtureValues) {
    const fs::path file = program.Root() / "reg-state" / (Narrow(name) + ".txt");
    std::string text = fs::exists(file) ? ReadBytes(file) : std::string();
    values[kKey + Narrow(name)] = fs::exists(file) ? "value " + text.substr(0, text.rfind("#\r\n")) : "missing";
  }
  return values;
}

// A trace's lines without their stamps, split into outcome lines and "would:" effects.
struct Traced {
  std::vector<std::string> outcomes;
  std::vector<std::string> effects;
};

Traced ReadTrace(const fs::path& file) {
  Traced traced;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t stamp = line.find("] ");
    const std::string rest = stamp == std::string::npos ? line : line.substr(stamp + 2);
    const std::size_t would = rest.find(" would: ");
    const bool effect = would != std::string::npos && rest.find_first_not_of("0123456789") == would;
    if (effect) {
      traced.effects.push_back(rest.substr(would + 8));
    } else {
      traced.outcomes.push_back(rest);
    }
  }
  return traced;
}

// Runs `batch` dry and then for real over the scratch folder as it stands (`label` names the traces):
// the dry run changes nothing, its outcome lines are the real run's and its effects, played over
// the tree and values as they stood, give what the real run left. Returns how many effects it had.
int ExpectBatchForeseen(const Program& program, const std::string& batch, const std::string& label) {
  const fs::path& root = program.Root();
  fs::create_directories(root / "traces");
  std::string setup = std::string("/reg [+] ") + kKey + "text; value; REG_SZ";
  for (const char* name : {"v1", "v2"}) setup += std::string("###/reg [-] ") + kKey + name;
  EXPECT_EQ(RunIn(program, setup).exitStatus, 0);

  const auto values = ReadValues(program);
  const Snapshot before = Take(root);
  const Tree tree = Comparison(program).Read();
  const std::string separator = program.UnderWine() ? "\\" : "/";
  const std::string dryTrace = "traces" + separator + "dry" + label + ".txt";
  const std::string realTrace = "traces" + separator + "real" + label + ".txt";
  const auto dry = RunIn(program, batch, {"KORVO_DRY_RUN=1", "KORVO_TRACE=" + program.Path(dryTrace)});
  EXPECT_FALSE(dry.timedOut);
  if (dry.timedOut) return 0;
  EXPECT_EQ(dry.exitStatus, 0);
  // Nothing changed, to the byte: no entry, attribute, time stamp, registry store or value.
  ExpectSame(before, Take(root));
  EXPECT_EQ(values, ReadValues(program));

  const auto real = RunIn(program, batch, {"KORVO_TRACE=" + program.Path(realTrace)});
  EXPECT_FALSE(real.timedOut);
  if (real.timedOut) return 0;
  const Traced dryLines = ReadTrace(root / Slashed(dryTrace));
  const Traced realLines = ReadTrace(root / Slashed(realTrace));
  EXPECT_TRUE(realLines.effects.empty());
  EXPECT_EQ(dryLines.outcomes.size(), realLines.outcomes.size());
  const std::size_t common = std::min(dryLines.outcomes.size(), realLines.outcomes.size());
  for (std::size_t i = 0; i < common; ++i) EXPECT_EQ(dryLines.outcomes[i], realLines.outcomes[i]);
  for (std::size_t i = common; i < dryLines.outcomes.size(); ++i) ADD_FAILURE() << "dry only: " << dryLines.outcomes[i];
  for (std::size_t i = common; i < realLines.outcomes.size(); ++i)
    ADD_FAILURE() << "real only: " << realLines.outcomes[i];
  // Which piece an entry's difference came from is read off the dry run's trace.
  const auto piecesOf = [&](const std::string& path) {
    std::string pieces;
    for (const auto& line : dryLines.outcomes) {
      if (line.find(path.substr(0, path.find('/')) + "\\") != std::string::npos) pieces += "\n  " + line;
    }
    for (const auto& line : dryLines.effects) {
      if (line.find(path.substr(0, path.find('/')) + separator) != std::string::npos) pieces += "\n  would: " + line;
    }
    return pieces;
  };

  Comparison comparison(program);
  Tree predicted = tree;
  auto predictedValues = values;
  comparison.Play(dryLines.effects, predicted, predictedValues);
  Tree after = comparison.Read();
  Comparison::CountWritten(predicted, after);
  for (const auto& [path, entry] : after) {
    EXPECT_TRUE(predicted.count(path) && predicted.at(path) == entry)
        << path << " is " << ::testing::PrintToString(entry) << ", foreseen "
        << (predicted.count(path) ? ::testing::PrintToString(predicted.at(path)) : "missing") << piecesOf(path);
  }
  for (const auto& [path, entry] : predicted)
    EXPECT_TRUE(after.count(path)) << path << " was foreseen" << piecesOf(path);
  EXPECT_EQ(predictedValues, ReadValues(program));
  return static_cast<int>(dryLines.effects.size());
}

void ExpectDryRunPredictsRealRun(const Program& program) {
  constexpr std::uint32_t kSeeds = 500;
  constexpr std::uint32_t kLinesPerStart = 25;  // a Wine start costs far more than the commands
  const fs::path& root = program.Root();
  int effectsSeen = 0;
  for (std::uint32_t from = 1; from <= kSeeds; from += kLinesPerStart) {
    std::string batch;
    for (std::uint32_t seed = from; seed < from + kLinesPerStart && seed <= kSeeds; ++seed) {
      LineOptions options;
      options.outputs = true;
      // "*" and "?" are no characters of a Windows name.
      options.patternTargets = !program.UnderWine();
      const std::string folder = "s" + std::to_string(seed);
      options.prefix.assign(folder.begin(), folder.end());
      options.prefix += L"\\";
      fs::remove_all(root / folder);
      MakeFixture(root / folder, kAttributeHidden | kAttributeSystem | kAttributeArchive);
      batch += (batch.empty() ? "" : "###") + Narrow(RandomLine(seed, options));
    }
    SCOPED_TRACE("seeds from " + std::to_string(from));
    effectsSeen += ExpectBatchForeseen(program, batch, std::to_string(from));
  }
  // A dry run that foresaw nothing would agree with nothing changed.
  EXPECT_GT(effectsSeen, static_cast<int>(kSeeds));
}

// A shortcut whose destination is neither a folder nor a special-folder word goes to the root of
// the drive, its folder key taken from there: here a path from the root back into the scratch
// folder (the root itself is no place a test may write).
void ExpectShortcutsAtTheRootForeseen(const Program& program) {
  const std::string scratch = program.Path("rooted");
  // The scratch folder as the real run reaches it from the root of its drive: no drive, no leading separator.
  const std::string fromRoot = scratch.substr(scratch.find_first_of("\\/") + 1);
  fs::remove_all(program.Root() / "rooted");
  program.MakeFolder("rooted/there");
  const std::vector<std::string> lines = {
      "/lnk destination=" + program.Path("rooted\\gone") + "; name=a; path=C:\\Tools\\a.exe; folder=" + fromRoot +
          "\\there",
      "/url destination=" + program.Path("rooted\\gone") + "; name=b; path=https://example.org/; folder=" + fromRoot +
          "\\made",
      "/lnk destination=nowhere; name=c; path=C:\\Tools\\c.exe; folder=" + fromRoot + "\\there",
  };
  std::string batch;
  for (const auto& line : lines) batch += (batch.empty() ? "" : "###") + line;
  EXPECT_GT(ExpectBatchForeseen(program, batch, "rooted"), 2);
  EXPECT_TRUE(program.Exists("rooted/there/a.lnk"));
  EXPECT_TRUE(program.Exists("rooted/made/b.url"));
  EXPECT_TRUE(program.Exists("rooted/there/c.lnk"));
}

TEST(DryRun, NativeProgramForeseesItsRealRun) {
  Program native(Env("KORVO_NATIVE_PROGRAM"), false);
  if (const auto why = native.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  ExpectDryRunPredictsRealRun(native);
}

TEST(DryRun, NativeProgramForeseesShortcutsAtTheRootOfTheDrive) {
  Program native(Env("KORVO_NATIVE_PROGRAM"), false);
  if (const auto why = native.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  ExpectShortcutsAtTheRootForeseen(native);
}

TEST(DryRun, WindowsProgramForeseesItsRealRun) {
  Program wine(Env("KORVO_WINE_PROGRAM"), true);
  if (const auto why = wine.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  ExpectDryRunPredictsRealRun(wine);
}

TEST(DryRun, WindowsProgramForeseesShortcutsAtTheRootOfTheDrive) {
  Program wine(Env("KORVO_WINE_PROGRAM"), true);
  if (const auto why = wine.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  ExpectShortcutsAtTheRootForeseen(wine);
}

}  // namespace
}  // namespace korvo::testing
