#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "program.h"

namespace korvo::e2e {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(text.substr(from, at - from));
  }
  if (from != text.size()) lines.push_back(text.substr(from));  // an unended last line shows up as one
  return lines;
}

// The eleven fields of a record line, after checking that each ends with "#".
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find('#', from)) != std::string::npos; from = at + 1) {
    fields.push_back(line.substr(from, at - from));
  }
  EXPECT_EQ(from, line.size()) << "the record must end with #: " << line;
  EXPECT_EQ(fields.size(), 11u) << line;
  fields.resize(11);
  return fields;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class FileInfoE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = program.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  Program program;
};

TEST_F(FileInfoE2e, TextFileRecordNamesTheProgramRegisteredForText) {
  program.MakeFile("docs/a.txt", "hello");
  std::string expectedProgram;
  const auto environment = program.RegisterTextProgram(expectedProgram);
  program.Run("/finfo " + program.Path("docs/a.txt") + " } " + program.Path("out.txt"), environment);

  const auto lines = Lines(program.Read("out.txt"));
  ASSERT_EQ(lines.size(), 1u);
  const auto fields = Fields(lines[0]);
  EXPECT_EQ(fields[0], program.Path("docs/a.txt"));
  EXPECT_EQ(fields[1], program.Path("docs"));
  EXPECT_EQ(fields[2], "a.txt");
  for (int date = 3; date <= 5; ++date) EXPECT_FALSE(fields[date].empty()) << date;
  // A new file: Windows (and Wine) mark it for archiving, Linux reads it as normal.
  EXPECT_EQ(fields[6], program.UnderWine() ? "A" : "N");
  EXPECT_FALSE(fields[7].empty());
  EXPECT_EQ(fields[8], "5");
  if (program.UnderWine()) {
    EXPECT_NE(Lower(fields[9]).find(expectedProgram), std::string::npos) << fields[9];
  } else {
    EXPECT_EQ(fields[9], expectedProgram);
  }
  EXPECT_EQ(fields[10], "");
}

TEST_F(FileInfoE2e, FolderRecordHasNoProgramNoVersionAndTheSizeOfItsContents) {
  program.MakeFile("docs/sub/x.bin", "abc");
  program.MakeFile("docs/y.bin", "defg");
  program.Run("/finfo " + program.Path("docs") + " } " + program.Path("out.txt"));

  const auto lines = Lines(program.Read("out.txt"));
  ASSERT_EQ(lines.size(), 1u);
  const auto fields = Fields(lines[0]);
  EXPECT_EQ(fields[0], program.Path("docs"));
  EXPECT_EQ(fields[1], program.Path());
  EXPECT_EQ(fields[2], "docs");
  EXPECT_EQ(fields[6], "");  // the folder bit has no letter
  EXPECT_FALSE(fields[7].empty());
  EXPECT_EQ(fields[8], "7");
  EXPECT_EQ(fields[9], "");
  EXPECT_EQ(fields[10], "");
}

TEST_F(FileInfoE2e, AppendKeepsEarlierLinesAndWriteReplacesThem) {
  program.MakeFile("a.txt", "hello");
  program.MakeFile("out.txt", "earlier\r\n");
  const std::string append = "/finfo " + program.Path("a.txt") + " }} " + program.Path("out.txt");
  program.Run(append + "###" + append);
  auto lines = Lines(program.Read("out.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier");
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(Fields(lines[i])[0], program.Path("a.txt"));

  program.Run("/finfo " + program.Path("a.txt") + " } " + program.Path("out.txt"));
  lines = Lines(program.Read("out.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0])[2], "a.txt");
}

TEST_F(FileInfoE2e, MissingPathOrNoBraceLeavesTheOutputUntouched) {
  program.MakeFile("a.txt", "hello");
  program.MakeFile("out.txt", "keep\r\n");
  program.Run("/finfo " + program.Path("missing.txt") + " } " + program.Path("out.txt") + "###/finfo " +
              program.Path("missing.txt") + " }} " + program.Path("out.txt"));
  EXPECT_EQ(program.Read("out.txt"), "keep\r\n");
  program.Run("/finfo " + program.Path("a.txt") + " " + program.Path("new.txt"));
  EXPECT_FALSE(program.Exists("new.txt"));
}

TEST_F(FileInfoE2e, CyrillicNameIsWrittenInTheOutputCodePage) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const bool haveLocale = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
  std::setlocale(LC_ALL, saved.c_str());
  if (!haveLocale) GTEST_SKIP() << "locale ru_RU.UTF-8 is not generated (see /etc/locale.gen)";

  const std::string name = "Отчёт.txt";  // UTF-8 on disk and on the command line
  program.MakeFile(name, "hello");
  program.Run("/finfo " + program.Path(name) + " } " + program.Path("out.txt"),
              {"LANG=ru_RU.UTF-8", "LC_ALL=ru_RU.UTF-8"});
  // Wine takes code page 1251 from the Russian locale; Linux writes the locale's own UTF-8.
  const std::string written = program.UnderWine() ? "\xCE\xF2\xF7\xB8\xF2.txt" : name;
  const auto lines = Lines(program.Read("out.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Fields(lines[0])[2], written);
}

// The PE kind of a Windows program: its header's magic, 0x10b for PE32, 0x20b for PE32+.
std::string PeKind(const std::string& bytes) {
  const auto at = [&](std::size_t offset, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
  };
  if (bytes.size() < 0x40) return "not PE";
  const std::size_t header = at(0x3C, 4);
  if (bytes.size() < header + 0x1A) return "not PE";
  const unsigned magic = at(header + 0x18, 2);
  return magic == 0x10b ? "PE32" : magic == 0x20b ? "PE32+" : "not PE";
}

// Every Windows build of korvo (KORVO_WINDOWS_PROGRAMS, ':'-separated: the i686 PE32 file
// and the x86_64 PE32+ one) is asked for its version in one run: by the PE reader on
// Linux, by version.dll under Wine, where the 32-bit program reads the 64-bit file too.
TEST_F(FileInfoE2e, WindowsBuildsOfKorvoReportTheProjectVersion) {
  const char* listed = std::getenv("KORVO_WINDOWS_PROGRAMS");
  std::vector<std::string> kinds;
  std::string line;
  for (std::size_t from = 0; listed != nullptr && listed[from] != '\0';) {
    const std::string text(listed);
    const auto colon = text.find(':', from);
    const std::filesystem::path windowsProgram = text.substr(from, colon == std::string::npos ? colon : colon - from);
    from = colon == std::string::npos ? text.size() : colon + 1;
    std::error_code error;
    if (!std::filesystem::is_regular_file(windowsProgram, error)) continue;
    const std::string copy = "korvo-" + std::to_string(kinds.size()) + ".exe";
    std::filesystem::copy_file(windowsProgram, program.Root() / copy);
    kinds.push_back(PeKind(program.Read(copy)) + " " + windowsProgram.string());
    line +=
        (line.empty() ? "" : "###") + std::string("/finfo ") + program.Path(copy) + " }} " + program.Path("out.txt");
  }
  if (kinds.empty()) GTEST_SKIP() << "no Windows build among KORVO_WINDOWS_PROGRAMS";
  program.Run(line);
  const auto lines = Lines(program.Read("out.txt"));
  ASSERT_EQ(lines.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i]);
    EXPECT_EQ(kinds[i].rfind("PE32", 0), 0u);
    EXPECT_EQ(Fields(lines[i])[10], KORVO_VERSION_TEXT);
  }
}

}  // namespace
}  // namespace korvo::e2e
