// POSIX only: the registry store's file, its permissions, damage and concurrent writers.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fails_with.h"
#include "platform/posix/registry_posix.h"
#include "platform/posix/sqlite_library_posix.h"
#include "platform/posix/store_vfs_posix.h"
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

// ---- Elevated korvo over a user's folders: the user (uid 65534) owns "u" and
// may plant links there; root owns "vault", whose files must stay as they are.

constexpr uid_t kNobody = 65534;

// Runs `step` in a child process as uid 65534 without groups; true when it succeeded.
bool AsNobody(const std::function<bool()>& step) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(2);
    }
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An entry's kind, mode, owner, link count and (for a file) bytes, by size and hash.
std::string Entry(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  std::string entry = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                      std::to_string(info.st_gid) + " links " + std::to_string(info.st_nlink);
  if (S_ISREG(info.st_mode)) {
    const std::string bytes = Bytes(path);
    entry += " bytes " + std::to_string(bytes.size()) + " #" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return entry;
}

// Every entry of a tree: what "nothing was created or changed there" compares.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries{{".", Entry(root)}};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries[fs::relative(entry.path(), root).string()] = Entry(entry.path());
  }
  return entries;
}

void ChownTree(const fs::path& root, uid_t owner) {
  ASSERT_EQ(::lchown(root.c_str(), owner, owner), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
  }
}

// fs.protected_hardlinks at a value for one test, put back afterwards. At 0 a user
// may give a second name to a file the user cannot even read, as on systems that
// turn the protection off.
class HardLinkProtection {
 public:
  explicit HardLinkProtection(const std::string& value) {
    saved_ = Current();
    set_ = !saved_.empty() && Write(value) && Current() == value;
  }
  ~HardLinkProtection() {
    if (!saved_.empty()) Write(saved_);
  }
  HardLinkProtection(const HardLinkProtection&) = delete;
  HardLinkProtection& operator=(const HardLinkProtection&) = delete;
  bool Set() const { return set_; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_hardlinks";
  static std::string Current() {
    std::ifstream in(kSetting);
    std::string value;
    std::getline(in, value);
    return value;
  }
  static bool Write(const std::string& value) {
    const int fd = ::open(kSetting, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    return ::close(fd) == 0 && written;
  }
  std::string saved_;
  bool set_ = false;
};

class StoreInAUsersFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user and owning folders for them needs root";
    ASSERT_EQ(::chmod(scratch.Native().c_str(), 0755), 0);
    scratch.MakeFolder(L"vault");
    scratch.MakeFolder(L"u");
    ASSERT_EQ(::chown(At("u").c_str(), kNobody, kNobody), 0);
  }
  fs::path At(const std::string& relative) const { return scratch.Native() / relative; }
  void UseDataHome(const std::string& relative) const { setenv("XDG_DATA_HOME", At(relative).c_str(), 1); }
  std::wstring Name(const std::wstring& relative) const { return sandbox.Base() + relative; }
  // The user's store in u/data/korvo, holding V, with the journal kept as `journal` says.
  void MakeUsersStore(const std::string& journal) {
    fs::remove_all(At("u/data"));
    UseDataHome("u/data");
    registry.Write(Name(L"V"), std::wstring(L"user's"), RegistryType::kString);
    Sql(At("u/data/korvo/registry.sqlite3"), "PRAGMA journal_mode=" + journal);
    ChownTree(At("u/data"), kNobody);
  }
  bool Fails(const std::function<void()>& call) const { return FailsWith(call); }
  // A read opens no file but the store and its log: an unfit file in the place of either fails
  // it. The shared-memory file of another user's store is never opened at all (so never
  // mapped), and a read passes it by. (A write refuses every unfit file beside the store.)
  void ExpectReadFailsOrPassesBy(const std::string& unfit) {
    if (unfit.ends_with("-shm")) {
      EXPECT_EQ(registry.Read(Name(L"V")), L"user's");
    } else {
      EXPECT_TRUE(Fails([&] { registry.Read(Name(L"V")); }));
    }
  }

  RegistrySandbox sandbox;  // puts XDG_DATA_HOME back afterwards
  ScopedFolder scratch;
  const std::unique_ptr<Registry> owned = CreateRegistry();
  Registry& registry = *owned;
};

// With fs.protected_hardlinks at 0 the user gives root's file a second name in the
// user's store folder, as the store or as a file SQLite keeps beside it. Root
// writing, deleting in or reading the user's store must refuse that name, not
// hand root's file to the user and write over it.
TEST_F(StoreInAUsersFolder, ASecondNameOfRootsFileIsNeitherTheStoreNorASideFile) {
  const HardLinkProtection protection("0");
  if (!protection.Set()) GTEST_SKIP() << "cannot set fs.protected_hardlinks";
  struct Case {
    const char* name;
    const char* journal;  // the mode in which SQLite opens that file
    std::string rootsBytes;
  };
  const std::vector<Case> cases = {
      // An empty file would simply be made into a database.
      {"registry.sqlite3", "WAL", ""},
      {"registry.sqlite3-wal", "WAL", "root's secret\n"},
      {"registry.sqlite3-shm", "WAL", "root's secret\n"},
      {"registry.sqlite3-journal", "DELETE", "root's secret\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeUsersStore(c.journal);
    const fs::path roots = At("vault/secret");
    fs::remove(roots);
    std::ofstream(roots, std::ios::binary) << c.rootsBytes;
    ASSERT_EQ(::chmod(roots.c_str(), 0640), 0);
    const fs::path planted = At("u/data/korvo") / c.name;
    fs::remove(planted);
    ASSERT_TRUE(AsNobody([&] { return ::link(roots.c_str(), planted.c_str()) == 0; }));
    const auto before = Snapshot(At("vault"));

    EXPECT_TRUE(Fails([&] { registry.Write(Name(L"V"), std::wstring(L"root's"), RegistryType::kString); }));
    EXPECT_TRUE(Fails([&] { registry.Delete(Name(L"V")); }));
    ExpectReadFailsOrPassesBy(c.name);
    EXPECT_EQ(Snapshot(At("vault")), before);
  }
}

// Root's own file (one name, root's) where the user's store or a side file
// belongs is not the user's either: the store's files are its folder owner's.
TEST_F(StoreInAUsersFolder, AFileOfAnotherOwnerThanTheFolderIsNotOpened) {
  for (const char* name : {"registry.sqlite3", "registry.sqlite3-wal", "registry.sqlite3-shm"}) {
    SCOPED_TRACE(name);
    MakeUsersStore("WAL");
    const fs::path roots = At("u/data/korvo") / name;
    // As the store, root's copy of the user's store: a database SQLite would gladly write into.
    const std::string bytes =
        std::string(name) == "registry.sqlite3" ? Bytes(At("u/data/korvo/registry.sqlite3")) : "root's secret\n";
    fs::remove(roots);
    std::ofstream(roots, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(roots.c_str(), 0600), 0);
    const std::string before = Entry(roots);

    EXPECT_TRUE(Fails([&] { registry.Write(Name(L"V"), std::wstring(L"root's"), RegistryType::kString); }));
    ExpectReadFailsOrPassesBy(name);
    EXPECT_EQ(Entry(roots), before);
  }
}

// The rule sits in the VFS itself, not only in what korvo looks at first: SQLite
// asked directly for the store or a side file that is a link, a second name or
// another owner's file gets nothing, and that file stays as it is.
TEST_F(StoreInAUsersFolder, TheStoresVfsOpensNoUnfitFileWhoeverAsks) {
  LoadSqlite(L"test");
  const fs::path roots = At("vault/secret");
  struct Case {
    const char* what;
    std::function<bool(const fs::path& at)> plant;
  };
  const std::vector<Case> cases = {
      {"a second name of root's file", [&](const fs::path& at) { return ::link(roots.c_str(), at.c_str()) == 0; }},
      {"a link to root's file", [&](const fs::path& at) { return ::symlink(roots.c_str(), at.c_str()) == 0; }},
      {"root's own file",
       [&](const fs::path& at) {
         std::ofstream(at, std::ios::binary) << Bytes(roots);
         return ::chmod(at.c_str(), 0600) == 0;
       }},
  };
  for (const auto& c : cases) {
    for (const char* name : {"registry.sqlite3", "registry.sqlite3-wal", "registry.sqlite3-shm"}) {
      SCOPED_TRACE(std::string(c.what) + " as " + name);
      MakeUsersStore("WAL");
      fs::remove(roots);
      // A copy of the user's store: as the store, a database SQLite would gladly write into.
      std::ofstream(roots, std::ios::binary) << Bytes(At("u/data/korvo/registry.sqlite3"));
      ASSERT_EQ(::chmod(roots.c_str(), 0600), 0);
      const fs::path planted = At("u/data/korvo") / name;
      fs::remove(planted);
      ASSERT_TRUE(c.plant(planted));
      const std::string before = Entry(roots) + " / " + Entry(planted);
      const int folder = ::open(At("u/data/korvo").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);

      sqlite3* raw = nullptr;
      int code =
          sqlite3_open_v2(StoreFileName(folder, "registry.sqlite3").c_str(), &raw, SQLITE_OPEN_READWRITE, kStoreVfs);
      if (code == SQLITE_OK)
        code = sqlite3_exec(raw, "UPDATE reg_values SET data = 'root''s'", nullptr, nullptr, nullptr);
      sqlite3_close(raw);
      ::close(folder);
      EXPECT_NE(code, SQLITE_OK);
      EXPECT_EQ(Entry(roots) + " / " + Entry(planted), before);
    }
  }
}

// A user's link along the way to the store's folder may lead only into that
// user's own files: one into root's folder fails the command as an unsafe link,
// and nothing in root's folder is created, read into a value or changed.
TEST_F(StoreInAUsersFolder, AUsersLinkIntoRootsFolderAlongTheWayIsRefused) {
  // Root's own store, in the vault.
  UseDataHome("vault");
  registry.Write(Name(L"V"), std::wstring(L"root's"), RegistryType::kString);
  fs::create_directories(At("u/data"));
  ChownTree(At("u/data"), kNobody);
  struct Case {
    const char* what;
    const char* link;
    std::string target;
    const char* dataHome;
  };
  const std::vector<Case> cases = {
      {"the data folder is the link", "u/share", At("vault").string(), "u/share"},
      {"the store's folder is the link", "u/data/korvo", At("vault/korvo").string(), "u/data"},
      {"the store's folder is a relative link", "u/data/korvo", "../../vault/korvo", "u/data"},
      {"a level above the data folder is the link", "u/home", At("vault").string(), "u/home/.local/share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Snapshot(At("vault"));
    ASSERT_TRUE(AsNobody([&] { return ::symlink(c.target.c_str(), At(c.link).c_str()) == 0; }));
    UseDataHome(c.dataHome);

    EXPECT_TRUE(FailsWith([&] { registry.Write(Name(L"V"), std::wstring(L"user's"), RegistryType::kString); },
                          Reason::kUnsafeLink));
    EXPECT_TRUE(FailsWith([&] { registry.Write(Name(L"New"), std::wstring(L"user's"), RegistryType::kString); },
                          Reason::kUnsafeLink));
    EXPECT_TRUE(FailsWith([&] { registry.Read(Name(L"V")); }, Reason::kUnsafeLink));
    EXPECT_TRUE(FailsWith([&] { registry.Delete(Name(L"V")); }, Reason::kUnsafeLink));
    EXPECT_EQ(Snapshot(At("vault")), before);
    fs::remove(At(c.link));
  }
}

// Links that keep korvo within one owner's files lead to the store: the user's
// own links inside the user's own tree, and root's links anywhere.
TEST_F(StoreInAUsersFolder, LinksWithinOneOwnersFilesStillLeadToTheStore) {
  struct Case {
    const char* what;
    const char* link;
    const char* target;
    uid_t linkOwner;
    const char* dataHome;
    const char* storeFolder;  // where the store must land
  };
  const std::vector<Case> cases = {
      {"the user's link to the user's folder", "u/data", "real", kNobody, "u/data", "u/real/korvo"},
      {"the user's link to the user's store folder", "u/data/korvo", "../kept", kNobody, "u/data", "u/kept"},
      {"root's link into the user's folder", "rootlink", "u/real", 0, "rootlink", "u/real/korvo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(At("u"));
    fs::remove(At("rootlink"));
    for (const char* folder : {"u", "u/real", "u/kept"}) fs::create_directory(At(folder));
    fs::create_directories(At(c.link).parent_path());
    ChownTree(At("u"), kNobody);
    if (c.linkOwner == 0) {
      fs::create_directory_symlink(c.target, At(c.link));
    } else {
      ASSERT_TRUE(AsNobody([&] { return ::symlink(c.target, At(c.link).c_str()) == 0; }));
    }
    UseDataHome(c.dataHome);

    registry.Write(Name(L"V"), std::wstring(L"kept"), RegistryType::kString);
    EXPECT_EQ(registry.Read(Name(L"V")), L"kept");
    EXPECT_TRUE(fs::is_regular_file(At(c.storeFolder) / "registry.sqlite3"));
    registry.Delete(Name(L"V"));
    EXPECT_TRUE(Fails([&] { registry.Read(Name(L"V")); }));
  }
}

// Root writing into a store folder of the user's leaves a store the user can go
// on using, as SQLite leaves the side files it makes as root.
TEST_F(StoreInAUsersFolder, RootsFirstWriteInAUsersStoreFolderLeavesTheStoreTheUsers) {
  fs::create_directories(At("u/data/korvo"));
  ChownTree(At("u/data"), kNobody);
  UseDataHome("u/data");
  registry.Write(Name(L"V"), std::wstring(L"from root"), RegistryType::kString);
  for (const auto& entry : fs::directory_iterator(At("u/data/korvo"))) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody) << entry.path();
    EXPECT_EQ(info.st_mode & 07777, 0600u) << entry.path();
  }
  EXPECT_TRUE(AsNobody([&] {
    try {
      const auto own = CreateRegistry();
      own->Write(Name(L"W"), std::wstring(L"from the user"), RegistryType::kString);
      return own->Read(Name(L"V")) == L"from root";
    } catch (const Error&) {
      return false;
    }
  }));
  EXPECT_EQ(registry.Read(Name(L"W")), L"from the user");
}

// ---- Another user's store is used without shared memory: no file of it is mapped, so
// nothing the user does to its files can end korvo with SIGBUS.

// True while this process maps `file` (/proc/self/maps names every mapped file).
bool Mapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with(" " + file.string())) return true;
  }
  return false;
}

// The VFS never opens the shared-memory file of a store in another user's folder, whoever
// asks: SQLite without exclusive locking gets no shared memory and reads nothing, and with
// exclusive locking set first it reads the store with its log's index in its own memory.
// Korvo's own store keeps its shared memory.
TEST_F(StoreInAUsersFolder, TheStoresVfsGivesNoSharedMemoryOfAnotherUsersStore) {
  LoadSqlite(L"test");
  struct Case {
    const char* what;
    uid_t owner;
    const char* first;  // run before the first read
    bool reads;
    bool mapsShm;
  };
  const std::vector<Case> cases = {
      {"the user's store, shared locking", kNobody, "", false, false},
      {"the user's store, exclusive locking", kNobody, "PRAGMA locking_mode=EXCLUSIVE;", true, false},
      {"root's own store, shared locking", 0, "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeUsersStore("WAL");
    if (c.owner == 0) ChownTree(At("u/data"), 0);
    const fs::path shm = At("u/data/korvo/registry.sqlite3-shm");
    // A "-shm" the user left behind, as a connection of theirs would: SQLite maps such a file as it finds it.
    std::ofstream(shm, std::ios::binary) << std::string(32768, '\0');
    ASSERT_EQ(::chown(shm.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(shm.c_str(), 0600), 0);
    const int folder = ::open(At("u/data/korvo").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    sqlite3* raw = nullptr;
    int code =
        sqlite3_open_v2(StoreFileName(folder, "registry.sqlite3").c_str(), &raw, SQLITE_OPEN_READWRITE, kStoreVfs);
    if (code == SQLITE_OK) {
      code = sqlite3_exec(raw, (std::string(c.first) + "SELECT count(*) FROM reg_values").c_str(), nullptr, nullptr,
                          nullptr);
    }
    EXPECT_EQ(code == SQLITE_OK, c.reads) << code;
    EXPECT_EQ(Mapped(shm), c.mapsShm);
    sqlite3_close(raw);
    ::close(folder);
  }
}

// The user truncates the store's shared-memory file over and over while root writes and
// reads in the user's store: had korvo mapped it, touching a lost page would end it with
// SIGBUS. No file of the store is mapped, so every command runs to its end.
TEST_F(StoreInAUsersFolder, TruncatingTheUsersSharedMemoryWhileRootUsesTheStoreKillsNothing) {
  MakeUsersStore("WAL");
  const fs::path shm = At("u/data/korvo/registry.sqlite3-shm");
  const pid_t attacker = ::fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(2);
    }
    // Made where missing (the user's to make in the user's folder), cut to nothing wherever it is.
    for (;;) {
      const int fd = ::open(shm.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        (void)!::ftruncate(fd, 0);
        (void)!::ftruncate(fd, 32768);
        (void)!::ftruncate(fd, 0);
        ::close(fd);
      }
    }
  }
  const pid_t runner = ::fork();
  if (runner == 0) {
    int failures = 0;
    for (int value = 0; value < 100; ++value) {
      const std::wstring name = Name(L"V" + std::to_wstring(value));
      try {
        registry.Write(name, std::to_wstring(value), RegistryType::kString);
        if (registry.Read(name) != std::to_wstring(value)) ++failures;
      } catch (const Error&) {
        ++failures;
      }
    }
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  const bool waited = runner > 0 && ::waitpid(runner, &status, 0) == runner;
  ::kill(attacker, SIGKILL);
  ::waitpid(attacker, nullptr, 0);
  ASSERT_TRUE(waited);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(registry.Read(Name(L"V99")), L"99");
}

// ---- Without /proc (a chroot, a minimal container): SQLite can name the store only by
// its folder's descriptor under /proc, so every registry command fails and says why;
// nothing is opened by the path's text, and nothing is made.
TEST(RegistryStoreWithoutProc, EveryCommandFailsSayingSoAndMakesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing the root folder needs root";
  LoadSqlite(L"test");  // loaded from the real root, before the child changes it
  const RegistrySandbox sandbox;
  const std::unique_ptr<Registry> owned = CreateRegistry();
  Registry& registry = *owned;
  ScopedFolder scratch;
  struct Case {
    const char* what;
    std::function<void(const fs::path& jail)> make;
  };
  const std::vector<Case> cases = {
      {"no /proc at all", [](const fs::path&) {}},
      {"a folder named proc", [](const fs::path& jail) { fs::create_directories(jail / "proc/self/fd"); }},
  };
  struct Command {
    const char* what;
    const char* dataHome;
    std::function<void()> run;
  };
  const std::vector<Command> commands = {
      {"a first write", "/fresh",
       [&] { registry.Write(sandbox.Base() + L"V", std::wstring(L"x"), RegistryType::kString); }},
      {"a write", "/data", [&] { registry.Write(sandbox.Base() + L"V", std::wstring(L"x"), RegistryType::kString); }},
      {"a read", "/data", [&] { registry.Read(sandbox.Base() + L"V"); }},
      {"a delete", "/data", [&] { registry.Delete(sandbox.Base() + L"V"); }},
  };
  for (const auto& c : cases) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(c.what) + ", " + command.what);
      const fs::path jail = scratch.Native() / "jail";
      fs::remove_all(jail);
      fs::create_directories(jail);
      ::chmod(jail.c_str(), 0755);
      setenv("XDG_DATA_HOME", (jail / "data").c_str(), 1);
      registry.Write(sandbox.Base() + L"V", std::wstring(L"stored"), RegistryType::kString);
      c.make(jail);
      const auto before = Snapshot(jail);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::chroot(jail.c_str()) != 0 || ::chdir("/") != 0) ::_exit(3);
        setenv("XDG_DATA_HOME", command.dataHome, 1);
        try {
          command.run();
        } catch (const Error& failure) {
          const bool said = failure.Reason() == Reason::kNoProcFileSystem &&
                            std::string(failure.what()).find("/proc") != std::string::npos;
          ::_exit(said ? 0 : 1);
        }
        ::_exit(2);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_NE(WEXITSTATUS(status), 3) << "cannot change the root folder here";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << " (1: failed for another reason, 2: did not fail)";
      EXPECT_EQ(Snapshot(jail), before);
    }
  }
}

}  // namespace
}  // namespace korvo::testing
