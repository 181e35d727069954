// POSIX: the registry store, an SQLite file shared safely by concurrent korvo processes.
#include "platform/posix/registry_posix.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/layer.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/handle_posix.h"
#include "platform/posix/place_posix.h"
#include "platform/posix/reach_posix.h"
#include "platform/posix/special_folders_posix.h"
#include "platform/posix/sqlite_library_posix.h"
#include "platform/posix/store_vfs_posix.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"
#include "text/text.h"
#include "text/unicode.h"

namespace korvo {
namespace {

// Long enough for any other korvo process to finish its one short transaction.
constexpr int kBusyTimeoutMs = 15000;
// Stored in the file so that a later, different layout is never misread.
constexpr int kStoreVersion = 1;
// korvo's mark in the SQLite header ("KRVO"): a database without it is another
// program's and is never written into.
constexpr std::uint32_t kApplicationId = 0x4B52564F;
constexpr const char* kSetApplicationId = "PRAGMA application_id = 1263687247";
static_assert(kApplicationId == 1263687247u);
constexpr const char* kStoreName = "registry.sqlite3";
// The store itself, then the files SQLite keeps beside it while it works.
constexpr std::array<const char*, 4> kSideFiles = {"", "-wal", "-shm", "-journal"};

// Key rows hold the folded full path ("HKEY_CURRENT_USER\SOFTWARE\DEMO") and the
// last component as first written; value rows hang off the folded key path. The
// empty value name is the key's default value.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " path TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " key TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID;";

// The closers carry the loaded function, so no handle outlives the lookup of it.
struct DatabaseCloser {
  decltype(SqliteLibrary::closeV2) close;
  void operator()(sqlite3* database) const { close(database); }
};
struct StatementFinalizer {
  decltype(SqliteLibrary::finalize) finalize;
  void operator()(sqlite3_stmt* statement) const { finalize(statement); }
};

// One command's connection; every failure becomes Error(operation, name, reason).
class Store {
 public:
  Store(std::wstring operation, std::wstring name)
      : operation_(std::move(operation)),
        name_(std::move(name)),
        sqlite_(LoadSqlite(operation_.c_str())),
        database_(nullptr, DatabaseCloser{sqlite_.closeV2}) {}

  [[noreturn]] void Fail(Reason reason, std::wstring detail = {}) const {
    throw Error(operation_, name_, reason, std::move(detail));
  }
  [[noreturn]] void Fail(const SysResult& result) const { result.Throw(operation_, name_); }

  [[noreturn]] void FailSqlite(int code) const {
    switch (code & 0xFF) {
      case SQLITE_NOTADB:
      case SQLITE_CORRUPT: Fail(Reason::kStoreDamaged);
      case SQLITE_BUSY:
      case SQLITE_LOCKED: Fail(Reason::kStoreBusy);
      case SQLITE_READONLY:
      case SQLITE_PERM:
      case SQLITE_CANTOPEN:
      case SQLITE_AUTH: Fail(Reason::kAccessDenied);
      default: Fail(Reason::kOther, FromUtf8(database_ ? sqlite_.errmsg(database_.get()) : sqlite_.errstr(code)));
    }
  }

  /// Reaches the store's folder (making it and the levels above it, with
  /// `create`) and keeps it open while the store is: every name SQLite is given
  /// leads through it.
  void ReachFolder(bool create);

  /// The open store folder, and the owner the store and its side files must have.
  int Folder() const { return folder_.Get(); }
  uid_t FolderOwner() const { return folderOwner_; }
  gid_t FolderGroup() const { return folderGroup_; }
  /// The store's name by the folder's descriptor, for SQLite.
  std::string Path() const { return StoreFileName(folder_.Get(), kStoreName); }

  void Open(const std::string& path) { Open(path.c_str(), SQLITE_OPEN_READWRITE); }

  /// Opens the file as it lies on disk, read only: no lock, no log, no side file
  /// made, so another program's database is not changed by being looked at.
  void OpenUntouched(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
        uri += c;
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0xF];
      }
    }
    uri += "?immutable=1";
    Open(uri.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  }

  void Open(const char* name, int flags) {
    sqlite3* raw = nullptr;
    // Never SQLITE_OPEN_CREATE: the file is made by the caller, or must already exist.
    const int code = sqlite_.openV2(name, &raw, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, kStoreVfs);
    database_.reset(raw);
    if (code != SQLITE_OK) FailSqlite(code);
    sqlite_.extendedResultCodes(database_.get(), 1);
    sqlite_.busyTimeout(database_.get(), kBusyTimeoutMs);
    // No file of the store is mapped into memory: a mapped file that its owner truncates
    // kills the process that touches the lost page (SIGBUS).
    // Another user's store keeps its log's index in this process's memory, not in the
    // shared "-shm" file that the user could truncate: exclusive locking set before the
    // first read makes SQLite do so (and the VFS refuses that store's "-shm" besides). The
    // lock lasts as long as this one command; the user's own korvo processes wait for it
    // (busy timeout) as for any writer.
    if (!OwnStore()) Execute("PRAGMA locking_mode = EXCLUSIVE");
    // The store's own pages are read, never mapped (0 is SQLite's usual default, not its only one).
    Execute("PRAGMA mmap_size = 0");
  }

  /// True when the store's folder, and so every file of the store, is this process's user's.
  bool OwnStore() const { return folderOwner_ == ::geteuid(); }

  /// Keeps a descriptor of one of the store's files open until the connection is closed:
  /// closing it earlier would drop the locks SQLite holds on the same file in this process.
  int Hold(UniqueFd file) {
    held_.push_back(std::move(file));
    return held_.back().Get();
  }

  /// Rows changed by the last statement.
  int Changes() { return sqlite_.changes(database_.get()); }

  void Execute(const char* sql) {
    const int code = sqlite_.exec(database_.get(), sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) FailSqlite(code);
  }

  class Statement {
   public:
    Statement(Store& store, const char* sql)
        : store_(store), sqlite_(store.sqlite_), statement_(nullptr, StatementFinalizer{sqlite_.finalize}) {
      sqlite3_stmt* raw = nullptr;
      const int code = sqlite_.prepareV2(store.database_.get(), sql, -1, &raw, nullptr);
      statement_.reset(raw);
      if (code != SQLITE_OK) store.FailSqlite(code);
    }
    Statement& Bind(const std::string& value) {
      Check(
          sqlite_.bindText(statement_.get(), ++index_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
      return *this;
    }
    Statement& Bind(std::int64_t value) {
      Check(sqlite_.bindInt64(statement_.get(), ++index_, value));
      return *this;
    }
    Statement& BindBlob(const std::vector<unsigned char>& bytes) {
      Check(
          sqlite_.bindBlob(statement_.get(), ++index_, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
      return *this;
    }
    /// True when a row is ready.
    bool Step() {
      const int code = sqlite_.step(statement_.get());
      if (code == SQLITE_ROW) return true;
      if (code != SQLITE_DONE) store_.FailSqlite(code);
      return false;
    }
    std::int64_t Int64(int column) { return sqlite_.columnInt64(statement_.get(), column); }
    std::string Text(int column) {
      const auto* bytes = sqlite_.columnText(statement_.get(), column);
      const int size = sqlite_.columnBytes(statement_.get(), column);
      return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
    }

   private:
    void Check(int code) {
      if (code != SQLITE_OK) store_.FailSqlite(code);
    }
    Store& store_;
    const SqliteLibrary& sqlite_;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
    int index_ = 0;
  };

  /// Makes sure the tables exist, the file holds a layout this build knows, and
  /// it carries korvo's mark (stores written before the mark get it here).
  void PrepareSchema() {
    if (!HasSchema()) {
      Execute(kSchema);
      Execute("PRAGMA user_version = 1");
    }
    Statement mark(*this, "PRAGMA application_id");
    if (!mark.Step() || static_cast<std::uint32_t>(mark.Int64(0)) != kApplicationId) Execute(kSetApplicationId);
  }

  /// Fails unless the file is korvo's: its mark, or (from before the mark) no
  /// table but korvo's own and a layout no newer than this build's.
  void CheckIsOurs() {
    Statement mark(*this, "PRAGMA application_id");
    const std::int64_t id = mark.Step() ? mark.Int64(0) : 0;
    if (static_cast<std::uint32_t>(id) == kApplicationId) return;
    if (id != 0) Fail(Reason::kNotAStore);
    Statement version(*this, "PRAGMA user_version");
    if (version.Step() && (version.Int64(0) < 0 || version.Int64(0) > kStoreVersion)) Fail(Reason::kNotAStore);
    Statement foreign(*this, "SELECT 1 FROM sqlite_schema WHERE tbl_name NOT IN ('reg_keys', 'reg_values') LIMIT 1");
    if (foreign.Step()) Fail(Reason::kNotAStore);
  }

  /// Fails when SQLite finds the file damaged; nothing is written before this passes.
  void CheckIntact() {
    Statement check(*this, "PRAGMA quick_check");
    if (!check.Step() || check.Text(0) != "ok") Fail(Reason::kStoreDamaged);
  }

  /// False when the file holds no registry yet (made but never written); fails
  /// for a layout newer than this build knows.
  bool HasSchema() {
    Statement version(*this, "PRAGMA user_version");
    const std::int64_t found = version.Step() ? version.Int64(0) : 0;
    if (found > kStoreVersion) Fail(Reason::kStoreNewerLayout);
    return found == kStoreVersion;
  }

  /// Write-ahead logging lets readers run beside a writer; the mode stays in the file.
  void UseWriteAheadLog() {
    {
      Statement current(*this, "PRAGMA journal_mode");
      if (current.Step() && text::Equal(FromUtf8(current.Text(0)), L"wal")) return;
    }
    const int code = sqlite_.exec(database_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Another process switching at the same moment is harmless: it stays WAL for all.
    if (code != SQLITE_OK && (code & 0xFF) != SQLITE_BUSY && (code & 0xFF) != SQLITE_LOCKED) FailSqlite(code);
  }

 private:
  std::wstring operation_;
  std::wstring name_;
  const SqliteLibrary& sqlite_;
  // Closed after the connection, whose names lead through it.
  UniqueFd folder_;
  uid_t folderOwner_ = 0;
  gid_t folderGroup_ = 0;
  // Closed after the connection, whose locks their closing would drop.
  std::vector<UniqueFd> held_;
  std::unique_ptr<sqlite3, DatabaseCloser> database_;
};

// Rolls back whatever a failing command left open.
class Transaction {
 public:
  explicit Transaction(Store& store) : store_(store) { store_.Execute("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) {
      try {
        store_.Execute("ROLLBACK");
      } catch (const Error&) {
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    store_.Execute("COMMIT");
    done_ = true;
  }

 private:
  Store& store_;
  bool done_ = false;
};

std::string DataHome() {
  const XdgEnvironment environment = ProcessXdgEnvironment();
  // Without a home, only an absolute $XDG_DATA_HOME names a place.
  const bool absoluteData = !environment.dataHome.empty() && environment.dataHome[0] == '/';
  if (environment.home.empty() && !absoluteData) return {};
  return XdgDataHome(environment);
}

// Makes the store's folder and every missing level above it, owner-only, by the one policy
// every folder korvo makes goes by (links along the way judged as for every path), and opens
// the folder through the place that policy reached.
Outcome MakeStoreFolder(const std::string& path, UniqueFd& out) {
  std::wstring levels = FromUtf8(path);
  std::replace(levels.begin(), levels.end(), L'/', L'\\');
  const auto disk = CreatePosixDisk(0700);
  FoldersMade made;
  const auto folder = MakeFolderPath(*disk, levels, made);
  if (!folder) return made.firstWhy;
  const PosixPlace& place = Posix(*folder);
  return ReachChild(place.folder->Get(), place.name, true, true, out).ToOutcome();
}

// SQLite takes a file name only, and names its side files after it: the store is named by
// its folder's descriptor under /proc (StoreFileName). True when /proc is the kernel's and
// names that descriptor's folder; without it (a chroot, a minimal container) the store is
// not opened at all rather than by the path's text.
bool ProcNamesFolder(int folder, const struct stat& opened) {
  struct statfs system {};
  if (::statfs("/proc", &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return false;
  struct stat named {};
  return ::stat(DescriptorPath(folder).c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

void Store::ReachFolder(bool create) {
  const std::string data = DataHome();
  if (data.empty()) Fail(create ? Reason::kPathNotFound : Reason::kFileNotFound);
  // Checked before anything is made: without /proc the store cannot be opened at all.
  struct statfs system {};
  if (::statfs("/proc", &system) != 0 || system.f_type != PROC_SUPER_MAGIC) Fail(Reason::kNoProcFileSystem);
  UniqueFd folder;
  const std::string path = data + "/korvo";
  const SysResult reached = ReachEntry(path + "/", true, folder);
  // Nothing there yet: made, with whatever is missing above it.
  if (create && FindingOf(reached.ToOutcome()) == Finding::kMissing) {
    if (const Outcome made = MakeStoreFolder(path, folder); !made) Fail(made.Reason(), made.Detail());
  } else if (!reached) {
    Fail(reached);
  }
  struct stat info {};
  if (::fstat(folder.Get(), &info) != 0) Fail(SysResult::LastErrno());
  if (!ProcNamesFolder(folder.Get(), info)) Fail(Reason::kNoProcFileSystem);
  folder_ = std::move(folder);
  folderOwner_ = info.st_uid;
  folderGroup_ = info.st_gid;
}

// Fails unless `name` in the store's folder is a file the store may open (see
// FitForStore); a missing side file is let be. SQLite's own opens keep to the
// same rule (store_vfs_posix.h): this look gives the clear reason first.
// The file is looked at through a bare descriptor, whose closing drops no lock
// that SQLite holds on the same file in this process.
UniqueFd LookAt(const Store& store, const std::string& name, struct stat& info) {
  UniqueFd file(::openat(store.Folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!file) {
    const SysResult opened = SysResult::LastErrno();
    if (FindingOf(opened.ToOutcome()) == Finding::kMissing && name != kStoreName) return file;
    store.Fail(opened);
  }
  if (::fstat(file.Get(), &info) != 0) store.Fail(SysResult::LastErrno());
  // A link, folder, FIFO or device is no store; nor is a second name of another
  // file, or another owner's file in the folder, which korvo would write into.
  if (!FitForStore(info, store.FolderOwner())) store.Fail(Reason::kAccessDenied);
  return file;
}

// Fails for a file that is not korvo's store. It is looked into as it lies on
// disk, without a lock, a log or a side file, so another program's database is
// not changed by being looked at.
void CheckOurs(const Store& store) {
  struct stat info {};
  LookAt(store, kStoreName, info);
  if (info.st_size == 0) return;
  // Without a lock, the look can catch a page that another korvo process is
  // copying into the file at that moment; a real fault stays when looked at again.
  constexpr int kLooks = 5;
  for (int look = 1;; ++look) {
    try {
      Store untouched(L"", L"");
      untouched.OpenUntouched(store.Path());
      untouched.CheckIsOurs();
      return;
    } catch (const Error& failure) {
      if (failure.Reason() != Reason::kStoreDamaged || look == kLooks) store.Fail(failure.Reason());
    }
    usleep(20000);
  }
}

// The store may hold settings others must not read: owner-only, side files too.
// Only a file fit for the store is changed, and only the very file that was checked:
// fchmod takes no bare descriptor, so the file is opened (a FIFO put there meanwhile
// must not block) and must be the one looked at. The store holds that descriptor until
// its connection is closed (see Store::Hold).
void MakeOwnerOnly(Store& store) {
  for (const char* suffix : kSideFiles) {
    struct stat info {};
    const std::string name = std::string(kStoreName) + suffix;
    if (!LookAt(store, name, info) || (info.st_mode & 07777) == 0600) continue;
    UniqueFd opened(::openat(store.Folder(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened) store.Fail(SysResult::LastErrno());
    const int file = store.Hold(std::move(opened));
    struct stat now {};
    if (::fstat(file, &now) != 0) store.Fail(SysResult::LastErrno());
    if (now.st_dev != info.st_dev || now.st_ino != info.st_ino || !FitForStore(now, store.FolderOwner())) {
      store.Fail(Reason::kAccessDenied);
    }
    if (::fchmod(file, 0600) != 0) store.Fail(SysResult::LastErrno());
  }
}

// Made here rather than by SQLite so that it is owner-only from the first byte (the
// side files SQLite adds take their permissions from it), and the folder owner's
// from the start: elevated korvo writing a user's store leaves it the user's, as
// SQLite leaves the side files it makes as root.
void MakeStore(const Store& store) {
  const uid_t self = ::geteuid();
  // A store korvo could not give to the folder's owner would be refused when opened.
  if (self != 0 && self != store.FolderOwner()) store.Fail(Reason::kAccessDenied);
  UniqueFd file(::openat(store.Folder(), kStoreName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) {
    // Made already: opened as it is.
    const SysResult made = SysResult::LastErrno();
    if (made.Is(EEXIST)) return;
    store.Fail(made);
  }
  if (self != store.FolderOwner() && ::fchown(file.Get(), store.FolderOwner(), store.FolderGroup()) != 0) {
    const SysResult given = SysResult::LastErrno();
    ::unlinkat(store.Folder(), kStoreName, 0);
    store.Fail(given);
  }
}

// Opens the store for a change, making the folder and the file when missing.
// Another program's database, or a damaged store, fails here unchanged.
void OpenForWriting(Store& store, bool create) {
  store.ReachFolder(create);
  if (create) MakeStore(store);
  CheckOurs(store);
  store.Open(store.Path());
  store.CheckIntact();
  MakeOwnerOnly(store);
  // A delete leaves the journal settings as it finds them.
  if (!create) return;
  store.UseWriteAheadLog();
  // With the log, NORMAL keeps every commit atomic and survives a crashed process;
  // like the Windows registry's lazy flush, only a power cut may lose the newest writes.
  store.Execute("PRAGMA synchronous = NORMAL");
}

// Opens an existing store; a missing one means nothing was ever written.
void OpenForReading(Store& store) {
  store.ReachFolder(false);
  CheckOurs(store);
  store.Open(store.Path());
}

struct Location {
  std::string keyPath;    ///< folded full key path
  std::string valueName;  ///< value name as given
  std::string folded;     ///< folded value name
};

Location Locate(const RegistryName& parsed) {
  std::wstring path = RegistryRootName(parsed.root);
  if (!parsed.keyPath.empty()) path += L"\\" + parsed.keyPath;
  return {ToUtf8(FoldRegistryName(path)), ToUtf8(parsed.valueName), ToUtf8(FoldRegistryName(parsed.valueName))};
}

// The root and every key on the path, each keeping the case it was first written with.
void CreateKeys(Store& store, const RegistryName& parsed) {
  std::vector<std::wstring> levels{RegistryRootName(parsed.root)};
  if (!parsed.keyPath.empty()) {
    for (const auto& component : text::Split(parsed.keyPath, L"\\")) levels.push_back(component);
  }
  std::wstring path;
  for (const auto& level : levels) {
    path += (path.empty() ? L"" : L"\\") + level;
    Store::Statement insert(store, "INSERT OR IGNORE INTO reg_keys(path, name) VALUES(?, ?)");
    insert.Bind(ToUtf8(FoldRegistryName(path))).Bind(ToUtf8(level)).Step();
  }
}

std::vector<unsigned char> LittleEndian32(std::int64_t number) {
  const auto bits = static_cast<std::uint32_t>(number);
  return {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
          static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
}

}  // namespace

std::string PosixRegistryPath() {
  const std::string data = DataHome();
  return data.empty() ? std::string() : data + "/korvo/" + kStoreName;
}

PosixRegistry::PosixRegistry(bool untouched) : untouched_(untouched) {}
PosixRegistry::~PosixRegistry() = default;

std::optional<RegistryData> PosixRegistry::Read(const std::wstring& name, const RegistryName& parsed) {
  Store store(L"RegRead", name);
  if (untouched_) {
    // Not even the side files a reader makes and removes again: the folder stays as it was.
    store.ReachFolder(false);
    CheckOurs(store);
    store.OpenUntouched(store.Path());
  } else {
    OpenForReading(store);
  }
  if (!store.HasSchema()) store.Fail(Reason::kFileNotFound);
  const Location location = Locate(parsed);
  Store::Statement select(store, "SELECT type, data FROM reg_values WHERE key = ? AND folded = ?");
  select.Bind(location.keyPath).Bind(location.folded);
  if (!select.Step()) store.Fail(Reason::kFileNotFound);
  RegistryData stored;
  stored.type = static_cast<RegistryType>(select.Int64(0));
  switch (stored.type) {
    case RegistryType::kString:
    case RegistryType::kExpandString: stored.text = FromUtf8(select.Text(1)); return stored;
    case RegistryType::kDword:
    case RegistryType::kQword: stored.number = select.Int64(1); return stored;
    case RegistryType::kBinary: break;
  }
  return std::nullopt;
}

void PosixRegistry::Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) {
  Store store(L"RegWrite", name);
  OpenForWriting(store, true);
  Transaction transaction(store);
  store.PrepareSchema();
  CreateKeys(store, parsed);
  const Location location = Locate(parsed);
  Store::Statement upsert(store,
                          "INSERT INTO reg_values(key, folded, name, type, data) VALUES(?, ?, ?, ?, ?) "
                          "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  upsert.Bind(location.keyPath).Bind(location.folded).Bind(location.valueName);
  upsert.Bind(static_cast<std::int64_t>(data.type));
  switch (data.type) {
    case RegistryType::kString:
    case RegistryType::kExpandString: upsert.Bind(ToUtf8(data.text)); break;
    case RegistryType::kBinary: upsert.BindBlob(LittleEndian32(data.number)); break;
    case RegistryType::kDword:
    case RegistryType::kQword: upsert.Bind(data.number); break;
  }
  upsert.Step();
  transaction.Commit();
}

void PosixRegistry::Delete(const std::wstring& name, const RegistryName& parsed) {
  Store store(L"RegDelete", name);
  OpenForWriting(store, false);
  Transaction transaction(store);
  if (!store.HasSchema()) store.Fail(Reason::kFileNotFound);
  const Location location = Locate(parsed);
  if (!parsed.namesKey) {
    Store::Statement remove(store, "DELETE FROM reg_values WHERE key = ? AND folded = ?");
    remove.Bind(location.keyPath).Bind(location.folded).Step();
    if (store.Changes() == 0) store.Fail(Reason::kFileNotFound);
  } else {
    Store::Statement exists(store, "SELECT 1 FROM reg_keys WHERE path = ?");
    if (!exists.Bind(location.keyPath).Step()) store.Fail(Reason::kFileNotFound);
    // Every subkey's path starts with the key's path and "\"; "]" follows "\" in byte order.
    Store::Statement subkey(store, "SELECT 1 FROM reg_keys WHERE path > ? AND path < ? LIMIT 1");
    if (subkey.Bind(location.keyPath + "\\").Bind(location.keyPath + "]").Step()) store.Fail(Reason::kAccessDenied);
    Store::Statement values(store, "DELETE FROM reg_values WHERE key = ?");
    values.Bind(location.keyPath).Step();
    Store::Statement key(store, "DELETE FROM reg_keys WHERE path = ?");
    key.Bind(location.keyPath).Step();
  }
  transaction.Commit();
}

std::unique_ptr<RegistryStore> CreateRegistryStore() { return std::make_unique<PosixRegistry>(); }

}  // namespace korvo
