#include "platform/shared/path_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo {
namespace {

const PathStyle kWindows = PathStyle::Windows();
const PathStyle kPosix = PathStyle::Posix();

const char* Named(const PathStyle& style) { return style == kWindows ? "windows" : "posix"; }

TEST(PathStyle, RootLengthOfEachForm) {
  struct Case {
    PathStyle style;
    const wchar_t* path;
    std::size_t expected;
  };
  const Case cases[] = {
      {kWindows, L"C:\\", 3},
      {kWindows, L"C:\\a\\b", 3},
      {kWindows, L"c:/a", 3},
      {kWindows, L"C:", 2},
      {kWindows, L"C:a", 2},
      {kWindows, L"\\\\server\\share\\a", 15},
      {kWindows, L"//server/share/a", 15},
      {kWindows, L"\\\\server\\share", 14},
      {kWindows, L"\\\\server", 0},
      {kWindows, L"\\\\server\\\\", 0},
      {kWindows, L"\\\\?\\C:\\a", 7},
      {kWindows, L"\\\\.\\C:\\", 7},
      {kWindows, L"\\\\?\\UNC\\server\\share\\a", 21},
      {kWindows, L"\\a", 0},
      {kWindows, L"a\\b", 0},
      {kWindows, L"/", 0},
      {kWindows, L"", 0},
      {kPosix, L"/", 1},
      {kPosix, L"/a/b", 1},
      {kPosix, L"a/b", 0},
      {kPosix, L"C:\\a", 0},
      {kPosix, L"\\\\server\\share\\a", 0},
      {kPosix, L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.style.RootLength(c.path), c.expected) << Named(c.style) << " " << c.path;
}

TEST(PathStyle, SeparatorsOfEachStyle) {
  EXPECT_EQ(kWindows.Separator(), L'\\');
  EXPECT_EQ(kPosix.Separator(), L'/');
  EXPECT_TRUE(kWindows.IsSeparator(L'/'));
  EXPECT_TRUE(kWindows.IsSeparator(L'\\'));
  EXPECT_TRUE(kPosix.IsSeparator(L'/'));
  EXPECT_FALSE(kPosix.IsSeparator(L'\\'));
  EXPECT_TRUE(kWindows.FoldsCase());
  EXPECT_FALSE(kPosix.FoldsCase());
}

TEST(PathStyle, ParentAndLastName) {
  struct Case {
    PathStyle style;
    const wchar_t* path;
    const wchar_t* parent;
    const wchar_t* last;
  };
  const Case cases[] = {
      {kWindows, L"C:\\a\\b", L"C:\\a", L"b"},
      {kWindows, L"C:\\a", L"C:\\", L"a"},
      {kWindows, L"C:\\", L"C:\\", L""},
      {kWindows, L"C:/a/b", L"C:/a", L"b"},
      {kWindows, L"C:\\a/b", L"C:\\a", L"b"},
      {kWindows, L"C:a", L"C:", L"a"},
      {kWindows, L"\\\\server\\share\\a", L"\\\\server\\share\\", L"a"},
      {kWindows, L"\\\\server\\share\\", L"\\\\server\\share\\", L""},
      {kWindows, L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a", L"b"},
      {kWindows, L"a\\b", L"a", L"b"},
      {kWindows, L"a", L"", L"a"},
      {kPosix, L"/a/b", L"/a", L"b"},
      {kPosix, L"/a", L"/", L"a"},
      {kPosix, L"/", L"/", L""},
      {kPosix, L"/a\\b", L"/", L"a\\b"},
      {kPosix, L"/C:\\a", L"/", L"C:\\a"},
      {kPosix, L"a/b", L"a", L"b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.style.Parent(c.path), c.parent) << Named(c.style) << " " << c.path;
    EXPECT_EQ(c.style.LastName(c.path), c.last) << Named(c.style) << " " << c.path;
  }
}

TEST(PathStyle, JoinAddsOneSeparatorUnlessTheFolderEndsWithOne) {
  EXPECT_EQ(kWindows.Join(L"C:\\", L"a"), L"C:\\a");
  EXPECT_EQ(kWindows.Join(L"C:\\a", L"b"), L"C:\\a\\b");
  EXPECT_EQ(kWindows.Join(L"C:\\a/", L"b"), L"C:\\a/b");
  EXPECT_EQ(kWindows.Join(L"\\\\server\\share\\", L"a"), L"\\\\server\\share\\a");
  EXPECT_EQ(kPosix.Join(L"/", L"a"), L"/a");
  EXPECT_EQ(kPosix.Join(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(kPosix.Join(L"/a\\", L"b"), L"/a\\/b");
}

TEST(PathStyle, ComponentsAfterTheRoot) {
  using Names = std::vector<std::wstring_view>;
  struct Case {
    PathStyle style;
    const wchar_t* path;
    Names expected;
  };
  const Case cases[] = {
      {kWindows, L"C:\\a\\b", {L"a", L"b"}},
      {kWindows, L"C:\\a/b\\\\c\\", {L"a", L"b", L"c"}},
      {kWindows, L"C:\\", {}},
      {kWindows, L"\\\\server\\share\\x", {L"x"}},
      {kWindows, L"a\\b", {L"a", L"b"}},
      {kPosix, L"/a/b", {L"a", L"b"}},
      {kPosix, L"/a\\b//c/", {L"a\\b", L"c"}},
      {kPosix, L"/", {}},
      {kPosix, L"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.style.Components(c.path), c.expected) << Named(c.style) << " " << c.path;
}

TEST(PathStyle, PlainNamesJoinAsTheirResolutionWould) {
  struct Case {
    const wchar_t* name;
    bool windows;
    bool posix;
  };
  const Case cases[] = {
      {L"a", true, true},        {L"a.txt", true, true},    {L"*.tmp", true, true},   {L"", false, false},
      {L".", false, false},      {L"..", false, false},     {L"...", false, true},    {L"a.", false, true},
      {L"a ", false, true},      {L"a\\b", false, false},   {L"a/b", false, false},   {L"CON", false, true},
      {L"con.txt", false, true}, {L"Nul  .x", false, true}, {L"COM1", false, true},   {L"lpt9.log", false, true},
      {L"COM", true, true},      {L"COM10", true, true},    {L"CONSOLE", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kWindows.PlainName(c.name), c.windows) << c.name;
    EXPECT_EQ(kPosix.PlainName(c.name), c.posix) << c.name;
  }
  EXPECT_FALSE(kPosix.PlainName(std::wstring(L"a\0b", 3)));
}

TEST(PathStyle, EqualLessAndBelow) {
  struct Case {
    PathStyle style;
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
    bool less;   // a before b
    bool below;  // a is b or lies below it
  };
  const Case cases[] = {
      {kWindows, L"C:\\Dir", L"c:\\dIR", true, false, true},
      {kWindows, L"C:\\Привет", L"C:\\пРИВЕТ", true, false, true},
      {kWindows, L"C:\\a", L"C:\\B", false, true, false},
      {kWindows, L"C:\\B", L"C:\\a", false, false, false},
      {kWindows, L"C:\\A\\x", L"c:\\a", false, false, true},
      {kWindows, L"C:\\ab", L"C:\\a", false, false, false},
      {kWindows, L"C:\\a", L"C:\\", false, false, true},
      {kWindows, L"C:\\", L"C:\\a", false, true, false},
      {kPosix, L"/Dir", L"/dir", false, true, false},
      {kPosix, L"/dir", L"/dir", true, false, true},
      {kPosix, L"/a", L"/B", false, false, false},
      {kPosix, L"/a/x", L"/a", false, false, true},
      {kPosix, L"/A/x", L"/a", false, true, false},
      {kPosix, L"/ab", L"/a", false, false, false},
      {kPosix, L"/a", L"/", false, false, true},
  };
  for (const auto& c : cases) {
    const std::string which = std::string(Named(c.style)) + " " + testing::PrintToString(std::wstring(c.a)) + " " +
                              testing::PrintToString(std::wstring(c.b));
    EXPECT_EQ(c.style.Equal(c.a, c.b), c.equal) << which;
    EXPECT_EQ(c.style.Less(c.a, c.b), c.less) << which;
    EXPECT_EQ(c.style.Below(c.a, c.b), c.below) << which;
  }
}

}  // namespace
}  // namespace korvo
