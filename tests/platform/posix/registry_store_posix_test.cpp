// POSIX only: the registry store's file, its permissions, damage and concurrent writers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs SQL on a database file the way another program would.
void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> database(raw, sqlite3_close);
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
}

std::int64_t PragmaNumber(const fs::path& file, const std::string& pragma) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> database(raw, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, ("PRAGMA " + pragma).c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
  const std::int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return value;
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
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
  const std::unique_ptr<Registry> owned = CreateRegistry();
  Registry& registry = *owned;
};

TEST_F(RegistryStore, ReadsOfAMissingStoreFailWithoutCreatingIt) {
  const fs::path data = Store().parent_path().parent_path();
  ASSERT_FALSE(fs::exists(data));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"")); }));
  EXPECT_FALSE(fs::exists(data));
  // A write that is refused before the store is reached creates nothing either.
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"abc"), RegistryType::kDword); }));
  EXPECT_FALSE(fs::exists(data));
}

TEST_F(RegistryStore, FirstWriteMakesOwnerOnlyFolderAndFile) {
  registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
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
  registry.Write(L"HKLM64\\Software\\KorvoTest\\V", std::wstring(L"one"), RegistryType::kString);
  EXPECT_EQ(registry.Read(L"HKLM32\\Software\\KorvoTest\\V"), L"one");
  EXPECT_EQ(registry.Read(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\korvotest\\v"), L"one");
  registry.Write(L"HKU\\.DEFAULT\\V", std::wstring(L"two"), RegistryType::kString);
  EXPECT_EQ(registry.Read(L"HKEY_USERS\\.default\\V"), L"two");
  EXPECT_TRUE(Throws([&] { registry.Read(L"HKCU\\.DEFAULT\\V"); }));
}

TEST_F(RegistryStore, TypesAreStoredAsWindowsStoresThem) {
  registry.Write(Name(L"Bin"), std::int32_t{0x12345678}, RegistryType::kBinary);
  registry.Write(Name(L"Dw"), std::int32_t{-1}, RegistryType::kDword);
  registry.Write(Name(L"Qw"), std::int64_t{-2}, RegistryType::kQword);
  registry.Write(Name(L"Ex"), std::wstring(L"%HOME%"), RegistryType::kExpandString);
  registry.Write(Name(L"Sz"), std::wstring(L"ё"), RegistryType::kString);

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
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString); }));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
  EXPECT_EQ(Bytes(Store()), garbage);
  EXPECT_EQ(std::distance(fs::directory_iterator(Store().parent_path()), fs::directory_iterator()), 1);
}

// Another program's SQLite file at the store's path is not ours: every call
// fails and the file, and the folder around it, stay byte for byte as they were.
TEST_F(RegistryStore, AFileThatIsNotKorvosStoreIsLeftUntouched) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& store, const fs::path& elsewhere)> make;
  };
  const std::vector<Case> cases = {
      {"another program's database",
       [](const fs::path& store, const fs::path&) {
         Sql(store, "CREATE TABLE settings(k, v); INSERT INTO settings VALUES('a', 1);");
       }},
      {"another program's database in WAL mode, with its own id",
       [](const fs::path& store, const fs::path&) {
         Sql(store, "PRAGMA journal_mode=WAL; PRAGMA application_id = 7; CREATE TABLE t(x); INSERT INTO t VALUES(1);");
       }},
      {"korvo's tables beside another program's",
       [&](const fs::path& store, const fs::path&) {
         registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
         Sql(store, "PRAGMA application_id = 0; CREATE TABLE other(x);");
       }},
      {"korvo's tables under another program's id",
       [&](const fs::path& store, const fs::path&) {
         registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
         Sql(store, "PRAGMA application_id = 1234;");
       }},
      {"a link to a store elsewhere",
       [&](const fs::path& store, const fs::path& elsewhere) {
         registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
         fs::rename(store, elsewhere);
         fs::create_symlink(elsewhere, store);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Store().parent_path());
    fs::create_directories(Store().parent_path());
    const fs::path elsewhere = Store().parent_path().parent_path() / "elsewhere.sqlite3";
    fs::remove(elsewhere);
    c.make(Store(), elsewhere);
    const fs::path real = fs::is_symlink(Store()) ? elsewhere : Store();
    const std::string before = Bytes(real);
    const auto listing = Listing(Store().parent_path());
    const unsigned mode = Mode(real);
    EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"y"), RegistryType::kString); }));
    EXPECT_TRUE(Throws([&] { registry.Write(Name(L"W"), std::wstring(L"y"), RegistryType::kString); }));
    EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
    EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
    EXPECT_TRUE(Bytes(real) == before) << "the file changed";
    EXPECT_EQ(Mode(real), mode);
    EXPECT_EQ(Listing(Store().parent_path()), listing);
  }
}

// Stores written before korvo marked its files carry its tables and no mark;
// they are read and written as before, and take the mark with the next write.
TEST_F(RegistryStore, AStoreFromBeforeTheMarkIsAcceptedAndMarkedByTheNextWrite) {
  registry.Write(Name(L"V"), std::wstring(L"old"), RegistryType::kString);
  const std::int64_t mark = PragmaNumber(Store(), "application_id");
  EXPECT_NE(mark, 0);
  Sql(Store(), "PRAGMA application_id = 0;");
  ASSERT_EQ(PragmaNumber(Store(), "application_id"), 0);
  EXPECT_EQ(registry.Read(Name(L"V")), L"old");
  registry.Write(Name(L"W"), std::wstring(L"new"), RegistryType::kString);
  EXPECT_EQ(PragmaNumber(Store(), "application_id"), mark);
  EXPECT_EQ(registry.Read(Name(L"V")), L"old");
  registry.Delete(Name(L"V"));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));

  // Made and switched to its log, then never written: no table at all yet.
  fs::remove(Store());
  Sql(Store(), "PRAGMA journal_mode=WAL;");
  ASSERT_GT(fs::file_size(Store()), 0u);
  registry.Write(Name(L"V"), std::wstring(L"first"), RegistryType::kString);
  EXPECT_EQ(registry.Read(Name(L"V")), L"first");
}

// Settings may be private: whatever the mode a store was found with, it and the
// files SQLite keeps beside it are owner-only once korvo has written.
TEST_F(RegistryStore, AWriteLeavesTheStoreAndItsSideFilesOwnerOnly) {
  registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
  fs::permissions(Store(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(Mode(Store()), 0644u);
  // A reader that stays open keeps the log and the shared-memory file in place,
  // made with the store's open mode.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(Store().c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> reader(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM reg_values", nullptr, nullptr, nullptr), SQLITE_OK);
  const fs::path wal = Store().string() + "-wal";
  const fs::path shm = Store().string() + "-shm";
  ASSERT_TRUE(fs::exists(wal) && fs::exists(shm));
  fs::permissions(wal, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  fs::permissions(shm, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);

  registry.Write(Name(L"V"), std::wstring(L"y"), RegistryType::kString);
  EXPECT_EQ(Mode(Store()), 0600u);
  EXPECT_EQ(Mode(wal), 0600u);
  EXPECT_EQ(Mode(shm), 0600u);
  reader.reset();
  fs::permissions(Store(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  registry.Delete(Name(L"V"));
  EXPECT_EQ(Mode(Store()), 0600u);
}

// A store SQLite finds damaged is never written into: the write fails and the
// file keeps every byte, so what can still be saved from it is not made worse.
TEST_F(RegistryStore, AStoreThatFailsTheQuickCheckIsNotWrittenInto) {
  for (int value = 0; value < 50; ++value) {
    registry.Write(Name(L"V" + std::to_wstring(value)), std::wstring(100, L'k'), RegistryType::kString);
  }
  ASSERT_FALSE(fs::exists(Store().string() + "-wal"));
  // The values' table starts on page 3 (after the schema and the keys): its
  // page header becomes nonsense, the file header stays sound.
  const std::int64_t pageSize = PragmaNumber(Store(), "page_size");
  std::string bytes = Bytes(Store());
  ASSERT_GT(bytes.size(), static_cast<std::size_t>(3 * pageSize));
  std::fill_n(bytes.begin() + 2 * pageSize, 12, '\xEE');
  std::ofstream(Store(), std::ios::binary | std::ios::trunc) << bytes;
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
  fs::permissions(Store(), mode);

  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V1"), std::wstring(L"y"), RegistryType::kString); }));
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"New"), std::wstring(L"y"), RegistryType::kString); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V1")); }));
  EXPECT_TRUE(Bytes(Store()) == bytes) << "the damaged store changed";
  EXPECT_EQ(Mode(Store()), 0604u);
  EXPECT_EQ(Listing(Store().parent_path()), std::vector<std::string>{"registry.sqlite3"});
}

TEST_F(RegistryStore, AStoreOfANewerLayoutIsNotTouched) {
  registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(Store().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  const std::string before = Bytes(Store());
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"y"), RegistryType::kString); }));
  EXPECT_TRUE(Throws([&] { registry.Read(Name(L"V")); }));
  EXPECT_TRUE(Throws([&] { registry.Delete(Name(L"V")); }));
  EXPECT_EQ(Bytes(Store()), before);
}

TEST_F(RegistryStore, AnUnreadableStoreFailsAndKeepsItsPermissions) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  registry.Write(Name(L"V"), std::wstring(L"x"), RegistryType::kString);
  const std::string before = Bytes(Store());
  fs::permissions(Store(), fs::perms::none);
  EXPECT_TRUE(Throws([&] { registry.Write(Name(L"V"), std::wstring(L"y"), RegistryType::kString); }));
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
      const auto owned = CreateRegistry();
      Registry& own = *owned;
      for (int value = 0; value < kValues; ++value) {
        try {
          own.Write(Name(L"P" + std::to_wstring(process) + L"\\V" + std::to_wstring(value)),
                    std::int32_t{process * 1000 + value}, RegistryType::kDword);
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
      const auto owned = CreateRegistry();
      Registry& own = *owned;
      for (int value = 0; value < kValues; ++value) {
        try {
          // All threads create the same parent keys at once.
          own.Write(Name(L"Shared\\T" + std::to_wstring(thread) + L"V" + std::to_wstring(value)), std::wstring(L"x"),
                    RegistryType::kString);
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
