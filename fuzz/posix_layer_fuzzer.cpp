// Arbitrary bytes as the command line, run by the real POSIX layer inside a
// scratch folder that holds a small tree of files, folders and a registry
// store. The input is rewritten first so that no path can leave the scratch
// folder: no path starts with a separator, no ".." survives, the all-users
// special folders (fixed system paths) cannot be named, and home, data and
// configuration folders point into the scratch folder. The tree is put back
// after every input. Rewriting cannot close every way out (a shortcut whose
// destination names no folder goes to the root of the file system), so the
// target also confines itself at start (Landlock) to writing beneath its
// scratch folder and libFuzzer's output folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "confine_posix.h"
#include "frontend/start_up.h"
#include "platform/platform.h"
#include "platform/posix/platform_posix.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path root;
  fs::path work;  // the current folder while an input runs
  fs::path home;
  fs::path canary;  // outside the work tree: must survive every input
};

const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "korvo-fuzz-posix-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    Scratch made{pattern, fs::path(pattern) / "work", fs::path(pattern) / "home", fs::path(pattern) / "canary"};
    setenv("HOME", made.home.c_str(), 1);
    setenv("XDG_DATA_HOME", (made.home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (made.home / ".config").c_str(), 1);
    std::ofstream(made.canary) << "canary";
    return made;
  }();
  return scratch;
}

struct ScratchRemover {
  ~ScratchRemover() {
    std::error_code ignored;
    fs::remove_all(TheScratch().root, ignored);
  }
} remover;

void MakeFile(const fs::path& path, const char* bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Puts the tree back: everything korvo may have changed is made again.
void ResetTree(korvo::FileSystem& fileSystem) {
  const Scratch& scratch = TheScratch();
  std::error_code ignored;
  for (const auto& top : {scratch.work, scratch.home}) {
    for (auto it = fs::recursive_directory_iterator(top, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(top, ignored);
  }
  fs::create_directories(scratch.work / "Old/sub");
  fs::create_directories(scratch.work / "t");
  fs::create_directories(scratch.home / "Desktop");
  fs::create_directories(scratch.home / ".local/share/applications");
  MakeFile(scratch.work / "a.txt", "alpha");
  MakeFile(scratch.work / "b.tmp", "");
  MakeFile(scratch.work / "c.tmp", "read-only");
  MakeFile(scratch.work / "x", "hidden");
  MakeFile(scratch.work / "Old/sub/deep.txt", "deep");
  MakeFile(scratch.work / "\xD1\x91\xD0\xB6\xD0\xB8\xD0\xBA.txt", "hedgehog");
  if (::chdir(scratch.work.c_str()) != 0) std::abort();
  fileSystem.SetAttributes(L"c.tmp", korvo::kAttributeReadOnly);
  fileSystem.SetAttributes(L"x", korvo::kAttributeHidden | korvo::kAttributeSystem | korvo::kAttributeArchive);
}

bool NameCharacter(unsigned char c) {
  return c >= 0x80 || std::isalnum(c) != 0 ||
         std::string_view("_-.*?:~$,").find(static_cast<char>(c)) != std::string_view::npos;
}

// Where `word` (lower case) starts in `text` at or after `from`, in any case; npos when nowhere.
std::size_t LowerFind(const std::string& text, std::string_view word, std::size_t from) {
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    std::size_t matched = 0;
    while (matched < word.size() &&
           std::tolower(static_cast<unsigned char>(text[at + matched])) == static_cast<unsigned char>(word[matched])) {
      ++matched;
    }
    if (matched == word.size()) return at;
  }
  return std::string::npos;
}

// The input as a command line that cannot name anything outside the work tree.
std::string Contained(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  bool commandWordSeen = false;  // in this "###" piece
  bool inCommandWord = false;    // right after the command's "/": "/del/etc" would name "/etc"
  for (std::size_t i = 0; i < line.size(); ++i) {
    char& c = line[i];
    if (c == '\0') c = ' ';  // an argument cannot hold NUL
    if (line.compare(i, 3, "###") == 0) commandWordSeen = false;
    if (c == '.' && i > 0 && line[i - 1] == '.') c = ',';
    if (c == '?' && i > 0 && line[i - 1] == '/') c = '_';  // the help would print on every input
    if (c == '/' && !commandWordSeen) {
      commandWordSeen = true;
      inCommandWord = true;
      continue;
    }
    if (c == '/' || c == '\\') {
      // Any other separator must follow a name, and not the command word.
      if (inCommandWord || i == 0 || !NameCharacter(static_cast<unsigned char>(line[i - 1]))) c = '_';
    }
    if (!NameCharacter(static_cast<unsigned char>(c))) inCommandWord = false;
  }
  // An empty shortcut destination is the root of the file system: name the work tree instead.
  for (std::size_t at = 0; (at = LowerFind(line, "destination=", at)) != std::string::npos;) {
    at += 12;
    std::size_t end = at;
    while (end < line.size() && static_cast<unsigned char>(line[end]) <= 0x20) ++end;
    if (end == line.size() || line[end] == ';' || line[end] == '#' || line[end] == '}') line.insert(at, ".");
  }
  // The all-users folders are fixed system paths.
  for (std::size_t at = 0; at + 8 <= line.size(); ++at) {
    std::string piece = line.substr(at, 8);
    for (auto& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (piece == "allusers") line[at + 3] = '_';
  }
  return line;
}

}  // namespace

// Before libFuzzer reads its flags: it writes new inputs to the first corpus folder
// and findings at the artifact prefix, and nowhere else.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::vector<fs::path> outputs;
  bool corpusSeen = false;
  for (int i = 1; i < *argc; ++i) {
    const std::string_view argument = (*argv)[i];
    std::string_view path;
    if (argument.starts_with("-artifact_prefix=")) {
      path = argument.substr(argument.find('=') + 1);
      if (!path.ends_with('/')) path = path.substr(0, path.rfind('/') + 1);
    } else if (argument.starts_with("-exact_artifact_path=")) {
      path = argument.substr(argument.find('=') + 1);
      path = path.substr(0, path.rfind('/') + 1);
    } else if (!argument.starts_with('-') && !corpusSeen && fs::is_directory(argument)) {
      corpusSeen = true;
      path = argument;
    }
    if (!path.empty()) outputs.emplace_back(path);
  }
  korvo::testing::ConfineToScratch(outputs);
  return 0;
}

extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=10"; }

// GIO's MIME and application caches live until the process ends (about 100 bytes,
// the same after one input or thousands); the leak check at exit would take them
// for korvo's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static char program[] = "korvo";
  static char* noArguments[] = {program, nullptr};
  static const std::unique_ptr<korvo::Platform> fixturePlatform = korvo::CreatePlatform(1, noArguments);
  // GIO and SQLite keep process-wide state from their first use on; made here,
  // outside any input, it is not taken for a leak of the first input that asks.
  static const bool warmedUp = [] {
    ResetTree(*fixturePlatform->CreateFileSystem());
    static char warmUp[] =
        "/finfo a.txt } w.txt###/reg [+] HKCU\\Software\\korvo\\v; 1; DWORD###/reg [R] "
        "HKCU\\Software\\korvo\\v } r.txt";
    char* argv[] = {program, warmUp, nullptr};
    korvo::StartUp(*korvo::CreatePlatform(2, argv));
    return true;
  }();
  (void)warmedUp;
  ResetTree(*fixturePlatform->CreateFileSystem());

  std::string line = Contained(data, size);
  char* argv[] = {program, line.data(), nullptr};
  const auto platform = korvo::CreatePlatform(2, argv);
  korvo::StartUp(*platform);

  // Nothing outside the work tree may change.
  struct stat info {};
  if (::stat(TheScratch().canary.c_str(), &info) != 0) __builtin_trap();
  return 0;
}
