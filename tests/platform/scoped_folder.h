// A temp folder for one contract test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace korvo::testing {

class ScopedFolder {
 public:
  ScopedFolder() {
    std::random_device random;
    root_ =
        std::filesystem::temp_directory_path() / ("korvo-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  ~ScopedFolder() {
    std::error_code ignored;
    // Read-only entries (set by the tests) must not keep the folder alive.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
    }
    std::filesystem::remove_all(root_, ignored);
  }
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

  /// The native path of a name inside the folder.
  std::filesystem::path Native(const std::wstring& relative = L"") const {
    return relative.empty() ? root_ : root_ / relative;
  }
  /// The path text korvo's layer is given, with "\" separators.
  std::wstring Path(const std::wstring& relative = L"") const {
    std::wstring text = Native(relative).wstring();
    for (auto& c : text) {
      if (c == L'/') c = L'\\';
    }
    return text;
  }
  /// Creates a file with the given bytes, and its parent folders.
  void MakeFile(const std::wstring& relative, const std::string& bytes = "x") const {
    std::filesystem::create_directories(Native(relative).parent_path());
    std::ofstream(Native(relative), std::ios::binary) << bytes;
  }
  void MakeFolder(const std::wstring& relative) const { std::filesystem::create_directories(Native(relative)); }
  bool Exists(const std::wstring& relative) const { return std::filesystem::exists(Native(relative)); }
  std::string Read(const std::wstring& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace korvo::testing
