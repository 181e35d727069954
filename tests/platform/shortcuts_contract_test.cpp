#include <gtest/gtest.h>

#include <cstdint>

#include "fails_with.h"
#include "layer.h"
#include "link_bytes.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

LinkProperties Editor() {
  LinkProperties properties;
  properties.hotkey = L"CTRL+ALT+E";
  properties.targetPath = L"C:\\Tools\\ed.exe";
  properties.iconLocation = L"C:\\Tools\\ed.ico,1";
  properties.description = L"Editor";
  properties.workingDirectory = L"C:\\Tools";
  return properties;
}

// Show command and hotkey are read at their offsets: lnkinfo misprints both.
TEST(ShortcutsContract, WindowStyleAndHotkeyInTheHeader) {
  struct Case {
    std::int16_t windowStyle;
    const wchar_t* hotkey;
    std::uint32_t showCommand;
    std::uint16_t hotkeyWord;
  };
  const Case cases[] = {
      {3, L"CTRL+ALT+E", 3, 0x0645},
      {7, L"Alt+Shift+F5", 7, 0x0574},
      {4, L"", 1, 0},
      {0, L"ctrl+alt+7", 1, 0x0637},
  };
  ScopedFolder folder;
  auto shell = CreateLayer()->CreateShell();
  for (const auto& c : cases) {
    LinkProperties properties = Editor();
    properties.windowStyle = c.windowStyle;
    properties.hotkey = c.hotkey;
    shell->SaveLink(folder.Path(), L"e.lnk", properties);
    const std::string bytes = folder.Read(L"e.lnk");
    ASSERT_GE(bytes.size(), 0x4Cu) << c.windowStyle;
    EXPECT_EQ(U32(bytes, 0), 0x4Cu);
    EXPECT_EQ(U32(bytes, 0x3C), c.showCommand) << c.windowStyle;
    EXPECT_EQ(U32(bytes, 0x40) & 0xFFFF, c.hotkeyWord) << c.hotkey;
    EXPECT_EQ(U32(bytes, 0x38), 1u);  // icon index
  }
}

TEST(ShortcutsContract, EmptyHotkeyAndIconMeanNone) {
  ScopedFolder folder;
  auto shell = CreateLayer()->CreateShell();
  LinkProperties properties = Editor();
  properties.hotkey = L"";
  properties.iconLocation = L"";
  shell->SaveLink(folder.Path(), L"n.lnk", properties);
  const std::string bytes = folder.Read(L"n.lnk");
  ASSERT_GE(bytes.size(), 0x4Cu);
  EXPECT_EQ(U32(bytes, 0x14) & 0x40, 0u);  // no HasIconLocation
  EXPECT_EQ(U32(bytes, 0x40) & 0xFFFF, 0u);
}

TEST(ShortcutsContract, FailuresWriteNothing) {
  ScopedFolder folder;
  auto shell = CreateLayer()->CreateShell();
  LinkProperties badHotkey = Editor();
  badHotkey.hotkey = L"CTRL+ALT+";
  EXPECT_TRUE(FailsWith([&] { shell->SaveLink(folder.Path(), L"bad.lnk", badHotkey); }, Reason::kInvalidHotkey));
  EXPECT_FALSE(folder.Exists(L"bad.lnk"));
  EXPECT_TRUE(FailsWith([&] { shell->SaveLink(folder.Path(), L"missing\\x.lnk", Editor()); }, Reason::kPathNotFound));
  EXPECT_TRUE(FailsWith(
      [&] {
        shell->SaveUrl(folder.Path(), L"missing\\x.url", {L"http://example.com/", L""});
      },
      Reason::kPathNotFound));
  EXPECT_FALSE(folder.Exists(L"missing"));
  EXPECT_TRUE(FailsWith([&] { shell->SpecialFolder(L"Nowhere"); }, Reason::kNoSuchSpecialFolder));
}

TEST(ShortcutsContract, UrlFileReplacesWhatWasThere) {
  ScopedFolder folder;
  folder.MakeFile(L"h.url", std::string(200, 'z'));
  auto shell = CreateLayer()->CreateShell();
  shell->SaveUrl(folder.Path(), L"h.url", {L"http://example.com/a?b=1", L""});
  EXPECT_EQ(folder.Read(L"h.url"), "[InternetShortcut]\r\nURL=http://example.com/a?b=1\r\n");
}

TEST(ShortcutsContract, DesktopIsAFolderPathWithoutTrailingSeparator) {
  auto shell = CreateLayer()->CreateShell();
  const std::wstring desktop = shell->SpecialFolder(L"Desktop");
  ASSERT_FALSE(desktop.empty());
  EXPECT_NE(desktop.back(), L'\\');
  EXPECT_NE(desktop.back(), L'/');
}

}  // namespace
}  // namespace korvo::testing
