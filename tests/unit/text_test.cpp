#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/text.h"
#include "text/unicode.h"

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
      {L"/del a", L"/DEL", 1, 1},
      {L"x /Mkdir", L"/mkdir", 1, 3},
      {L"abc", L"d", 1, 0},
      {L"a]b]", L"]", 3, 4},
      {L"", L"a", 1, 0},
      {L"abc", L"", 2, 2},
      {L"abc", L"c", 4, 0},
      {L"Привет", L"ПРИВ", 1, 1},
      {L"aaa", L"aa", 2, 2},
      {L"abc", L"", 4, 4},
      {L"abc", L"", 5, 0},
      {L"abc", L"bc", 2, 2},
      {L"abc", L"bc", 3, 0},
      // A first character without case: later places after a near miss, the text's end, the start.
      {L"/de /dEl", L"/del", 1, 5},
      {L"a /d", L"/del", 1, 0},
      {L"/x/", L"/", 2, 3},
      {L"x/", L"/", 3, 0},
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
  // The same in every process locale; the tests run in the C locale, which leaves the
  // non-ASCII letters to the text layer's own ranges.
  struct Case {
    const wchar_t* lower;
    const wchar_t* upper;
  };
  const Case cases[] = {
      {L"abc/del az", L"ABC/DEL AZ"},
      {L"desktop ёжик", L"DESKTOP ЁЖИК"},
      {L"àéö", L"ÀÉÖ"},
      {L"þ", L"Þ"},  // the last Latin-1 pair
      {L"а", L"А"},  // the first and last of the basic Cyrillic block
      {L"я", L"Я"},
      {L"ѐџ", L"ЀЏ"},  // the ends of the Ѐ..Џ range
      // Signs among the letters have no other case.
      {L"÷×", L"÷×"},
      {L"ß", L"ß"},  // just past both Latin-1 ranges' ends
      // Just outside the ends of the ranges.
      {L"@[`{", L"@[`{"},
      {L"¿", L"¿"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Upper(c.lower), c.upper) << static_cast<int>(c.lower[0]);
    EXPECT_EQ(Lower(c.upper), c.lower) << static_cast<int>(c.upper[0]);
    EXPECT_TRUE(Equal(c.lower, c.upper)) << static_cast<int>(c.lower[0]);
    // Each side is already in its own case.
    EXPECT_EQ(Upper(c.upper), c.upper) << static_cast<int>(c.upper[0]);
    EXPECT_EQ(Lower(c.lower), c.lower) << static_cast<int>(c.lower[0]);
  }
  EXPECT_TRUE(Equal(L"/del", L"/DEL"));
  EXPECT_FALSE(Equal(L"/del", L"/DEL "));
  EXPECT_FALSE(Equal(L"÷", L"×"));
  EXPECT_FALSE(Equal(L"e", L"é"));
  // The letters just past a range keep their own case rules (a locale may know them):
  // none folds onto the letter the range's shift would give.
  EXPECT_FALSE(Equal(L"ÿ", L"ß"));
  EXPECT_FALSE(Equal(L"Ѡ", L"А"));
  EXPECT_NE(Lower(L"Ͽ"), L"я");
  // Case-blind order: texts equal but for case are neither less; otherwise as upper case orders.
  EXPECT_FALSE(Less(L"ёжик", L"ЁЖИК"));
  EXPECT_FALSE(Less(L"ЁЖИК", L"ёжик"));
  EXPECT_TRUE(Less(L"a", L"B"));  // 'B' < 'a' by code, not by letter
  EXPECT_TRUE(Less(L"Z", L"_"));  // '_' sorts after the upper-case letters, before the lower
  EXPECT_TRUE(Less(L"dir", L"DIR\\x"));
}

// The user's locale for one test, and the C locale back afterwards. The Windows C
// runtime takes the user's locale from the system; elsewhere it comes from LC_ALL.
class UserLocale {
 public:
  UserLocale() {
#ifndef _WIN32
    if (const char* old = std::getenv("LC_ALL")) {
      saved_ = old;
      hadValue_ = true;
    }
    setenv("LC_ALL", "C.UTF-8", 1);
#endif
    const char* name = std::setlocale(LC_ALL, "");
    name_ = name == nullptr ? "" : name;
    std::setlocale(LC_ALL, "C");
  }
  ~UserLocale() {
    std::setlocale(LC_ALL, "C");
#ifndef _WIN32
    if (hadValue_) {
      setenv("LC_ALL", saved_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
#endif
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string saved_;
  bool hadValue_ = false;
};

TEST(Text, AProgramThatDefersItsLocaleTakesItAtTheFirstLetterBeyondAscii) {
  UserLocale user;
  ASSERT_FALSE(user.Name().empty());
  ASSERT_NE(user.Name(), "C");
  TakeUserLocaleOnFirstMapping();
  // Command words and other ASCII text never need it.
  EXPECT_TRUE(Equal(L"/del", L"/DEL"));
  EXPECT_EQ(Lower(L"/MKDIR"), L"/mkdir");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  // Letters outside the text layer's own ranges then fold as the user's locale says,
  // as they did when the program took its locale at start-up.
  struct Case {
    const wchar_t* lower;
    const wchar_t* upper;
  };
  const Case cases[] = {{L"σ", L"Σ"}, {L"łódź", L"ŁÓDŹ"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Equal(c.lower, c.upper)) << static_cast<int>(c.lower[0]);
    EXPECT_EQ(Upper(c.lower), c.upper) << static_cast<int>(c.lower[0]);
    EXPECT_EQ(Lower(c.upper), c.lower) << static_cast<int>(c.upper[0]);
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), user.Name());
}

TEST(Text, SubstringsClampAtTheEnds) {
  EXPECT_EQ(Left(L"abc", 5), L"abc");
  EXPECT_EQ(Mid(L"abcdef", 2, 3), L"bcd");
  EXPECT_EQ(Mid(L"abc", 3, 1), L"c");
  EXPECT_EQ(Mid(L"abc", 4, 1), L"");
  EXPECT_EQ(MidFrom(L"abc", 3), L"c");
  EXPECT_EQ(MidFrom(L"abc", 4), L"");
  EXPECT_EQ(MidFrom(L"abc", 9), L"");
}

// Wide text of code points, as surrogate pairs where wchar_t is 16 bits wide (Windows).
std::wstring Wide(const std::u32string& points) {
  std::wstring text;
  for (const char32_t cp : points) {
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      text += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      text += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      text += static_cast<wchar_t>(cp);
    }
  }
  return text;
}

// Each length of UTF-8 and UTF-16 ends at a code point; the rows stand on both sides of it.
TEST(Unicode, EveryRangeEndsAtItsLastCodePoint) {
  struct Case {
    char32_t point;
    const char* utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {0x7F, "\x7F", u"\u007F"},
      {0x80, "\xC2\x80", u"\u0080"},
      {0x7FF, "\xDF\xBF", u"\u07FF"},
      {0x800, "\xE0\xA0\x80", u"\u0800"},
      {0xD7FF, "\xED\x9F\xBF", u"\uD7FF"},
      {0xE000, "\xEE\x80\x80", u"\uE000"},
      {0xFFFF, "\xEF\xBF\xBF", u"\uFFFF"},
      {0x10000, "\xF0\x90\x80\x80", std::u16string{0xD800, 0xDC00}},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
  };
  for (const auto& c : cases) {
    const std::wstring wide = Wide(std::u32string(1, c.point));
    EXPECT_EQ(ToUtf8(wide), c.utf8) << std::hex << static_cast<std::uint32_t>(c.point);
    EXPECT_EQ(ToUtf16(wide), c.utf16) << std::hex << static_cast<std::uint32_t>(c.point);
    EXPECT_EQ(FromUtf8(c.utf8), wide) << std::hex << static_cast<std::uint32_t>(c.point);
  }
}

// What is no character becomes U+FFFD: one for a lone surrogate, one for each byte of a
// sequence that is cut short, overlong, a surrogate or past U+10FFFF.
TEST(Unicode, WhatIsNoCharacterBecomesTheReplacementCharacter) {
  const std::wstring lone = Wide(std::u32string(1, 0xFFFD));
  for (const std::wstring& text :
       {std::wstring(1, static_cast<wchar_t>(0xD800)), std::wstring(1, static_cast<wchar_t>(0xDBFF)) + L"a",
        std::wstring(1, static_cast<wchar_t>(0xDC00)), std::wstring(1, static_cast<wchar_t>(0xDFFF))}) {
    EXPECT_EQ(FromUtf8(ToUtf8(text)).substr(0, lone.size()), lone) << std::hex << static_cast<int>(text[0]);
    EXPECT_EQ(ToUtf16(text).front(), 0xFFFD) << std::hex << static_cast<int>(text[0]);
  }
  struct Case {
    const char* utf8;
    std::size_t replaced;  // characters U+FFFD
  };
  const Case cases[] = {
      {"\xC1\xBF", 2},          // U+007F written in two bytes
      {"\xE0\x9F\xBF", 3},      // U+07FF in three
      {"\xF0\x8F\xBF\xBF", 4},  // U+FFFF in four
      {"\xED\xA0\x80", 3},      // U+D800
      {"\xED\xBF\xBF", 3},      // U+DFFF
      {"\xF4\x90\x80\x80", 4},  // U+110000
      {"\xC2", 1},              // cut short
      {"\xE0\xA0", 2},
      {"\x80", 1},                  // a continuation byte alone
      {"\xF8\x88\x80\x80\x80", 5},  // five-byte forms were never UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), Wide(std::u32string(c.replaced, 0xFFFD))) << c.replaced;
  }
  // On 32-bit wide text a value past U+10FFFF is no character either.
  if (sizeof(wchar_t) == 4) {
    const char32_t beyond = 0x110000;
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(beyond))), "\xEF\xBF\xBD");
  }
}

// Runs of ASCII are copied apart from the other characters: each keeps its place.
TEST(Unicode, AsciiRunsBetweenOtherCharactersKeepTheirPlaces) {
  const std::string utf8 =
      "ab\xC3\xA9/c\xF0\x9F\x98\x80"
      "d";
  const std::wstring wide = L"ab" + Wide(U"\u00E9") + L"/c" + Wide(U"\U0001F600") + L"d";
  EXPECT_EQ(FromUtf8(utf8), wide);
  EXPECT_EQ(ToUtf8(wide), utf8);
  // A sequence cut short by ASCII: one U+FFFD, then the ASCII.
  EXPECT_EQ(FromUtf8("x\xC3y"), L"x" + Wide(U"\uFFFD") + L"y");
}

}  // namespace
}  // namespace korvo::text
