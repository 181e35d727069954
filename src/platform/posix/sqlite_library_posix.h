// POSIX: SQLite, loaded on first use so that runs which never touch the
// registry do not pay for loading it.
#pragma once

#include <sqlite3.h>

namespace korvo {

/// The SQLite functions the registry store calls, typed from sqlite3.h.
struct SqliteLibrary {
  decltype(&sqlite3_open_v2) openV2;
  decltype(&sqlite3_close_v2) closeV2;
  decltype(&sqlite3_extended_result_codes) extendedResultCodes;
  decltype(&sqlite3_busy_timeout) busyTimeout;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_errstr) errstr;
  decltype(&sqlite3_changes) changes;
  decltype(&sqlite3_exec) exec;
  decltype(&sqlite3_prepare_v2) prepareV2;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_bind_text) bindText;
  decltype(&sqlite3_bind_int64) bindInt64;
  decltype(&sqlite3_bind_blob) bindBlob;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_column_int64) columnInt64;
  decltype(&sqlite3_column_text) columnText;
  decltype(&sqlite3_column_bytes) columnBytes;
  decltype(&sqlite3_vfs_find) vfsFind;
  decltype(&sqlite3_vfs_register) vfsRegister;
};

/// libsqlite3.so.0's functions, loaded once per process (thread-safe) with the
/// store's VFS registered (store_vfs_posix.h); throws Error(operation, library,
/// "library not available") when it cannot be loaded or cannot take that VFS.
const SqliteLibrary& LoadSqlite(const wchar_t* operation);

}  // namespace korvo
