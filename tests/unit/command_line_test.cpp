// The program-name token of a Windows command line, beyond the plain cases.
#include <gtest/gtest.h>

#include "platform/shared/command_line.h"

namespace korvo {
namespace {

TEST(StripProgramNameEdges, TabsQuotesAndBlanks) {
  struct Case {
    std::wstring commandLine;
    std::wstring text;
  };
  const Case cases[] = {
      {L"korvo.exe\t/del a", L"/del a"},     // a tab ends the name too
      {L"korvo.exe \t  /del a", L"/del a"},  // every blank after it goes
      {L"korvo.exe   ", L""},
      {L"\"C:\\a b\\korvo.exe\" \"x y\" z", L"\"x y\" z"},        // quotes after the name stay
      {L"\"\" /del a", L"/del a"},                                // an empty quoted name
      {L"C:\\a\"b c\"\\korvo.exe /del", L"c\"\\korvo.exe /del"},  // unquoted: the first blank ends it
      {L"korvo.exe /del a   ", L"/del a   "},                     // trailing blanks are the caller's
  };
  for (const auto& c : cases) EXPECT_EQ(StripProgramName(c.commandLine), c.text);
}

}  // namespace
}  // namespace korvo
