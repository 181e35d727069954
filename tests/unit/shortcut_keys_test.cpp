#include <gtest/gtest.h>

#include "commands/shortcut_keys.h"

namespace korvo::testing {
namespace {

TEST(ShortcutKeys, ItemsFillTheirKeysInTableOrder) {
  struct Case {
    const wchar_t* text;
    ShortcutKind kind;
    ShortcutKeys expected;
  };
  const Case cases[] = {
      {L"destination=desktop; name=Editor; path=C:\\Tools\\ed.exe; hotkey=CTRL+ALT+E; icon=C:\\Tools\\ed.exe,1; "
       L"workdir=C:\\Tools; folder=Sub; description=The editor; winstyle=max",
       ShortcutKind::kLink,
       {L"desktop", L"Editor", L"C:\\Tools\\ed.exe", L"CTRL+ALT+E", L"C:\\Tools\\ed.exe,1", L"C:\\Tools", L"Sub",
        L"The editor", L"max"}},
      // Any order, keys in any case, values trimmed.
      {L"WINSTYLE=min;NAME=  Ed  ;Destination=C:\\Links",
       ShortcutKind::kLink,
       {L"C:\\Links", L"Ed", L"", L"", L"", L"", L"", L"", L"min"}},
      // A later item overwrites.
      {L"name=first; name=second", ShortcutKind::kLink, {L"", L"second"}},
      // Reading stops at an item without "=" and at an empty item.
      {L"destination=desktop; name=x; junk; path=C:\\a.exe", ShortcutKind::kLink, {L"desktop", L"x"}},
      {L"name=x;; path=C:\\a.exe", ShortcutKind::kLink, {L"", L"x"}},
      {L"name=x; ; path=C:\\a.exe", ShortcutKind::kLink, {L"", L"x"}},
      // An item with an unknown key does not stop the reading.
      {L"colour=red; name=x", ShortcutKind::kLink, {L"", L"x"}},
      // The value is the item after the key's count of characters, wherever the key was found.
      {L"description=see path=C:\\a",
       ShortcutKind::kLink,
       {L"", L"", L"iption=see path=C:\\a", L"", L"", L"", L"", L"see path=C:\\a"}},
      {L"x name=Ed", ShortcutKind::kLink, {L"", L"e=Ed"}},
      {L"name=", ShortcutKind::kLink, {}},
      {L"path=http://example.com/a=1", ShortcutKind::kUrl, {L"", L"", L"http://example.com/a=1"}},
      // /url reads only destination, name, path and folder.
      {L"destination=favorites; name=Home; path=http://h/; hotkey=CTRL+E; folder=F; description=d; winstyle=max",
       ShortcutKind::kUrl,
       {L"favorites", L"Home", L"http://h/", L"", L"", L"", L"F"}},
      {L"description=see path=C:\\a", ShortcutKind::kUrl, {L"", L"", L"iption=see path=C:\\a"}},
      {L"", ShortcutKind::kLink, {}},
      // The keys after the first nine, by the same rule.
      {L"path=C:\\ed.exe; arguments=--portable --lang=ru; runas=YES; appid=Korvo.Editor",
       ShortcutKind::kLink,
       {L"", L"", L"C:\\ed.exe", L"", L"", L"", L"", L"", L"", L"--portable --lang=ru", L"YES", L"Korvo.Editor"}},
      {L"description=run as=yes; arguments= -x ",
       ShortcutKind::kLink,
       {L"", L"", L"", L"", L"", L"", L"", L"run as=yes", L"", L"-x"}},
      {L"x appid=A.B", ShortcutKind::kLink, {L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"", L"d=A.B"}},
      // /url reads icon as well, and none of the link-only keys.
      {L"path=http://h/; icon=C:\\h.ico,2; arguments=-x; runas=yes; appid=A.B",
       ShortcutKind::kUrl,
       {L"", L"", L"http://h/", L"", L"C:\\h.ico,2"}},
  };
  for (const auto& c : cases) {
    const ShortcutKeys keys = ReadShortcutKeys(c.text, c.kind);
    EXPECT_EQ(keys.destination, c.expected.destination) << c.text;
    EXPECT_EQ(keys.name, c.expected.name) << c.text;
    EXPECT_EQ(keys.target, c.expected.target) << c.text;
    EXPECT_EQ(keys.hotkey, c.expected.hotkey) << c.text;
    EXPECT_EQ(keys.icon, c.expected.icon) << c.text;
    EXPECT_EQ(keys.workdir, c.expected.workdir) << c.text;
    EXPECT_EQ(keys.subfolder, c.expected.subfolder) << c.text;
    EXPECT_EQ(keys.description, c.expected.description) << c.text;
    EXPECT_EQ(keys.winstyle, c.expected.winstyle) << c.text;
    EXPECT_EQ(keys.arguments, c.expected.arguments) << c.text;
    EXPECT_EQ(keys.runas, c.expected.runas) << c.text;
    EXPECT_EQ(keys.appid, c.expected.appid) << c.text;
  }
}

TEST(ShortcutKeys, WindowStyleWords) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"max", 3}, {L"MAX", 3},    {L"std", 4},       {L"Std", 4}, {L"min", 7},  {L"MIN", 7},
      {L"", 0},    {L"normal", 0}, {L"maximized", 0}, {L"3", 0},   {L"mi n", 0},
  };
  for (const auto& [word, style] : cases) EXPECT_EQ(WindowStyle(word), style) << word;
}

TEST(ShortcutKeys, RunAsWords) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"yes", true}, {L"YES", true},   {L"Yes", true}, {L"", false},     {L"no", false},
      {L"y", false},  {L"true", false}, {L"1", false},  {L"yes!", false},
  };
  for (const auto& [word, runAs] : cases) EXPECT_EQ(RunAsAdministrator(word), runAs) << word;
}

TEST(ShortcutKeys, SpecialFolderWords) {
  // The sixteen folder names of the shell's SpecialFolders collection; a destination word
  // is one of them in any case.
  const std::wstring shellNames[] = {
      L"Desktop",         L"Programs",  L"StartMenu",       L"Startup",           L"Favorites",
      L"MyDocuments",     L"SendTo",    L"Recent",          L"NetHood",           L"Fonts",
      L"PrintHood",       L"Templates", L"AllUsersDesktop", L"AllUsersStartMenu", L"AllUsersPrograms",
      L"AllUsersStartup",
  };
  const auto ascii = [](std::wstring text, bool upper) {
    for (auto& c : text) {
      if (upper && c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
      if (!upper && c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
  };
  for (const auto& name : shellNames) {
    for (const std::wstring& word : {ascii(name, false), ascii(name, true), name, L"  " + name + L" "}) {
      const auto found = SpecialFolderName(word);
      ASSERT_TRUE(found.has_value()) << word;
      EXPECT_EQ(*found, name) << word;
    }
  }
  for (const wchar_t* other :
       {L"", L"desk", L"desktops", L"my documents", L"allusers", L"C:\\Links", L"desktop\\x", L"Downloads"}) {
    EXPECT_FALSE(SpecialFolderName(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace korvo::testing
