// Seeded random command lines over a small tree, run on the in-memory double and
// on the POSIX layer in a scratch folder; the end states (tree, file contents,
// attributes, registry values) must be the same. Names keep their exact case,
// since the double compares names as Windows does and POSIX does not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "frontend/start_up.h"
#include "memory_platform.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/platform_posix.h"
#include "random_lines.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;

// What a run leaves: entry -> kind, content and R/H/S/A bits; value name -> text.
using State = std::map<std::wstring, std::string>;

constexpr std::int32_t kCompared = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;

// A name holding "*" or "?" (possible on both, never on Windows) reads as a pattern, not by its attributes.
std::string Describe(const std::wstring& name, bool folder, const std::string& content, std::int32_t attributes) {
  const bool pattern = name.find_first_of(L"*?") != std::wstring::npos;
  return (folder ? "folder" : "file \"" + content + "\"") +
         (pattern ? "" : " attributes " + std::to_string(attributes & kCompared));
}

State RegistryState(Registry& registry, State state) {
  for (const auto& name : kFixtureValues) {
    try {
      state[kFixtureKey + name] = "value " + ToUtf8(registry.Read(kFixtureKey + name));
    } catch (const Error&) {
      state[kFixtureKey + name] = "missing";
    }
  }
  return state;
}

State RunInMemory(const std::wstring& line) {
  MemoryPlatform platform;
  platform.recordCalls = false;
  for (const auto& folder : kFixtureFolders) platform.AddFolder(folder);
  for (const auto& file : kFixtureFiles) {
    platform.AddFile(file.path, FromUtf8(file.content), file.attributes == 0 ? kAttributeNormal : file.attributes);
  }
  platform.SetRegistryValue(kFixtureKey + L"text", std::wstring(L"value"), RegistryType::kString);
  platform.commandLine = line;
  StartUp(platform);
  State state;
  for (const auto& [key, entry] : platform.entries) {
    state[key] = Describe(key, entry.folder, ToUtf8(entry.content), entry.attributes);
  }
  return RegistryState(*platform.CreateRegistry(), state);
}

// Runs in the scratch folder as the current folder, with its own registry store.
class PosixRun {
 public:
  PosixRun() : previous_(fs::current_path()) {
    setenv("XDG_DATA_HOME", folder_.Native(L"data").c_str(), 1);
    fs::create_directories(folder_.Native(L"tree"));
    fs::current_path(folder_.Native(L"tree"));
  }
  ~PosixRun() { fs::current_path(previous_); }
  PosixRun(const PosixRun&) = delete;
  PosixRun& operator=(const PosixRun&) = delete;

  State Run(const std::wstring& line) {
    char program[] = "korvo";
    char* none[] = {program, nullptr};
    auto setup = CreatePlatform(1, none);
    for (const auto& folder : kFixtureFolders) fs::create_directories(fs::path(ToNativePath(folder)));
    for (const auto& file : kFixtureFiles) {
      if (const fs::path parent = fs::path(ToNativePath(file.path)).parent_path(); !parent.empty()) {
        fs::create_directories(parent);
      }
      std::ofstream(ToNativePath(file.path), std::ios::binary) << file.content;
      if (file.attributes != 0) setup->CreateFileSystem()->SetAttributes(file.path, file.attributes);
    }
    setup->CreateRegistry()->Write(kFixtureKey + L"text", std::wstring(L"value"), RegistryType::kString);

    std::string text = ToUtf8(line);
    char* argv[] = {program, text.data(), nullptr};
    StartUp(*CreatePlatform(2, argv));

    State state;
    for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it) {
      std::wstring key = it->path().lexically_relative(".").wstring();
      for (auto& c : key) {
        if (c == L'/') c = L'\\';
      }
      std::ifstream in(it->path(), std::ios::binary);
      const std::string content = it->is_directory() ? "" : std::string(std::istreambuf_iterator<char>(in), {});
      state[key] =
          Describe(key, it->is_directory(), content, setup->CreateFileSystem()->GetAttributes(key).value_or(-1));
    }
    return RegistryState(*setup->CreateRegistry(), state);
  }

 private:
  ScopedFolder folder_;
  fs::path previous_;
};

TEST(Differential, MemoryDoubleAndPosixLayerEndTheSame) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const std::wstring line = RandomLine(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + ToUtf8(line));
    const State memory = RunInMemory(line);
    PosixRun posix;
    EXPECT_EQ(memory, posix.Run(line));
  }
}

}  // namespace
}  // namespace korvo::testing
