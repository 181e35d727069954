// The corpus's fixture tree, laid out from Linux the same way for every program that
// runs over it: read-only as no write bits, the other attributes in the extended
// attribute both layers read.
#pragma once

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "random_lines.h"

namespace korvo::testing {

/// Lays the fixture out under `root`; `kept`: the attribute bits the extended attribute keeps.
inline void MakeFixture(const std::filesystem::path& root, std::int32_t kept) {
  namespace fs = std::filesystem;
  for (const auto* folder : kFixtureFolders) fs::create_directories(root / Slashed(Narrow(folder)));
  for (const auto& file : kFixtureFiles) {
    const fs::path path = root / Slashed(Narrow(file.path));
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << file.content;
    if (const int stored = file.attributes & kept; stored != 0) {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(stored));
      ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", text, static_cast<std::size_t>(length), 0), 0)
          << "user extended attributes are needed in " << path;
    }
    if (file.attributes & kAttributeReadOnly)
      fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
  }
}

}  // namespace korvo::testing
