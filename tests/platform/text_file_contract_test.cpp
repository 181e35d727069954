// Text files in the 8-bit character set on the real layer. The test program
// runs in the C locale on POSIX (ASCII) and with a Western or Cyrillic code
// page under Wine: "abc" fits all of them, a CJK character none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fails_with.h"
#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

const std::wstring kUnrepresentable = L"a\u4E2Db";

TEST(TextFileContract, WritingReplacesAndAppendingAdds) {
  ScopedFolder folder;
  folder.MakeFile(L"out.txt", "old contents");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  {
    auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kReplace, true);
    stream->WriteLine(L"one");
    stream->WriteLine(L"");
    stream->Close();
  }
  EXPECT_EQ(folder.Read(L"out.txt"), "one\r\n\r\n");
  {
    auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kAppend, true);
    stream->WriteLine(L"two");
    stream->Close();
  }
  EXPECT_EQ(folder.Read(L"out.txt"), "one\r\n\r\ntwo\r\n");
}

// The open changes nothing: the first line (or the close) does. A stream released
// without a close keeps what it wrote.
TEST(TextFileContract, NothingChangesBeforeTheFirstLine) {
  ScopedFolder folder;
  folder.MakeFile(L"out.txt", "old contents");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kReplace, true);
  EXPECT_EQ(folder.Read(L"out.txt"), "old contents");
  stream->WriteLine(L"one");
  stream.reset();
  auto append = fs->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kAppend, true);
  append->WriteLine(L"two");
  append.reset();
  EXPECT_EQ(folder.Read(L"out.txt"), "one\r\ntwo\r\n");
}

TEST(TextFileContract, MissingFileIsCreatedInBothModes) {
  for (const OpenMode mode : {OpenMode::kReplace, OpenMode::kAppend}) {
    ScopedFolder folder;
    auto layer = CreateLayer();
    auto stream = layer->CreateFileSystem()->OpenTextFile(folder.Path(L"new.txt"), mode, true);
    stream->WriteLine(L"x");
    stream->Close();
    EXPECT_EQ(folder.Read(L"new.txt"), "x\r\n");
  }
}

TEST(TextFileContract, ReleaseClosesAndCloseWithoutLinesStillTruncates) {
  ScopedFolder folder;
  folder.MakeFile(L"kept.txt", "old");
  folder.MakeFile(L"emptied.txt", "old");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  fs->OpenTextFile(folder.Path(L"kept.txt"), OpenMode::kReplace, true)->WriteLine(L"released");
  EXPECT_EQ(folder.Read(L"kept.txt"), "released\r\n");
  fs->OpenTextFile(folder.Path(L"emptied.txt"), OpenMode::kReplace, true)->Close();
  EXPECT_EQ(folder.Read(L"emptied.txt"), "");
  fs->OpenTextFile(folder.Path(L"created.txt"), OpenMode::kAppend, true);
  EXPECT_TRUE(folder.Exists(L"created.txt"));
}

TEST(TextFileContract, UnrepresentableLineChangesNothing) {
  for (const OpenMode mode : {OpenMode::kReplace, OpenMode::kAppend}) {
    ScopedFolder folder;
    folder.MakeFile(L"existing.txt", "old\r\n");
    auto layer = CreateLayer();
    auto fs = layer->CreateFileSystem();
    {
      auto stream = fs->OpenTextFile(folder.Path(L"existing.txt"), mode, true);
      EXPECT_TRUE(FailsWith([&] { stream->WriteLine(kUnrepresentable); }, Reason::kNotInCodePage));
    }
    EXPECT_EQ(folder.Read(L"existing.txt"), "old\r\n");
    {
      auto stream = fs->OpenTextFile(folder.Path(L"missing.txt"), mode, true);
      EXPECT_TRUE(FailsWith([&] { stream->WriteLine(kUnrepresentable); }, Reason::kNotInCodePage));
    }
    EXPECT_FALSE(folder.Exists(L"missing.txt"));
  }
}

TEST(TextFileContract, OpenFailsForMissingFolderOrAFolder) {
  ScopedFolder folder;
  folder.MakeFolder(L"dir");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  EXPECT_TRUE(FailsWith([&] { fs->OpenTextFile(folder.Path(L"missing/out.txt"), OpenMode::kReplace, true); },
                        Reason::kPathNotFound));
  EXPECT_TRUE(FailsWith([&] { fs->OpenTextFile(folder.Path(L"dir"), OpenMode::kAppend, true)->WriteLine(L"x"); },
                        Reason::kAccessDenied));
  EXPECT_FALSE(folder.Exists(L"missing"));
}

// A read-only file is not written, a missing one not made unless asked, and no name
// written as a folder is a text file.
TEST(TextFileContract, OpenFailsForReadOnlyMissingOrFolderNames) {
  ScopedFolder folder;
  folder.MakeFolder(L"dir");
  folder.MakeFile(L"ro.txt", "keep");
  auto layer = CreateLayer();
  auto fs = layer->CreateFileSystem();
  ASSERT_TRUE(fs->SetAttributes(folder.Path(L"ro.txt"), 0x01));
  struct Case {
    std::wstring path;
    bool create;
    Reason reason;
  };
  const std::vector<Case> cases = {
      {folder.Path(L"ro.txt"), true, Reason::kAccessDenied},
      {folder.Path(L"none.txt"), false, Reason::kFileNotFound},
      {folder.Path(L"dir") + L"\\", true, Reason::kPathNotFound},
      {L"", true, Reason::kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_TRUE(FailsWith([&] { fs->OpenTextFile(c.path, OpenMode::kReplace, c.create)->WriteLine(L"x"); }, c.reason));
  }
  EXPECT_FALSE(folder.Exists(L"none.txt"));
  EXPECT_EQ(folder.Read(L"ro.txt"), "keep");
}

TEST(TextFileContract, WriteAfterCloseFails) {
  ScopedFolder folder;
  auto layer = CreateLayer();
  auto stream = layer->CreateFileSystem()->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kReplace, true);
  stream->WriteLine(L"a");
  stream->Close();
  EXPECT_TRUE(FailsWith([&] { stream->WriteLine(L"b"); }, Reason::kFileClosed));
  stream->Close();
  EXPECT_EQ(folder.Read(L"out.txt"), "a\r\n");
}

}  // namespace
}  // namespace korvo::testing
