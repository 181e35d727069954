#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <memory>

#include "layer.h"
#include "platform/error.h"
#include "platform/formats/lnk_writer.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

struct LoadedLink {
  std::wstring target;
  std::wstring workingDirectory;
  std::wstring description;
  std::wstring iconPath;
  int iconIndex = -1;
  WORD hotkey = 0xFFFF;
  std::wstring arguments;
  DWORD flags = 0;
  HRESULT flagsResult = E_FAIL;
  std::wstring appUserModelId;
  HRESULT appUserModelIdResult = E_FAIL;  // of IPropertyStore::GetValue
};

// Wine's link object keeps no flags it did not compute and no property store: SetFlags,
// IPropertyStore::SetValue and Commit are stubs that succeed, GetValue fails with E_NOTIMPL.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

constexpr PROPERTYKEY kAppUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};

// Loads a link through the shell's own object, as Explorer would.
LoadedLink Load(const std::wstring& path) {
  LoadedLink loaded;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    IShellLinkW* rawLink = nullptr;
    IPersistFile* rawFile = nullptr;
    const bool created = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                                    reinterpret_cast<void**>(&rawLink)));
    const std::unique_ptr<IShellLinkW, Releaser> link(rawLink);
    if (created && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile)))) {
      const std::unique_ptr<IPersistFile, Releaser> file(rawFile);
      if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
        wchar_t buffer[MAX_PATH] = {};
        if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) loaded.target = buffer;
        buffer[0] = L'\0';
        if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH))) loaded.workingDirectory = buffer;
        buffer[0] = L'\0';
        if (SUCCEEDED(link->GetDescription(buffer, MAX_PATH))) loaded.description = buffer;
        buffer[0] = L'\0';
        if (SUCCEEDED(link->GetIconLocation(buffer, MAX_PATH, &loaded.iconIndex))) loaded.iconPath = buffer;
        link->GetHotkey(&loaded.hotkey);
        std::wstring arguments(32768, L'\0');
        if (SUCCEEDED(link->GetArguments(arguments.data(), static_cast<int>(arguments.size())))) {
          loaded.arguments.assign(arguments.data(), std::wcslen(arguments.data()));  // up to the first NUL
        }
        IShellLinkDataList* rawData = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(&rawData)))) {
          const std::unique_ptr<IShellLinkDataList, Releaser> data(rawData);
          loaded.flagsResult = data->GetFlags(&loaded.flags);
        }
        IPropertyStore* rawStore = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&rawStore)))) {
          const std::unique_ptr<IPropertyStore, Releaser> store(rawStore);
          PROPVARIANT value;
          PropVariantInit(&value);
          loaded.appUserModelIdResult = store->GetValue(kAppUserModelIdKey, &value);
          if (SUCCEEDED(loaded.appUserModelIdResult) && value.vt == VT_LPWSTR) loaded.appUserModelId = value.pwszVal;
          PropVariantClear(&value);
        }
      }
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return loaded;
}

void ExpectLoaded(const LoadedLink& loaded, const LnkFields& fields, const char* what) {
  EXPECT_EQ(loaded.target, fields.target) << what;
  EXPECT_EQ(loaded.workingDirectory, fields.workingDirectory) << what;
  EXPECT_EQ(loaded.description, fields.description) << what;
  EXPECT_EQ(loaded.iconPath, fields.iconPath) << what;
  EXPECT_EQ(loaded.iconIndex, fields.iconIndex) << what;
  EXPECT_EQ(loaded.hotkey, fields.hotkey) << what;
  EXPECT_EQ(loaded.arguments, fields.arguments) << what;
}

// The run-as flag and the ID as the link object reports them; skipped, with the reason,
// where Wine's object cannot report them (the bytes are checked against the format elsewhere).
void ExpectFlagAndId(const LoadedLink& loaded, const LnkFields& fields, const char* what) {
  ASSERT_HRESULT_SUCCEEDED(loaded.flagsResult) << what;
  if (UnderWine()) {
    GTEST_SKIP() << "Wine's IShellLinkDataList::GetFlags reports only the flags it computes (never the run-as "
                    "flag) and its IPropertyStore::GetValue is not implemented (hr "
                 << std::hex << loaded.appUserModelIdResult << ")";
  }
  EXPECT_EQ((loaded.flags & SLDF_RUNAS_USER) != 0, fields.runAsUser) << what;
  ASSERT_HRESULT_SUCCEEDED(loaded.appUserModelIdResult) << what;
  EXPECT_EQ(loaded.appUserModelId, fields.appUserModelId) << what;
}

// The writer the POSIX layer uses, compiled in here, read by the shell's link object.
TEST(ShellLinkWin32, FilesOfTheSharedWriterLoadFieldForField) {
  LnkFields editor;
  editor.target = L"C:\\Tools\\ed.exe";
  editor.workingDirectory = L"C:\\Tools";
  editor.description = L"Editor";
  editor.iconPath = L"C:\\Tools\\ed.ico";
  editor.showCommand = 3;
  editor.hotkey = 0x0645;
  LnkFields other;
  other.target = L"D:\\Data\\Reports\\q1.xls";
  other.workingDirectory = L"D:\\Data";
  other.description = L"\u041E\u0442\u0447\u0451\u0442 Q1";  // Unicode string data
  other.iconPath = L"C:\\Windows\\system32\\shell32.dll";
  other.iconIndex = 21;
  other.hotkey = 0x0574;
  other.arguments = L"--portable \"C:\\My Data\" --\u044F\u0437\u044B\u043A";
  const std::pair<const char*, LnkFields> cases[] = {{"editor", editor}, {"other", other}};
  ScopedFolder folder;
  for (const auto& [what, fields] : cases) {
    const auto bytes = WriteLnk(fields);
    ASSERT_TRUE(bytes.has_value()) << what;
    folder.MakeFile(L"fixture.lnk", *bytes);
    ExpectLoaded(Load(folder.Path(L"fixture.lnk")), fields, what);
  }
}

TEST(ShellLinkWin32, RunAsFlagAndIdOfTheSharedWriterLoad) {
  LnkFields fields;
  fields.target = L"C:\\Tools\\ed.exe";
  fields.arguments = L"-x";
  fields.runAsUser = true;
  fields.appUserModelId = L"Korvo.Editor";
  const auto bytes = WriteLnk(fields);
  ASSERT_TRUE(bytes.has_value());
  ScopedFolder folder;
  folder.MakeFile(L"every.lnk", *bytes);
  const LoadedLink loaded = Load(folder.Path(L"every.lnk"));
  // The block and the flag before it must not stop the loader from reading the rest.
  ExpectLoaded(loaded, fields, "every key");
  ExpectFlagAndId(loaded, fields, "every key");
}

TEST(ShellLinkWin32, SavedLinksLoadBack) {
  ScopedFolder folder;
  LinkProperties properties;
  properties.windowStyle = 3;
  properties.hotkey = L"Ctrl+Alt+E";
  properties.targetPath = L"C:\\Tools\\ed.exe";
  properties.iconLocation = L"C:\\Tools\\ed.ico, 2";
  properties.description = L"Editor";
  properties.workingDirectory = L"C:\\Tools";
  properties.arguments = L"--portable \"C:\\My Data\"";
  properties.runAsAdministrator = true;
  properties.appUserModelId = L"Korvo.Editor";
  CreateLayer()->CreateShell()->SaveLink(folder.Path(), L"saved.lnk", properties);
  LnkFields expected;
  expected.target = properties.targetPath;
  expected.workingDirectory = properties.workingDirectory;
  expected.description = properties.description;
  expected.iconPath = L"C:\\Tools\\ed.ico";
  expected.iconIndex = 2;
  expected.hotkey = 0x0645;
  expected.arguments = properties.arguments;
  expected.runAsUser = true;
  expected.appUserModelId = properties.appUserModelId;
  const LoadedLink loaded = Load(folder.Path(L"saved.lnk"));
  ExpectLoaded(loaded, expected, "saved");
  ExpectFlagAndId(loaded, expected, "saved");
}

// The temporary files korvo may leave: none may outlive a save, failed or not.
std::size_t TemporaryLinkFiles() {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  WIN32_FIND_DATAW data;
  const HANDLE found = FindFirstFileW((std::wstring(folder) + L"kvo*.tmp").c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) return 0;
  std::size_t count = 0;
  do {
    ++count;
  } while (FindNextFileW(found, &data));
  FindClose(found);
  return count;
}

TEST(ShellLinkWin32, LinksBeyondMaxPathAreSavedWholeOrNotAtAll) {
  ScopedFolder folder;
  const auto layer = CreateLayer();
  const auto fs = layer->CreateFileSystem();
  std::wstring deep = folder.Path(L"deep");
  ASSERT_TRUE(fs->CreateFolder(deep));
  for (int level = 0; level < 4; ++level) {
    deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    ASSERT_TRUE(fs->CreateFolder(deep));
  }
  const std::size_t before = TemporaryLinkFiles();
  LinkProperties properties;
  properties.targetPath = L"C:\\Tools\\ed.exe";
  properties.description = L"Editor";
  auto shell = layer->CreateShell();
  // Twice: the second save replaces the first in one step.
  for (int round = 0; round < 2; ++round) shell->SaveLink(deep, L"ed.lnk", properties);
  EXPECT_THROW(shell->SaveLink(deep + L"\\missing", L"ed.lnk", properties), Error);
  EXPECT_EQ(TemporaryLinkFiles(), before);

  // Loaded back from a short name, as a link is the same bytes wherever it lies.
  ASSERT_TRUE(MoveFileW((L"\\\\?\\" + deep + L"\\ed.lnk").c_str(), folder.Path(L"ed.lnk").c_str()));
  LnkFields expected;
  expected.target = properties.targetPath;
  expected.description = properties.description;
  ExpectLoaded(Load(folder.Path(L"ed.lnk")), expected, "long");
}

TEST(ShellLinkWin32, HiddenAndSystemUrlFilesAreRewrittenInPlace) {
  // CREATE_ALWAYS refuses an existing hidden or system file; the replacement keeps both attributes.
  ScopedFolder folder;
  folder.MakeFile(L"hidden.url", "old contents that are longer than the new ones");
  const std::wstring path = folder.Path(L"hidden.url");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), kept));
  CreateLayer()->CreateShell()->SaveUrl(folder.Path(), L"hidden.url", {L"http://example.com/", L""});
  EXPECT_EQ(folder.Read(L"hidden.url"), "[InternetShortcut]\r\nURL=http://example.com/\r\n");
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & kept, kept);
}

}  // namespace
}  // namespace korvo::testing
