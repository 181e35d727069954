// POSIX only: the registry store's file, its permissions, damage and concurrent writers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/registry_posix.h"
#include "registry_sandbox.h"
#include "scoped_folder.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Throws(const std::function<void()>& call) {
  try {
    call();
    return false;
  } catch (const Error&) {
    return true;
  }
}

class RegistryStore : public ::testing::Test {
 protected:
  fs::path Store() const { return PosixRegistryPath(); }
  std::wstring Name(const std::wstring& relative) const { return sandbox.Base() + relative; }
  RegistrySandbox sandbox;
  PosixRegistry registry;
};

TEST_F(RegistryStore, ReadsOfAMissingStoreFailWithoutCreatingIt) {
  const fs::path data = Store().parent_path().parent_path();
  ASSERT_FALSE(fs::exists(data));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"")); }));
  EXPECT_FALSE(fs::exists(data));
  // A write that is refused before the store is reached creates nothing either.
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"x"), L"REG_MULTI_SZ"); }));
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(RegistryStore, FirstWriteMakesOwnerOnlyFolderAndFile) {
  registry.Write(Name(L"V"), std::wstring(L"x"), L"REG_SZ");
  EXPECT_EQ(Mode(Store()), 0600u);
  EXPECT_EQ(Mode(Store().parent_path()), 0700u);
  EXPECT_EQ(Mode(Store().parent_path().parent_path()), 0700u);
  for (const auto& entry : fs::directory_iterator(Store().parent_path())) {
    EXPECT_EQ(Mode(entry.path()) & 077u, 0u) << entry.path();
  }
}

TEST_F(RegistryStore, TheDataFolderFallsBackToHomeWhenUnsetOrRelative) {
  ScopedFolder home;
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome == nullptr ? std::string() : oldHome;
  setenv("HOME", home.Native().c_str(), 1);
  const std::string expected = home.Native().string() + "/.local/share/korvo/registry.sqlite3";
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(PosixRegistryPath(), expected);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(PosixRegistryPath(), expected);
  setenv("XDG_DATA_HOME", "/elsewhere", 1);
  EXPECT_EQ(PosixRegistryPath(), "/elsewhere/korvo/registry.sqlite3");
  if (oldHome != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(RegistryStore, AllRootViewsAreOneStore) {
  registry.Write(L"HKLM64\\Software\\KorvoTest\\V", std::wstring(L"one"), L"REG_SZ");
  EXPECT_EQ(registry.Read(L"HKLM32\\Software\\KorvoTest\\V"), L"one");
  EXPECT_EQ(registry.Read(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\korvotest\\v"), L"one");
  registry.Write(L"HKU\\.DEFAULT\\V", std::wstring(L"two"), L"REG_SZ");
  EXPECT_EQ(registry.Read(L"HKEY_USERS\\.default\\V"), L"two");
  EXPECT_TRUE(Throws([&] { registry.Read(L"HKCU\\.DEFAULT\\V"); }));
}

TEST_F(RegistryStore, TypesAreStoredAsWindowsStoresThem) {
  registry.Write(Name(L"Bin"), std::int32_t{0x12345678}, L"REG_BINARY");
  registry.Write(Name(L"Dw"), std::int32_t{-1}, L"REG_DWORD");
  registry.Write(Name(L"Qw"), std::int64_t{-2}, L"REG_QWORD");
  registry.Write(Name(L"Ex"), std::wstring(L"%HOME%"), L"REG_EXPAND_SZ");
  registry.Write(Name(L"Sz"), std::wstring(L"ё"), L"REG_SZ");

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Store().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> database(raw, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT name, type, typeof(data), hex(data) FROM reg_values ORDER BY name", -1,
                               &statement, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < 4; ++column) {
      row += (column ? " " : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  EXPECT_EQ(rows, (std::vector<std::string>{"Bin 3 blob 78563412", "Dw 4 integer 2D31", "Ex 2 text 25484F4D4525",
                                            "Qw 11 integer 2D32", "Sz 1 text D191"}));
}

TEST_F(RegistryStore, ADamagedStoreFailsEveryCallAndIsLeftAsItIs) {
  fs::create_directories(Store().parent_path());
  const std::string garbage = std::string(4096, 'k') + "not a database";
  std::ofstream(Store(), std::ios::binary) << garbage;
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"x"), L"REG_SZ"); }));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
  EXPECT_EQ(Bytes(Store()), garbage);
  EXPECT_EQ(std::distance(fs::directory_iterator(Store().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(RegistryStore, AStoreOfANewerLayoutIsNotTouched) {
  registry.Write(Name(L"V"), std::wstring(L"x"), L"REG_SZ");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(Store().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  const std::string before = Bytes(Store());
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"y"), L"REG_SZ"); }));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
  EXPECT_EQ(Bytes(Store()), before);
}

TEST_F(RegistryStore, AnUnreadableStoreFailsAndKeepsItsPermissions) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  registry.Write(Name(L"V"), std::wstring(L"x"), L"REG_SZ");
  const std::string before = Bytes(Store());
  fs::permissions(Store(), fs::perms::none);
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"y"), L"REG_SZ"); }));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_EQ(Mode(Store()), 0u);
  fs::permissions(Store(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Bytes(Store()), before);
  EXPECT_EQ(registry.Read(Name(L"V")), L"x");
}

TEST_F(RegistryStore, EightProcessesWritingAtOnceLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kValues = 200;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(gate[1]);
      char ignored;
      // Every child starts when the parent closes the gate, so the writes overlap.
      (void)!read(gate[0], &ignored, 1);
      int failures = 0;
      PosixRegistry own;
      for (int value = 0; value < kValues; ++value) {
        try {
          own.Write(Name(L"P" + std::to_wstring(process) + L"\\V" + std::to_wstring(value)),
                    std::int32_t{process * 1000 + value}, L"REG_DWORD");
        } catch (const Error&) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int found = 0;
  for (int process = 0; process < kProcesses; ++process) {
    for (int value = 0; value < kValues; ++value) {
      const std::wstring name = Name(L"P" + std::to_wstring(process) + L"\\V" + std::to_wstring(value));
      if (registry.Read(name) == std::to_wstring(process * 1000 + value)) ++found;
    }
  }
  EXPECT_EQ(found, kProcesses * kValues);
}

TEST_F(RegistryStore, ThreadsWithTheirOwnConnectionsShareOneKeyWithoutLoss) {
  constexpr int kThreads = 4;
  constexpr int kValues = 50;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      PosixRegistry own;
      for (int value = 0; value < kValues; ++value) {
        try {
          // All threads create the same parent keys at once.
          own.Write(Name(L"Shared\\T" + std::to_wstring(thread) + L"V" + std::to_wstring(value)),
                    std::wstring(L"x"), L"REG_SZ");
        } catch (const Error&) {
          ++failures[thread];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int value = 0; value < kValues; ++value) {
      EXPECT_EQ(registry.Read(Name(L"shared\\t" + std::to_wstring(thread) + L"v" + std::to_wstring(value))), L"x");
    }
  }
}

}  // namespace
}  // namespace korvo::testing
