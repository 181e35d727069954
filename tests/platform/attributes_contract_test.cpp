// Attribute reads and writes through the system calls on the real layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

constexpr std::int32_t kReadOnly = 0x01;
constexpr std::int32_t kHidden = 0x02;
constexpr std::int32_t kSystem = 0x04;
constexpr std::int32_t kDirectory = 0x10;
constexpr std::int32_t kArchive = 0x20;
constexpr std::int32_t kNormal = 0x80;
constexpr std::int32_t kAttributeBits = kReadOnly | kHidden | kSystem | kArchive;

TEST(AttributesContract, PlainFileReadsNormal) {
  if (UnderWine()) GTEST_SKIP() << "Wine never reports FILE_ATTRIBUTE_NORMAL (archive is always set)";
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  auto layer = CreateLayer();
  EXPECT_EQ(layer->CreateFileSystem()->GetAttributes(folder.Path(L"a.txt")).value_or(-1), kNormal);
}

TEST(AttributesContract, EachAttributeRoundTrips) {
  const std::vector<std::int32_t> values = {
      kReadOnly, kHidden, kSystem, kArchive, kHidden | kSystem, kReadOnly | kArchive, kAttributeBits};
  for (const std::int32_t value : values) {
    SCOPED_TRACE(value);
    ScopedFolder folder;
    folder.MakeFile(L"a.txt");
    auto layer = CreateLayer();
    const auto fileSystem = layer->CreateFileSystem();
    ASSERT_TRUE(fileSystem->SetAttributes(folder.Path(L"a.txt"), value));
    std::int32_t read = fileSystem->GetAttributes(folder.Path(L"a.txt")).value_or(-1);
    if (UnderWine()) read &= ~kArchive | (value & kArchive);  // Wine always reports archive
    EXPECT_EQ(read & (kAttributeBits | kNormal), value);

    ASSERT_TRUE(fileSystem->SetAttributes(folder.Path(L"a.txt"), 0));
    read = fileSystem->GetAttributes(folder.Path(L"a.txt")).value_or(-1);
    EXPECT_EQ(read & kAttributeBits & ~(UnderWine() ? kArchive : 0), 0);
  }
}

TEST(AttributesContract, FolderKeepsItsDirectoryBit) {
  ScopedFolder folder;
  folder.MakeFolder(L"dir");
  auto layer = CreateLayer();
  const auto fileSystem = layer->CreateFileSystem();
  const std::wstring path = folder.Path(L"dir");
  const std::int32_t before = fileSystem->GetAttributes(path).value_or(-1);
  EXPECT_EQ(before & (kDirectory | kNormal), kDirectory);
  ASSERT_TRUE(fileSystem->SetAttributes(path, before | kHidden));
  EXPECT_EQ(fileSystem->GetAttributes(path).value_or(-1), before | kHidden);
  EXPECT_EQ(fileSystem->GetAttributes(path + L"\\").value_or(-1) & kDirectory, kDirectory);
}

TEST(AttributesContract, UnreadablePathsGiveMinusOneAndWritesFail) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  auto layer = CreateLayer();
  const auto fileSystem = layer->CreateFileSystem();
  for (const auto& path : {folder.Path(L"missing.txt"), folder.Path(L"a.txt") + L"\\", folder.Path(L"*.txt"),
                           folder.Path(L"missing/a.txt"), std::wstring()}) {
    SCOPED_TRACE(ToUtf8(path));
    EXPECT_EQ(fileSystem->GetAttributes(path), std::nullopt);
    EXPECT_FALSE(fileSystem->SetAttributes(path, kHidden));
  }
  EXPECT_FALSE(folder.Exists(L"missing.txt"));
}

TEST(AttributesContract, PlainFileExistsSeesFilesNotFolders) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  folder.MakeFolder(L"dir.txt");
  folder.MakeFolder(L"only");
  auto layer = CreateLayer();
  const auto fileSystem = layer->CreateFileSystem();
  EXPECT_TRUE(fileSystem->PlainFileExists(folder.Path(L"a.txt")));
  EXPECT_TRUE(fileSystem->PlainFileExists(folder.Path(L"*.txt")));
  EXPECT_FALSE(fileSystem->PlainFileExists(folder.Path(L"dir.txt")));
  EXPECT_FALSE(fileSystem->PlainFileExists(folder.Path(L"o*")));
  EXPECT_FALSE(fileSystem->PlainFileExists(folder.Path(L"missing")));
}

}  // namespace
}  // namespace korvo::testing
