#include <gtest/gtest.h>

#include "commands/cmd_line_parameters.h"
#include "commands/file_info.h"
#include "memory_platform.h"
#include "pe_fixture.h"

namespace korvo::testing {
namespace {

constexpr const wchar_t* kOut = L"C:\\out.txt";
constexpr const wchar_t* kEarlier = L"earlier line\r\n";

// The memory platform's fixed dates, as fields 4 to 6 of every record.
constexpr const wchar_t* kDates = L"01.02.2024 10:11:12#03.04.2024 13:14:15#05.06.2024 16:17:18#";

// A program whose fixed file version is `most`.`least`, one character a byte as the double keeps files.
std::wstring Program(std::uint32_t most, std::uint32_t least) {
  std::wstring content;
  for (const std::uint8_t byte : PeFixture(true, most, least).bytes) content += static_cast<wchar_t>(byte);
  return content;
}

class FileInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.AddFolder(L"C:\\Docs");
    platform.AddFile(kOut, kEarlier);
  }
  // Runs the command text as the splitter hands it on; false when it was abandoned.
  bool Run(const std::wstring& strCmd) {
    try {
      CmdLineParameters(platform, strCmd, L"/FINFO", L"");
      return true;
    } catch (const Error&) {
      return false;
    }
  }
  // What the command reads from its text.
  static FileInfoArguments Parsed(const std::wstring& strCmd) { return ParseFileInfo({strCmd, L"/FINFO", L""}); }
  MemoryPlatform platform;
};

TEST_F(FileInfo, FileRecordHasElevenFieldsEachFollowedByHash) {
  platform.AddFile(L"C:\\Docs\\a.txt", Program(0x00010002, 0x00030004), 0x20);
  platform.associations[L"C:\\Docs\\a.txt"] = L"C:\\Windows\\notepad.exe";

  ASSERT_TRUE(Run(L"/finfo C:\\Docs\\a.txt } C:\\out.txt"));
  EXPECT_EQ(platform.Content(kOut), std::wstring(L"C:\\Docs\\a.txt#C:\\Docs#a.txt#") + kDates +
                                        L"A#Text Document#1024#C:\\Windows\\notepad.exe#1.2.3.4#\r\n");
  const FileInfoArguments read = Parsed(L"/finfo C:\\Docs\\a.txt } C:\\out.txt");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->subject, L"C:\\Docs\\a.txt");
  EXPECT_EQ(read->file, L"C:\\out.txt");
  const std::vector<MemoryPlatform::TextFileOpen> opened{{kOut, OpenMode::kReplace, true}};
  EXPECT_EQ(platform.opens, opened);
  EXPECT_EQ(platform.PathsOf(L"Close"), std::vector<std::wstring>{L"C:\\out.txt"});
}

TEST_F(FileInfo, AttributesComeFromThePathAsTypedTheRestFromTheItemPath) {
  platform.AddFile(L"C:\\Docs\\a.txt");
  ASSERT_TRUE(Run(L"/finfo C:/Docs/a.txt } C:\\out.txt"));
  EXPECT_EQ(platform.PathsOf(L"GetAttributes"), std::vector<std::wstring>{L"C:/Docs/a.txt"});
  EXPECT_EQ(platform.PathsOf(L"AssociatedProgram"), std::vector<std::wstring>{L"C:\\Docs\\a.txt"});
  EXPECT_EQ(platform.PathsOf(L"GetFileVersion"), std::vector<std::wstring>{L"C:\\Docs\\a.txt"});
}

TEST_F(FileInfo, AttributeLettersInTheOrderAHRSN) {
  struct Case {
    std::int32_t attributes;
    const wchar_t* letters;
  };
  const Case cases[] = {
      {0x80, L"N"}, {0x21, L"AR"},   {0x20, L"A"},     {0x00, L""},           {0x02, L"H"},
      {0x04, L"S"}, {0x27, L"AHRS"}, {0xA7, L"AHRSN"}, {0x0800 | 0x01, L"R"},  // compressed has no letter
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    fresh.AddFile(L"C:\\a.txt", L"", c.attributes);
    std::wstring command = L"/finfo C:\\a.txt } C:\\out.txt";
    CmdLineParameters(fresh, command, L"/FINFO", L"");
    const std::wstring record = fresh.Content(kOut);
    EXPECT_EQ(record, std::wstring(L"C:\\a.txt#C:#a.txt#") + kDates + c.letters + L"#Text Document#0###\r\n")
        << std::hex << c.attributes;
  }
}

TEST_F(FileInfo, FolderRecordHasNoProgramNoVersionAndNoLetterForTheFolderBit) {
  platform.AddFile(L"C:\\Docs\\a.txt", L"hello");
  platform.associations[L"C:\\Docs"] = L"C:\\Windows\\explorer.exe";
  platform.Find(L"C:\\Docs")->attributes = 0x10 | 0x20 | 0x02;

  ASSERT_TRUE(Run(L"/finfo C:\\Docs } C:\\out.txt"));
  // A folder's size is the total of its files ("hello").
  EXPECT_EQ(platform.Content(kOut), std::wstring(L"C:\\Docs#C:#Docs#") + kDates + L"AH#File folder#5###\r\n");
  EXPECT_TRUE(platform.CallsOf(L"AssociatedProgram").empty());
  EXPECT_TRUE(platform.CallsOf(L"GetFile").empty());
  EXPECT_EQ(platform.PathsOf(L"GetFolder"), std::vector<std::wstring>{L"C:\\Docs"});
}

TEST_F(FileInfo, OneBraceReplacesTwoBracesAppend) {
  platform.AddFile(L"C:\\Docs\\a.txt");
  const std::wstring record = std::wstring(L"C:\\Docs\\a.txt#C:\\Docs#a.txt#") + kDates + L"A#Text Document#0###\r\n";
  struct Case {
    const wchar_t* command;
    std::wstring content;
    OpenMode mode;
  };
  const Case cases[] = {
      {L"/finfo C:\\Docs\\a.txt } C:\\out.txt", record, OpenMode::kReplace},
      {L"/finfo C:\\Docs\\a.txt }} C:\\out.txt", kEarlier + record, OpenMode::kAppend},
      {L"/finfo C:\\Docs\\a.txt}}C:\\out.txt", kEarlier + record, OpenMode::kAppend},
      {L"/finfo C:\\Docs\\a.txt } X }} C:\\out.txt", kEarlier + record, OpenMode::kAppend},
  };
  for (const auto& c : cases) {
    platform.Find(kOut)->content = kEarlier;
    platform.opens.clear();
    ASSERT_TRUE(Run(c.command)) << c.command;
    EXPECT_EQ(platform.Content(kOut), c.content) << c.command;
    const std::vector<MemoryPlatform::TextFileOpen> opened{{kOut, c.mode, true}};
    EXPECT_EQ(platform.opens, opened) << c.command;
  }
}

TEST_F(FileInfo, NewOutputFileIsCreated) {
  platform.AddFile(L"C:\\Docs\\a.txt");
  ASSERT_TRUE(Run(L"/finfo C:\\Docs\\a.txt }} C:\\Docs\\new.txt"));
  EXPECT_NE(platform.Content(L"C:\\Docs\\new.txt").find(L"#a.txt#"), std::wstring::npos);
}

TEST_F(FileInfo, WithoutBraceNothingIsAsked) {
  platform.AddFile(L"C:\\Docs\\a.txt");
  EXPECT_TRUE(Run(L"/finfo C:\\Docs\\a.txt C:\\out.txt"));
  EXPECT_FALSE(Parsed(L"/finfo C:\\Docs\\a.txt C:\\out.txt").has_value());
  EXPECT_TRUE(platform.CallsOf(L"FolderExists").empty());
  EXPECT_TRUE(platform.CallsOf(L"OpenTextFile").empty());
  EXPECT_EQ(platform.Content(kOut), kEarlier);
}

TEST_F(FileInfo, NoAssociationLeavesOnlyTheProgramFieldEmpty) {
  platform.AddFile(L"C:\\Docs\\a.zzz", Program(0x00010000, 0), 0x80);
  ASSERT_TRUE(Run(L"/finfo C:\\Docs\\a.zzz } C:\\out.txt"));
  EXPECT_EQ(platform.Content(kOut),
            std::wstring(L"C:\\Docs\\a.zzz#C:\\Docs#a.zzz#") + kDates + L"N#Text Document#1024##1.0.0.0#\r\n");
}

TEST_F(FileInfo, AnyFailingReadLeavesTheOutputUntouched) {
  // Each read that can fail, made to fail, must abandon the command before the open.
  const wchar_t* const failing[] = {
      L"GetFile",          L"Path", L"ParentFolder", L"Name",          L"DateCreated", L"DateLastModified",
      L"DateLastAccessed", L"Type", L"Size",         L"GetFileVersion"};
  for (const wchar_t* operation : failing) {
    MemoryPlatform fresh;
    fresh.AddFile(L"C:\\Docs\\a.txt", L"hello");
    fresh.AddFile(kOut, kEarlier);
    fresh.Fail(operation);
    std::wstring command = L"/finfo C:\\Docs\\a.txt } C:\\out.txt";
    EXPECT_THROW(CmdLineParameters(fresh, command, L"/FINFO", L""), Error) << operation;
    EXPECT_TRUE(fresh.CallsOf(L"OpenTextFile").empty()) << operation;
    EXPECT_EQ(fresh.Content(kOut), kEarlier) << operation;
  }
}

TEST_F(FileInfo, MissingPathOrFailingFolderReadLeavesTheOutputUntouched) {
  struct Case {
    const wchar_t* command;
    const wchar_t* failing;
  };
  const Case cases[] = {
      {L"/finfo C:\\missing.txt } C:\\out.txt", L""},
      {L"/finfo C:\\missing.txt }} C:\\out.txt", L""},
      {L"/finfo  } C:\\out.txt", L""},
      {L"/finfo C:\\Docs } C:\\out.txt", L"GetFolder"},
      {L"/finfo C:\\Docs } C:\\out.txt", L"Size"},
      {L"/finfo C:\\Docs } C:\\out.txt", L"ParentFolder"},
  };
  for (const auto& c : cases) {
    MemoryPlatform fresh;
    fresh.AddFolder(L"C:\\Docs");
    fresh.AddFile(kOut, kEarlier);
    if (*c.failing != L'\0') fresh.Fail(c.failing);
    std::wstring command = c.command;
    EXPECT_THROW(CmdLineParameters(fresh, command, L"/FINFO", L""), Error) << c.command;
    EXPECT_TRUE(fresh.CallsOf(L"OpenTextFile").empty()) << c.command;
    EXPECT_EQ(fresh.Content(kOut), kEarlier) << c.command;
  }
}

TEST_F(FileInfo, FailingOpenOrWriteEndsTheCommand) {
  platform.AddFile(L"C:\\Docs\\a.txt");
  EXPECT_FALSE(Run(L"/finfo C:\\Docs\\a.txt } C:\\nowhere\\out.txt"));
  platform.Fail(L"WriteLine");
  EXPECT_FALSE(Run(L"/finfo C:\\Docs\\a.txt } C:\\out.txt"));
}

}  // namespace
}  // namespace korvo::testing
