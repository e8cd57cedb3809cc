// entry_table.cpp - row count, rename and clearing of table qmtt.
#include "tools/entry_table.h"

#include <sqlite3.h>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace entrytools {
namespace {

// Owns one database handle for the length of a call; db is null when opening failed. Statements
// must be finalized before it goes out of scope, since sqlite3_close refuses a handle that still
// has some.
struct Connection {
  sqlite3* db = nullptr;
  explicit Connection(const std::string& path, bool write) {
    // Neither mode includes SQLITE_OPEN_CREATE, so a wrong path fails instead of leaving a new
    // empty database.
    const int flags = write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
      sqlite3_close(db);
      db = nullptr;
    } else {
      // Wait up to two seconds for another connection's lock before giving up.
      sqlite3_busy_timeout(db, 2000);
    }
  }
  ~Connection() { sqlite3_close(db); }
};

}  // namespace

// A missing file counts as 0 rows, while nullopt means that the count could not be read.
std::optional<long long> EntryTableRows(const std::string& databasePath) {
  if (!platform::FileExists(databasePath)) return 0;
  Connection c(databasePath, false);
  if (c.db == nullptr) return std::nullopt;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c.db, "SELECT COUNT(*) FROM qmtt", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return std::nullopt;
  }
  std::optional<long long> rows;
  if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return rows;
}

bool RenameEntryPhoto(const std::string& databasePath, const std::string& oldName,
                      const std::string& newName) {
  Connection c(databasePath, true);
  if (c.db == nullptr) return false;
  const std::string newText = platform::GbkToUtf8Lossy(newName);
  const std::string oldText = platform::GbkToUtf8Lossy(oldName);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c.db, "UPDATE qmtt SET \"命名号\" = ?1 WHERE \"命名号\" = ?2", -1, &st,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_text(st, 1, newText.data(), static_cast<int>(newText.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, oldText.data(), static_cast<int>(oldText.size()), SQLITE_TRANSIENT);
  // SQLITE_DONE also comes when no row had the old name, so true does not prove that a row was
  // renamed.
  const bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  return ok;
}

// Deletes the rows and keeps the table, so later counts still work.
bool ClearEntryTable(const std::string& databasePath) {
  Connection c(databasePath, true);
  if (c.db == nullptr) return false;
  return sqlite3_exec(c.db, "DELETE FROM qmtt", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace entrytools
