// The in-memory double as a third layer under the contract tests. The tests set
// up and inspect real folders, so every call loads the test folders into the
// double, runs there, and writes the double's state back to the disk: what the
// tests see is what the double did. Attributes cross through the POSIX mapping.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "layer.h"
#include "memory_layer.h"
#include "memory_platform.h"
#include "platform/posix/platform_posix.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;

// Every test folder lives under a private temp folder, so the mirror never
// touches anything another program keeps in the shared one.
const fs::path& MirrorRoot() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "korvo-memory-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("TMPDIR", pattern.c_str(), 1);
    return fs::path(pattern);
  }();
  return root;
}

// Made before main, so every ScopedFolder lands inside the mirrored root.
const bool kRootMade = !MirrorRoot().empty();

struct MirrorRootRemover {
  ~MirrorRootRemover() {
    std::error_code ignored;
    fs::remove_all(MirrorRoot(), ignored);
  }
} remover;

std::wstring KeyOf(const fs::path& native) {
  std::wstring key = native.wstring();
  for (auto& c : key) {
    if (c == L'/') c = L'\\';
  }
  return key;
}

fs::path NativeOf(const std::wstring& key) {
  std::wstring native = key;
  for (auto& c : native) {
    if (c == L'\\') c = L'/';
  }
  return fs::path(native);
}

// File bytes are kept one character per byte, so contents survive the round trip unchanged.
std::wstring ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::wstring content;
  for (char c; in.get(c);) content.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return content;
}

std::string ToBytes(const std::wstring& content) {
  const std::wstring_view view(content);
  for (const wchar_t c : view) {
    if (c > 0xFF) return ToUtf8(content);
  }
  return std::string(content.begin(), content.end());
}

// Attributes cross through the POSIX layer's mapping.
FileSystem& PosixFileSystem() {
  static const std::unique_ptr<FileSystem> posix = CreateFileSystem();
  return *posix;
}

}  // namespace

MemoryPlatform& SharedMemoryPlatform() {
  static MemoryPlatform& platform = []() -> MemoryPlatform& {
    static MemoryPlatform made;
    made.recordCalls = false;
    // A desktop inside the mirrored root, which the tests only ask for by name.
    made.specialFolders[L"Desktop"] = KeyOf(MirrorRoot() / "Desktop");
    return made;
  }();
  return platform;
}

std::wstring HostPath(const std::wstring& path) { return NativeOf(path).wstring(); }

void LoadMirror() {
  MemoryPlatform& memory = SharedMemoryPlatform();
  memory.entries.clear();
  // Relative paths start where the process stands, as they do on the host.
  memory.currentFolder = KeyOf(fs::current_path());
  // The current folder is there for "." to name, as on the host; only the root is stored back.
  memory.AddFolder(memory.currentFolder);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(MirrorRoot(), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::wstring key = KeyOf(it->path());
    if (it->is_directory()) {
      memory.AddFolder(key);
    } else {
      memory.AddFile(key, ReadBytes(it->path()));
    }
    memory.Find(key)->attributes = PosixFileSystem().GetAttributes(key).value_or(-1);
  }
}

void StoreMirror() {
  MemoryPlatform& memory = SharedMemoryPlatform();
  const std::wstring rootKey = KeyOf(MirrorRoot());
  std::error_code ignored;
  // What the double no longer has goes first; a read-only file must not keep its folder.
  std::set<fs::path> gone;
  for (auto it = fs::recursive_directory_iterator(MirrorRoot(), ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    const auto* entry = memory.Find(KeyOf(it->path()));
    if (entry == nullptr || entry->folder != it->is_directory()) gone.insert(it->path());
  }
  for (const auto& path : gone) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  // Parents sort before their contents.
  for (const auto& [key, entry] : memory.entries) {
    if (key.size() <= rootKey.size() || key.compare(0, rootKey.size() + 1, rootKey + L"\\") != 0) continue;
    const fs::path native = NativeOf(key);
    if (entry.folder) {
      fs::create_directory(native, ignored);
    } else if (!fs::exists(native) || ReadBytes(native) != entry.content) {
      fs::permissions(native, fs::perms::owner_write, fs::perm_options::add, ignored);
      std::ofstream(native, std::ios::binary | std::ios::trunc) << ToBytes(entry.content);
    }
    if (PosixFileSystem().GetAttributes(key).value_or(-1) != entry.attributes) {
      PosixFileSystem().SetAttributes(key, entry.attributes & ~kAttributeDirectory);
    }
  }
}

std::unique_ptr<Platform> CreateLayer() { return CreateMirrorPlatform(); }

}  // namespace korvo::testing
