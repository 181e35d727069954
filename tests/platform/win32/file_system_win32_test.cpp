// Windows-only behaviour of the file-system object: drive forms, long paths, names
// only Windows trims, links inside deleted trees and dates. The rules every layer keeps
// are the contract tests'.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"
#include "win32_test_support.h"

#include <winioctl.h>

namespace korvo::testing {
namespace {

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> layer = CreateLayer();
  std::unique_ptr<FileSystem> fs = layer->CreateFileSystem();
  ScopedFolder folder;
};

// The forms only Windows has: drives, the current drive's root, names no Windows name can be.
TEST_F(Win32FileSystemTest, ExistenceOfDriveFormsAndInvalidNames) {
  struct Case {
    std::wstring path;
    bool file;
    bool folder;
  };
  const Case cases[] = {
      {L"C:\\", false, true},
      {L"C:", false, true},
      {L"\\", false, true},
      {L"C:\\bad<name>|", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs->KindOf(c.path) == EntryKind::kFile, c.file) << ToUtf8(c.path);
    EXPECT_EQ(fs->FolderExists(c.path), c.folder) << ToUtf8(c.path);
  }
}

TEST_F(Win32FileSystemTest, DeleteFolderOfADeepTreeBeyondMaxPath) {
  // 400 levels: a path of well over 1000 characters and a depth that recursion would feel.
  std::wstring path = folder.Path(L"deep");
  ASSERT_TRUE(MakeFolderDirect(path));
  for (int level = 0; level < 400; ++level) {
    path += L"\\d";
    ASSERT_TRUE(MakeFolderDirect(path)) << level;
  }
  ASSERT_TRUE(MakeFileDirect(path + L"\\leaf.txt"));
  SetReadOnly(path + L"\\leaf.txt");
  fs->DeleteFolder(folder.Path(L"deep"), true);
  EXPECT_FALSE(folder.Exists(L"deep"));
}

TEST_F(Win32FileSystemTest, LongPathsWorkForEveryOperation) {
  // Components of 100 characters: each path is far beyond MAX_PATH.
  const std::wstring part(100, L'p');
  const std::wstring top = folder.Path(L"long");
  const std::wstring inner = top + L"\\" + part + L"\\" + part + L"\\" + part;
  const auto fileSystem = layer->CreateFileSystem();
  ASSERT_TRUE(fileSystem->CreateFolder(top + L"\\"));
  ASSERT_TRUE(fileSystem->CreateFolder(top + L"\\" + part + L"\\"));
  ASSERT_TRUE(fileSystem->CreateFolder(top + L"\\" + part + L"\\" + part));
  ASSERT_TRUE(fileSystem->CreateFolder(inner + L"\\"));
  ASSERT_GT(inner.size(), 300u);
  EXPECT_TRUE(fs->FolderExists(inner));
  EXPECT_TRUE(fs->FolderExists(inner + L"\\"));

  const std::wstring file = inner + L"\\" + part + L".txt";
  auto stream = fs->OpenTextFile(file, OpenMode::kReplace, true);
  stream->WriteLine(L"long");
  stream->Close();
  EXPECT_TRUE(fs->KindOf(file) == EntryKind::kFile);
  EXPECT_EQ(fs->GetFile(file)->Size(), L"6");
  EXPECT_EQ(fs->GetFile(file)->Path(), file);
  EXPECT_NE(fileSystem->GetAttributes(file), std::nullopt);
  EXPECT_TRUE(fileSystem->SetAttributes(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(fileSystem->PlainFileExists(inner + L"\\*.txt"));

  const std::wstring moved = inner + L"\\moved.txt";
  fs->MoveFile(file, moved);
  EXPECT_TRUE(fs->KindOf(moved) == EntryKind::kFile);
  EXPECT_FALSE(fs->KindOf(file) == EntryKind::kFile);
  fs->MoveFile(inner + L"\\*.txt", top + L"\\" + part + L"\\");
  EXPECT_TRUE(fs->KindOf(top + L"\\" + part + L"\\moved.txt") == EntryKind::kFile);
  fs->ReplaceFile(top + L"\\" + part + L"\\moved.txt", top + L"\\" + part + L"\\" + part + L"\\" + part + L"\\r.txt");
  fs->DeleteFile(inner + L"\\r*.txt", true);
  EXPECT_FALSE(ExistsDirect(inner + L"\\r.txt"));
  EXPECT_EQ(fs->GetFolder(top)->Size(), L"0");

  // A library beyond MAX_PATH has its version read, not reported missing.
  wchar_t systemFolder[MAX_PATH] = {};
  ASSERT_NE(GetSystemDirectoryW(systemFolder, MAX_PATH), 0u);
  const std::wstring library = std::wstring(systemFolder) + L"\\kernel32.dll";
  const std::wstring copy = inner + L"\\copy.dll";
  ASSERT_TRUE(CopyFileW(library.c_str(), Extended(copy).c_str(), TRUE));
  const std::wstring version = fs->GetFileVersion(library);
  EXPECT_NE(version, L"");
  EXPECT_EQ(fs->GetFileVersion(copy), version);

  fs->DeleteFolder(top, true);
  EXPECT_FALSE(folder.Exists(L"long"));
}

TEST_F(Win32FileSystemTest, NamesEndingInADotOrBlankAreRemovedByTheirOwnName) {
  // Such names exist (made through "\\?\" or by other systems); the plain form would
  // drop the dot or blank and name another file, or none.
  const std::wstring top = folder.Path(L"odd");
  ASSERT_TRUE(MakeFolderDirect(top));
  for (const wchar_t* name : {L"a", L"a.", L"b ", L"keep"}) ASSERT_TRUE(MakeFileDirect(top + L"\\" + name, "x"));
  ASSERT_TRUE(MakeFolderDirect(top + L"\\sub."));
  ASSERT_TRUE(MakeFileDirect(top + L"\\sub.\\c ", "x"));

  fs->DeleteFile(top + L"\\a*", true);
  EXPECT_FALSE(ExistsDirect(top + L"\\a"));
  EXPECT_FALSE(ExistsDirect(top + L"\\a."));
  fs->DeleteFile(top + L"\\b*", true);
  EXPECT_FALSE(ExistsDirect(top + L"\\b "));
  fs->DeleteFolder(top + L"\\sub*", true);
  EXPECT_FALSE(ExistsDirect(top + L"\\sub."));
  EXPECT_TRUE(ExistsDirect(top + L"\\keep"));
  fs->DeleteFolder(top, true);
  EXPECT_FALSE(ExistsDirect(top));
}

// A drive's root is written with its separator, has no name and is every top folder's parent.
TEST_F(Win32FileSystemTest, DriveRootItem) {
  const auto root = fs->GetFolder(L"C:\\");
  EXPECT_EQ(root->Path(), L"C:\\");
  EXPECT_EQ(root->Name(), L"");
  EXPECT_EQ(FailureOf([&] { root->ParentFolder(); }), Reason::kNoParentFolder);
  EXPECT_EQ(fs->GetFolder(L"C:\\windows")->ParentFolder(), L"C:\\");
}

// The expected text, built from the same locale calls a user's system would use.
std::wstring LocalText(const SYSTEMTIME& local, bool withTime) {
  wchar_t date[128];
  wchar_t time[128];
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &local, nullptr, time, 128);
  return withTime ? std::wstring(date) + L" " + time : std::wstring(date);
}

void Stamp(const std::wstring& path, const SYSTEMTIME& local, bool creation) {
  SYSTEMTIME utc;
  FILETIME stamp;
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &stamp));
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, creation ? &stamp : nullptr, &stamp, &stamp));
  CloseHandle(file);
}

TEST_F(Win32FileSystemTest, DatesAreLocalShortDateAndTimeWithMidnightDateOnly) {
  folder.MakeFile(L"a.txt");
  folder.MakeFolder(L"dir");
  SYSTEMTIME afternoon{};
  afternoon.wYear = 2024;
  afternoon.wMonth = 3;
  afternoon.wDay = 4;
  afternoon.wHour = 15;
  afternoon.wMinute = 8;
  afternoon.wSecond = 7;
  SYSTEMTIME midnight = afternoon;
  midnight.wHour = midnight.wMinute = midnight.wSecond = 0;

  Stamp(folder.Path(L"a.txt"), afternoon, true);
  const auto file = fs->GetFile(folder.Path(L"a.txt"));
  EXPECT_EQ(file->DateLastModified(), LocalText(afternoon, true));
  EXPECT_EQ(file->DateCreated(), LocalText(afternoon, true));
  EXPECT_EQ(file->DateLastAccessed(), LocalText(afternoon, true));

  Stamp(folder.Path(L"dir"), midnight, false);
  EXPECT_EQ(fs->GetFolder(folder.Path(L"dir"))->DateLastModified(), LocalText(midnight, false));
}

TEST_F(Win32FileSystemTest, DayZeroOfTheOleDateShowsTheTimeOnly) {
  folder.MakeFile(L"a.txt");
  SYSTEMTIME dayZero{};
  dayZero.wYear = 1899;
  dayZero.wMonth = 12;
  dayZero.wDay = 30;
  dayZero.wHour = 10;
  Stamp(folder.Path(L"a.txt"), dayZero, false);
  WIN32_FILE_ATTRIBUTE_DATA data;
  SYSTEMTIME utc;
  SYSTEMTIME stored;
  ASSERT_TRUE(GetFileAttributesExW(folder.Path(L"a.txt").c_str(), GetFileExInfoStandard, &data));
  FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &stored);
  if (stored.wYear != 1899)
    GTEST_SKIP() << "the file system keeps no time stamp before 1901 here (Wine 8 uses a 32-bit time)";
  wchar_t time[128];
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &dayZero, nullptr, time, 128);
  EXPECT_EQ(fs->GetFile(folder.Path(L"a.txt"))->DateLastModified(), time);
}

constexpr const char* kNoLinks =
    "no reparse point can be made here: Wine 8's CreateSymbolicLinkW reports success and creates nothing, "
    "FSCTL_SET_REPARSE_POINT gives ERROR_NOT_SUPPORTED (Windows without developer mode also needs the "
    "symbolic-link privilege, but junctions work there)";

// Windows needs a privilege (or developer mode) for symbolic links; Wine may lack them.
bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target) {
  constexpr DWORD kDirectory = 0x1;
  constexpr DWORD kUnprivileged = 0x2;
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), kDirectory | kUnprivileged)) return true;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), kDirectory) != 0;
}

// A junction (mount-point reparse point) made with FSCTL_SET_REPARSE_POINT on an empty folder.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return RemoveDirectoryW(link.c_str()) && false;
  const std::wstring substitute = L"\\??\\" + target;
  std::vector<WORD> words(8, 0);  // tag (2 words), data length, reserved, 4 name offsets and lengths
  words.insert(words.end(), substitute.begin(), substitute.end());
  words.push_back(0);
  words.insert(words.end(), target.begin(), target.end());
  words.push_back(0);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(words.data(), &tag, sizeof tag);
  words[2] = static_cast<WORD>((words.size() - 4) * 2);
  words[4] = 0;
  words[5] = static_cast<WORD>(substitute.size() * 2);
  words[6] = static_cast<WORD>((substitute.size() + 1) * 2);
  words[7] = static_cast<WORD>(target.size() * 2);
  DWORD returned = 0;
  const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, words.data(), static_cast<DWORD>(words.size() * 2),
                                    nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(handle);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2)) return true;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) != 0;
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(Win32FileSystemTest, DeleteFolderRemovesLinksAndLeavesTheirTargets) {
  folder.MakeFile(L"target\\keep.txt", "keep");
  folder.MakeFile(L"target-file.txt", "keep");
  folder.MakeFile(L"tree\\plain.txt");
  const bool directoryLink = MakeDirectoryLink(folder.Path(L"tree\\dirlink"), folder.Path(L"target")) &&
                             IsReparsePoint(folder.Path(L"tree\\dirlink"));
  const bool junction = MakeJunction(folder.Path(L"tree\\junction"), folder.Path(L"target")) &&
                        IsReparsePoint(folder.Path(L"tree\\junction"));
  const bool fileLink = MakeFileLink(folder.Path(L"tree\\filelink.txt"), folder.Path(L"target-file.txt")) &&
                        IsReparsePoint(folder.Path(L"tree\\filelink.txt"));
  if (!directoryLink && !fileLink && !junction) {
    GTEST_SKIP() << kNoLinks;
  }
  EXPECT_EQ(fs->GetFolder(folder.Path(L"tree"))->Size(), L"1");  // links are not counted through
  fs->DeleteFolder(folder.Path(L"tree"), true);
  EXPECT_FALSE(folder.Exists(L"tree"));
  EXPECT_EQ(folder.Read(L"target\\keep.txt"), "keep");
  EXPECT_EQ(folder.Read(L"target-file.txt"), "keep");
}

TEST_F(Win32FileSystemTest, DeleteFolderOnALinkRemovesOnlyTheLink) {
  folder.MakeFile(L"target\\keep.txt", "keep");
  const bool made = MakeDirectoryLink(folder.Path(L"link"), folder.Path(L"target")) ||
                    MakeJunction(folder.Path(L"link"), folder.Path(L"target"));
  if (!made || !IsReparsePoint(folder.Path(L"link"))) {
    GTEST_SKIP() << kNoLinks;
  }
  fs->DeleteFolder(folder.Path(L"link"), true);
  EXPECT_FALSE(folder.Exists(L"link"));
  EXPECT_EQ(folder.Read(L"target\\keep.txt"), "keep");
}

}  // namespace
}  // namespace korvo::testing
