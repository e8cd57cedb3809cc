// WorkDatabase.cpp - the print set on SQLite.
#include "cardprint/WorkDatabase.h"

#include <sqlite3.h>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace cardprint {
namespace {

// Keeps the print set and the blank-card rows in an SQLite file. CreateWorkDatabase makes the file
// with its tables and blank rows, and WorkDatabase::Open checks it before handing out an object
// that owns the connection. Callers pass and receive GBK text, which is cut to the column width
// and converted to UTF-8 on the way in and converted back by ReadRows. A row is addressed by its
// rowid, and codes compare without regard to ASCII case because Fld0 and qmcheck.code are NOCASE.
constexpr const char* kSchema[] = {
    "CREATE TABLE QMCode (Fld0 VARCHAR(50) COLLATE NOCASE, Fld1 VARCHAR(50), Fld2 VARCHAR(50), "
    "Fld3 VARCHAR(50), Fld4 VARCHAR(50), Fld5 VARCHAR(50), Fld6 VARCHAR(50), Barcode BLOB, "
    "Filler INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE QMBlank (Fld0 VARCHAR(50) COLLATE NOCASE, Fld1 VARCHAR(50), Fld2 VARCHAR(50), "
    "Fld3 VARCHAR(50), Fld4 VARCHAR(50), Fld5 VARCHAR(50), Fld6 VARCHAR(50), Barcode BLOB)",
    "CREATE TABLE qmblank2 (Fld0 VARCHAR(50) COLLATE NOCASE, Fld1 VARCHAR(50), Fld2 VARCHAR(50), "
    "Fld3 VARCHAR(50), Fld4 VARCHAR(50), Fld5 VARCHAR(50), Fld6 VARCHAR(50), Barcode BLOB)",
    "CREATE TABLE qmcheck (code VARCHAR(50) COLLATE NOCASE, codecount INTEGER)",
};

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string ToUtf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }
// SQL NULL arrives as a null pointer and becomes an empty string; the text columns of filler rows
// are read this way.
std::string ToGbk(const unsigned char* utf8) {
  return utf8 ? platform::Utf8ToGbkLossy(reinterpret_cast<const char*>(utf8)) : std::string();
}

// One prepared statement, finalised when it goes.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, so callers test Ok() before binding or stepping.
  // Finalising a null statement does nothing.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  bool Ok() const { return stmt_ != nullptr; }
  void Text(int index, const std::string& utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which lets callers bind a temporary
    // such as the result of ToUtf8.
    sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void Int(int index, int64_t v) { sqlite3_bind_int64(stmt_, index, v); }
  int Step() { return sqlite3_step(stmt_); }
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// Counts characters, not bytes, so that a two-byte GBK character is never split. With a limit of
// 2, the bytes 41 B0 A1 42 move i to 1 and then to 3, and the first three bytes are returned. A
// lead byte at the very end of the text counts as one character.
std::string CutToColumn(const std::string& gbk, size_t characters) {
  size_t i = 0, count = 0;
  while (i < gbk.size() && count < characters) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    i += (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
    ++count;
  }
  return gbk.substr(0, i);
}

bool CreateWorkDatabase(const std::string& path, std::string* error) {
  // An old file would still hold its tables, and CREATE TABLE would then fail.
  platform::RemoveFile(path);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    SetError(error, "cannot create the work database " + path);
    // SQLite can hand out a handle even when opening fails, so it is closed here too.
    sqlite3_close(db);
    return false;
  }
  // Tables and blank rows go into one transaction, which spares a disk sync for each insert. Once
  // a step fails, ok stays false and the remaining steps are skipped.
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (const char* sql : kSchema)
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < kOneInchBlankRows; ++i)
    ok = sqlite3_exec(db, "INSERT INTO QMBlank (Fld0) VALUES ('')", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
  for (int i = 0; ok && i < kTwoInchBlankRows; ++i)
    ok = sqlite3_exec(db, "INSERT INTO qmblank2 (Fld0) VALUES ('')", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  // The message belongs to the connection, so it is read before the close.
  if (!ok) SetError(error, std::string("cannot create the work database: ") + sqlite3_errmsg(db));
  sqlite3_close(db);
  // A half-made file is removed and cannot be opened later as a work database.
  if (!ok) platform::RemoveFile(path);
  return ok;
}

std::unique_ptr<WorkDatabase> WorkDatabase::Open(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  // When the file is missing, db stays null, and closing a null handle does nothing. Without
  // SQLITE_OPEN_CREATE the open itself makes no new file.
  if (!platform::FileExists(path) ||
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    SetError(error, "cannot open the work database " + path);
    sqlite3_close(db);
    return nullptr;
  }
  // A statement that meets another connection's lock retries for up to two seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db, 2000);
  // The file must be a database holding the print set.
  sqlite3_stmt* probe = nullptr;
  // Opening does not read the file yet. Preparing a statement loads the schema, so a file that is
  // no database, or one without these columns, is found out here; LIMIT 0 is enough because the
  // statement is never stepped.
  const bool ok = sqlite3_prepare_v2(db, "SELECT Fld0, Fld6, Barcode FROM QMCode LIMIT 0", -1,
                                     &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  if (!ok) {
    SetError(error, "the file " + path + " is no work database");
    sqlite3_close(db);
    return nullptr;
  }
  // The filler mark of print runs, in a work database made before it existed.
  sqlite3_stmt* filler = nullptr;
  const bool hasFiller =
      sqlite3_prepare_v2(db, "SELECT Filler FROM QMCode LIMIT 0", -1, &filler, nullptr) == SQLITE_OK;
  sqlite3_finalize(filler);
  // SQLite adds a NOT NULL column only with a default other than NULL. Existing rows then read as
  // 0 and count as ordinary rows.
  if (!hasFiller && sqlite3_exec(db, "ALTER TABLE QMCode ADD COLUMN Filler INTEGER NOT NULL DEFAULT 0",
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
    SetError(error, "the work database " + path + " cannot hold filler rows");
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<WorkDatabase>(new WorkDatabase(db, path));
}

// The cached statements go first, because sqlite3_close refuses to close a connection that still
// has statements.
WorkDatabase::~WorkDatabase() {
  sqlite3_finalize(append_);
  sqlite3_finalize(setBarcode_);
  sqlite3_finalize(barcode_);
  sqlite3_close(db_);
}

// Prepares the statement on first use and keeps it in *slot for later calls. Each call resets it
// and clears its bindings, so no value of an earlier row carries over. On failure the slot stays
// null, the error is kept in lastError_, and the next call tries again.
sqlite3_stmt* WorkDatabase::Prepared(sqlite3_stmt** slot, const char* sql) const {
  if (*slot == nullptr && sqlite3_prepare_v2(db_, sql, -1, slot, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    sqlite3_finalize(*slot);
    *slot = nullptr;
    return nullptr;
  }
  sqlite3_reset(*slot);
  sqlite3_clear_bindings(*slot);
  return *slot;
}

bool WorkDatabase::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  lastError_ = message ? message : sqlite3_errmsg(db_);
  // SQLite allocates the message, so it is freed after lastError_ has copied it; freeing null is
  // harmless.
  sqlite3_free(message);
  return false;
}

namespace {

// Every query passed in must select in the same order: rowid at 0, Fld0 to Fld6 at 1 to 7, the
// filler mark at 8 and the picture at 9. A query that needs no pictures selects NULL there, and
// row.barcode stays empty. A statement that cannot be prepared gives an empty list, just like a
// query without rows.
std::vector<PrintSetRow> ReadRows(sqlite3* db, const std::string& sql) {
  std::vector<PrintSetRow> rows;
  Statement st(db, sql.c_str());
  if (!st.Ok()) return rows;
  while (st.Step() == SQLITE_ROW) {
    PrintSetRow row;
    row.id = sqlite3_column_int64(st.get(), 0);
    for (int i = 0; i < kPrintSetColumns; ++i) row.fld[i] = ToGbk(sqlite3_column_text(st.get(), i + 1));
    row.filler = sqlite3_column_int(st.get(), 8) != 0;
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), 9));
    if (blob) row.barcode.assign(blob, blob + sqlite3_column_bytes(st.get(), 9));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The columns OrderedRows can sort by; Fld6 is not among them.
constexpr const char* kColumnNames[] = {"Fld0", "Fld1", "Fld2", "Fld3", "Fld4", "Fld5"};

}  // namespace

std::vector<PrintSetRow> WorkDatabase::Rows() const {
  return ReadRows(db_, "SELECT rowid, Fld0, Fld1, Fld2, Fld3, Fld4, Fld5, Fld6, Filler, NULL FROM QMCode ORDER BY rowid");
}

// A failed query also gives 0, so 0 alone does not prove that the set is empty.
int WorkDatabase::Count() const {
  Statement st(db_, "SELECT COUNT(*) FROM QMCode");
  return st.Ok() && st.Step() == SQLITE_ROW ? sqlite3_column_int(st.get(), 0) : 0;
}

// Adds one ordinary row, with Filler at its default of 0. SQLite does not enforce VARCHAR(50), so
// CutToColumn is what bounds the text, and it must run before the conversion because it reads GBK
// bytes.
bool WorkDatabase::Append(const std::array<std::string, kPrintSetColumns>& gbk) {
  sqlite3_stmt* st = Prepared(
      &append_, "INSERT INTO QMCode (fld0, fld1, fld2, fld3, fld4, fld5, fld6) VALUES (?, ?, ?, ?, ?, ?, ?)");
  if (st == nullptr) return false;
  for (int i = 0; i < kPrintSetColumns; ++i) {
    const std::string utf8 = ToUtf8(CutToColumn(gbk[i]));
    sqlite3_bind_text(st, i + 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  const bool done = sqlite3_step(st) == SQLITE_DONE;
  if (!done) lastError_ = sqlite3_errmsg(db_);
  // Ends the cached statement now instead of at its next use; the error text is taken before this.
  sqlite3_reset(st);
  return done;
}

// A column name cannot be bound as a parameter, hence one fixed statement per column. An id
// without a row still returns true, because an UPDATE that matches nothing also ends in
// SQLITE_DONE.
bool WorkDatabase::SetCell(int64_t id, int column, const std::string& gbk) {
  static constexpr const char* kUpdates[kPrintSetColumns] = {
      "UPDATE QMCode SET fld0 = ? WHERE rowid = ?", "UPDATE QMCode SET fld1 = ? WHERE rowid = ?",
      "UPDATE QMCode SET fld2 = ? WHERE rowid = ?", "UPDATE QMCode SET fld3 = ? WHERE rowid = ?",
      "UPDATE QMCode SET fld4 = ? WHERE rowid = ?", "UPDATE QMCode SET fld5 = ? WHERE rowid = ?",
      "UPDATE QMCode SET fld6 = ? WHERE rowid = ?"};
  if (column < 0 || column >= kPrintSetColumns) return false;
  Statement st(db_, kUpdates[column]);
  if (!st.Ok()) return false;
  st.Text(1, ToUtf8(CutToColumn(gbk)));
  st.Int(2, id);
  if (st.Step() != SQLITE_DONE) {
    lastError_ = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

bool WorkDatabase::DeleteRow(int64_t id) {
  Statement st(db_, "DELETE FROM QMCode WHERE rowid = ?");
  if (!st.Ok()) return false;
  st.Int(1, id);
  return st.Step() == SQLITE_DONE;
}

bool WorkDatabase::DeleteAll() { return Exec("delete from qmcode"); }

// The code is cut exactly as Append cuts it; an overlong code would otherwise never equal its
// stored form. A failed query reads as not found.
bool WorkDatabase::ContainsCode(const std::string& gbk) const {
  Statement st(db_, "SELECT 1 FROM QMCode WHERE fld0 = ? LIMIT 1");
  if (!st.Ok()) return false;
  st.Text(1, ToUtf8(CutToColumn(gbk)));
  return st.Step() == SQLITE_ROW;
}


// Sorting by Filler first puts ordinary rows (0) before filler rows (1), and rowid at the end
// keeps equal rows in the order they were added. Columns outside 0 to 5 are skipped: {1, 6, 0}
// gives ORDER BY Filler, Fld1, Fld0, rowid.
std::vector<PrintSetRow> WorkDatabase::OrderedRows(const std::vector<int>& sortColumns, bool pictures) const {
  std::string sql = std::string("SELECT rowid, Fld0, Fld1, Fld2, Fld3, Fld4, Fld5, Fld6, Filler, ") +
                    (pictures ? "Barcode" : "NULL") + " FROM QMCode ORDER BY Filler";
  for (int column : sortColumns)
    if (column >= 0 && column < static_cast<int>(std::size(kColumnNames)))
      sql += std::string(", ") + kColumnNames[column];
  return ReadRows(db_, sql + ", rowid");
}

// The blank tables have no Filler column, so a constant 0 holds its place in the layout ReadRows
// expects.
std::vector<PrintSetRow> WorkDatabase::BlankCardRows(bool twoInch) const {
  return ReadRows(db_, std::string("SELECT rowid, Fld0, Fld1, Fld2, Fld3, Fld4, Fld5, Fld6, 0, Barcode FROM ") +
                           (twoInch ? "qmblank2" : "QMBlank") + " ORDER BY rowid");
}

bool WorkDatabase::SetBarcode(int64_t id, const std::vector<uint8_t>& picture) {
  sqlite3_stmt* st = Prepared(&setBarcode_, "UPDATE QMCode SET Barcode = ? WHERE rowid = ?");
  if (st == nullptr) return false;
  sqlite3_bind_blob(st, 1, picture.data(), static_cast<int>(picture.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, id);
  const bool done = sqlite3_step(st) == SQLITE_DONE;
  if (!done) lastError_ = sqlite3_errmsg(db_);
  sqlite3_reset(st);
  return done;
}

// The lock covers the whole use of barcode_, since two threads stepping the one cached statement
// would disturb each other. The bytes are copied before the reset, which ends the life of SQLite's
// blob pointer.
std::vector<uint8_t> WorkDatabase::Barcode(int64_t id) const {
  std::vector<uint8_t> picture;
  std::lock_guard<std::mutex> hold(barcodeLock_);
  sqlite3_stmt* st = Prepared(&barcode_, "SELECT Barcode FROM QMCode WHERE rowid = ?");
  if (st == nullptr) return picture;
  sqlite3_bind_int64(st, 1, id);
  if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
    if (blob) picture.assign(blob, blob + sqlite3_column_bytes(st, 0));
  }
  sqlite3_reset(st);
  return picture;
}

// Stops at the first failure; rows already added stay unless the caller has a Transaction open.
bool WorkDatabase::AppendFillers(int count) {
  for (int i = 0; i < count; ++i)
    if (!Exec("INSERT INTO QMCode (Filler) VALUES (1)")) return false;
  return true;
}

// Counts each code into qmcheck, then picks the rows whose count is above 1. With codes A1, a1 and
// B2 the NOCASE grouping gives counts of 2 and 1, so the first two rows come back side by side.
// Filler rows have a NULL code, which IN never matches, so they stay out. A failed rebuild of
// qmcheck gives nullopt, while no duplicates give an empty list.
std::optional<std::vector<PrintSetRow>> WorkDatabase::DuplicateRows() {
  if (!Exec("delete from qmcheck") ||
      !Exec("insert into qmcheck(code,codecount) select fld0,count(*) from qmcode group by fld0"))
    return std::nullopt;
  return ReadRows(db_,
                  "SELECT rowid, Fld0, Fld1, Fld2, Fld3, Fld4, Fld5, Fld6, Filler, NULL FROM QMCode "
                  "WHERE fld0 IN (SELECT code FROM qmcheck WHERE codecount > 1) ORDER BY fld0, rowid");
}

bool WorkDatabase::DeleteFillers() { return Exec("DELETE FROM QMCode WHERE Filler = 1"); }

// If BEGIN fails, for instance because a transaction is already open, begun_ stays false and the
// destructor leaves that other transaction alone.
WorkDatabase::Transaction::Transaction(WorkDatabase& db) : db_(db) { begun_ = db_.Exec("BEGIN"); }

WorkDatabase::Transaction::~Transaction() {
  if (begun_ && !done_) db_.Exec("ROLLBACK");
}

// Without a begun transaction, or on a second call, this returns false and does not touch the
// database.
bool WorkDatabase::Transaction::Commit() {
  if (!begun_ || done_) return false;
  done_ = true;
  return db_.Exec("COMMIT");
}

}  // namespace cardprint
