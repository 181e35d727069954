#include <gtest/gtest.h>

#include "commands/attributes.h"
#include "frontend/cmd_line_read.h"
#include "memory_platform.h"

namespace korvo::testing {
namespace {

TEST(AttrSet, ChangesOnlyTheNamedBitJudgedByTheCurrentCode) {
  struct Case {
    std::int32_t value;
    const wchar_t* sign;
    std::int16_t code;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0x20, L"+", 4, 0x21},  {0x21, L"+", 4, 0x21},   {0x21, L"-", 4, 0x20},  {0x20, L"-", 4, 0x20},
      {0x20, L"+", 2, 0x22},  {0x22, L"-", 2, 0x20},   {0x00, L"+", 1, 0x20},  {0x20, L"-", 1, 0x00},
      {0x00, L"-", 1, 0x00},  {0x20, L"+", 8, 0x24},   {0x24, L"-", 8, 0x20},  {0x27, L"+", 8, 0x27},
      {0x80, L"+", 4, 0x81},  {0x80, L"-", 4, 0x80},   {0x10, L"+", 2, 0x12},  {0x33, L"-", 4, 0x32},
      {0x20, L"R", 4, 0x20},  {0x20, L"+", 0, 0x20},   {0x20, L"", 4, 0x20},   {-1, L"+", 4, 0},
      {-1, L"-", 4, -1},      {0x2F, L"-", 8, 0x2B},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyAttributeCode(c.value, c.sign, c.code), c.expected)
        << std::hex << c.value << " " << static_cast<char>(c.sign[0] ? c.sign[0] : '0') << c.code;
  }
}

TEST(AttrSet, CodeOfEveryCombination) {
  for (int value = 0; value < 0x100; ++value) {
    int expected = ((value & 0x20) ? 1 : 0) + ((value & 0x02) ? 2 : 0) + ((value & 0x01) ? 4 : 0) +
                   ((value & 0x04) ? 8 : 0);
    if (value & 0x80) expected = 0;
    EXPECT_EQ(AttributeCode(value), expected) << value;
  }
}

class Attr : public ::testing::Test {
 protected:
  std::vector<std::wstring> Writes() const { return platform.CallsOf(L"SetFileAttributes"); }
  MemoryPlatform platform;
};

TEST_F(Attr, LettersAreAppliedOneAtATime) {
  platform.AddFile(L"C:\\a.txt", L"", 0x20);
  CmdLineRead(platform, L"/attr [+rh] \\C:\\a.txt");
  EXPECT_EQ(Writes(), (std::vector<std::wstring>{L"C:\\a.txt, 33", L"C:\\a.txt, 35"}));
  CmdLineRead(platform, L"/attr [-RHSA] C:\\a.txt");
  EXPECT_EQ(platform.Find(L"C:\\a.txt")->attributes, 0);
}

TEST_F(Attr, SignAndUnknownLetters) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> writes;
  };
  const Case cases[] = {
      {L"/attr [RH] C:\\a.txt", {L"C:\\a.txt, 32"}},
      {L"/attr [+X] C:\\a.txt", {L"C:\\a.txt, 32"}},
      {L"/attr [+RX] C:\\a.txt", {L"C:\\a.txt, 33", L"C:\\a.txt, 33"}},
      {L"/attr +R C:\\a.txt", {}},
      {L"/attr [+R]", {L", 0"}},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    fresh.AddFile(L"C:\\a.txt", L"", 0x20);
    CmdLineRead(fresh, c.line);
    EXPECT_EQ(fresh.CallsOf(L"SetFileAttributes"), c.writes) << c.line;
  }
}

TEST_F(Attr, AFolderKeepsItsDirectoryBit) {
  platform.AddFolder(L"C:\\Folder");
  platform.Find(L"C:\\Folder")->attributes = 0x12;
  CmdLineRead(platform, L"/attr [-h] C:\\Folder###/attr [+s] C:\\Folder");
  EXPECT_EQ(platform.Find(L"C:\\Folder")->attributes, 0x14);
}

}  // namespace
}  // namespace korvo::testing
