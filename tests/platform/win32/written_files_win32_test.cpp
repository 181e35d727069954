// The files korvo writes, on the Windows layer: reparse points planted at a name or where a
// shortcut's subfolder should be, hidden files kept hidden, and no temporary left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "fails_with.h"
#include "layer.h"
#include "scoped_folder.h"
#include "text/unicode.h"
#include "win32_test_support.h"

namespace korvo::testing {
namespace {

// A symbolic link, or the reason this Windows (or Wine) cannot make one here.
std::string MakeSymbolicLink(const std::wstring& link, const std::wstring& target, bool folder) {
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return "";
    // Wine 8 makes the link but then cannot read the name's attributes at all.
    return "the symbolic link made here does not show as a reparse point (attributes " + std::to_string(attributes) +
           ")";
  }
  return "CreateSymbolicLinkW failed with error " + std::to_string(GetLastError());
}

TEST(WrittenFilesWin32, LinkAtTheNameIsReplacedOrRefusedNeverWrittenThrough) {
  ScopedFolder folder;
  folder.MakeFile(L"victim.txt", "precious");
  if (const auto why = MakeSymbolicLink(folder.Path(L"out.txt"), folder.Path(L"victim.txt"), false); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(MakeSymbolicLink(folder.Path(L"append.txt"), folder.Path(L"victim.txt"), false), "");
  auto fs = CreateLayer()->CreateFileSystem();
  EXPECT_TRUE(
      FailsWith([&] { fs->OpenTextFile(folder.Path(L"append.txt"), OpenMode::kAppend, true)->WriteLine(L"x"); }));
  auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kReplace, true);
  stream->WriteLine(L"new");
  stream->Close();
  EXPECT_EQ(folder.Read(L"victim.txt"), "precious");
  EXPECT_EQ(GetFileAttributesW(folder.Path(L"out.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(folder.Read(L"out.txt"), "new\r\n");
}

TEST(WrittenFilesWin32, LinkWhereTheShortcutSubfolderShouldBeFailsTheSave) {
  ScopedFolder folder;
  folder.MakeFolder(L"elsewhere");
  folder.MakeFolder(L"base");
  if (const auto why = MakeSymbolicLink(folder.Path(L"base\\Tools"), folder.Path(L"elsewhere"), true); !why.empty()) {
    GTEST_SKIP() << why;
  }
  auto shell = CreateLayer()->CreateShell();
  const UrlProperties url{L"http://example.com/", L""};
  EXPECT_TRUE(FailsWith([&] { shell->SaveUrl(folder.Path(L"base"), L"Tools\\x.url", url); }, Reason::kLinkInPath));
  LinkProperties properties;
  properties.targetPath = L"C:\\a.exe";
  EXPECT_TRUE(
      FailsWith([&] { shell->SaveLink(folder.Path(L"base"), L"Tools\\x.lnk", properties); }, Reason::kLinkInPath));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Native(L"elsewhere")));
}

TEST(WrittenFilesWin32, ReplacementsKeepHiddenAndSystemAndLeaveNoTemporary) {
  ScopedFolder folder;
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const wchar_t* name : {L"h.txt", L"h.url", L"h.lnk"}) {
    folder.MakeFile(name, "old contents");
    ASSERT_TRUE(SetFileAttributesW(folder.Path(name).c_str(), kept));
  }
  auto layer = CreateLayer();
  auto stream = layer->CreateFileSystem()->OpenTextFile(folder.Path(L"h.txt"), OpenMode::kReplace, true);
  stream->WriteLine(L"new");
  stream->Close();
  auto shell = layer->CreateShell();
  shell->SaveUrl(folder.Path(), L"h.url", {L"http://example.com/", L""});
  LinkProperties properties;
  properties.targetPath = L"C:\\a.exe";
  shell->SaveLink(folder.Path(), L"h.lnk", properties);
  for (const wchar_t* name : {L"h.txt", L"h.url", L"h.lnk"}) {
    EXPECT_EQ(GetFileAttributesW(folder.Path(name).c_str()) & kept, kept) << ToUtf8(name);
    EXPECT_NE(folder.Read(name), "old contents") << ToUtf8(name);
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Native())) ++entries;
  EXPECT_EQ(entries, 3u);
}

}  // namespace
}  // namespace korvo::testing
