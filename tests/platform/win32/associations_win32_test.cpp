#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/formats/pe_version.h"
#include "platform/shared/unicode.h"
#include "platform/win32/associations_win32.h"
#include "platform/win32/windows_api.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

std::wstring UpToNul(const std::wstring& buffer) { return buffer.substr(0, buffer.find(L'\0')); }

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
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, nullptr, 0, KEY_WRITE, nullptr, &raw,
                            nullptr),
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
  std::wstring buffer(260, L' ');
  EXPECT_GT(Win32FindExecutable(folder.Path(L"notes.txt"), buffer), 32);
  const std::wstring program = Lower(UpToNul(buffer));
  EXPECT_NE(program.find(L"notepad.exe"), std::wstring::npos);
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

TEST(AssociationsWin32, TypeDescriptionFailsForAMissingFile) {
  ScopedFolder folder;
  EXPECT_THROW(Win32TypeDescription(folder.Path(L"missing.txt")), Error);
  EXPECT_FALSE(Win32TypeDescription(folder.Path()).empty());
}

}  // namespace
}  // namespace korvo::testing
