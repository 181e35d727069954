// Arbitrary bytes as the whole command line, run by the front end over the
// in-memory platform with a small tree of files, folders, shortcuts' special
// folders and registry values already in place, so that handlers get past
// their "not found" paths and really delete, move, write and read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/start_up.h"
#include "memory_platform.h"
#include "platform/error.h"

namespace {

void Populate(korvo::testing::MemoryPlatform& platform) {
  platform.AddFolder(L"C:\\Temp\\Old\\sub");
  platform.AddFile(L"C:\\Temp\\a.txt", L"alpha");
  platform.AddFile(L"C:\\Temp\\b.tmp");
  platform.AddFile(L"C:\\Temp\\c.tmp", L"", 0x21);  // read-only
  platform.AddFile(L"C:\\Temp\\Old\\sub\\deep.txt");
  platform.AddFile(L"C:\\Temp\\ёжик.txt");
  platform.AddFile(L"C:\\F1\\x.txt");
  platform.AddFolder(L"C:\\F2");
  platform.AddFile(L"C:\\Program\\tool.exe");
  platform.Find(L"C:\\Program\\tool.exe")->version = L"1.2.3.4";
  platform.AddFile(L"a");
  platform.AddFile(L"b.txt");
  platform.AddFile(L"x", L"", 0x27);  // archive, hidden, system, read-only
  platform.AddFolder(L"t");
  platform.AddFolder(L"C:\\Users\\u\\Desktop");
  platform.specialFolders = {{L"Desktop", L"C:\\Users\\u\\Desktop"},
                             {L"Programs", L"C:\\Users\\u\\Programs"},
                             {L"AllUsersDesktop", L"C:\\Users\\Public\\Desktop"}};
  platform.registry[L"HKCU\\Software\\korvo\\text"] = {std::wstring(L"value"), L"REG_SZ"};
  platform.registry[L"HKCU\\Software\\korvo\\number"] = {std::int32_t{7}, L"REG_DWORD"};
  platform.registry[L"HKLM\\Software\\korvo\\"] = {std::wstring(L"default"), L"REG_SZ"};
  platform.associations[L"C:\\Temp\\a.txt"] = L"C:\\Program\\tool.exe";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvo::testing::MemoryPlatform platform;
  Populate(platform);
  platform.commandLine = korvo::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  korvo::StartUp(platform);
  // Every per-command object must be released however its command ended.
  if (platform.fileSystemsCreated != platform.fileSystemsReleased) __builtin_trap();
  return 0;
}
