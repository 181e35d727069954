// Windows-only behaviour of text files: the ANSI code page without best fit, and a
// line that cannot be encoded failing before the file is created or changed.
#include <gtest/gtest.h>

#include "layer.h"
#include "platform/win32/text_file_win32.h"
#include "scoped_folder.h"
#include "text/unicode.h"
#include "win32_test_support.h"

namespace korvo::testing {
namespace {

TEST(EncodeInCodePage, ExactCharactersOnlyNoBestFitNoDefault) {
  struct Case {
    unsigned codePage;
    std::wstring text;
    bool encodes;
    std::string bytes;
  };
  const Case cases[] = {
      {1252, L"abc?", true, "abc?"},
      {1252, L"\u20AC\u00E9", true, "\x80\xE9"},  // euro sign and e acute exist in 1252
      {1252, L"\u041F\u0440\u0438", false, ""},   // Cyrillic does not
      {1252, L"\u0101", false, ""},               // a macron: best fit would give "a"
      {1252, L"\u221E", false, ""},               // infinity: best fit would give "8"
      {1251, L"\u041F\u0440\u0438", true, "\xCF\xF0\xE8"},
      {1251, L"\u00E9", false, ""},
      {1252, L"", true, ""},
      {1252, std::wstring(L"a\0b", 3), true, std::string("a\0b", 3)},
      {CP_UTF8, L"\u041F\u20AC", true, "\xD0\x9F\xE2\x82\xAC"},
      {CP_UTF8, std::wstring(1, static_cast<wchar_t>(0xD800)), false, ""},  // a lone surrogate
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(EncodeInCodePage(c.codePage, c.text, bytes), c.encodes) << c.codePage << " " << ToUtf8(c.text);
    if (c.encodes) {
      EXPECT_EQ(bytes, c.bytes) << c.codePage << " " << ToUtf8(c.text);
    }
  }
}

class Win32TextFileTest : public ::testing::Test {
 protected:
  // Georgian has no form in any of the 8-bit Windows code pages.
  const std::wstring unencodable = L"\u10D0\u10D1";
  std::unique_ptr<Platform> layer = CreateLayer();
  std::unique_ptr<FileSystem> fs = layer->CreateFileSystem();
  ScopedFolder folder;
};

TEST_F(Win32TextFileTest, UnencodableLineLeavesAMissingFileMissing) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8: every line encodes";
  for (OpenMode mode : {OpenMode::kReplace, OpenMode::kAppend}) {
    auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), mode, true);
    EXPECT_EQ(FailureOf([&] { stream->WriteLine(unencodable); }), Reason::kNotInCodePage);
    stream.reset();  // released as an unwinding command would release it
    EXPECT_FALSE(folder.Exists(L"out.txt"));
  }
}

TEST_F(Win32TextFileTest, UnencodableLineLeavesAnExistingFileUnchanged) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8: every line encodes";
  folder.MakeFile(L"out.txt", "before\r\n");
  for (OpenMode mode : {OpenMode::kReplace, OpenMode::kAppend}) {
    auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), mode, true);
    EXPECT_EQ(FailureOf([&] { stream->WriteLine(L"ok " + unencodable); }), Reason::kNotInCodePage);
    stream.reset();
    EXPECT_EQ(folder.Read(L"out.txt"), "before\r\n");
  }
}

TEST_F(Win32TextFileTest, HiddenAndSystemFilesAreRewrittenInPlace) {
  // CREATE_ALWAYS refuses an existing hidden file; the file is truncated through its open handle instead.
  folder.MakeFile(L"hidden.txt", "old contents");
  SetFileAttributesW(folder.Path(L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  auto stream = fs->OpenTextFile(folder.Path(L"hidden.txt"), OpenMode::kReplace, true);
  stream->WriteLine(L"new");
  stream->Close();
  EXPECT_EQ(folder.Read(L"hidden.txt"), "new\r\n");
  EXPECT_EQ(GetFileAttributesW(folder.Path(L"hidden.txt").c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Windows refuses these at the open itself, before any line (the contract allows either).
TEST_F(Win32TextFileTest, OpenFailures) {
  folder.MakeFolder(L"dir");
  folder.MakeFile(L"ro.txt", "keep");
  SetReadOnly(folder.Path(L"ro.txt"));
  struct Case {
    std::wstring path;
    bool create;
    Reason reason;
  };
  const Case cases[] = {
      {folder.Path(L"missing\\out.txt"), true, Reason::kPathNotFound},
      {folder.Path(L"dir"), true, Reason::kAccessDenied},
      {folder.Path(L"ro.txt"), true, Reason::kAccessDenied},
      {folder.Path(L"none.txt"), false, Reason::kFileNotFound},
      {folder.Path(L"dir") + L"\\", true, Reason::kPathNotFound},
      {L"", true, Reason::kPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf([&] { fs->OpenTextFile(c.path, OpenMode::kReplace, c.create); }), c.reason) << ToUtf8(c.path);
  }
  EXPECT_FALSE(folder.Exists(L"missing"));
  EXPECT_FALSE(folder.Exists(L"none.txt"));
  EXPECT_EQ(folder.Read(L"ro.txt"), "keep");
}

TEST_F(Win32TextFileTest, LinesAreWrittenInTheAnsiCodePage) {
  // Wine takes the code page from LANG: 1252 by default, 1251 under ru_RU.UTF-8.
  struct Sample {
    unsigned codePage;
    std::wstring line;
    std::string bytes;
  };
  const Sample samples[] = {
      {1252, L"caf\u00E9 \u20AC", "caf\xE9 \x80"},
      {1251, L"\u041F\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
  };
  for (const auto& sample : samples) {
    if (sample.codePage != GetACP()) continue;
    auto stream = fs->OpenTextFile(folder.Path(L"out.txt"), OpenMode::kReplace, true);
    stream->WriteLine(sample.line);
    stream->Close();
    EXPECT_EQ(folder.Read(L"out.txt"), sample.bytes + "\r\n");
    return;
  }
  GTEST_SKIP() << "no sample for code page " << GetACP();
}

}  // namespace
}  // namespace korvo::testing
