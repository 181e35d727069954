// Makes a folder path through MakeFolders and, in a twin folder, through the whole-path
// calls, so a test can hold the two to the same result.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "layer.h"
#include "scoped_folder.h"

namespace korvo::testing {

/// What making the levels left: how many could not be made, the first of them, then every entry
/// made. `answers` is each level's answer to the whole-path calls, in order: exists (E), created
/// (C) or neither (-); empty for MakeFolders, which tells only the levels it could not make.
struct WalkOutcome {
  std::size_t unmade = 0;
  std::wstring firstLevel;
  std::set<std::filesystem::path> tree;
  std::wstring answers;
  bool operator==(const WalkOutcome& other) const {
    return unmade == other.unmade && firstLevel == other.firstLevel && tree == other.tree;
  }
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

/// The levels below the folder, one per component: made by MakeFolders as /mkdir makes them
/// (`walk`), or asked and made one whole path at a time; `relative`: from inside the folder, so
/// twins' paths have the same length.
inline WalkOutcome WalkLevels(const ScopedFolder& folder, const std::vector<std::wstring>& components, bool walk,
                              bool relative = false) {
  const std::filesystem::path before = std::filesystem::current_path();
  if (relative) std::filesystem::current_path(folder.Native());
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  WalkOutcome outcome;
  std::wstring level = relative ? std::wstring(L".\\") : folder.Path() + L"\\";
  const auto ask = [&] {
    const bool exists = fs->FolderExists(level);
    const bool created = !exists && static_cast<bool>(fs->CreateFolder(level));
    outcome.answers += exists ? L'E' : created ? L'C' : L'-';
    if (!exists && !created && outcome.unmade++ == 0) outcome.firstLevel = level;
  };
  if (!walk) ask();
  for (const auto& component : components) {
    level += component + L"\\";
    if (!walk) ask();
  }
  if (walk) {
    const FoldersMade made = fs->MakeFolders(level);
    outcome.unmade = made.unmade;
    outcome.firstLevel = made.firstLevel;
  }
  // Twins have folders of their own names: the first level unmade is told below the folder.
  const std::wstring top = relative ? std::wstring(L".\\") : folder.Path() + L"\\";
  if (outcome.firstLevel.compare(0, top.size(), top) == 0) outcome.firstLevel.erase(0, top.size());
  outcome.tree = TreeOf(relative ? std::filesystem::path(".") : folder.Native());
  std::filesystem::current_path(before);
  return outcome;
}

}  // namespace korvo::testing
