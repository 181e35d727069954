#include <gtest/gtest.h>

#include "frontend/cmd_line_read.h"
#include "memory_platform.h"

namespace korvo::testing {
namespace {

constexpr const wchar_t* kDesktop = L"C:\\Users\\u\\Desktop";

struct ShortcutPlatform : MemoryPlatform {
  ShortcutPlatform() {
    specialFolders[L"Desktop"] = kDesktop;
    specialFolders[L"Favorites"] = L"C:\\Users\\u\\Favorites";
    AddFolder(kDesktop);
    AddFolder(L"C:\\Users\\u\\Favorites");
  }
};

TEST(Link, DesktopShortcutWithEveryProperty) {
  ShortcutPlatform platform;
  CmdLineRead(platform,
              L"/lnk destination=desktop; name=Editor; path=C:\\Tools\\ed.exe; winstyle=max; hotkey=CTRL+ALT+E; "
              L"icon=C:\\Tools\\ed.ico,1; workdir=C:\\Tools; description=The editor");
  ASSERT_EQ(platform.links.count(L"C:\\Users\\u\\Desktop\\Editor.lnk"), 1u);
  const LnkFields& link = platform.links.at(L"C:\\Users\\u\\Desktop\\Editor.lnk");
  EXPECT_EQ(link.showCommand, 3u);
  EXPECT_EQ(link.hotkey, 0x0645);  // Ctrl+Alt (0x06), E (0x45)
  EXPECT_EQ(link.target, L"C:\\Tools\\ed.exe");
  EXPECT_EQ(link.iconPath, L"C:\\Tools\\ed.ico");
  EXPECT_EQ(link.iconIndex, 1);
  EXPECT_EQ(link.description, L"The editor");
  EXPECT_EQ(link.workingDirectory, L"C:\\Tools");
  EXPECT_EQ(platform.PathsOf(L"SpecialFolder"), std::vector<std::wstring>{L"Desktop"});
  EXPECT_EQ(platform.CallsOf(L"CreateShell").size(), 1u);
}

TEST(Link, ArgumentsRunAsAndApplicationId) {
  struct Case {
    const wchar_t* keys;
    const wchar_t* arguments;
    bool runAs;
    const wchar_t* appid;
  };
  const Case cases[] = {
      {L"arguments=--portable \"C:\\My Data\"; runas=Yes; appid=Korvo.Editor.1", L"--portable \"C:\\My Data\"", true,
       L"Korvo.Editor.1"},
      {L"runas=no", L"", false, L""},
      {L"runas=yes; runas=maybe", L"", false, L""},
      {L"appid=first; appid=second", L"", false, L"second"},
  };
  for (const auto& c : cases) {
    ShortcutPlatform platform;
    CmdLineRead(platform, std::wstring(L"/lnk destination=desktop; name=x; path=C:\\a.exe; ") + c.keys);
    ASSERT_EQ(platform.links.count(L"C:\\Users\\u\\Desktop\\x.lnk"), 1u) << c.keys;
    const LnkFields& link = platform.links.at(L"C:\\Users\\u\\Desktop\\x.lnk");
    EXPECT_EQ(link.arguments, c.arguments) << c.keys;
    EXPECT_EQ(link.runAsUser, c.runAs) << c.keys;
    EXPECT_EQ(link.appUserModelId, c.appid) << c.keys;
  }
}

TEST(Link, AnApplicationIdTheShellRefusesEndsTheCommandBeforeAnythingIsDone) {
  const std::wstring longest(128, L'a');
  const std::pair<std::wstring, bool> cases[] = {
      {L"Korvo.Editor", true},
      {longest, true},
      {longest + L"a", false},
      {L"Korvo Editor", false},
      {L"\u041A\u043E\u0440\u0432\u043E.\u0420\u0435\u0434", true},
  };
  for (const auto& [appid, valid] : cases) {
    ShortcutPlatform platform;
    CmdLineRead(platform, L"/lnk destination=desktop; name=x; folder=Tools; appid=" + appid + L"###/mkdir C:\\After");
    EXPECT_EQ(platform.links.size(), valid ? 1u : 0u) << appid;
    if (valid) continue;
    // Neither the shell nor the subfolder step was reached; the next command ran.
    EXPECT_TRUE(platform.CallsOf(L"CreateShell").empty()) << appid;
    EXPECT_FALSE(platform.HasFolder(std::wstring(kDesktop) + L"\\Tools")) << appid;
    EXPECT_TRUE(platform.HasFolder(L"C:\\After")) << appid;
  }
}

TEST(Link, UnsetKeysAreSavedEmptyAndReadingStopsAtJunk) {
  ShortcutPlatform platform;
  CmdLineRead(platform, L"/lnk destination=desktop; name=x; junk; path=C:\\a.exe; winstyle=min");
  ASSERT_EQ(platform.links.count(L"C:\\Users\\u\\Desktop\\x.lnk"), 1u);
  const LnkFields& link = platform.links.at(L"C:\\Users\\u\\Desktop\\x.lnk");
  EXPECT_EQ(link.showCommand, 1u);  // no window style: normal
  EXPECT_EQ(link.target, L"");
  EXPECT_EQ(link.hotkey, 0);
  EXPECT_EQ(link.iconPath, L"");
}

TEST(Link, DestinationDecidesTheBaseFolder) {
  struct Case {
    const wchar_t* destination;
    const wchar_t* savedAt;
    bool asksShell;
  };
  const Case cases[] = {
      {L"desktop", L"C:\\Users\\u\\Desktop\\x.lnk", true},
      {L"DeskTop", L"C:\\Users\\u\\Desktop\\x.lnk", true},
      {L"C:\\Links", L"C:\\Links\\x.lnk", false},
      {L"\\C:\\Links", L"C:\\Links\\x.lnk", false},
      // An existing folder wins over the word of the same name.
      {L"Desktop", L"Desktop\\x.lnk", false},
      // Neither a folder nor a word: the base folder is empty.
      {L"C:\\Missing", L"\\x.lnk", false},
      {L"", L"\\x.lnk", false},
  };
  for (const auto& c : cases) {
    ShortcutPlatform platform;
    platform.AddFolder(L"C:\\Links");
    if (std::wstring(c.destination) == L"Desktop") platform.AddFolder(L"Desktop");
    CmdLineRead(platform, std::wstring(L"/lnk destination=") + c.destination + L"; name=x; path=C:\\a.exe");
    const auto saves = platform.PathsOf(L"SaveLink");
    EXPECT_EQ(saves, std::vector<std::wstring>{c.savedAt}) << c.destination;
    EXPECT_EQ(platform.CallsOf(L"SpecialFolder").size(), c.asksShell ? 1u : 0u) << c.destination;
  }
}

TEST(Link, SubfolderStep) {
  struct Case {
    const char* what;
    const wchar_t* folder;
    bool plainFileThere;
    bool folderThere;
    const wchar_t* failing;  // operation told to fail, or nullptr
    bool triesCreate;
    bool saved;
  };
  const Case cases[] = {
      {"missing folder is made", L"Tools", false, false, nullptr, true, true},
      {"existing folder is used", L"Tools", false, true, nullptr, true, true},
      {"plain file of that name", L"Tools", true, false, nullptr, false, false},
      {"two levels with the first missing", L"A\\B", false, false, nullptr, true, false},
      {"lookup fails: creation still tried", L"Tools", false, false, L"PlainFileExists", true, true},
      {"creation fails: save still tried", L"Tools", false, false, L"CreateFolder", true, false},
  };
  for (const auto& c : cases) {
    ShortcutPlatform platform;
    const std::wstring sub = std::wstring(kDesktop) + L"\\" + c.folder;
    if (c.plainFileThere) platform.AddFile(sub);
    if (c.folderThere) platform.AddFolder(sub);
    if (c.failing != nullptr) platform.Fail(c.failing);
    CmdLineRead(platform, std::wstring(L"/lnk destination=desktop; name=x; folder=") + c.folder);
    EXPECT_EQ(platform.PathsOf(L"PlainFileExists"), std::vector<std::wstring>{sub}) << c.what;
    EXPECT_EQ(platform.PathsOf(L"CreateFolder"),
              c.triesCreate ? std::vector<std::wstring>{sub} : std::vector<std::wstring>{})
        << c.what;
    // The step never ends the command: the save is always attempted.
    EXPECT_EQ(platform.PathsOf(L"SaveLink"), std::vector<std::wstring>{sub + L"\\x.lnk"}) << c.what;
    EXPECT_EQ(platform.links.count(sub + L"\\x.lnk"), c.saved ? 1u : 0u) << c.what;
  }
}

TEST(Link, NoSubfolderMeansNoLookup) {
  ShortcutPlatform platform;
  CmdLineRead(platform, L"/lnk destination=desktop; name=x");
  EXPECT_TRUE(platform.CallsOf(L"PlainFileExists").empty());
  EXPECT_TRUE(platform.CallsOf(L"CreateFolder").empty());
}

TEST(Link, FailuresOutsideTheSubfolderStepEndTheCommand) {
  for (const wchar_t* failing : {L"CreateShell", L"SpecialFolder", L"FindFolder"}) {
    ShortcutPlatform platform;
    platform.Fail(failing);
    CmdLineRead(platform, L"/lnk destination=desktop; name=x; folder=Tools###/mkdir C:\\After");
    EXPECT_TRUE(platform.CallsOf(L"SaveLink").empty()) << failing;
    EXPECT_TRUE(platform.links.empty()) << failing;
    // The next command still runs.
    EXPECT_EQ(platform.CallsOf(L"CreateFileSystem").size(), 2u) << failing;
  }
}

TEST(Url, FavoritesShortcutWithItsAddress) {
  ShortcutPlatform platform;
  CmdLineRead(platform, L"/url destination=favorites; name=Home; path=http://example.com/; hotkey=CTRL+E; folder=Web");
  const std::wstring saved = L"C:\\Users\\u\\Favorites\\Web\\Home.url";
  ASSERT_EQ(platform.urls.count(saved), 1u);
  EXPECT_EQ(platform.urls.at(saved), "[InternetShortcut]\r\nURL=http://example.com/\r\n");
  EXPECT_EQ(platform.PathsOf(L"SpecialFolder"), std::vector<std::wstring>{L"Favorites"});
  EXPECT_EQ(platform.PathsOf(L"CreateFolder"), std::vector<std::wstring>{L"C:\\Users\\u\\Favorites\\Web"});
  EXPECT_TRUE(platform.links.empty());
}

TEST(Url, IconIsHandedOnAsTyped) {
  ShortcutPlatform platform;
  CmdLineRead(platform, L"/url destination=favorites; name=Home; path=http://example.com/; icon=C:\\h.ico, 3");
  EXPECT_EQ(platform.urls.at(L"C:\\Users\\u\\Favorites\\Home.url"),
            "[InternetShortcut]\r\nURL=http://example.com/\r\nIconFile=C:\\h.ico\r\nIconIndex=3\r\n");
}

TEST(Url, OnlyItsFourKeysAreRead) {
  ShortcutPlatform platform;
  CmdLineRead(platform, L"/url destination=desktop; name=d; description=see path=http://x/");
  EXPECT_EQ(platform.urls.at(L"C:\\Users\\u\\Desktop\\d.url"),
            "[InternetShortcut]\r\nURL=iption=see path=http://x/\r\n");
}

TEST(Shortcuts, EachCommandHasItsOwnShell) {
  ShortcutPlatform platform;
  CmdLineRead(platform, L"/lnk destination=desktop; name=a###/url destination=desktop; name=b; path=http://x/");
  EXPECT_EQ(platform.CallsOf(L"CreateShell").size(), 2u);
  EXPECT_EQ(platform.links.count(L"C:\\Users\\u\\Desktop\\a.lnk"), 1u);
  EXPECT_EQ(platform.urls.count(L"C:\\Users\\u\\Desktop\\b.url"), 1u);
}

}  // namespace
}  // namespace korvo::testing
