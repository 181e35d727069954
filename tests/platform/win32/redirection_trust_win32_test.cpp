// An elevated korvo.exe asks Windows to refuse the junctions and links non-administrators
// made. The functions it needs are looked up at run time (GetProcAddress), so the test
// program's import of GetProcAddress is pointed at a stand-in that offers recording
// versions of them, or none, as older Windows would.
#include <gtest/gtest.h>

#include <cstring>

#include "import_slot_win32.h"
#include "platform/win32/platform_win32.h"
#include "platform/win32/windows_api.h"

namespace korvo::testing {
namespace {

// What this Windows offers, and what the stand-ins saw.
struct World {
  bool hasPolicy = true;     // SetProcessMitigationPolicy is exported
  bool elevated = true;      // the token's answer to TokenElevation
  BOOL policyAnswer = TRUE;  // FALSE: a Windows that does not know the policy
  int elevationQueries = 0;
  int policyCalls = 0;
  int policy = -1;
  DWORD flags = 0;
  SIZE_T size = 0;
};
World world;

FARPROC(WINAPI* realGetProcAddress)(HMODULE, LPCSTR) = nullptr;

BOOL WINAPI RecordPolicy(int policy, void* buffer, SIZE_T size) {
  ++world.policyCalls;
  world.policy = policy;
  world.size = size;
  if (size >= sizeof(DWORD)) std::memcpy(&world.flags, buffer, sizeof(DWORD));
  return world.policyAnswer;
}

LONG NTAPI AnswerElevation(HANDLE, int kind, void* answer, ULONG size, ULONG* returned) {
  ++world.elevationQueries;
  if (kind != TokenElevation || size < sizeof(TOKEN_ELEVATION)) return static_cast<LONG>(0xC0000004);  // wrong size
  static_cast<TOKEN_ELEVATION*>(answer)->TokenIsElevated = world.elevated ? 1 : 0;
  if (returned != nullptr) *returned = sizeof(TOKEN_ELEVATION);
  return 0;
}

FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name) {
  if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0) {
    if (std::strcmp(name, "SetProcessMitigationPolicy") == 0) {
      return world.hasPolicy ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordPolicy)) : nullptr;
    }
    if (std::strcmp(name, "NtQueryInformationToken") == 0) {
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&AnswerElevation));
    }
  }
  return realGetProcAddress(module, name);
}

// The stand-in is in place while this lives.
class StandInLookups {
 public:
  StandInLookups() : slot_(ImportSlot("GetProcAddress")) {
    if (slot_ == nullptr) return;
    realGetProcAddress = &GetProcAddress;
    WriteSlot(slot_, reinterpret_cast<void*>(&StandInGetProcAddress));
  }
  ~StandInLookups() {
    if (slot_ != nullptr) WriteSlot(slot_, reinterpret_cast<void*>(realGetProcAddress));
  }
  StandInLookups(const StandInLookups&) = delete;
  StandInLookups& operator=(const StandInLookups&) = delete;
  bool InPlace() const { return slot_ != nullptr; }

 private:
  void** slot_;
};

TEST(RedirectionTrust, AskedForOnlyWhenElevatedAndWhereWindowsHasIt) {
  constexpr int kRedirectionTrustPolicy = 16;
  struct Case {
    const char* title;
    bool hasPolicy;
    bool elevated;
    BOOL policyAnswer;
    int elevationQueries;  // what korvo asked
    int policyCalls;
    bool on;  // what it reports
  };
  const Case cases[] = {
      {"elevated, on a Windows with the policy", true, true, TRUE, 1, 1, true},
      {"not elevated: users' junctions are the user's own business", true, false, TRUE, 1, 0, false},
      // Windows 7: no function, and then not even the elevation is asked.
      {"no SetProcessMitigationPolicy", false, true, TRUE, 0, 0, false},
      // Windows 8 to 10 before the policy (and Wine) refuse or ignore an unknown policy: korvo goes on.
      {"a Windows that refuses the policy", true, true, FALSE, 1, 1, false},
  };
  StandInLookups lookups;
  ASSERT_TRUE(lookups.InPlace()) << "GetProcAddress is not imported from kernel32";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    world = World{c.hasPolicy, c.elevated, c.policyAnswer};
    EXPECT_EQ(RefuseUntrustedRedirection(), c.on);
    EXPECT_EQ(world.elevationQueries, c.elevationQueries);
    EXPECT_EQ(world.policyCalls, c.policyCalls);
    if (c.policyCalls > 0) {
      EXPECT_EQ(world.policy, kRedirectionTrustPolicy);
      EXPECT_EQ(world.flags, 0x1u);  // EnforceRedirectionTrust, and no audit-only bit
      EXPECT_EQ(world.size, sizeof(DWORD));
    }
  }
}

}  // namespace
}  // namespace korvo::testing
