#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/formats/pe_version.h"
#include "platform/layer.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/windows_api.h"
#include "scoped_folder.h"
#include "text/unicode.h"
#include "win32_test_support.h"

namespace korvo::testing {
namespace {

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

struct KeyClose {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyClose>;

// cmake/wine-run turns mshtml off, and with it the registration that maps ".txt"
// to txtfile; every Windows installation has that mapping, so give it back.
void EnsureTextAssociation() {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, KEY_READ, &raw) == ERROR_SUCCESS) {
    Key(raw).reset();
    return;
  }
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr),
            ERROR_SUCCESS);
  const Key key(raw);
  const wchar_t value[] = L"txtfile";
  ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
            ERROR_SUCCESS);
}

TEST(AssociationsWin32, TextFilesOpenWithTheRegisteredProgram) {
  EnsureTextAssociation();
  ScopedFolder folder;
  folder.MakeFile(L"notes.txt", "hello");
  const auto program = FindAssociatedProgram(folder.Path(L"notes.txt"));
  ASSERT_TRUE(program.has_value());
  EXPECT_NE(Lower(*program).find(L"notepad.exe"), std::wstring::npos);
}

TEST(AssociationsWin32, OnlyResultsAbove32NameAProgram) {
  // FindExecutableW's numbers up to 32 are errors (32 itself is SE_ERR_DLLNOTFOUND).
  const std::pair<std::intptr_t, bool> cases[] = {{0, false},  {2, false}, {31, false},
                                                  {32, false}, {33, true}, {42, true}};
  for (const auto& [result, found] : cases) {
    EXPECT_EQ(ProgramFromFindResult(result, L"C:\\x.exe"),
              found ? std::optional<std::wstring>(L"C:\\x.exe") : std::nullopt)
        << result;
  }
  EXPECT_EQ(ProgramFromFindResult(42, L""), std::nullopt);
}

TEST(AssociationsWin32, ThePeReaderAgreesWithVersionDll) {
  // The system's own libraries carry real version resources; both readers must
  // report the same fixed version for them, and for a program without one.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  for (const std::wstring& path : {SystemFile(L"kernel32.dll"), SystemFile(L"user32.dll"), std::wstring(self)}) {
    std::ifstream in(path.c_str(), std::ios::binary);
    ASSERT_TRUE(in) << ToUtf8(path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(ReadPeFileVersion(bytes), Win32FileVersion(path)) << ToUtf8(path);
  }
  EXPECT_NE(Win32FileVersion(SystemFile(L"kernel32.dll")), L"");
}

TEST(AssociationsWin32, LongPathsGetTheAnswersOfShortPathsToTheSameKindOfItem) {
  EnsureTextAssociation();
  ScopedFolder folder;
  std::wstring deep = folder.Path(L"deep");
  ASSERT_TRUE(MakeFolderDirect(deep));
  for (int level = 0; level < 10; ++level) {  // beyond 1,000 characters, where FindExecutableW must never be handed it
    deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    ASSERT_TRUE(MakeFolderDirect(deep));
  }
  for (const wchar_t* name : {L"notes.txt", L"tool.exe", L"run.bat", L"data.zzz", L"plain", L"folder.exe"}) {
    const bool isFolder = std::wstring(name) == L"folder.exe";
    const std::wstring shortPath = folder.Path(name);
    const std::wstring longPath = deep + L"\\" + name;
    if (isFolder) {
      ASSERT_TRUE(MakeFolderDirect(shortPath) && MakeFolderDirect(longPath));
    } else {
      ASSERT_TRUE(MakeFileDirect(shortPath) && MakeFileDirect(longPath));
    }
    const auto shortProgram = FindAssociatedProgram(shortPath);
    const auto longProgram = FindAssociatedProgram(longPath);
    EXPECT_EQ(shortProgram.has_value(), longProgram.has_value()) << ToUtf8(name);
    // A program is its own program; any other kind has the short path's program.
    const std::wstring expected = shortProgram == shortPath ? longPath : shortProgram.value_or(L"");
    EXPECT_EQ(Lower(longProgram.value_or(L"")), Lower(expected)) << ToUtf8(name);
    EXPECT_EQ(Win32TypeDescription(longPath), Win32TypeDescription(shortPath)) << ToUtf8(name);
  }
  EXPECT_EQ(FindAssociatedProgram(deep + L"\\missing.txt"), std::nullopt);
}

TEST(AssociationsWin32, TypeDescriptionFailsForAMissingFile) {
  ScopedFolder folder;
  EXPECT_THROW(Win32TypeDescription(folder.Path(L"missing.txt")), Error);
  EXPECT_FALSE(Win32TypeDescription(folder.Path()).empty());
}

}  // namespace
}  // namespace korvo::testing
