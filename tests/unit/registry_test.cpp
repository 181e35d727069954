#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "commands/cmd_line_parameters.h"
#include "memory_platform.h"

namespace korvo::testing {
namespace {

constexpr const wchar_t* kBackup = L"C:\\b.txt";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { platform.AddFolder(L"C:\\"); }
  // Runs the command text as the splitter hands it on; false when it was abandoned.
  bool Run(const std::wstring& strCmd, const std::wstring& bracket) {
    try {
      CmdLineParameters(platform, strCmd, L"/REG", bracket);
      return true;
    } catch (const Error&) {
      return false;
    }
  }
  MemoryPlatform platform;
};

TEST_F(Registry, ItemsAreCutAtEverySemicolonAndCountOnlyWhenAnotherFollows) {
  struct Case {
    const wchar_t* command;
    const wchar_t* name;
    RegValue value;
    RegistryType type;
  };
  const Case cases[] = {
      {L"/reg [+] HKCU\\Software\\Demo\\Count; 5; DWORD", L"HKCU\\Software\\Demo\\Count", std::int32_t{5},
       RegistryType::kDword},
      {L"/reg [+] HKCU\\Software\\Demo\\Title; Hello", L"HKCU\\Software\\Demo\\Title", std::wstring(L"Hello"),
       RegistryType::kString},
      {L"/reg [+] HKCU\\Software\\Demo\\Title", L"HKCU\\Software\\Demo\\Title", std::wstring(), RegistryType::kString},
      {L"/reg [+] HKCU\\Software\\Demo\\", L"HKCU\\Software\\Demo\\", std::wstring(), RegistryType::kString},
      {L"/reg [+] HKCU\\X\\V;", L"HKCU\\X\\V", std::wstring(), RegistryType::kString},
      {L"/reg [+] HKCU\\X\\V; a;reg_expand_sz", L"HKCU\\X\\V", std::wstring(L"a"), RegistryType::kExpandString},
      {L"/reg [+] HKCU\\X\\V; 7 ; dword ; extra;", L"HKCU\\X\\V", std::int32_t{7}, RegistryType::kDword},
      {L"/reg [+]   HKCU\\X\\V  ;  two words  ; string ", L"HKCU\\X\\V", std::wstring(L"two words"),
       RegistryType::kString},
      // Only spaces are trimmed.
      {L"/reg [+] HKCU\\X\\V;\tx\t; reg_expand_sz", L"HKCU\\X\\V", std::wstring(L"\tx\t"), RegistryType::kExpandString},
      // Everything after the first "]" is the text, later brackets included.
      {L"/reg [+] HKCU\\X\\V; a]b", L"HKCU\\X\\V", std::wstring(L"a]b"), RegistryType::kString},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    std::wstring strCmd = c.command;
    CmdLineParameters(fresh, strCmd, L"/REG", L"+");
    ASSERT_EQ(fresh.PathsOf(L"RegWrite"), std::vector<std::wstring>{c.name}) << c.command;
    EXPECT_EQ(fresh.RegistryValueAt(c.name)->value, c.value) << c.command;
    EXPECT_EQ(fresh.RegistryValueAt(c.name)->type, c.type) << c.command;
  }
}

TEST_F(Registry, ShortTypeWordsAreWidenedAndIntegerTypesGetNumbers) {
  struct Case {
    const wchar_t* given;
    std::optional<RegistryType> type;  ///< nothing: the command fails before the registry
    RegValue value;
  };
  const Case cases[] = {
      {L"", RegistryType::kString, std::wstring(L"12")},
      {L"string", RegistryType::kString, std::wstring(L"12")},
      {L"DWORD", RegistryType::kDword, std::int32_t{12}},
      {L"Binary", RegistryType::kBinary, std::int32_t{12}},
      {L"REG_DWORD", RegistryType::kDword, std::int32_t{12}},
      {L"reg_binary", RegistryType::kBinary, std::int32_t{12}},
      {L"REG_QWORD", RegistryType::kQword, std::int64_t{12}},
      {L"REG_SZ", RegistryType::kString, std::wstring(L"12")},
      {L"REG_EXPAND_SZ", RegistryType::kExpandString, std::wstring(L"12")},
      // Words outside the five write nothing.
      {L"REG_MULTI_SZ", std::nullopt, {}},
      {L"QWORD", std::nullopt, {}},
      {L"REG_NONE", std::nullopt, {}},
      {L"B", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    std::wstring strCmd = std::wstring(L"/reg [+] HKCU\\X\\V; 12; ") + c.given;
    if (!c.type) {
      try {
        CmdLineParameters(fresh, strCmd, L"/REG", L"+");
        ADD_FAILURE() << "no failure for " << c.given;
      } catch (const Error& error) {
        EXPECT_EQ(error.Reason(), Reason::kUnsupportedType) << c.given;
      }
      EXPECT_TRUE(fresh.CallsOf(L"RegWrite").empty()) << c.given;
      continue;
    }
    CmdLineParameters(fresh, strCmd, L"/REG", L"+");
    ASSERT_EQ(fresh.CallsOf(L"RegWrite").size(), 1u) << c.given;
    EXPECT_EQ(fresh.RegistryValueAt(L"HKCU\\X\\V")->type, *c.type) << c.given;
    EXPECT_EQ(fresh.RegistryValueAt(L"HKCU\\X\\V")->value, c.value) << c.given;
  }
}

TEST_F(Registry, ANameThatIsNoRegistryNameWritesNothing) {
  for (const wchar_t* command : {L"/reg [+]", L"/reg [+] HKXX\\V; 12", L"/reg [+] NoSeparator; 12"}) {
    EXPECT_FALSE(Run(command, L"+")) << command;
  }
  EXPECT_TRUE(platform.CallsOf(L"RegWrite").empty());
  EXPECT_TRUE(platform.registry.empty());
}

TEST_F(Registry, ABadNameIsReportedBeforeABadType) {
  try {
    std::wstring strCmd = L"/reg [+] HKXX\\V; 12; REG_MULTI_SZ";
    CmdLineParameters(platform, strCmd, L"/REG", L"+");
    ADD_FAILURE() << "no failure";
  } catch (const Error& error) {
    EXPECT_NE(error.Reason(), Reason::kUnsupportedType);
  }
}

TEST_F(Registry, NumbersAreRoundedAndBadNumbersEndTheCommandBeforeTheRegistry) {
  struct Case {
    const wchar_t* value;
    const wchar_t* type;
    bool written;
    RegValue stored;
  };
  const Case cases[] = {
      {L"-1", L"DWORD", true, std::int32_t{-1}},
      {L"2.5", L"DWORD", true, std::int32_t{2}},
      {L"3.5", L"BINARY", true, std::int32_t{4}},
      {L"2147483647", L"DWORD", true, std::int32_t{2147483647}},
      {L"-9223372036854775808", L"REG_QWORD", true, std::int64_t{INT64_MIN}},
      {L"abc", L"DWORD", false, {}},
      {L"", L"DWORD", false, {}},
      {L"2147483648", L"DWORD", false, {}},
      {L"2147483648", L"REG_BINARY", false, {}},
      {L"9223372036854775808", L"REG_QWORD", false, {}},
      {L"0x10", L"DWORD", false, {}},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    std::wstring strCmd = std::wstring(L"/reg [+] HKCU\\X\\V; ") + c.value + L"; " + c.type;
    bool completed = true;
    try {
      CmdLineParameters(fresh, strCmd, L"/REG", L"+");
    } catch (const Error&) {
      completed = false;
    }
    EXPECT_EQ(completed, c.written) << c.value << " " << c.type;
    EXPECT_EQ(fresh.CallsOf(L"RegWrite").size(), c.written ? 1u : 0u) << c.value << " " << c.type;
    if (c.written) {
      EXPECT_EQ(fresh.RegistryValueAt(L"HKCU\\X\\V")->value, c.stored) << c.value;
    }
  }
}

TEST_F(Registry, TheFirstBracketLetterChoosesTheOperation) {
  struct Case {
    const wchar_t* bracket;
    std::size_t writes;
    std::size_t deletes;
  };
  const Case cases[] = {
      {L"+", 1, 0}, {L"+R", 1, 0}, {L"+-", 1, 0}, {L"-", 0, 1},  {L"-+", 0, 1},
      {L"", 0, 0},  {L"W", 0, 0},  {L" +", 0, 0}, {L"R+", 0, 0},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    fresh.SetRegistryValue(L"HKCU\\X\\V", std::wstring(L"old"), RegistryType::kString);
    std::wstring strCmd = L"/reg [" + std::wstring(c.bracket) + L"] HKCU\\X\\V; new";
    CmdLineParameters(fresh, strCmd, L"/REG", c.bracket);
    EXPECT_EQ(fresh.CallsOf(L"CreateRegistry").size(), 1u) << c.bracket;
    EXPECT_EQ(fresh.CallsOf(L"RegWrite").size(), c.writes) << c.bracket;
    EXPECT_EQ(fresh.PathsOf(L"RegDelete"), std::vector<std::wstring>(c.deletes, L"HKCU\\X\\V")) << c.bracket;
  }
}

TEST_F(Registry, DeleteHandsOnTheNameWithItsTrailingSeparator) {
  platform.SetRegistryValue(L"HKCU\\Software\\Demo\\", std::wstring(), RegistryType::kString);
  ASSERT_TRUE(Run(L"/reg [-] HKCU\\Software\\Demo\\", L"-"));
  EXPECT_EQ(platform.PathsOf(L"RegDelete"), std::vector<std::wstring>{L"HKCU\\Software\\Demo\\"});
  EXPECT_FALSE(platform.HasRegistryKey(L"HKCU\\Software\\Demo\\"));
  EXPECT_TRUE(platform.HasRegistryKey(L"HKCU\\Software\\"));
  // A missing value fails in the registry and ends the command.
  EXPECT_FALSE(Run(L"/reg [-] HKCU\\Software\\Demo\\Missing", L"-"));
}

TEST_F(Registry, BackupReplacesOrAppendsTheLineThroughTheOutputTarget) {
  struct Case {
    const wchar_t* target;
    OpenMode mode;
    const wchar_t* content;
  };
  const Case cases[] = {
      {L" } C:\\b.txt", OpenMode::kReplace, L"Hello#\r\n"},
      {L" }} C:\\b.txt", OpenMode::kAppend, L"earlier\r\nHello#\r\n"},
      {L"}}C:\\b.txt", OpenMode::kAppend, L"earlier\r\nHello#\r\n"},
      // The file name follows the first "}}" wherever it stands.
      {L" } C:\\other.txt }} C:\\b.txt", OpenMode::kAppend, L"earlier\r\nHello#\r\n"},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    fresh.AddFile(kBackup, L"earlier\r\n");
    fresh.AddFile(L"C:\\other.txt", L"other\r\n");
    fresh.SetRegistryValue(L"HKCU\\Software\\Demo\\Title", std::wstring(L"Hello"), RegistryType::kString);
    std::wstring strCmd = std::wstring(L"/reg [R] HKCU\\Software\\Demo\\Title") + c.target;
    CmdLineParameters(fresh, strCmd, L"/REG", L"R");
    EXPECT_EQ(fresh.PathsOf(L"RegRead"), std::vector<std::wstring>{L"HKCU\\Software\\Demo\\Title"}) << c.target;
    const std::vector<MemoryPlatform::TextFileOpen> opened{{kBackup, c.mode, true}};
    EXPECT_EQ(fresh.opens, opened) << c.target;
    EXPECT_EQ(fresh.Content(kBackup), c.content) << c.target;
    EXPECT_EQ(fresh.Content(L"C:\\other.txt"), L"other\r\n") << c.target;
    EXPECT_EQ(fresh.CallsOf(L"RegWrite").size() + fresh.CallsOf(L"RegDelete").size(), 0u) << c.target;
  }
}

TEST_F(Registry, BackupOfANumberIsItsSignedDecimalText) {
  platform.SetRegistryValue(L"HKCU\\Software\\Demo\\Count", std::int32_t{-5}, RegistryType::kDword);
  ASSERT_TRUE(Run(L"/reg [r] HKCU\\Software\\Demo\\Count } C:\\b.txt", L"r"));
  EXPECT_EQ(platform.Content(kBackup), L"-5#\r\n");
  EXPECT_EQ(platform.PathsOf(L"Close"), std::vector<std::wstring>{kBackup});
}

TEST_F(Registry, BackupWithoutTargetReadsAndWritesNothing) {
  platform.SetRegistryValue(L"HKCU\\X\\V", std::wstring(L"Hello"), RegistryType::kString);
  ASSERT_TRUE(Run(L"/reg [R] HKCU\\X\\V", L"R"));
  ASSERT_TRUE(Run(L"/reg [R] HKCU\\X\\V; C:\\b.txt } ignored", L"R"));  // the "}" is in the value, not the name
  EXPECT_EQ(platform.CallsOf(L"CreateRegistry").size(), 2u);
  EXPECT_TRUE(platform.CallsOf(L"RegRead").empty());
  EXPECT_TRUE(platform.CallsOf(L"OpenTextFile").empty());
  EXPECT_FALSE(platform.HasFile(kBackup));
}

TEST_F(Registry, FailedReadLeavesTheBackupFileUnopened) {
  platform.AddFile(kBackup, L"earlier\r\n");
  EXPECT_FALSE(Run(L"/reg [R] HKCU\\X\\Missing } C:\\b.txt", L"R"));
  platform.SetRegistryValue(L"HKCU\\X\\V", std::wstring(L"Hello"), RegistryType::kString);
  platform.Fail(L"RegRead");
  EXPECT_FALSE(Run(L"/reg [R] HKCU\\X\\V } C:\\b.txt", L"R"));
  EXPECT_TRUE(platform.CallsOf(L"OpenTextFile").empty());
  EXPECT_EQ(platform.Content(kBackup), L"earlier\r\n");
}

TEST_F(Registry, BackupHappensBeforeTheTypeStepThatMayFailAfterIt) {
  platform.SetRegistryValue(L"HKCU\\X\\V", std::wstring(L"Hello"), RegistryType::kString);
  EXPECT_FALSE(Run(L"/reg [R] HKCU\\X\\V } C:\\b.txt; abc; DWORD", L"R"));
  EXPECT_EQ(platform.Content(kBackup), L"Hello#\r\n");
  // The same bad number stops a delete before it reaches the registry.
  EXPECT_FALSE(Run(L"/reg [-] HKCU\\X\\V; abc; DWORD", L"-"));
  EXPECT_TRUE(platform.CallsOf(L"RegDelete").empty());
  EXPECT_TRUE(platform.RegistryValueAt(L"HKCU\\X\\V").has_value());
}

}  // namespace
}  // namespace korvo::testing
