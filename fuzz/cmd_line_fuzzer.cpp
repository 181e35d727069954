// Arbitrary bytes as the whole command line, run by the front end over the
// in-memory platform with a small tree of files, folders, shortcuts' special
// folders and registry values already in place, so that handlers get past
// their "not found" paths and really delete, move, write and read. The tree is
// built once; each input starts from a copy of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/start_up.h"
#include "memory_platform.h"
#include "pe_fixture.h"
#include "platform/error.h"
#include "text/unicode.h"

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
  std::wstring program;  // a PE image with a version resource, one character a byte
  for (const std::uint8_t byte : korvo::testing::PeFixture().bytes) program += static_cast<wchar_t>(byte);
  platform.AddFile(L"C:\\Program\\tool.exe", program);
  platform.AddFile(L"a");
  platform.AddFile(L"b.txt");
  platform.AddFile(L"x", L"", 0x27);  // archive, hidden, system, read-only
  platform.AddFolder(L"t");
  platform.AddFolder(L"C:\\Users\\u\\Desktop");
  platform.specialFolders = {{L"Desktop", L"C:\\Users\\u\\Desktop"},
                             {L"Programs", L"C:\\Users\\u\\Programs"},
                             {L"AllUsersDesktop", L"C:\\Users\\Public\\Desktop"}};
  platform.SetRegistryValue(L"HKCU\\Software\\korvo\\text", std::wstring(L"value"), korvo::RegistryType::kString);
  platform.SetRegistryValue(L"HKCU\\Software\\korvo\\number", std::int32_t{7}, korvo::RegistryType::kDword);
  platform.SetRegistryValue(L"HKLM\\Software\\korvo\\", std::wstring(L"default"), korvo::RegistryType::kString);
  platform.associations[L"C:\\Temp\\a.txt"] = L"C:\\Program\\tool.exe";
}

}  // namespace

// One input frees a few kilobytes: a 16 MiB quarantine still holds hundreds of
// inputs' worth of freed memory for use-after-free checks, where the default
// 256 MiB kept every allocation on fresh pages (page faults were a quarter of
// the time). Shorter allocation stacks halve the cost of recording them.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=10"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korvo::testing::MemoryPlatform fixture;
  static const bool populated = (Populate(fixture), fixture.recordCalls = false, true);
  static korvo::testing::MemoryPlatform platform;
  (void)populated;
  platform.ResetTo(fixture);
  platform.commandLine = korvo::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  korvo::StartUp(platform);
  // Every per-command object must be released however its command ended.
  if (platform.fileSystemsCreated != platform.fileSystemsReleased) __builtin_trap();
  return 0;
}
