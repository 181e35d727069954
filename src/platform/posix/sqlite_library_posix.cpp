// POSIX: opens libsqlite3.so.0 and resolves the functions the registry store calls.
#include "platform/posix/sqlite_library_posix.h"

#include <optional>

#include "platform/error.h"
#include "platform/posix/shared_library_posix.h"
#include "platform/posix/store_vfs_posix.h"
#include "text/unicode.h"

namespace korvo {
namespace {

constexpr const char* kSoname = "libsqlite3.so.0";

struct LoadedSqlite {
  SharedLibrary library;
  SqliteLibrary functions;
};

std::optional<LoadedSqlite> Load() {
  SharedLibrary library(kSoname);
  if (!library) return std::nullopt;
  SqliteLibrary f{};
  const bool complete =
      library.Resolve("sqlite3_open_v2", f.openV2) && library.Resolve("sqlite3_close_v2", f.closeV2) &&
      library.Resolve("sqlite3_extended_result_codes", f.extendedResultCodes) &&
      library.Resolve("sqlite3_busy_timeout", f.busyTimeout) && library.Resolve("sqlite3_errmsg", f.errmsg) &&
      library.Resolve("sqlite3_errstr", f.errstr) && library.Resolve("sqlite3_changes", f.changes) &&
      library.Resolve("sqlite3_exec", f.exec) && library.Resolve("sqlite3_prepare_v2", f.prepareV2) &&
      library.Resolve("sqlite3_finalize", f.finalize) && library.Resolve("sqlite3_bind_text", f.bindText) &&
      library.Resolve("sqlite3_bind_int64", f.bindInt64) && library.Resolve("sqlite3_bind_blob", f.bindBlob) &&
      library.Resolve("sqlite3_step", f.step) && library.Resolve("sqlite3_column_int64", f.columnInt64) &&
      library.Resolve("sqlite3_column_text", f.columnText) && library.Resolve("sqlite3_column_bytes", f.columnBytes) &&
      library.Resolve("sqlite3_vfs_find", f.vfsFind) && library.Resolve("sqlite3_vfs_register", f.vfsRegister);
  // Without korvo's rules for the store's files the store is not opened at all.
  if (!complete || !RegisterStoreVfs(f.vfsFind, f.vfsRegister)) return std::nullopt;
  return LoadedSqlite{std::move(library), f};
}

}  // namespace

const SqliteLibrary& LoadSqlite(const wchar_t* operation) {
  // A failed load is remembered too: every later command fails the same way without retrying.
  static const std::optional<LoadedSqlite> loaded = Load();
  if (!loaded) throw Error(operation, FromUtf8(kSoname), Reason::kLibraryNotAvailable);
  return loaded->functions;
}

}  // namespace korvo
