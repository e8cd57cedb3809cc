// EntryDatabase.h - the entry database "SaveData\qmtt.mdb" of the program folder: a SQLite file
// made from the empty template "dispPic\qmtttemp.mdb", one row per person in table qmtt.
//
//   kDatabaseFile, kDatabaseTemplate   the two files, relative to the program folder
//   QmttColumns            the table's columns: 命名号, 填涂1 .. 填涂N, the identity columns
//   CreateDatabaseTemplate an empty database with table qmtt (every column TEXT)
//   IdentityFields         the six identity texts of a unit (GBK)
//   QmttRow                a unit's row: column names (UTF-8) with their values (GBK)
//   MakeQmttRow            the row a unit gets by what is in use (identity reading, fill marks)
//   EntryDatabase          one connection: Open (creating the file first), Insert, Replace,
//                          Rename, and a transaction per sheet (Begin, Commit, Rollback)
//
// Notes
//  1. A connection belongs to the thread that opened it; each worker opens its own.
//  2. Values are bound as parameters and stored as UTF-8 text; column names are quoted and must be
//     columns of the file's own table, except 填涂 columns beyond the table's, which are added.
//  3. A template that is missing is made by code; a template or database that is no SQLite file
//     with table qmtt and column 命名号 is refused with a message, and nothing is written.
//  4. Every failure is returned as a message (UTF-8), never swallowed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace road {

inline constexpr char kDatabaseFile[] = "SaveData\\qmtt.mdb";
inline constexpr char kDatabaseTemplate[] = "dispPic\\qmtttemp.mdb";
inline constexpr int kTemplateFillColumns = 30;

std::vector<std::string> QmttColumns(int fillColumns);
bool CreateDatabaseTemplate(const std::string& path, int fillColumns, std::string& error);

// name, sex, nation, birth date, address, identity number (GBK).
using IdentityFields = std::array<std::string, 6>;
enum IdentityField { kIdName, kIdSex, kIdNation, kIdBirth, kIdAddress, kIdNumber };

using QmttRow = std::vector<std::pair<std::string, std::string>>;
// Empty when neither identity reading nor fill marks are in use. The fill columns are 填涂1 to
// 填涂n for the unit's n marks in both rows that carry them.
QmttRow MakeQmttRow(const std::string& stem, const std::vector<int>& fills, bool fillsInUse,
                    const IdentityFields& id, bool identityInUse);

class EntryDatabase {
 public:
  explicit EntryDatabase(std::string programFolder);
  ~EntryDatabase();
  EntryDatabase(const EntryDatabase&) = delete;
  EntryDatabase& operator=(const EntryDatabase&) = delete;

  bool Open();
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  // Inserts the row; its rowid goes to rowId. False and Error() on failure.
  bool Insert(const QmttRow& row, int64_t* rowId = nullptr);
  // Inserts the row in place of the rows that hold its 命名号 (letter case aside, as photo names
  // are told apart): the rows of that photo that an earlier take of the sheet wrote.
  bool Replace(const QmttRow& row, int64_t* rowId = nullptr);
  // Sets 命名号 of one row.
  bool Rename(int64_t rowId, const std::string& stemGbk);
  // One transaction over the rows of a sheet: a run that ends before Commit (a kill, a crash)
  // leaves none of them, so the sheet taken again writes each of its rows once.
  bool Begin();
  bool Commit();
  void Rollback();  // the rows since Begin go
  const std::string& Error() const { return error_; }
  std::string Path() const;

 private:
  bool Fail(const std::string& what);
  bool HasColumn(const std::string& name);

  std::string folder_;
  sqlite3* db_ = nullptr;
  std::string error_;
  std::vector<std::string> columns_;
};

}  // namespace road
