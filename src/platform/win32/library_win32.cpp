// Windows: system libraries loaded on first use.
#include "platform/win32/library_win32.h"

#include <string>

namespace korvo {
namespace {

// A library and its function table, filled once; the table is offered only when every function was found.
template <class Table>
class LoadedTable {
 public:
  template <class Fill>
  LoadedTable(const wchar_t* name, Fill fill)
      : library_(name), complete_(library_.Loaded() && fill(library_, table_)) {}

  const Table* Get() const { return complete_ ? &table_ : nullptr; }

 private:
  SystemLibrary library_;
  Table table_{};
  bool complete_;
};

HMODULE LoadFromSystemFolder(const wchar_t* name) {
  if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // A Windows 7 without the update that brought the search flags refuses the flag:
  // name the system folder itself, so the current folder is never searched.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

SystemLibrary::SystemLibrary(const wchar_t* name) : module_(LoadFromSystemFolder(name)) {}

SystemLibrary::~SystemLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

const Advapi32Functions* Advapi32() {
  static const LoadedTable<Advapi32Functions> table(L"advapi32.dll", [](const SystemLibrary& library, auto& t) {
    return library.Find("RegOpenKeyExW", t.openKey) && library.Find("RegCreateKeyExW", t.createKey) &&
           library.Find("RegQueryValueExW", t.queryValue) && library.Find("RegSetValueExW", t.setValue) &&
           library.Find("RegDeleteValueW", t.deleteValue) && library.Find("RegDeleteKeyExW", t.deleteKey) &&
           library.Find("RegCloseKey", t.closeKey) && library.Find("GetSecurityInfo", t.getSecurityInfo) &&
           library.Find("SetSecurityInfo", t.setSecurityInfo) &&
           library.Find("GetSecurityDescriptorControl", t.getSecurityDescriptorControl);
  });
  return table.Get();
}

const Shell32Functions* Shell32() {
  static const LoadedTable<Shell32Functions> table(L"shell32.dll", [](const SystemLibrary& library, auto& t) {
    return library.Find("SHGetFileInfoW", t.getFileInfo) && library.Find("FindExecutableW", t.findExecutable) &&
           library.Find("SHGetFolderPathW", t.getFolderPath);
  });
  return table.Get();
}

const Ole32Functions* Ole32() {
  static const LoadedTable<Ole32Functions> table(L"ole32.dll", [](const SystemLibrary& library, auto& t) {
    return library.Find("CoInitializeEx", t.initialize) && library.Find("CoUninitialize", t.uninitialize) &&
           library.Find("CoCreateInstance", t.createInstance);
  });
  return table.Get();
}

const User32Functions* User32() {
  static const LoadedTable<User32Functions> table(
      L"user32.dll", [](const SystemLibrary& library, auto& t) { return library.Find("MessageBoxW", t.messageBox); });
  return table.Get();
}

const VersionFunctions* Version() {
  static const LoadedTable<VersionFunctions> table(L"version.dll", [](const SystemLibrary& library, auto& t) {
    return library.Find("GetFileVersionInfoSizeW", t.infoSize) && library.Find("GetFileVersionInfoW", t.info) &&
           library.Find("VerQueryValueW", t.queryValue);
  });
  return table.Get();
}

const ShlwapiFunctions* Shlwapi() {
  static const LoadedTable<ShlwapiFunctions> table(L"shlwapi.dll", [](const SystemLibrary& library, auto& t) {
    return library.Find("AssocQueryStringW", t.assocQueryString);
  });
  return table.Get();
}

}  // namespace korvo
