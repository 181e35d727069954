// Loading GIO and SQLite at run time: a missing library or symbol is reported,
// never called, and each library is loaded once per process.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/posix/gio_library_posix.h"
#include "platform/posix/shared_library_posix.h"
#include "platform/posix/sqlite_library_posix.h"

namespace korvo::testing {
namespace {

TEST(SharedLibraryPosix, MissingLibraryAndSymbolsResolveToNothing) {
  const SharedLibrary absent("libkorvo-absent.so.0");
  EXPECT_FALSE(absent);
  auto function = &sqlite3_libversion_number;
  EXPECT_FALSE(absent.Resolve("abs", function));
  EXPECT_EQ(function, nullptr);

  const SharedLibrary sqlite("libsqlite3.so.0");
  ASSERT_TRUE(sqlite);
  decltype(&sqlite3_libversion_number) version = nullptr;
  EXPECT_TRUE(sqlite.Resolve("sqlite3_libversion_number", version));
  EXPECT_EQ(version(), sqlite3_libversion_number());
  EXPECT_FALSE(sqlite.Resolve("sqlite3_korvo_absent", version));
  EXPECT_EQ(version, nullptr);
}

TEST(SharedLibraryPosix, SqliteIsLoadedOnceAndCallable) {
  const SqliteLibrary& first = LoadSqlite(L"RegRead");
  EXPECT_EQ(&LoadSqlite(L"RegWrite"), &first);
  EXPECT_STREQ(first.errstr(SQLITE_BUSY), sqlite3_errstr(SQLITE_BUSY));
  sqlite3* raw = nullptr;
  ASSERT_EQ(first.openV2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const std::unique_ptr<sqlite3, decltype(first.closeV2)> database(raw, first.closeV2);
  EXPECT_EQ(first.exec(raw, "CREATE TABLE t(x); INSERT INTO t VALUES(1),(2)", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(first.changes(raw), 2);
}

TEST(SharedLibraryPosix, GioIsLoadedOnceAndCallable) {
  const GioLibrary& first = LoadGio(L"Type");
  EXPECT_EQ(&LoadGio(L"FindExecutable"), &first);
  const std::unique_ptr<gchar, decltype(first.free)> description(first.contentTypeGetDescription("inode/directory"),
                                                                 first.free);
  ASSERT_NE(description, nullptr);
  EXPECT_GT(std::strlen(description.get()), 0u);
}

}  // namespace
}  // namespace korvo::testing
