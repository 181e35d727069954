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

  // A walk through a file: the level of its name exists, and nothing below it can.
  const auto walk = fs->WalkFolderPath();
  const std::wstring level = folder.Path(L"") + L"\\";
  ASSERT_TRUE(walk->FolderExists(level));
  const Outcome file = walk->CreateDirectory(level + L"a.txt\\");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.Reason(), Reason::kFileExists);
  const Outcome below = walk->CreateDirectory(level + L"a.txt\\b\\");
  ASSERT_FALSE(below);
  EXPECT_EQ(below.Reason(), Reason::kPathNotFound);
}

}  // namespace
}  // namespace korvo::testing
