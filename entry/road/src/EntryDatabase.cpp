// EntryDatabase.cpp - table qmtt in a SQLite file, values as parameters.
#include "road/EntryDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "road/SheetRoad.h"

namespace road {

namespace {

// Stores rows of column and value pairs in table qmtt, one SQLite connection per object.
// MakeQmttRow builds a row with the 命名号 value first, and Insert, Replace and Rename write it,
// opening the database on first use. Open copies the database from a template when it is absent,
// and makes the template first if that is absent too. The connection and the cached column list
// belong together and are dropped together by Close. Values come in as GBK and are stored as
// UTF-8; failures return false and leave their text in error_.
const char* const kIdentityColumns[] = {"姓名", "身份证号", "性别", "手机号码",
                                        "民族", "出生日期", "住址", "备注"};
const std::string kStemColumn = "命名号";
// Fill columns are this prefix and a number from 1. Insert knows by the prefix which missing
// columns it may add.
const std::string kFillColumn = "填涂";

// Column names cannot be bound as parameters, so they are quoted into the SQL text, with inner
// quotes doubled: a"b becomes "a""b".
std::string Quote(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : "SQLite error";
  // SQLite allocated the message, so SQLite must free it, after the text has been copied; freeing
  // null does nothing.
  sqlite3_free(message);
  return false;
}

// The columns of table qmtt, empty when the file has none.
std::vector<std::string> TableColumns(sqlite3* db) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(qmtt)", -1, &st, nullptr) != SQLITE_OK) return out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Field 1 of a table_info row is the column's name.
    const unsigned char* name = sqlite3_column_text(st, 1);
    if (name) out.emplace_back(reinterpret_cast<const char*>(name));
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace

// The order is the stem, the fill columns, then the eight identity columns: two fill columns give
// 11 names. CreateDatabaseTemplate makes the table in this order.
std::vector<std::string> QmttColumns(int fillColumns) {
  std::vector<std::string> c{kStemColumn};
  for (int i = 1; i <= fillColumns; ++i) c.push_back(kFillColumn + std::to_string(i));
  for (const char* name : kIdentityColumns) c.emplace_back(name);
  return c;
}

bool CreateDatabaseTemplate(const std::string& path, int fillColumns, std::string& error) {
  // Made under this process's temporary name, then given its own. What a stopped run left
  // beside it goes first: an older run's "path.part" and the temporary files of dead processes.
  platform::RemoveFile(path + ".part");
  RemoveLeftWorkFilesIn(platform::FolderOf(path));
  const std::string part = platform::TemporaryName(path);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(part.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still returns a handle, which holds the error text and must be closed;
    // the text is copied first.
    error = db ? sqlite3_errmsg(db) : "cannot create " + path;
    sqlite3_close(db);
    return false;
  }
  std::string sql = "CREATE TABLE qmtt (";
  const std::vector<std::string> columns = QmttColumns(fillColumns);
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + Quote(columns[i]) + " TEXT";
  sql += ")";
  const bool ok = Exec(db, sql, error);
  // The connection is closed before the rename, so the file is complete and no longer in use when
  // it takes its final name.
  sqlite3_close(db);
  if (!ok || !platform::RenameFile(part, path)) {
    // When the table could not be made, Exec has already set the error; only a failed rename needs
    // its own text.
    if (ok) error = "cannot write " + path;
    platform::RemoveFile(part);
    return false;
  }
  return true;
}

QmttRow MakeQmttRow(const std::string& stem, const std::vector<int>& fills, bool fillsInUse,
                    const IdentityFields& id, bool identityInUse) {
  QmttRow row;
  // With neither group in use the row stays empty, which Insert and Replace accept as success
  // without writing.
  if (!fillsInUse && !identityInUse) return row;
  row.emplace_back(kStemColumn, stem);
  if (fillsInUse)
    for (size_t i = 0; i < fills.size(); ++i)
      row.emplace_back(kFillColumn + std::to_string(i + 1), fills[i] ? "1" : "0");
  if (identityInUse) {
    // These values pair with kIdentityColumns by position, so the two lists must change together.
    // 手机号码 and 备注 have no source here and stay blank.
    const std::string values[] = {id[kIdName],   id[kIdNumber], id[kIdSex],     "",
                                  id[kIdNation], id[kIdBirth],  id[kIdAddress], ""};
    for (size_t i = 0; i < 8; ++i) row.emplace_back(kIdentityColumns[i], values[i]);
  }
  return row;
}

EntryDatabase::EntryDatabase(std::string folder) : folder_(std::move(folder)) {}
EntryDatabase::~EntryDatabase() { Close(); }

std::string EntryDatabase::Path() const { return platform::JoinPath(folder_, kDatabaseFile); }

// Returns false in every case, so callers can return its result directly. SQLite's own text is
// added only while a connection is open and its last call failed.
bool EntryDatabase::Fail(const std::string& what) {
  error_ = what;
  if (db_ && sqlite3_errcode(db_) != SQLITE_OK) error_ += ": " + std::string(sqlite3_errmsg(db_));
  return false;
}

void EntryDatabase::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  columns_.clear();
}

// Starts from a closed connection and an empty error, so it can be called again. It succeeds only
// when the table has the 命名号 column.
bool EntryDatabase::Open() {
  Close();
  error_.clear();
  const std::string path = Path();
  if (!platform::FileExists(path)) {
    const std::string templ = platform::JoinPath(folder_, kDatabaseTemplate);
    if (!platform::FileExists(templ)) {
      platform::MakeDirectories(platform::FolderOf(templ));
      std::string why;
      if (!CreateDatabaseTemplate(templ, kTemplateFillColumns, why))
        return Fail("cannot make the database template: " + why);
    }
    platform::MakeDirectories(platform::FolderOf(path));
    std::error_code ec;
    std::filesystem::copy_file(templ, path, ec);
    if (ec) return Fail("cannot copy the database template to " + path + ": " + ec.message());
  }
  // Opened without the create flag, so a file that has vanished is an error and not a new, empty
  // database.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // Fail comes before Close because it reads the error text from the connection.
    Fail("cannot open " + path);
    Close();
    return false;
  }
  // A lock held by another connection is waited for up to five seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 5000);
  columns_ = TableColumns(db_);
  // A missing table gives an empty column list, so this one check covers both a missing table and
  // a foreign one.
  if (std::find(columns_.begin(), columns_.end(), kStemColumn) == columns_.end()) {
    Close();
    error_ = path + " is no entry database (no table qmtt with column 命名号)";
    return false;
  }
  return true;
}

bool EntryDatabase::HasColumn(const std::string& name) {
  return std::find(columns_.begin(), columns_.end(), name) != columns_.end();
}

bool EntryDatabase::Insert(const QmttRow& row, int64_t* rowId) {
  if (!db_ && !Open()) return false;
  if (row.empty()) return true;
  std::string names, marks;
  for (const auto& [column, value] : row) {
    if (!HasColumn(column)) {
      // Fill columns grow with the template; anything else must be the table's own.
      if (column.compare(0, kFillColumn.size(), kFillColumn) != 0)
        return Fail("table qmtt has no column " + column);
      std::string why;
      if (!Exec(db_, "ALTER TABLE qmtt ADD COLUMN " + Quote(column) + " TEXT", why))
        return Fail("cannot add column " + column + ": " + why);
      // The cache follows the table, so the next row with this column does not try to add it
      // again.
      columns_.push_back(column);
    }
    names += (names.empty() ? "" : ", ") + Quote(column);
    marks += marks.empty() ? "?" : ", ?";
  }
  const std::string sql = "INSERT INTO qmtt (" + names + ") VALUES (" + marks + ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    return Fail("cannot prepare the row");
  // SQLite numbers parameters from 1. The values are bound in the order in which the names were
  // joined above.
  int k = 1;
  for (const auto& entry : row) {
    const std::string text = Utf8(entry.second);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is gone at the end of each turn of the
    // loop.
    sqlite3_bind_text(st, k++, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
  }
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return Fail("cannot write the row of " + Utf8(row.front().second));
  if (rowId) *rowId = sqlite3_last_insert_rowid(db_);
  return true;
}

// Deletes the rows with the same stem, then inserts the new one; finding none to delete is no
// error. Between Begin and Commit the two statements take effect together.
bool EntryDatabase::Replace(const QmttRow& row, int64_t* rowId) {
  if (!db_ && !Open()) return false;
  if (row.empty()) return true;
  if (row.front().first != kStemColumn) return Fail("the row has no 命名号 first");
  sqlite3_stmt* st = nullptr;
  // NOCASE ignores case for ASCII letters only, so a row for "a01" replaces "A01" and any other
  // spelling in the table.
  if (sqlite3_prepare_v2(db_, "DELETE FROM qmtt WHERE \"命名号\" = ? COLLATE NOCASE", -1, &st,
                         nullptr) != SQLITE_OK)
    return Fail("cannot prepare the replacement of a row");
  const std::string stem = Utf8(row.front().second);
  sqlite3_bind_text(st, 1, stem.c_str(), int(stem.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return Fail("cannot replace the rows of " + stem);
  return Insert(row, rowId);
}

// Takes the rowid that Insert or Replace handed out. An id that matches no row still ends as done
// and returns true.
bool EntryDatabase::Rename(int64_t rowId, const std::string& stemGbk) {
  if (!db_ && !Open()) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "UPDATE qmtt SET \"命名号\" = ? WHERE rowid = ?", -1, &st, nullptr) !=
      SQLITE_OK)
    return Fail("cannot prepare the rename");
  const std::string text = Utf8(stemGbk);
  sqlite3_bind_text(st, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, rowId);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE || Fail("cannot rename row " + std::to_string(rowId));
}

bool EntryDatabase::Begin() {
  if (!db_ && !Open()) return false;
  std::string why;
  return Exec(db_, "BEGIN", why) || Fail("cannot begin the rows of the sheet: " + why);
}

bool EntryDatabase::Commit() {
  // Autocommit is off only inside a transaction, so Commit without a Begin, or after SQLite has
  // rolled back by itself, succeeds and does nothing.
  if (!db_ || sqlite3_get_autocommit(db_) != 0) return true;  // nothing begun
  std::string why;
  return Exec(db_, "COMMIT", why) || Fail("cannot commit the rows of the sheet: " + why);
}

// Does nothing without an open transaction and reports no failure; error_ keeps the text of
// whatever led to the rollback.
void EntryDatabase::Rollback() {
  if (!db_ || sqlite3_get_autocommit(db_) != 0) return;
  std::string why;
  Exec(db_, "ROLLBACK", why);
}

}  // namespace road
