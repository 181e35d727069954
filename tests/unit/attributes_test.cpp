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
      {0x20, L"+", 4, 0x21}, {0x21, L"+", 4, 0x21}, {0x21, L"-", 4, 0x20}, {0x20, L"-", 4, 0x20}, {0x20, L"+", 2, 0x22},
      {0x22, L"-", 2, 0x20}, {0x00, L"+", 1, 0x20}, {0x20, L"-", 1, 0x00}, {0x00, L"-", 1, 0x00}, {0x20, L"+", 8, 0x24},
      {0x24, L"-", 8, 0x20}, {0x27, L"+", 8, 0x27}, {0x80, L"+", 4, 0x81}, {0x80, L"-", 4, 0x80}, {0x10, L"+", 2, 0x12},
      {0x33, L"-", 4, 0x32}, {0x20, L"R", 4, 0x20}, {0x20, L"+", 0, 0x20}, {0x20, L"", 4, 0x20},  {-1, L"+", 4, 0},
      {-1, L"-", 4, -1},     {0x2F, L"-", 8, 0x2B},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyAttributeCode(c.value, c.sign, c.code), c.expected)
        << std::hex << c.value << " " << static_cast<char>(c.sign[0] ? c.sign[0] : '0') << c.code;
  }
}

TEST(AttrSet, CodeOfEveryCombination) {
  // A 1 (bit 0x20), H 2 (0x02), R 4 (0x01), S 8 (0x04); the normal bit (0x80) makes any code 0.
  // Kept as a table: one row per line would hide its columns.
  // clang-format off
  const std::pair<std::int32_t, int> cases[] = {
      {0x00, 0},  {0x20, 1},  {0x02, 2},  {0x22, 3},  {0x01, 4},  {0x21, 5},  {0x03, 6},  {0x23, 7},
      {0x04, 8},  {0x24, 9},  {0x06, 10}, {0x26, 11}, {0x05, 12}, {0x25, 13}, {0x07, 14}, {0x27, 15},
      // Bits without a letter leave the code alone: 0x08, folder, device, temporary, compressed.
      {0x10, 0},  {0x08, 0},  {0x40, 0},  {0x100, 0}, {0x800, 0}, {0x0831, 5}, {0x7F, 15},
      {0x80, 0},  {0x81, 0},  {0xA7, 0},  {0xFF, 0},  {-1, 0},
  };
  // clang-format on
  for (const auto& [value, code] : cases) EXPECT_EQ(AttributeCode(value), code) << std::hex << value;
}

// An attribute write as the double records it.
Call Write(const std::wstring& path, std::int32_t value) { return {L"SetAttributes", path, {}, value}; }

class Attr : public ::testing::Test {
 protected:
  std::vector<Call> Writes() const { return platform.CallsOf(L"SetAttributes"); }
  MemoryPlatform platform;
};

TEST_F(Attr, LettersAreAppliedOneAtATime) {
  platform.AddFile(L"C:\\a.txt", L"", 0x20);
  CmdLineRead(platform, L"/attr [+rh] \\C:\\a.txt");
  EXPECT_EQ(Writes(), (std::vector<Call>{Write(L"C:\\a.txt", 33), Write(L"C:\\a.txt", 35)}));
  CmdLineRead(platform, L"/attr [-RHSA] C:\\a.txt");
  EXPECT_EQ(platform.Find(L"C:\\a.txt")->attributes, 0);
}

TEST_F(Attr, SignAndUnknownLetters) {
  struct Case {
    const wchar_t* line;
    std::vector<Call> writes;
  };
  const Case cases[] = {
      {L"/attr [RH] C:\\a.txt", {Write(L"C:\\a.txt", 32)}},
      {L"/attr [+X] C:\\a.txt", {Write(L"C:\\a.txt", 32)}},
      {L"/attr [+RX] C:\\a.txt", {Write(L"C:\\a.txt", 33), Write(L"C:\\a.txt", 33)}},
      {L"/attr +R C:\\a.txt", {}},
      {L"/attr [+R]", {Write(L"", 0)}},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    fresh.AddFile(L"C:\\a.txt", L"", 0x20);
    CmdLineRead(fresh, c.line);
    EXPECT_EQ(fresh.CallsOf(L"SetAttributes"), c.writes) << c.line;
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
