#include <gtest/gtest.h>

#include "layer.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

TEST(FolderContract, CreateFolderMakesOneLevelOnly) {
  ScopedFolder folder;
  auto layer = CreateLayer();
  const auto fileSystem = layer->CreateFileSystem();
  EXPECT_TRUE(fileSystem->CreateFolder(folder.Path(L"one") + L"\\"));
  EXPECT_TRUE(folder.Exists(L"one"));
  EXPECT_FALSE(fileSystem->CreateFolder(folder.Path(L"two\\three") + L"\\"));
  EXPECT_FALSE(folder.Exists(L"two"));
  EXPECT_FALSE(fileSystem->CreateFolder(folder.Path(L"one")));
}

// The trace names why a level was not made, so the reason must be the system's.
TEST(FolderContract, AFailedCreationOrAttributeWriteSaysWhy) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  auto layer = CreateLayer();
  const auto fs = layer->CreateFileSystem();
  const Outcome exists = fs->CreateFolder(folder.Path(L"a.txt") + L"\\");
  ASSERT_FALSE(exists);
  EXPECT_EQ(exists.Reason(), Reason::kFileExists);
  EXPECT_EQ(exists.ReasonLine(), ReasonText(Reason::kFileExists));
  const Outcome missing = fs->SetAttributes(folder.Path(L"missing.txt"), kAttributeHidden);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Reason(), Reason::kFileNotFound);
  EXPECT_EQ(fs->CreateFolder(folder.Path(L"b")).ReasonLine(), L"");

  // A path through a file: the level of its name is refused as existing, and the one below is
  // not made either, the first named with its reason.
  const FoldersMade through = fs->MakeFolders(folder.Path(L"a.txt\\b") + L"\\");
  EXPECT_EQ(through.unmade, 2U);
  EXPECT_EQ(through.firstLevel, folder.Path(L"a.txt") + L"\\");
  EXPECT_EQ(through.firstWhy.Reason(), Reason::kFileExists);
  EXPECT_TRUE(folder.Exists(L"a.txt"));
}

}  // namespace
}  // namespace korvo::testing
