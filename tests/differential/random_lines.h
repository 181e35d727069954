// Seeded random command lines over a small fixture tree, shared by the tests
// that run one corpus on two platforms and compare what is left.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvo::testing {

struct FixtureFile {
  const wchar_t* path;
  const char* content;
  std::int32_t attributes;  // 0: none set
};

// The corpus is ASCII: its wide texts narrow one unit to one byte.
inline std::string Narrow(const std::wstring& text) { return {text.begin(), text.end()}; }

// A corpus path with the Windows separators turned into the native ones.
inline std::string Slashed(std::string path) {
  for (auto& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

inline const std::vector<FixtureFile> kFixtureFiles = {
    {L"a.txt", "alpha", 0},
    {L"b.tmp", "", 0},
    {L"c.tmp", "read-only", kAttributeReadOnly},
    {L"x", "hidden", kAttributeHidden | kAttributeSystem | kAttributeArchive},
    {L"Old\\sub\\deep.txt", "deep", 0},
    {L"F1\\x.txt", "f1", kAttributeArchive},
};
inline const std::vector<const wchar_t*> kFixtureFolders = {L"t", L"F2", L"Old\\sub"};
inline const std::wstring kFixtureKey = L"HKCU\\Software\\korvo\\";
inline const std::vector<std::wstring> kFixtureValues = {L"text", L"v1", L"v2"};

inline const std::vector<std::wstring> kFixtureNames = {
    L"a.txt",    L"b.tmp",  L"c.tmp",     L"x",     L"Old",     L"Old\\sub", L"Old\\sub\\deep.txt",
    L"t",        L"F1",     L"F1\\x.txt", L"F2",    L"new",     L"t\\",      L"F2\\",
    L"*.tmp",    L"*.txt",  L"?.txt",     L"F1\\*", L"missing", L"Old\\*",   L"new\\deeper",
    L"t\\a.txt", L"F2\\Old"};

struct LineOptions {
  bool registry = true;        ///< /reg commands among the others
  bool patternTargets = true;  ///< "*" or "?" in a name that /mkdir or /move would create
  std::wstring prefix;         ///< put before every name, such as "s7\" for a fixture
                               ///< in its own folder
  bool outputs = false;        ///< /lnk, /url and /finfo with "}" and "}}" outputs among the others
};

namespace detail {

inline std::wstring Pick(std::mt19937& random, const std::vector<std::wstring>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

inline std::wstring PickTarget(std::mt19937& random, const LineOptions& options) {
  static const std::vector<std::wstring> plain = [] {
    std::vector<std::wstring> names;
    for (const auto& name : kFixtureNames) {
      if (name.find_first_of(L"*?") == std::wstring::npos) names.push_back(name);
    }
    return names;
  }();
  return options.prefix + Pick(random, options.patternTargets ? kFixtureNames : plain);
}

inline std::wstring Attributes(std::mt19937& random) {
  std::wstring letters = random() % 2 ? L"+" : L"-";
  for (const wchar_t* letter : {L"R", L"H", L"S", L"A"}) {
    if (random() % 2) letters += letter;
  }
  return letters;
}

// A shortcut, an internet shortcut or a file-information record, into the fixture. Shortcuts
// go into the fixture's own folder (a subfolder of it made or not): a destination that is no
// folder would put them at the root of the drive.
inline std::wstring OutputCommand(std::mt19937& random, const LineOptions& options) {
  const auto name = [&] { return options.prefix + Pick(random, kFixtureNames); };
  static const std::vector<std::wstring> files = {L"out.txt", L"a.txt", L"t\\info.txt",
                                                  L"F1",      L"c.tmp", L"gone\\x.txt"};
  static const std::vector<std::wstring> subfolders = {L"", L"t", L"links", L"a.txt", L"new"};
  std::wstring base = options.prefix;
  if (!base.empty()) base.pop_back();
  if (base.empty()) base = L".";
  switch (random() % 3) {
    case 0: {
      const std::wstring subfolder = Pick(random, subfolders);
      return L"/lnk destination=" + base + L"; name=app; path=C:\\Tools\\app.exe" +
             (subfolder.empty() ? L"" : L"; folder=" + subfolder);
    }
    case 1: {
      const std::wstring subfolder = Pick(random, subfolders);
      return L"/url destination=" + base + L"; name=site; path=https://example.org/" +
             (subfolder.empty() ? L"" : L"; folder=" + subfolder);
    }
    default: {
      const std::wstring subject = name();
      const wchar_t* arrow = random() % 2 ? L" }} " : L" } ";
      return L"/finfo " + subject + arrow + options.prefix + Pick(random, files);
    }
  }
}

inline std::wstring RandomCommand(std::mt19937& random, const LineOptions& options) {
  const auto name = [&] { return options.prefix + Pick(random, kFixtureNames); };
  const std::uint32_t choices = options.registry ? 8 : 6;
  // The output commands come after the others, so that the corpora without them stay as they were.
  const std::uint32_t choice = random() % (options.outputs ? choices + 3 : choices);
  if (choice >= choices) return OutputCommand(random, options);
  switch (choice) {
    case 0: return L"/del " + name();
    case 1: return L"/rmdir " + name();
    case 2: return L"/mkdir " + PickTarget(random, options);
    // Later parts of a command are drawn first: the order the first corpus was
    // drawn in.
    case 3:
    case 4: {
      const std::wstring target = PickTarget(random, options);
      return L"/move " + name() + L" = " + target;
    }
    case 5: {
      const std::wstring target = name();
      return L"/attr [" + Attributes(random) + L"] " + target;
    }
    case 6: {
      const wchar_t* type = random() % 2 ? L"; REG_SZ" : L"; DWORD";
      const std::wstring data = std::to_wstring(random() % 100);
      return L"/reg [+] " + kFixtureKey + Pick(random, kFixtureValues) + L"; " + data + type;
    }
    default: return L"/reg [-] " + kFixtureKey + Pick(random, kFixtureValues);
  }
}

}  // namespace detail

/// One to four random commands joined by "###"; the same seed and options give
/// the same line.
inline std::wstring RandomLine(std::uint32_t seed, const LineOptions& options = {}) {
  std::mt19937 random(seed);
  std::wstring line;
  const int count = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < count; ++i) line += (i == 0 ? L"" : L"###") + detail::RandomCommand(random, options);
  return line;
}

}  // namespace korvo::testing
