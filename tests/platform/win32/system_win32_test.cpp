// Windows-only pieces of the layer: the error table, the failure trace, plain-file
// lookup, wide attribute calls and the path forms handed to Windows.
#include <gtest/gtest.h>

#include <vector>

#include "layer.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/path_win32.h"
#include "platform/win32/platform_win32.h"
#include "scoped_folder.h"
#include "text/unicode.h"
#include "win32_test_support.h"

namespace korvo::testing {
namespace {

TEST(Win32ErrorTable, CodesBecomeTheSharedReasons) {
  const std::pair<DWORD, Reason> cases[] = {
      {ERROR_FILE_NOT_FOUND, Reason::kFileNotFound},      {ERROR_PATH_NOT_FOUND, Reason::kPathNotFound},
      {ERROR_INVALID_DRIVE, Reason::kPathNotFound},       {ERROR_BAD_NETPATH, Reason::kPathNotFound},
      {ERROR_ACCESS_DENIED, Reason::kAccessDenied},       {ERROR_FILE_EXISTS, Reason::kFileExists},
      {ERROR_ALREADY_EXISTS, Reason::kFileExists},        {ERROR_SHARING_VIOLATION, Reason::kFileInUse},
      {ERROR_DIR_NOT_EMPTY, Reason::kFolderNotEmpty},     {ERROR_INVALID_NAME, Reason::kInvalidName},
      {ERROR_NOT_SAME_DEVICE, Reason::kOtherDrive},       {ERROR_DISK_FULL, Reason::kDiskFull},
      {ERROR_FILENAME_EXCED_RANGE, Reason::kNameTooLong},
  };
  for (const auto& [code, reason] : cases) EXPECT_EQ(Win32Error(L"Op", L"x", code).Reason(), reason) << code;
  const Error unknown = Win32Error(L"Op", L"x", 12345);
  EXPECT_EQ(unknown.Reason(), Reason::kOther);
  EXPECT_EQ(unknown.ReasonLine(), L"error 12345");
}

TEST(Win32ErrorTable, ComResultsShowTheirWholeCode) {
  const std::pair<long, std::wstring> cases[] = {
      {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"path not found"},
      {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"access denied"},
      {E_FAIL, L"error 0x80004005"},
      {REGDB_E_CLASSNOTREG, L"error 0x80040154"},
      {static_cast<long>(0xFFFFFFFF), L"error 0xFFFFFFFF"},
  };
  for (const auto& [result, reason] : cases) EXPECT_EQ(ComError(L"Op", L"x", result).ReasonLine(), reason) << result;
}

TEST(Win32ErrorTable, ThrownMessagesAreShapedOperationSubjectReason) {
  try {
    ThrowWin32Error(L"DeleteFile", L"C:\\x", ERROR_FILE_NOT_FOUND);
    FAIL() << "no failure";
  } catch (const Error& failure) {
    EXPECT_EQ(failure.Message(), L"DeleteFile(C:\\x): file not found");
  }
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(FailureOf([] { ThrowLastWin32Error(L"MoveFile", L"a"); }), Reason::kAccessDenied);
}

TEST(Win32Trace, EachFailureIsOneLineInTheSink) {
  std::vector<std::wstring> lines;
  auto system = CreateSystem([&](const std::wstring& line) { lines.push_back(line); });
  system->TraceFailure(L"/del C:\\x: DeleteFile(C:\\x): file not found");
  system->TraceFailure(L"/del a\r\nb: DeleteFile(a\nb): file not found");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"/del C:\\x: DeleteFile(C:\\x): file not found\n");
  EXPECT_EQ(lines[1], L"/del a  b: DeleteFile(a b): file not found\n");
}

// What a debugger receives: OutputDebugString raises a debug-print exception that a
// vectored handler sees before the system's own handler swallows it.
std::vector<std::string>* debugPrints = nullptr;

LONG CALLBACK WatchDebugPrint(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  constexpr DWORD kPrintWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C
  if (debugPrints != nullptr && record.NumberParameters >= 2) {
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C) {
      debugPrints->emplace_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    } else if (record.ExceptionCode == kPrintWide) {
      debugPrints->push_back(ToUtf8(reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1])));
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(Win32Trace, TheShippingSinkReachesTheDebugger) {
  std::vector<std::string> prints;
  debugPrints = &prints;
  void* watcher = AddVectoredExceptionHandler(1, WatchDebugPrint);
  CreateSystem()->TraceFailure(L"/rmdir x: DeleteFolder(x): path not found");
  RemoveVectoredExceptionHandler(watcher);
  debugPrints = nullptr;
  if (prints.empty()) GTEST_SKIP() << "OutputDebugString raised no debug-print exception here";
  // Windows raises the wide form first and then the 8-bit one; either carries the line.
  EXPECT_EQ(prints.back(), "/rmdir x: DeleteFolder(x): path not found\n");
}

class Win32SystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> layer = CreateLayer();
  std::unique_ptr<FileSystem> fileSystem = layer->CreateFileSystem();
  ScopedFolder folder;
};

TEST_F(Win32SystemTest, PlainFileExistsWantsAFileAmongTheMatches) {
  folder.MakeFile(L"a.txt");
  folder.MakeFolder(L"dir.lnk");
  folder.MakeFolder(L"sub");
  const std::pair<std::wstring, bool> cases[] = {
      {folder.Path(L"a.txt"), true},          {folder.Path(L"*.txt"), true},        {folder.Path(L"?.txt"), true},
      {folder.Path(L"sub"), false},           {folder.Path(L"*.lnk"), false},       {folder.Path(L"none.txt"), false},
      {folder.Path(L"a.txt") + L"\\", false}, {folder.Path(L"none\\a.txt"), false}, {L"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(fileSystem->PlainFileExists(path), expected) << ToUtf8(path);
}

TEST_F(Win32SystemTest, AttributesAreWideCallsWithMinusOneForMissing) {
  // A name outside every 8-bit code page: only the wide calls reach it.
  const std::wstring name = L"\u10D0\u4E2D.txt";
  folder.MakeFile(name);
  const std::wstring path = folder.Path(name);
  const std::int32_t before = fileSystem->GetAttributes(path).value_or(-1);
  ASSERT_NE(before, -1);
  EXPECT_TRUE(fileSystem->SetAttributes(path, before | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(fileSystem->GetAttributes(path).value_or(-1) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(fileSystem->GetAttributes(folder.Path(L"none")), std::nullopt);
  EXPECT_EQ(fileSystem->GetAttributes(L""), std::nullopt);
  EXPECT_FALSE(fileSystem->SetAttributes(folder.Path(L"none"), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(fileSystem->CreateFolder(folder.Path(name + L".d") + L"\\"));
  EXPECT_TRUE(layer->CreateFileSystem()->FolderExists(folder.Path(name + L".d")));
}

TEST(Win32Paths, RootLengths) {
  const std::pair<std::wstring, std::size_t> cases[] = {
      {L"C:\\", 3},
      {L"C:\\dir\\a", 3},
      {L"C:", 2},
      {L"\\\\server\\share\\dir", 15},
      {L"\\\\server\\share", 14},
      {L"\\\\?\\C:\\dir", 7},
      {L"\\\\?\\UNC\\server\\share\\dir", 21},
      {L"relative\\dir", 0},
      {L"", 0},
  };
  for (const auto& [path, length] : cases) EXPECT_EQ(Win32RootLength(path), length) << ToUtf8(path);
}

TEST(Win32Paths, OnlyLongPathsGetThePrefix) {
  const std::wstring longTail(260, L'x');
  EXPECT_EQ(Win32ExtendedPath(L"C:\\short\\a.txt"), L"C:\\short\\a.txt");
  EXPECT_EQ(Win32ExtendedPath(L"C:\\" + longTail), L"\\\\?\\C:\\" + longTail);
  EXPECT_EQ(Win32ExtendedPath(L"\\\\server\\share\\" + longTail), L"\\\\?\\UNC\\server\\share\\" + longTail);
  EXPECT_EQ(Win32ExtendedPath(L"\\\\?\\C:\\" + longTail), L"\\\\?\\C:\\" + longTail);
  EXPECT_EQ(Win32FullPath(L"C:\\a\\.\\b\\..\\c/d\\"), L"C:\\a\\c\\d\\");
  EXPECT_EQ(Win32FullPath(L"C:\\a\\*.txt"), L"C:\\a\\*.txt");
  EXPECT_EQ(Win32FullPath(L""), L"");
}

}  // namespace
}  // namespace korvo::testing
