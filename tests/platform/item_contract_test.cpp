// File and folder items and file versions on the real layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fails_with.h"
#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

// Restores the current folder when the test ends.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(saved_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

TEST(ItemContract, GetFileAndGetFolderRefuseTheOtherKind) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  folder.MakeFolder(L"dir");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  for (const auto& path : {folder.Path(L"dir"), folder.Path(L"dir") + L"\\", folder.Path(L"missing.txt"),
                           folder.Path(L"a.txt") + L"\\", std::wstring()}) {
    SCOPED_TRACE(ToUtf8(path));
    EXPECT_TRUE(FailsWith([&] { fs->GetFile(path); }, Reason::kFileNotFound));
  }
  for (const auto& path : {folder.Path(L"a.txt"), folder.Path(L"missing"), std::wstring()}) {
    SCOPED_TRACE(ToUtf8(path));
    EXPECT_TRUE(FailsWith([&] { fs->GetFolder(path); }, Reason::kPathNotFound));
  }
}

TEST(ItemContract, PathsAreAbsoluteAndResolved) {
  ScopedFolder folder;
  folder.MakeFile(L"dir/a.txt", "12345");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  const std::wstring expectedFile = folder.Native(L"dir/a.txt").make_preferred().wstring();
  const std::wstring expectedFolder = folder.Native(L"dir").make_preferred().wstring();

  auto file = fs->GetFile(folder.Path(L"dir/sub/../a.txt"));
  EXPECT_EQ(file->Path(), expectedFile);
  EXPECT_EQ(file->Name(), L"a.txt");
  EXPECT_EQ(file->ParentFolder(), expectedFolder);

  auto dir = fs->GetFolder(folder.Path(L"dir/.") + L"\\");
  EXPECT_EQ(dir->Path(), expectedFolder);
  EXPECT_EQ(dir->Name(), L"dir");
  EXPECT_EQ(dir->ParentFolder(), folder.Native().make_preferred().wstring());

  const CurrentFolder current(folder.Native());
  EXPECT_EQ(fs->GetFile(L"dir\\a.txt")->Path(), expectedFile);
  EXPECT_EQ(fs->GetFolder(L"dir")->Path(), expectedFolder);
}

TEST(ItemContract, RootHasNoParent) {
  ScopedFolder folder;
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  auto root = fs->GetFolder(folder.Native().root_path().make_preferred().wstring());
  EXPECT_EQ(root->Path(), folder.Native().root_path().make_preferred().wstring());
  EXPECT_TRUE(FailsWith([&] { root->ParentFolder(); }, Reason::kNoParentFolder));
}

TEST(ItemContract, SizesCountFilesRecursively) {
  ScopedFolder folder;
  folder.MakeFile(L"dir/a.txt", "123");
  folder.MakeFile(L"dir/sub/b.txt", "4567");
  folder.MakeFile(L"dir/sub/deeper/c.txt", "89012");
  folder.MakeFolder(L"dir/empty");
  folder.MakeFolder(L"none");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_EQ(fs->GetFile(folder.Path(L"dir/a.txt"))->Size(), L"3");
  EXPECT_EQ(fs->GetFolder(folder.Path(L"dir"))->Size(), L"12");
  EXPECT_EQ(fs->GetFolder(folder.Path(L"none"))->Size(), L"0");
}

TEST(ItemContract, DatesAreText) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  auto file = fs->GetFile(folder.Path(L"a.txt"));
  for (const auto& text : {file->DateCreated(), file->DateLastModified(), file->DateLastAccessed()}) {
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.find_first_of(L"0123456789"), std::wstring::npos) << ToUtf8(text);
  }
  // Properties are read when asked: a file gone since fails.
  std::filesystem::remove(folder.Native(L"a.txt"));
  EXPECT_TRUE(FailsWith([&] { file->DateLastModified(); }, Reason::kFileNotFound));
}

// Properties are read when asked, not when the item is made: a size follows the file.
TEST(ItemContract, SizeIsReadWhenAsked) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt", "abc");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  auto file = fs->GetFile(folder.Path(L"a.txt"));
  folder.MakeFile(L"a.txt", "abcdef");
  EXPECT_EQ(file->Size(), L"6");
  std::filesystem::remove(folder.Native(L"a.txt"));
  EXPECT_TRUE(FailsWith([&] { file->Size(); }, Reason::kFileNotFound));
}

TEST(ItemContract, FileVersionOfPlainFileIsEmpty) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt", "no version here");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_EQ(fs->GetFileVersion(folder.Path(L"a.txt")), L"");
  EXPECT_TRUE(FailsWith([&] { fs->GetFileVersion(folder.Path(L"missing.exe")); }, Reason::kFileNotFound));
}

}  // namespace
}  // namespace korvo::testing
