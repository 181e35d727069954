#include <gtest/gtest.h>

#include <climits>

#include "platform/formats/lnk_writer.h"
#include "platform/formats/url_writer.h"
#include "platform/shared/app_id.h"
#include "platform/shared/hotkey.h"

namespace korvo::testing {
namespace {

TEST(Hotkey, TextsThatParse) {
  // Kept as a table: one row per line would hide its columns.
  // clang-format off
  const std::pair<const wchar_t*, int> cases[] = {
      {L"CTRL+ALT+E", 0x0645},     {L"Ctrl+Alt+e", 0x0645},      {L"ALT+CTRL+F", 0x0646},
      {L"Alt+Shift+Q", 0x0551},    {L"Alt+Shift+F5", 0x0574},    {L"Ctrl+Shift+Z", 0x035A},
      {L"CTRL+ALT+7", 0x0637},     {L"Ctrl+Alt+Numpad1", 0x0661}, {L"EXT+CTRL+ALT+Home", 0x0E24},
      {L"Control+F1", 0x0270},     {L"ctrl+alt+f12", 0x067B},    {L"Ctrl+Alt+F24", 0x0687},
      {L"Ctrl + Alt + E", 0x0645}, {L"ctrl+alt+numlock", 0x0690}, {L"Ctrl+Alt+Scroll", 0x0691},
      {L"Ctrl+Ctrl+E", 0x0245},    {L"E", 0x0045},               {L"Shift+Delete", 0x012E},
      {L"", 0},                    {L"   ", 0},
      // Numbers with a zero digit, and both ends of the keypad digits.
      {L"Ctrl+Alt+F10", 0x0679},   {L"Ctrl+Alt+F20", 0x0683},    {L"Ctrl+Alt+Numpad0", 0x0660},
      {L"Ctrl+Alt+Numpad9", 0x0669}, {L"Ctrl+Alt+F9", 0x0678},
      // The ends of the letters and digits.
      {L"Ctrl+Alt+A", 0x0641},     {L"Ctrl+Alt+z", 0x065A},      {L"Ctrl+Alt+0", 0x0630},
      {L"Ctrl+Alt+9", 0x0639},
  };
  // clang-format on
  for (const auto& [text, word] : cases) {
    const auto parsed = ParseHotkey(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, word) << text;
  }
}

TEST(Hotkey, TextsThatDoNotParse) {
  for (const wchar_t* text :
       {L"CTRL+", L"+E", L"CTRL+ALT", L"Ctrl++E", L"E+CTRL", L"CTRL+ALT+E+F", L"Hyper+E", L"Ctrl+Alt+F0",
        L"Ctrl+Alt+F25", L"Ctrl+Alt+F123", L"Ctrl+Alt+Numpad10", L"Ctrl+Alt+EE", L"Ctrl+Alt+Numpad01",
        L"Ctrl+Alt+Numpad", L"Ctrl+Alt+\u00E9", L"Ctrl+Alt+-", L"Ctrl,Alt,E", L"+",
        // Just outside the letters and the digits, in a key and in an F-number.
        L"Ctrl+Alt+@", L"Ctrl+Alt+[", L"Ctrl+Alt+/", L"Ctrl+Alt+:", L"Ctrl+Alt+F/", L"Ctrl+Alt+F:"}) {
    EXPECT_FALSE(ParseHotkey(text).has_value()) << text;
  }
}

TEST(LinkFields, IconLocationSplitsAtTheLastComma) {
  struct Case {
    const wchar_t* text;
    const wchar_t* path;
    std::int32_t index;
  };
  const Case cases[] = {
      {L"C:\\Tools\\ed.exe,1", L"C:\\Tools\\ed.exe", 1},
      {L"C:\\a,b\\ed.exe, 2", L"C:\\a,b\\ed.exe", 2},
      {L"C:\\x.ico", L"C:\\x.ico", 0},
      {L"", L"", 0},
      {L"x,-3", L"x", -3},
      {L"x,", L"x", 0},
      {L"x,abc", L"x", 0},
      {L"x,99999999999", L"x", INT32_MAX},
      {L"x,-99999999999", L"x", INT32_MIN},
  };
  for (const auto& c : cases) {
    const IconLocation icon = SplitIconLocation(c.text);
    EXPECT_EQ(icon.path, c.path) << c.text;
    EXPECT_EQ(icon.index, c.index) << c.text;
  }
}

TEST(LinkFields, WindowStylesBecomeShowCommands) {
  const std::pair<std::int16_t, std::uint32_t> cases[] = {{0, 1}, {3, 3}, {4, 1}, {7, 7}, {1, 1}, {-1, 1}, {2, 1}};
  for (const auto& [style, show] : cases) EXPECT_EQ(ShowCommandFor(style), show) << style;
}

TEST(LinkFields, PropertiesAreConvertedAndABadHotkeyRefused) {
  LinkProperties properties;
  properties.windowStyle = 7;
  properties.hotkey = L"Ctrl+Alt+E";
  properties.targetPath = L"C:\\Tools\\ed.exe";
  properties.iconLocation = L"C:\\Tools\\ed.ico,4";
  properties.description = L"d";
  properties.workingDirectory = L"C:\\Tools";
  const auto fields = ToLnkFields(properties);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->showCommand, 7u);
  EXPECT_EQ(fields->hotkey, 0x0645);
  EXPECT_EQ(fields->iconPath, L"C:\\Tools\\ed.ico");
  EXPECT_EQ(fields->iconIndex, 4);
  EXPECT_EQ(fields->target, L"C:\\Tools\\ed.exe");
  EXPECT_EQ(fields->workingDirectory, L"C:\\Tools");
  EXPECT_EQ(fields->description, L"d");
  properties.hotkey = L"Ctrl+Alt+";
  EXPECT_FALSE(ToLnkFields(properties).has_value());
}

TEST(LinkFields, ApplicationIdsTheShellTakes) {
  const std::pair<std::wstring, bool> cases[] = {
      {L"", true},  // none
      {L"Korvo.Editor.1", true},
      {std::wstring(128, L'a'), true},
      {std::wstring(129, L'a'), false},
      {L"Korvo Editor", false},
      {L" Korvo", false},
      {L"Korvo.\u0420\u0435\u0434", true},
      // Counted in UTF-16 units, as the shell counts: a character outside the BMP is two.
      {std::wstring(126, L'a') + L"\U0001F600", true},
      {std::wstring(127, L'a') + L"\U0001F600", false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(IsValidAppUserModelId(id), valid) << id.size();
}

TEST(LinkFields, BadHotkeyOrApplicationIdFailsTheSaveWithItsReason) {
  LinkProperties properties;
  properties.hotkey = L"Ctrl+Alt+";
  try {
    LinkFieldsFor(L"C:\\x.lnk", properties);
    ADD_FAILURE() << "a bad hotkey was taken";
  } catch (const Error& error) {
    EXPECT_EQ(error.Reason(), Reason::kInvalidHotkey);
  }
  properties.hotkey = L"";
  properties.appUserModelId = L"Korvo Editor";
  try {
    LinkFieldsFor(L"C:\\x.lnk", properties);
    ADD_FAILURE() << "a bad application ID was taken";
  } catch (const Error& error) {
    EXPECT_EQ(error.Reason(), Reason::kInvalidAppUserModelId);
  }
  properties.appUserModelId = L"Korvo.Editor";
  properties.arguments = L"-x";
  properties.runAsAdministrator = true;
  const LnkFields fields = LinkFieldsFor(L"C:\\x.lnk", properties);
  EXPECT_EQ(fields.appUserModelId, L"Korvo.Editor");
  EXPECT_EQ(fields.arguments, L"-x");
  EXPECT_TRUE(fields.runAsUser);
}

UrlProperties Url(const wchar_t* url, const wchar_t* icon = L"") { return UrlProperties{url, icon}; }

TEST(UrlFile, IconLinesFollowTheUrl) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"C:\\Tools\\site.ico,2", "IconFile=C:\\Tools\\site.ico\r\nIconIndex=2\r\n"},
      {L"C:\\Tools\\site.ico", "IconFile=C:\\Tools\\site.ico\r\nIconIndex=0\r\n"},
      {L"C:\\a,b\\shell32.dll, -21", "IconFile=C:\\a,b\\shell32.dll\r\nIconIndex=-21\r\n"},
      {L"", ""},
      {L",3", ""},  // an index without a file is no icon
      // The ends of what an icon file keeps as it is: the blank and the tilde.
      {L"C:\\a b~.ico,1", "IconFile=C:\\a b~.ico\r\nIconIndex=1\r\n"},
  };
  for (const auto& [icon, lines] : cases) {
    EXPECT_EQ(UrlFileBytes(Url(L"http://h/", icon)), std::string("[InternetShortcut]\r\nURL=http://h/\r\n") + lines)
        << icon;
  }
}

TEST(UrlFile, IconFilesAsciiCannotHoldAreRefused) {
  const std::pair<const wchar_t*, Reason> cases[] = {
      {L"C:\\\u0418\u043A\u043E\u043D\u043A\u0430.ico,1", Reason::kNotInCodePage},
      {L"C:\\x.ico\r\nURL=http://elsewhere/,0", Reason::kInvalidName},
      {L"C:\\x\t.ico", Reason::kInvalidName},
      // Either side of the printable ASCII range.
      {L"C:\\x\x1F.ico", Reason::kInvalidName},
      {L"C:\\x\x7F.ico", Reason::kInvalidName},
      {L"C:\\x\u0080.ico", Reason::kNotInCodePage},
  };
  for (const auto& [icon, reason] : cases) {
    try {
      UrlFileBytes(Url(L"http://h/", icon));
      ADD_FAILURE() << "taken: " << ::testing::PrintToString(std::wstring(icon));
    } catch (const Error& error) {
      EXPECT_EQ(error.Operation(), L"SaveUrl");
      EXPECT_EQ(error.Reason(), reason);
    }
  }
}

TEST(UrlFile, InternetShortcutSectionWithCrLf) {
  // Non-ASCII as percent-encoded UTF-8, and no line break can end the value early.
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"http://example.com/", "http://example.com/"},
      {L"", ""},
      {L"http://example.com/caf\u00E9\u20AC", "http://example.com/caf%C3%A9%E2%82%AC"},
      {L"http://a/\r\nIconFile=x", "http://a/%0D%0AIconFile=x"},
      {L"\u0100", "%C4%80"},  // its second byte is 0x80, the lowest one encoded
      {L"a\x7F", "a\x7F"},    // the highest one kept
  };
  for (const auto& [url, value] : cases) {
    EXPECT_EQ(UrlFileBytes(Url(url)), std::string("[InternetShortcut]\r\nURL=") + value + "\r\n") << value;
  }
}

}  // namespace
}  // namespace korvo::testing
