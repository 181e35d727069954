// POSIX: the registry store, an SQLite file shared safely by concurrent korvo processes.
#include "platform/posix/registry_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/posix/file_util_posix.h"
#include "platform/posix/sqlite_library_posix.h"
#include "platform/registry_name.h"
#include "platform/registry_value.h"
#include "text/text.h"

namespace korvo {
namespace {

// Long enough for any other korvo process to finish its one short transaction.
constexpr int kBusyTimeoutMs = 15000;
// Stored in the file so that a later, different layout is never misread.
constexpr int kStoreVersion = 1;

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
  [[noreturn]] void FailErrno(int error) const { throw ErrnoError(operation_, name_, error); }

  [[noreturn]] void FailSqlite(int code) const {
    switch (code & 0xFF) {
      case SQLITE_NOTADB:
      case SQLITE_CORRUPT:
        Fail(Reason::kStoreDamaged);
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        Fail(Reason::kStoreBusy);
      case SQLITE_READONLY:
      case SQLITE_PERM:
      case SQLITE_CANTOPEN:
      case SQLITE_AUTH:
        Fail(Reason::kAccessDenied);
      default:
        Fail(Reason::kOther, FromUtf8(database_ ? sqlite_.errmsg(database_.get()) : sqlite_.errstr(code)));
    }
  }

  void Open(const std::string& path) {
    sqlite3* raw = nullptr;
    // Never SQLITE_OPEN_CREATE: the file is made by the caller, or must already exist.
    const int code = sqlite_.openV2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    database_.reset(raw);
    if (code != SQLITE_OK) FailSqlite(code);
    sqlite_.extendedResultCodes(database_.get(), 1);
    sqlite_.busyTimeout(database_.get(), kBusyTimeoutMs);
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
      Check(sqlite_.bindText(statement_.get(), ++index_, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT));
      return *this;
    }
    Statement& Bind(std::int64_t value) {
      Check(sqlite_.bindInt64(statement_.get(), ++index_, value));
      return *this;
    }
    Statement& BindBlob(const std::vector<unsigned char>& bytes) {
      Check(sqlite_.bindBlob(statement_.get(), ++index_, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT));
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

  /// Makes sure the tables exist and the file holds a layout this build knows.
  void PrepareSchema() {
    if (HasSchema()) return;
    Execute(kSchema);
    Execute("PRAGMA user_version = 1");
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

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

std::string DataHome() {
  // Relative values are to be ignored, as the XDG base directory rules say.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return data;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

// mkdir -p with owner-only permissions for the levels it creates.
void MakeFolders(const Store& store, const std::string& path) {
  std::string::size_type at = 1;
  for (;;) {
    at = path.find('/', at);
    const std::string level = path.substr(0, at);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      // Some file systems report a read-only or forbidden parent before an existing entry.
      struct stat info {};
      if (stat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) store.FailErrno(error);
    }
    if (at == std::string::npos) break;
    ++at;
  }
  struct stat folder {};
  if (stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) store.Fail(Reason::kPathNotFound);
}

// Opens the store for a write, making the folder and the file when missing.
void OpenForWriting(Store& store) {
  const std::string path = PosixRegistryPath();
  if (path.empty()) store.Fail(Reason::kPathNotFound);
  MakeFolders(store, path.substr(0, path.rfind('/')));
  // Made here rather than by SQLite so that it is owner-only from the first byte;
  // the journal files SQLite adds take their permissions from it.
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) store.FailErrno(errno);
  close(file);
  store.Open(path);
  store.UseWriteAheadLog();
  // With the log, NORMAL keeps every commit atomic and survives a crashed process;
  // like the Windows registry's lazy flush, only a power cut may lose the newest writes.
  store.Execute("PRAGMA synchronous = NORMAL");
}

// Opens an existing store; a missing one means nothing was ever written.
void OpenForReading(Store& store) {
  const std::string path = PosixRegistryPath();
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) store.Fail(Reason::kFileNotFound);
  if (!S_ISREG(info.st_mode)) store.Fail(Reason::kAccessDenied);
  store.Open(path);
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
  return data.empty() ? std::string() : data + "/korvo/registry.sqlite3";
}

PosixRegistry::PosixRegistry() = default;
PosixRegistry::~PosixRegistry() = default;

std::wstring PosixRegistry::Read(const std::wstring& name) {
  const RegistryName parsed = ParseRegistryName(name, L"RegRead");
  Store store(L"RegRead", name);
  OpenForReading(store);
  if (!store.HasSchema()) store.Fail(Reason::kFileNotFound);
  const Location location = Locate(parsed);
  Store::Statement select(store, "SELECT type, data FROM reg_values WHERE key = ? AND folded = ?");
  select.Bind(location.keyPath).Bind(location.folded);
  if (!select.Step()) store.Fail(Reason::kFileNotFound);
  switch (static_cast<RegistryType>(select.Int64(0))) {
    case RegistryType::kString:
    case RegistryType::kExpandString: {
      // As on Windows, an embedded NUL ends the text.
      const std::wstring stored = FromUtf8(select.Text(1));
      return stored.substr(0, stored.find(L'\0'));
    }
    case RegistryType::kDword:
      return std::to_wstring(static_cast<std::int32_t>(select.Int64(1)));
    case RegistryType::kQword:
      return std::to_wstring(select.Int64(1));
    default:
      store.Fail(Reason::kTypeMismatch);
  }
}

void PosixRegistry::Write(const std::wstring& name, const RegValue& value, const std::wstring& type) {
  const RegistryName parsed = ParseRegistryName(name, L"RegWrite");
  const RegistryData data = PrepareRegistryWrite(name, value, type);
  Store store(L"RegWrite", name);
  OpenForWriting(store);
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
    case RegistryType::kExpandString:
      upsert.Bind(ToUtf8(data.text));
      break;
    case RegistryType::kBinary:
      upsert.BindBlob(LittleEndian32(data.number));
      break;
    case RegistryType::kDword:
    case RegistryType::kQword:
      upsert.Bind(data.number);
      break;
  }
  upsert.Step();
  transaction.Commit();
}

void PosixRegistry::Delete(const std::wstring& name) {
  const RegistryName parsed = ParseRegistryName(name, L"RegDelete");
  Store store(L"RegDelete", name);
  OpenForReading(store);
  Transaction transaction(store);
  if (!store.HasSchema()) store.Fail(Reason::kFileNotFound);
  const Location location = Locate(parsed);
  if (!parsed.namesKey) {
    Store::Statement remove(store, "DELETE FROM reg_values WHERE key = ? AND folded = ?");
    remove.Bind(location.keyPath).Bind(location.folded).Step();
    if (store.Changes() == 0) store.Fail(Reason::kFileNotFound);
  } else {
    if (parsed.keyPath.empty()) store.Fail(Reason::kAccessDenied);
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

}  // namespace korvo
