#include <gtest/gtest.h>

#include <optional>

#include "layer.h"
#include "pe_fixture.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

TEST(FileInfoContract, FileVersionOfPeFilesOnlyAndEmptyForOtherItems) {
  ScopedFolder folder;
  folder.MakeFile(L"tool.exe", PeFixture(true).Text());
  folder.MakeFile(L"old.dll", PeFixture(false, 0x00020000, 0x00000007).Text());
  folder.MakeFile(L"plain.txt", "hello");
  folder.MakeFile(L"fake.exe", "MZ but nothing more");
  folder.MakeFolder(L"sub");
  auto layer = CreateLayer();
  auto fileSystem = layer->CreateFileSystem();

  struct Case {
    const wchar_t* name;
    const wchar_t* version;
  };
  const Case cases[] = {
      {L"tool.exe", L"1.2.3.4"}, {L"old.dll", L"2.0.0.7"}, {L"plain.txt", L""}, {L"fake.exe", L""}, {L"sub", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileSystem->GetFileVersion(folder.Path(c.name)), c.version) << c.name;
}

TEST(FileInfoContract, FileVersionOfAMissingFileFails) {
  ScopedFolder folder;
  auto layer = CreateLayer();
  auto fileSystem = layer->CreateFileSystem();
  try {
    fileSystem->GetFileVersion(folder.Path(L"missing.exe"));
    ADD_FAILURE() << "no failure";
  } catch (const Error& error) {
    EXPECT_EQ(error.Operation(), L"GetFileVersion");
    EXPECT_EQ(error.Reason(), Reason::kFileNotFound);
  }
}

TEST(FileInfoContract, NoAssociatedProgramForMissingFilesAndFolders) {
  ScopedFolder folder;
  folder.MakeFolder(L"sub");
  const auto shell = CreateLayer()->CreateShell();
  for (const wchar_t* name : {L"missing.txt", L"sub", L""}) {
    EXPECT_EQ(shell->AssociatedProgram(name[0] == L'\0' ? std::wstring() : folder.Path(name)), std::nullopt) << name;
  }
}

TEST(FileInfoContract, TypeDescriptionsTellFoldersFromTextFiles) {
  ScopedFolder folder;
  folder.MakeFile(L"notes.txt", "hello\n");
  folder.MakeFolder(L"sub");
  auto layer = CreateLayer();
  auto fileSystem = layer->CreateFileSystem();
  const std::wstring fileType = fileSystem->GetFile(folder.Path(L"notes.txt"))->Type();
  const std::wstring folderType = fileSystem->GetFolder(folder.Path(L"sub"))->Type();
  EXPECT_FALSE(fileType.empty());
  EXPECT_FALSE(folderType.empty());
  EXPECT_NE(fileType, folderType);
}

}  // namespace
}  // namespace korvo::testing
