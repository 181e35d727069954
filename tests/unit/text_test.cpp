#include <gtest/gtest.h>

#include "text/text.h"

namespace korvo::text {
namespace {

TEST(Text, FindCountsFromOneAndIgnoresCase) {
  struct Case {
    const wchar_t* text;
    const wchar_t* what;
    std::size_t start;
    std::size_t expected;
  };
  const Case cases[] = {
      {L"/del a", L"/DEL", 1, 1},   {L"x /Mkdir", L"/mkdir", 1, 3}, {L"abc", L"d", 1, 0},
      {L"a]b]", L"]", 3, 4},        {L"", L"a", 1, 0},              {L"abc", L"", 2, 2},
      {L"abc", L"c", 4, 0},         {L"Привет", L"ПРИВ", 1, 1},     {L"aaa", L"aa", 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.text, c.what, c.start), c.expected) << c.text << " / " << c.what;
}

TEST(Text, TrimRemovesSpacesOnly) {
  EXPECT_EQ(Trim(L"  a b  "), L"a b");
  EXPECT_EQ(Trim(L"\ta\t"), L"\ta\t");
  EXPECT_EQ(Trim(L"    "), L"");
  EXPECT_EQ(Trim(L""), L"");
}

TEST(Text, SplitGivesOneMorePieceThanSeparators) {
  using Pieces = std::vector<std::wstring>;
  EXPECT_EQ(Split(L"", L"###"), Pieces{});
  EXPECT_EQ(Split(L"a", L"###"), Pieces{L"a"});
  EXPECT_EQ(Split(L"a###", L"###"), (Pieces{L"a", L""}));
  EXPECT_EQ(Split(L"a######b", L"###"), (Pieces{L"a", L"", L"b"}));
  EXPECT_EQ(Split(L"####", L"###"), (Pieces{L"", L"#"}));
  EXPECT_EQ(Split(L"\\", L"\\"), (Pieces{L"", L""}));
}

TEST(Text, CaseConversionCoversLatinAndCyrillic) {
  EXPECT_EQ(Upper(L"abc/del ёжик"), L"ABC/DEL ЁЖИК");
  EXPECT_EQ(Lower(L"DeskTop ЁЖИК"), L"desktop ёжик");
  EXPECT_TRUE(Equal(L"/del", L"/DEL"));
  EXPECT_FALSE(Equal(L"/del", L"/DEL "));
}

TEST(Text, SubstringsClampAtTheEnds) {
  EXPECT_EQ(Left(L"abc", 5), L"abc");
  EXPECT_EQ(Mid(L"abcdef", 2, 3), L"bcd");
  EXPECT_EQ(Mid(L"abc", 4, 1), L"");
  EXPECT_EQ(MidFrom(L"abc", 3), L"c");
  EXPECT_EQ(MidFrom(L"abc", 9), L"");
}

}  // namespace
}  // namespace korvo::text
