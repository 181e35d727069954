#include <gtest/gtest.h>

#include "commands/arguments.h"
#include "platform/shared/command_line.h"
#include "platform/shared/wildcard.h"

namespace korvo {
namespace {

TEST(ArgumentText, DropsLeadingBlanksThenTheCommandWord) {
  EXPECT_EQ(ArgumentText(L"/del C:\\Temp\\a.txt", L"/DEL"), L"C:\\Temp\\a.txt");
  EXPECT_EQ(ArgumentText(L"  /del   a b  ", L"/DEL"), L"a b");
  EXPECT_EQ(ArgumentText(L"/delete x", L"/DEL"), L"ete x");
  EXPECT_EQ(ArgumentText(L"/DEL", L"/DEL"), L"");
  EXPECT_EQ(ArgumentText(L"", L"/DEL"), L"");
}

TEST(TextAfterBracket, TakesTheRestAfterTheFirstClosingBracket) {
  EXPECT_EQ(TextAfterBracket(L"/attr [+R] C:\\a.txt "), L"C:\\a.txt");
  EXPECT_EQ(TextAfterBracket(L"/attr +R x"), L"/attr +R x");
  EXPECT_EQ(TextAfterBracket(L"/attr [+R]"), L"");
}

TEST(LeadingBackslash, RemovesOneCharacterAtMost) {
  EXPECT_EQ(StripLeadingBackslash(L"\\C:\\Temp\\a.txt"), L"C:\\Temp\\a.txt");
  EXPECT_EQ(StripLeadingBackslash(L"\\\\server\\share\\a.txt"), L"\\server\\share\\a.txt");
  EXPECT_EQ(StripLeadingBackslash(L"a"), L"a");
  EXPECT_EQ(StripLeadingBackslash(L""), L"");
}

TEST(OutputTarget, SingleAndDoubleBrace) {
  struct Case {
    const wchar_t* text;
    const wchar_t* subject;
    const wchar_t* file;
    OpenMode mode;
  };
  const Case cases[] = {
      {L"HKCU\\Software\\A\\V }} C:\\log.txt", L"HKCU\\Software\\A\\V", L"C:\\log.txt", OpenMode::kAppend},
      {L"X } Y }} Z", L"X", L"Z", OpenMode::kAppend},
      {L"C:\\a.txt } C:\\out.txt", L"C:\\a.txt", L"C:\\out.txt", OpenMode::kReplace},
      {L"a }", L"a", L"", OpenMode::kReplace},
      {L"} b", L"", L"b", OpenMode::kReplace},
  };
  for (const auto& c : cases) {
    const auto target = ReadOutputTarget(c.text);
    EXPECT_EQ(target.subject, c.subject) << c.text;
    EXPECT_EQ(target.file, c.file) << c.text;
    EXPECT_EQ(target.mode, c.mode) << c.text;
  }
}

TEST(StripProgramName, QuotedOrBareFirstToken) {
  EXPECT_EQ(StripProgramName(L"korvo.exe /del a"), L"/del a");
  EXPECT_EQ(StripProgramName(L"\"C:\\Program Files\\korvo.exe\"  /del a  "), L"/del a  ");
  EXPECT_EQ(StripProgramName(L"\"C:\\x y\\korvo.exe\"/del a"), L"/del a");
  EXPECT_EQ(StripProgramName(L"korvo.exe"), L"");
  EXPECT_EQ(StripProgramName(L"\"unterminated"), L"");
  EXPECT_EQ(StripProgramName(L""), L"");
}

TEST(Wildcard, MatchesStarsAndQuestionMarks) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool ignoreCase;
    bool matches;
  };
  const Case cases[] = {
      {L"*.tmp", L"a.tmp", false, true},  {L"*.tmp", L"a.TMP", false, false}, {L"*.tmp", L"a.TMP", true, true},
      {L"a?c", L"abc", false, true},      {L"a?c", L"ac", false, false},      {L"*", L"", false, true},
      {L"*a*b*", L"xaxxbx", false, true}, {L"*a*b", L"xaxxbx", false, false}, {L"", L"", false, true},
      {L"a*", L"b", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name, c.ignoreCase), c.matches) << c.pattern;
  // Many stars against a long name stay linear.
  EXPECT_FALSE(MatchWildcard(std::wstring(200, L'*') + L"b", std::wstring(20000, L'a'), false));
}

}  // namespace
}  // namespace korvo
