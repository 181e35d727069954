// The built korvo.exe loads the registry, shell, COM, window and version libraries only when a
// command on its line needs them: it runs here as a debuggee, and every library it loads is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

// korvo.exe sits in the build folder, one level above the test program.
std::wstring KorvoProgram() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  folder.resize(folder.find_last_of(L'\\'));
  const std::wstring program = folder.substr(0, folder.find_last_of(L'\\')) + L"\\korvo.exe";
  return GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : program;
}

std::wstring LowerFileName(std::wstring path) {
  path = path.substr(path.find_last_of(L"\\/") + 1);
  std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towlower(c); });
  return path;
}

// The name of a library the debuggee loaded: from its file handle, or from the debuggee's own memory.
std::wstring LibraryName(HANDLE process, const LOAD_DLL_DEBUG_INFO& info) {
  if (info.hFile != nullptr) {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetFinalPathNameByHandleW(info.hFile, path, MAX_PATH * 4, 0);
    CloseHandle(info.hFile);
    if (length > 0 && length < MAX_PATH * 4) return LowerFileName(path);
  }
  void* name = nullptr;
  if (info.lpImageName == nullptr || !ReadProcessMemory(process, info.lpImageName, &name, sizeof name, nullptr) ||
      name == nullptr) {
    return {};
  }
  wchar_t text[MAX_PATH] = {};
  if (!info.fUnicode || !ReadProcessMemory(process, name, text, sizeof text - sizeof(wchar_t), nullptr)) return {};
  return LowerFileName(text);
}

// Runs korvo.exe with this command line in `folder` to its end; the libraries it loaded.
std::set<std::wstring> LibrariesLoadedBy(const std::wstring& program, const std::wstring& commandLine,
                                         const std::wstring& folder) {
  std::wstring line = L"\"" + program + L"\" " + commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::set<std::wstring> loaded;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, folder.c_str(),
                      &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return loaded;
  }
  for (;;) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, 60000)) {
      ADD_FAILURE() << "korvo.exe did not end";
      TerminateProcess(process.hProcess, 1);
      break;
    }
    DWORD status = DBG_CONTINUE;
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
      loaded.insert(LibraryName(process.hProcess, event.u.LoadDll));
    } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile != nullptr) {
      CloseHandle(event.u.CreateProcessInfo.hFile);
    } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
               event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
      status = DBG_EXCEPTION_NOT_HANDLED;  // the program's own handlers take it, as they would undebugged
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return loaded;
}

TEST(LibraryLoading, EachLibraryIsLoadedOnlyByTheCommandsThatNeedIt) {
  const std::wstring program = KorvoProgram();
  if (program.empty()) GTEST_SKIP() << "korvo.exe is not built beside the tests";
  ScopedFolder folder;
  folder.MakeFile(L"a.txt", "hello");

  const std::vector<std::wstring> optional = {L"advapi32.dll", L"shell32.dll", L"ole32.dll",  L"oleaut32.dll",
                                              L"user32.dll",   L"version.dll", L"shlwapi.dll"};
  // Every command of these lines succeeds: under Wine 8 a debugged process faulted while unwinding
  // a failed command's C++ exception, which the same line run undebugged does not.
  struct Case {
    std::wstring commandLine;
    std::set<std::wstring> needed;
    bool onlyThose;  // no other optional library may load
  };
  // A written file's temporary name draws on the C runtime's rand_s, which loads advapi32.
  const Case cases[] = {
      {L"/mkdir a\\b###/move a.txt = c.txt###/attr [+R] c.txt###/rmdir a###/del c.txt", {}, true},
      {L"/reg [+] HKCU\\Software\\KorvoLibraryTest\\Count; 1; DWORD###/reg [-] "
       L"HKCU\\Software\\KorvoLibraryTest\\Count###"
       L"/reg [-] HKCU\\Software\\KorvoLibraryTest\\###/url destination=" +
           folder.Path() + L"; name=home; path=https://example.org/",
       {L"advapi32.dll"},
       true},
      {L"/finfo " + folder.Path(L"home.url") + L" } info.txt", {L"shell32.dll", L"version.dll"}, false},
      {L"/lnk destination=" + folder.Path() + L"; name=editor; path=C:\\Tools\\ed.exe", {L"ole32.dll"}, false},
  };
  for (const auto& row : cases) {
    const auto loaded = LibrariesLoadedBy(program, row.commandLine, folder.Path());
    EXPECT_TRUE(loaded.count(L"kernel32.dll")) << ToUtf8(row.commandLine);
    for (const auto& name : row.needed) EXPECT_TRUE(loaded.count(name)) << ToUtf8(name + L" by " + row.commandLine);
    if (!row.onlyThose) continue;
    for (const auto& name : optional) {
      if (!row.needed.count(name)) {
        EXPECT_FALSE(loaded.count(name)) << ToUtf8(name + L" by " + row.commandLine);
      }
    }
  }
  // The commands did run.
  EXPECT_TRUE(folder.Exists(L"home.url"));
  EXPECT_TRUE(folder.Exists(L"info.txt"));
  EXPECT_TRUE(folder.Exists(L"editor.lnk"));
  EXPECT_FALSE(folder.Exists(L"c.txt"));
}

}  // namespace
}  // namespace korvo::testing
