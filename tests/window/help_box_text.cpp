// Windows test helper, run under Wine beside korvo.exe: waits for the help box
// and prints its title, its text and its button's caption as UTF-8. The box's
// controls are Windows controls, invisible to X tools, so they are read here.
// With "modules" it prints the paths of the libraries loaded in the box's process instead.
#include "platform/win32/windows_api.h"

#include <tlhelp32.h>

#include <string>

namespace {

// The message box's static text control; the same id on Windows and Wine.
constexpr int kMessageTextId = 0xFFFF;

std::wstring ControlText(HWND window, int id) {
  wchar_t buffer[4096] = {};
  GetDlgItemTextW(window, id, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
  return buffer;
}

void Print(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring ModulesOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  std::wstring paths;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
    paths += std::wstring(module.szExePath) + L"\n";
  }
  CloseHandle(snapshot);
  return paths;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* title = L"KORVO - параметры командной строки";
  HWND box = nullptr;
  for (int attempt = 0; attempt < 300 && box == nullptr; ++attempt) {
    box = FindWindowW(L"#32770", title);
    if (box == nullptr) Sleep(100);
  }
  if (box == nullptr) return 2;
  if (argc > 1 && std::wstring(argv[1]) == L"modules") {
    Print(ModulesOf(box));
    return 0;
  }
  wchar_t caption[256] = {};
  GetWindowTextW(box, caption, 256);
  Print(std::wstring(caption) + L"\n---\n" + ControlText(box, kMessageTextId) + L"\n---\n" + ControlText(box, IDOK) +
        L"\n");
  return 0;
}
