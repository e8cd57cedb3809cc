// WorkDatabase.h - the work database temp.mdb (and tempxls.mdb): an SQLite file under the name
// the program has always used, with the print set table QMCode.
//
//   CreateWorkDatabase   a new file with the tables QMCode, QMBlank (30 blank rows), qmblank2
//                        (20 blank rows) and qmcheck
//   WorkDatabase::Open   an existing file; nullptr and an error when it is no work database
//   PrintSetRow          one row of QMCode: its row id and Fld0 .. Fld6 as GBK text
//   Rows / Count / Append / SetCell / DeleteRow / DeleteAll / ContainsCode
//   OrderedRows / BlankCardRows / SetBarcode / Barcode / AppendFillers / DeleteFillers   the
//                        print run's reads and writes
//   Transaction          begin; commit on Commit(), roll back when destroyed without it
//   CutToColumn          a GBK text cut to kColumnChars characters, never inside a character
//
// Notes
//  1. QMCode holds Fld0 .. Fld6 (text of up to kColumnChars characters) and Barcode (a blob).
//     Column names are matched without regard to case, and Fld0 compares without regard to
//     (ASCII) case, so a code "ab1" equals "AB1".
//  2. Texts are stored as UTF-8 (the database's own encoding) and handed over as GBK; a value
//     longer than a column is cut by CutToColumn before it is written.
//  3. Every statement takes its values as parameters; sort keys are column numbers, never text.
//  4. Filler rows, which complete the last page of a print run, are marked by QMCode's own
//     column Filler (1), so no person's values can make a row a filler. A work database made
//     before that column existed gets it when it is opened.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cardprint {

inline constexpr int kPrintSetColumns = 7;  // Fld0 .. Fld6
inline constexpr size_t kColumnChars = 50;
inline constexpr int kOneInchBlankRows = 30;
inline constexpr int kTwoInchBlankRows = 20;

struct PrintSetRow {
  int64_t id = 0;
  std::array<std::string, kPrintSetColumns> fld;
  bool filler = false;
  std::vector<uint8_t> barcode;  // the code picture (a BMP file image); OrderedRows only
};

std::string CutToColumn(const std::string& gbk, size_t characters = kColumnChars);
bool CreateWorkDatabase(const std::string& path, std::string* error);

class WorkDatabase {
 public:
  static std::unique_ptr<WorkDatabase> Open(const std::string& path, std::string* error);
  ~WorkDatabase();
  WorkDatabase(const WorkDatabase&) = delete;
  WorkDatabase& operator=(const WorkDatabase&) = delete;

  const std::string& Path() const { return path_; }
  std::vector<PrintSetRow> Rows() const;
  int Count() const;
  bool Append(const std::array<std::string, kPrintSetColumns>& gbk);
  bool SetCell(int64_t id, int column, const std::string& gbk);
  bool DeleteRow(int64_t id);
  bool DeleteAll();
  bool ContainsCode(const std::string& gbk) const;

  // The print set sorted by the given columns (0 .. 5 for Fld0 .. Fld5) and then as entered,
  // filler rows last; with their code pictures unless pictures is false.
  std::vector<PrintSetRow> OrderedRows(const std::vector<int>& sortColumns, bool pictures = true) const;
  // The rows of QMBlank, or of qmblank2 for the two-inch card.
  std::vector<PrintSetRow> BlankCardRows(bool twoInch) const;
  bool SetBarcode(int64_t id, const std::vector<uint8_t>& picture);
  // Empty for a row without a picture; callable from several threads at once.
  std::vector<uint8_t> Barcode(int64_t id) const;
  bool AppendFillers(int count);
  bool DeleteFillers();
  // The duplicate-code check: qmcheck refilled with every code and its count, then every row
  // whose code occurs more than once, by code (codes compare without regard to case; a row
  // without a code is never a duplicate). nullopt when a statement failed (LastError).
  std::optional<std::vector<PrintSetRow>> DuplicateRows();
  const std::string& LastError() const { return lastError_; }

  class Transaction {
   public:
    explicit Transaction(WorkDatabase& db);
    ~Transaction();
    bool Ok() const { return begun_; }
    bool Commit();

   private:
    WorkDatabase& db_;
    bool begun_ = false;
    bool done_ = false;
  };

 private:
  WorkDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool Exec(const char* sql);
  // The statement of a slot, prepared at its first use and kept: the print set's per-row
  // statements run up to a million times in a run.
  sqlite3_stmt* Prepared(sqlite3_stmt** slot, const char* sql) const;
  sqlite3* db_;
  mutable sqlite3_stmt* append_ = nullptr;
  mutable sqlite3_stmt* setBarcode_ = nullptr;
  mutable sqlite3_stmt* barcode_ = nullptr;
  mutable std::mutex barcodeLock_;  // barcode_ and its result
  std::string path_;
  mutable std::string lastError_;
};

}  // namespace cardprint
