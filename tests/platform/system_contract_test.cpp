#include <gtest/gtest.h>

#include "layer.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

TEST(SystemContract, CreateDirectoryMakesOneLevelOnly) {
  ScopedFolder folder;
  auto layer = CreateLayer();
  System& system = layer->GetSystem();
  EXPECT_TRUE(system.CreateDirectory(folder.Path(L"one") + L"\\"));
  EXPECT_TRUE(folder.Exists(L"one"));
  EXPECT_FALSE(system.CreateDirectory(folder.Path(L"two\\three") + L"\\"));
  EXPECT_FALSE(folder.Exists(L"two"));
  EXPECT_FALSE(system.CreateDirectory(folder.Path(L"one")));
}

}  // namespace
}  // namespace korvo::testing
