// Deleting and moving through the file-system object, with Windows' rules, on the real layer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fails_with.h"
#include "folder_walk.h"
#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

constexpr std::int32_t kReadOnly = 0x01;
constexpr std::int32_t kHidden = 0x02;
constexpr std::int32_t kSystem = 0x04;

std::set<std::wstring> Names(const ScopedFolder& folder) {
  std::set<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Native())) {
    names.insert(entry.path().filename().wstring());
  }
  return names;
}

TEST(FileSystemContract, ExistenceQueriesNeverFail) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  folder.MakeFolder(L"dir");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  struct Case {
    std::wstring path;
    bool file;
    bool folder;
  };
  const std::vector<Case> cases = {
      {folder.Path(L"a.txt"), true, false},
      {folder.Path(L"dir"), false, true},
      {folder.Path(L"a.txt") + L"\\", false, false},
      {folder.Path(L"dir") + L"\\", false, true},
      {folder.Path(L"*.txt"), false, false},
      {folder.Path(L"a.tx?"), false, false},
      {folder.Path(L"missing"), false, false},
      {folder.Path(L"missing/a.txt"), false, false},
      {folder.Path(L"a.txt/b"), false, false},
      {L".", false, true},
      {L"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(fs->KindOf(c.path) == EntryKind::kFile, c.file);
    EXPECT_EQ(fs->FolderExists(c.path), c.folder);
  }
}

TEST(FileSystemContract, DeleteFileRemovesMatchingFilesOnly) {
  struct Case {
    std::wstring pattern;
    std::set<std::wstring> left;
  };
  const std::vector<Case> cases = {
      {L"a.txt", {L"b.txt", L"ab.txt", L"c.log", L"d.txt"}},
      {L"*.txt", {L"c.log", L"d.txt"}},
      {L"?.txt", {L"ab.txt", L"c.log", L"d.txt"}},
      {L"*", {L"d.txt"}},
      {L"*.*", {L"d.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern));
    ScopedFolder folder;
    for (const auto* name : {L"a.txt", L"b.txt", L"ab.txt", L"c.log"}) folder.MakeFile(name);
    folder.MakeFile(L"d.txt/inner.txt");  // a folder whose name matches
    auto layer = CreateLayer();
    layer->CreateFileSystem()->DeleteFile(folder.Path(c.pattern), true);
    EXPECT_EQ(Names(folder), c.left);
    EXPECT_TRUE(folder.Exists(L"d.txt/inner.txt"));
  }
}

TEST(FileSystemContract, DeleteFileOfReadOnlyFileNeedsForce) {
  ScopedFolder folder;
  folder.MakeFile(L"ro.txt");
  auto layer = CreateLayer();
  ASSERT_TRUE(layer->CreateFileSystem()->SetAttributes(folder.Path(L"ro.txt"), kReadOnly));
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(FailsWith([&] { fs->DeleteFile(folder.Path(L"ro.txt"), false); }, Reason::kAccessDenied));
  EXPECT_TRUE(folder.Exists(L"ro.txt"));
  EXPECT_EQ(fs->GetAttributes(folder.Path(L"ro.txt")).value_or(0) & kReadOnly, kReadOnly);
  fs->DeleteFile(folder.Path(L"ro.txt"), true);
  EXPECT_FALSE(folder.Exists(L"ro.txt"));
}

// A pattern with force takes read-only, hidden and system files alike, and still no folder.
TEST(FileSystemContract, DeleteFileWildcardWithForceTakesEveryMatchingFile) {
  ScopedFolder folder;
  for (const auto* name : {L"a.txt", L"b.txt", L"keep.dat"}) folder.MakeFile(name);
  folder.MakeFolder(L"sub.txt");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"a.txt"), kHidden | kSystem));
  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"b.txt"), kReadOnly));
  fs->DeleteFile(folder.Path(L"*.txt"), true);
  EXPECT_EQ(Names(folder), (std::set<std::wstring>{L"keep.dat", L"sub.txt"}));
}

TEST(FileSystemContract, DeleteFileFailuresDeleteNothing) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt");
  folder.MakeFile(L"dir/x.txt");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  struct Case {
    std::wstring path;
    Reason reason;
  };
  const std::vector<Case> cases = {
      {folder.Path(L"*.zip"), Reason::kFileNotFound},
      {folder.Path(L"b.txt"), Reason::kFileNotFound},
      {folder.Path(L"dir"), Reason::kFileNotFound},
      {folder.Path(L"a.txt") + L"\\", Reason::kFileNotFound},
      // A wildcard names files in the last component only.
      {folder.Path(L"d*/x.txt"), Reason::kInvalidName},
      {folder.Path(L"missing/a.txt"), Reason::kPathNotFound},
      {folder.Path(L"missing/*.txt"), Reason::kPathNotFound},
      // No name at all: no folder to look in.
      {L"", Reason::kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_TRUE(FailsWith([&] { fs->DeleteFile(c.path, true); }, c.reason));
  }
  EXPECT_TRUE(folder.Exists(L"a.txt"));
  EXPECT_TRUE(folder.Exists(L"dir/x.txt"));
}

TEST(FileSystemContract, DeleteFileStopsAtTheFirstFailure) {
  ScopedFolder folder;
  for (const auto* name : {L"1.txt", L"2.txt", L"3.txt"}) folder.MakeFile(name);
  auto layer = CreateLayer();
  ASSERT_TRUE(layer->CreateFileSystem()->SetAttributes(folder.Path(L"2.txt"), kReadOnly));
  EXPECT_TRUE(
      FailsWith([&] { layer->CreateFileSystem()->DeleteFile(folder.Path(L"*.txt"), false); }, Reason::kAccessDenied));
  EXPECT_TRUE(folder.Exists(L"2.txt"));
}

TEST(FileSystemContract, DeleteFolderRemovesReadOnlyContentWithForce) {
  ScopedFolder folder;
  folder.MakeFile(L"old/a.txt");
  folder.MakeFile(L"old/sub/ro.txt");
  folder.MakeFolder(L"old/sub/empty");
  folder.MakeFile(L"keep.txt");
  auto layer = CreateLayer();
  ASSERT_TRUE(layer->CreateFileSystem()->SetAttributes(folder.Path(L"old/sub/ro.txt"), kReadOnly));
  layer->CreateFileSystem()->DeleteFolder(folder.Path(L"old"), true);
  EXPECT_FALSE(folder.Exists(L"old"));
  EXPECT_TRUE(folder.Exists(L"keep.txt"));
}

// A read-only folder inside, as a read-only file, keeps the tree from a delete without force.
TEST(FileSystemContract, DeleteFolderWithoutForceStopsAtReadOnlyFolder) {
  ScopedFolder folder;
  folder.MakeFile(L"old/a/b/ro.txt");
  folder.MakeFile(L"old/top.txt");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"old/a/b/ro.txt"), kReadOnly));
  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"old/a"), kReadOnly));
  EXPECT_TRUE(FailsWith([&] { fs->DeleteFolder(folder.Path(L"old"), false); }, Reason::kAccessDenied));
  EXPECT_TRUE(folder.Exists(L"old/a/b/ro.txt"));
  fs->DeleteFolder(folder.Path(L"old"), true);
  EXPECT_FALSE(folder.Exists(L"old"));
}

TEST(FileSystemContract, DeleteFolderWithoutForceStopsAtReadOnlyFile) {
  ScopedFolder folder;
  folder.MakeFile(L"old/ro.txt");
  auto layer = CreateLayer();
  ASSERT_TRUE(layer->CreateFileSystem()->SetAttributes(folder.Path(L"old/ro.txt"), kReadOnly));
  EXPECT_TRUE(
      FailsWith([&] { layer->CreateFileSystem()->DeleteFolder(folder.Path(L"old"), false); }, Reason::kAccessDenied));
  EXPECT_TRUE(folder.Exists(L"old/ro.txt"));
}

TEST(FileSystemContract, DeleteFolderWildcardMatchesFoldersOnly) {
  ScopedFolder folder;
  folder.MakeFile(L"a1/x.txt");
  folder.MakeFolder(L"a2");
  folder.MakeFile(L"a3");
  folder.MakeFolder(L"b1");
  auto layer = CreateLayer();
  layer->CreateFileSystem()->DeleteFolder(folder.Path(L"a*"), true);
  EXPECT_EQ(Names(folder), (std::set<std::wstring>{L"a3", L"b1"}));
}

TEST(FileSystemContract, DeleteFolderFailuresDeleteNothing) {
  ScopedFolder folder;
  folder.MakeFile(L"old/a.txt");
  folder.MakeFile(L"file.txt");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  // Whatever names no folder is a path not found: a pattern matching only a file, and
  // "." and "..", which name a folder only by where they stand, too.
  const std::vector<std::wstring> cases = {
      folder.Path(L"old") + L"\\",
      folder.Path(L"missing"),
      folder.Path(L"missing/deeper"),
      folder.Path(L"file.txt"),
      folder.Path(L"z*"),
      L"",
      folder.Path(L"*.txt"),
      L".",
      folder.Path(L"old/.."),
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(ToUtf8(path));
    EXPECT_TRUE(FailsWith([&] { fs->DeleteFolder(path, true); }, Reason::kPathNotFound));
  }
  EXPECT_TRUE(folder.Exists(L"old/a.txt"));
  EXPECT_TRUE(folder.Exists(L"file.txt"));
}

TEST(FileSystemContract, MoveFileRenamesAndMovesInto) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt", "A");
  folder.MakeFile(L"b.txt", "B");
  folder.MakeFile(L"src/c.txt", "C");
  folder.MakeFolder(L"into");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  fs->MoveFile(folder.Path(L"a.txt"), folder.Path(L"renamed.txt"));
  fs->MoveFile(folder.Path(L"b.txt"), folder.Path(L"into") + L"\\");
  fs->MoveFile(folder.Path(L"src"), folder.Path(L"src2"));
  EXPECT_FALSE(folder.Exists(L"a.txt"));
  EXPECT_EQ(folder.Read(L"renamed.txt"), "A");
  EXPECT_EQ(folder.Read(L"into/b.txt"), "B");
  EXPECT_EQ(folder.Read(L"src2/c.txt"), "C");
  EXPECT_FALSE(folder.Exists(L"src"));
}

TEST(FileSystemContract, MoveFileWildcardMovesMatchingFilesIntoFolder) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt", "A");
  folder.MakeFile(L"b.txt", "B");
  folder.MakeFile(L"c.log", "C");
  folder.MakeFolder(L"d.txt");
  folder.MakeFolder(L"into");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  fs->MoveFile(folder.Path(L"*.txt"), folder.Path(L"into") + L"\\");
  EXPECT_EQ(folder.Read(L"into/a.txt"), "A");
  EXPECT_EQ(folder.Read(L"into/b.txt"), "B");
  EXPECT_TRUE(folder.Exists(L"c.log"));
  EXPECT_TRUE(folder.Exists(L"d.txt"));
  EXPECT_TRUE(
      FailsWith([&] { fs->MoveFile(folder.Path(L"*.zip"), folder.Path(L"into") + L"\\"); }, Reason::kFileNotFound));
  // The folder a pattern moves into may be written without a closing separator.
  fs->MoveFile(folder.Path(L"*.log"), folder.Path(L"into"));
  EXPECT_EQ(folder.Read(L"into/c.log"), "C");
}

TEST(FileSystemContract, MoveFileNeverOverwrites) {
  ScopedFolder folder;
  folder.MakeFile(L"a.txt", "A");
  folder.MakeFile(L"b.txt", "B");
  folder.MakeFile(L"dir/a.txt", "old");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(folder.Path(L"a.txt"), folder.Path(L"b.txt")); }, Reason::kFileExists));
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(folder.Path(L"a.txt"), folder.Path(L"dir")); }, Reason::kFileExists));
  EXPECT_TRUE(
      FailsWith([&] { fs->MoveFile(folder.Path(L"a.txt"), folder.Path(L"dir") + L"\\"); }, Reason::kFileExists));
  EXPECT_TRUE(
      FailsWith([&] { fs->MoveFile(folder.Path(L"missing.txt"), folder.Path(L"c.txt")); }, Reason::kFileNotFound));
  EXPECT_TRUE(
      FailsWith([&] { fs->MoveFile(folder.Path(L"a.txt"), folder.Path(L"nowhere") + L"\\"); }, Reason::kPathNotFound));
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(folder.Path(L"*.none"), folder.Path(L"dir")); }, Reason::kFileNotFound));
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(L"", folder.Path(L"c.txt")); }, Reason::kFileNotFound));
  EXPECT_TRUE(FailsWith([&] { fs->MoveFile(folder.Path(L"a.txt"), L""); }, Reason::kPathNotFound));
  EXPECT_EQ(folder.Read(L"a.txt"), "A");
  EXPECT_EQ(folder.Read(L"b.txt"), "B");
  EXPECT_EQ(folder.Read(L"dir/a.txt"), "old");
  EXPECT_FALSE(folder.Exists(L"c.txt"));
}

TEST(FileSystemContract, ReplaceFileKeepsDestinationUnlessItSucceeds) {
  ScopedFolder folder;
  folder.MakeFile(L"new.txt", "new");
  folder.MakeFile(L"old.txt", "old");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(
      FailsWith([&] { fs->ReplaceFile(folder.Path(L"missing.txt"), folder.Path(L"old.txt")); }, Reason::kFileNotFound));
  EXPECT_EQ(folder.Read(L"old.txt"), "old");
  fs->ReplaceFile(folder.Path(L"new.txt"), folder.Path(L"old.txt"));
  EXPECT_EQ(folder.Read(L"old.txt"), "new");
  EXPECT_FALSE(folder.Exists(L"new.txt"));
}

// A read-only destination is replaced as any other; one the replace fails onto stays read-only.
TEST(FileSystemContract, ReplaceFileTakesAReadOnlyDestination) {
  ScopedFolder folder;
  folder.MakeFile(L"new.txt", "new");
  folder.MakeFile(L"old.txt", "old");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"old.txt"), kReadOnly));
  fs->ReplaceFile(folder.Path(L"new.txt"), folder.Path(L"old.txt"));
  EXPECT_EQ(folder.Read(L"old.txt"), "new");
  EXPECT_FALSE(folder.Exists(L"new.txt"));

  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"old.txt"), kReadOnly));
  EXPECT_TRUE(
      FailsWith([&] { fs->ReplaceFile(folder.Path(L"gone.txt"), folder.Path(L"old.txt")); }, Reason::kFileNotFound));
  EXPECT_EQ(folder.Read(L"old.txt"), "new");
  EXPECT_EQ(fs->GetAttributes(folder.Path(L"old.txt")).value_or(0) & kReadOnly, kReadOnly);
}

// The replace unlocks a read-only destination; when that is the source itself, the
// file must come through with its content and attributes unchanged.
TEST(FileSystemContract, ReplaceFileOntoItsOwnNameChangesNothing) {
  for (const std::int32_t attributes : {kReadOnly, kReadOnly | kHidden}) {
    SCOPED_TRACE(attributes);
    ScopedFolder folder;
    folder.MakeFile(L"a.txt", "kept");
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    ASSERT_TRUE(fs->SetAttributes(folder.Path(L"a.txt"), attributes));
    fs->ReplaceFile(folder.Path(L"a.txt"), folder.Path(L"a.txt"));
    EXPECT_EQ(folder.Read(L"a.txt"), "kept");
    EXPECT_EQ(fs->GetAttributes(folder.Path(L"a.txt")).value_or(-1) & (kReadOnly | kHidden), attributes);
  }
}

TEST(FileSystemContract, FolderMoveRenamesOrMovesInsideButNeverMerges) {
  struct Case {
    const char* title;
    std::wstring destination;  // relative
    bool separator;            // written with a trailing "\"
    bool moves;
    std::wstring result;            // where src/f.txt ends up when it moves
    std::optional<Reason> failure;  // why it does not
  };
  const std::vector<Case> cases = {
      {"new name", L"renamed", false, true, L"renamed/f.txt", std::nullopt},
      {"existing folder with separator", L"dest", true, true, L"dest/src/f.txt", std::nullopt},
      {"existing folder without separator", L"dest", false, false, L"", Reason::kFileExists},
      {"existing file", L"file.txt", false, false, L"", Reason::kFileExists},
      {"same name already inside", L"full", true, false, L"", Reason::kFileExists},
      {"missing folder with separator", L"missing", true, false, L"", Reason::kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ScopedFolder folder;
    folder.MakeFile(L"src/f.txt", "F");
    folder.MakeFile(L"dest/d.txt", "D");
    folder.MakeFile(L"full/src/other.txt", "O");
    folder.MakeFile(L"file.txt", "X");
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    const std::wstring destination = folder.Path(c.destination) + (c.separator ? L"\\" : L"");
    auto source = fs->GetFolder(folder.Path(L"src"));
    if (c.moves) {
      source->Move(destination);
      EXPECT_EQ(folder.Read(c.result), "F");
      EXPECT_FALSE(folder.Exists(L"src"));
      // The item is the folder where it went.
      EXPECT_EQ(source->Path(), folder.Native(c.result).parent_path().make_preferred().wstring());
    } else {
      EXPECT_TRUE(FailsWith([&] { source->Move(destination); }, c.failure));
      EXPECT_EQ(folder.Read(L"src/f.txt"), "F");
    }
    EXPECT_EQ(folder.Read(L"dest/d.txt"), "D");
    EXPECT_EQ(folder.Read(L"full/src/other.txt"), "O");
    EXPECT_FALSE(folder.Exists(L"full/src/f.txt"));
    EXPECT_EQ(folder.Read(L"file.txt"), "X");
  }
}

// Making a folder path keeps its place from level to level, but makes exactly what the
// whole-path calls would, and fails the same levels.
TEST(FileSystemContract, MakeFoldersMakesWhatWholePathCallsMake) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"new", L"deeper", L"deepest"},
      {L"have", L"inner"},
      {L"file", L"below", L"further"},
      {L"x", L"..", L"y"},
      {L"have", L".", L"z"},
      {L"w*", L"q"},
      {L"p", L"/r", L"s"},
      {L"t", L"/", L"u"},
      {L"have", L"..", L"have", L"v"},
  };
  for (const auto& components : cases) {
    SCOPED_TRACE(::testing::PrintToString(components));
    ScopedFolder walked;
    ScopedFolder asked;
    for (const ScopedFolder* folder : {&walked, &asked}) {
      folder->MakeFolder(L"have");
      folder->MakeFile(L"file");
    }
    const WalkOutcome outcome = WalkLevels(walked, components, true);
    const WalkOutcome whole = WalkLevels(asked, components, false);
    EXPECT_EQ(outcome.unmade, whole.unmade);
    EXPECT_EQ(ToUtf8(outcome.firstLevel), ToUtf8(whole.firstLevel));
    EXPECT_EQ(outcome.tree, whole.tree) << ToUtf8(whole.answers);
  }
}

}  // namespace
}  // namespace korvo::testing
