#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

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
      {L"/del a", L"/DEL", 1, 1}, {L"x /Mkdir", L"/mkdir", 1, 3},
      {L"abc", L"d", 1, 0},       {L"a]b]", L"]", 3, 4},
      {L"", L"a", 1, 0},          {L"abc", L"", 2, 2},
      {L"abc", L"c", 4, 0},       {L"Привет", L"ПРИВ", 1, 1},
      {L"aaa", L"aa", 2, 2},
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
      {L"ß", L"ß"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Upper(c.lower), c.upper) << static_cast<int>(c.lower[0]);
    EXPECT_EQ(Lower(c.upper), c.lower) << static_cast<int>(c.upper[0]);
    EXPECT_TRUE(Equal(c.lower, c.upper)) << static_cast<int>(c.lower[0]);
  }
  EXPECT_TRUE(Equal(L"/del", L"/DEL"));
  EXPECT_FALSE(Equal(L"/del", L"/DEL "));
  EXPECT_FALSE(Equal(L"÷", L"×"));
  EXPECT_FALSE(Equal(L"e", L"é"));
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
  EXPECT_EQ(Mid(L"abc", 4, 1), L"");
  EXPECT_EQ(MidFrom(L"abc", 3), L"c");
  EXPECT_EQ(MidFrom(L"abc", 9), L"");
}

}  // namespace
}  // namespace korvo::text
