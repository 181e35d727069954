// Runs a folder path through a FolderPathWalk and, in a twin folder, through
// the whole-path calls, so a test can hold the two to the same answers.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "layer.h"
#include "scoped_folder.h"

namespace korvo::testing {

/// Each level's answers, in order: exists (E), created (C) or neither (-); then every entry made.
struct WalkOutcome {
  std::wstring answers;
  std::set<std::filesystem::path> tree;
  bool operator==(const WalkOutcome&) const = default;
};

// Every entry below `top`, links not entered.
inline std::set<std::filesystem::path> TreeOf(const std::filesystem::path& top) {
  std::set<std::filesystem::path> tree;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(top, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    tree.insert(it->path().lexically_relative(top));
    if (it->is_symlink(ignored)) it.disable_recursion_pending();
  }
  return tree;
}

/// The levels below the folder, one per component, asked as /mkdir asks them;
/// `relative`: from inside the folder, so twins' paths have the same length.
inline WalkOutcome WalkLevels(const ScopedFolder& folder, const std::vector<std::wstring>& components, bool walk,
                              bool relative = false) {
  const std::filesystem::path before = std::filesystem::current_path();
  if (relative) std::filesystem::current_path(folder.Native());
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  const auto walker = fs->WalkFolderPath();
  WalkOutcome outcome;
  std::wstring level = relative ? std::wstring(L".\\") : folder.Path() + L"\\";
  const auto ask = [&] {
    const bool exists = walk ? walker->FolderExists(level) : fs->FolderExists(level);
    bool created = false;
    if (!exists) created = static_cast<bool>(walk ? walker->CreateDirectory(level) : fs->CreateFolder(level));
    outcome.answers += exists ? L'E' : created ? L'C' : L'-';
  };
  ask();
  for (const auto& component : components) {
    level += component + L"\\";
    ask();
  }
  outcome.tree = TreeOf(relative ? std::filesystem::path(".") : folder.Native());
  std::filesystem::current_path(before);
  return outcome;
}

/// The same levels through FolderPathWalk::MakeLevel, as /mkdir makes them: there or made (+), or not (-).
inline WalkOutcome MakeLevels(const ScopedFolder& folder, const std::vector<std::wstring>& components,
                              bool relative = false) {
  const std::filesystem::path before = std::filesystem::current_path();
  if (relative) std::filesystem::current_path(folder.Native());
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  const auto walker = fs->WalkFolderPath();
  WalkOutcome outcome;
  std::wstring level = relative ? std::wstring(L".\\") : folder.Path() + L"\\";
  for (std::size_t i = 0; i <= components.size(); ++i) {
    if (i != 0) level += components[i - 1] + L"\\";
    outcome.answers += walker->MakeLevel(level, i == components.size()) ? L'+' : L'-';
  }
  outcome.tree = TreeOf(relative ? std::filesystem::path(".") : folder.Native());
  std::filesystem::current_path(before);
  return outcome;
}

/// A WalkLevels outcome as MakeLevels would answer it: a level there or made is "+".
inline WalkOutcome AsMade(WalkOutcome outcome) {
  for (auto& answer : outcome.answers) answer = answer == L'-' ? L'-' : L'+';
  return outcome;
}

}  // namespace korvo::testing
