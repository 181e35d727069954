// Windows: the system libraries only some commands need (registry, shell, COM, windows,
// version resources), loaded from the system folder on their first use, each function looked up once.
// A command line of file commands so loads only what the program imports at start.
#pragma once

#include "platform/win32/windows_api.h"

#include <aclapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <winver.h>

// shellapi.h brings the A/W macro back; korvo calls the ...W functions through the tables.
#undef FindExecutable

namespace korvo {

/// A system library loaded by name from the system folder only, freed when the owner ends.
class SystemLibrary {
 public:
  /// Loads `name` (such as L"shell32.dll"); Loaded() tells whether that worked.
  explicit SystemLibrary(const wchar_t* name);
  ~SystemLibrary();
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  /// True when the library is loaded.
  bool Loaded() const { return module_ != nullptr; }
  /// Sets `function` to the export `name`; false (and `function` null) when the library or the export is missing.
  template <class Function>
  bool Find(const char* name, Function& function) const {
    function = module_ == nullptr ? nullptr
                                  : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    return function != nullptr;
  }

 private:
  HMODULE module_;
};

/// The advapi32 functions korvo calls (the registry; a replaced file's access list).
struct Advapi32Functions {
  decltype(&::RegOpenKeyExW) openKey;
  decltype(&::RegCreateKeyExW) createKey;
  decltype(&::RegQueryValueExW) queryValue;
  decltype(&::RegSetValueExW) setValue;
  decltype(&::RegDeleteValueW) deleteValue;
  decltype(&::RegDeleteKeyExW) deleteKey;
  decltype(&::RegCloseKey) closeKey;
  decltype(&::GetSecurityInfo) getSecurityInfo;
  decltype(&::SetSecurityInfo) setSecurityInfo;
  decltype(&::GetSecurityDescriptorControl) getSecurityDescriptorControl;
};
/// The shell32 functions korvo calls.
struct Shell32Functions {
  decltype(&::SHGetFileInfoW) getFileInfo;
  decltype(&::FindExecutableW) findExecutable;
  decltype(&::SHGetFolderPathW) getFolderPath;
};
/// The ole32 functions korvo calls.
struct Ole32Functions {
  decltype(&::CoInitializeEx) initialize;
  decltype(&::CoUninitialize) uninitialize;
  decltype(&::CoCreateInstance) createInstance;
};
/// The user32 functions korvo calls.
struct User32Functions {
  decltype(&::MessageBoxW) messageBox;
};
/// The version.dll functions korvo calls.
struct VersionFunctions {
  decltype(&::GetFileVersionInfoSizeW) infoSize;
  decltype(&::GetFileVersionInfoW) info;
  decltype(&::VerQueryValueW) queryValue;
};
/// The shlwapi functions korvo calls.
struct ShlwapiFunctions {
  decltype(&::AssocQueryStringW) assocQueryString;
};

/// advapi32, loaded on the first call; null when it or one of its functions is missing.
const Advapi32Functions* Advapi32();
/// shell32, loaded on the first call; null when it or one of its functions is missing.
const Shell32Functions* Shell32();
/// ole32, loaded on the first call; null when it or one of its functions is missing.
const Ole32Functions* Ole32();
/// user32, loaded on the first call; null when it or one of its functions is missing.
const User32Functions* User32();
/// version.dll, loaded on the first call; null when it or one of its functions is missing.
const VersionFunctions* Version();
/// shlwapi, loaded on the first call; null when it or one of its functions is missing.
const ShlwapiFunctions* Shlwapi();

}  // namespace korvo
