// entry_table.h - what the dialogs do to the entry database SaveData/qmtt.mdb (a SQLite file,
// table qmtt): count its rows, rename a photo in 命名号, empty the table.
//
// Index
//   kEntryDatabase       "SaveData\qmtt.mdb"
//   EntryTableRows       the number of rows, 0 for a missing file, nullopt when it cannot be read
//   RenameEntryPhoto     UPDATE qmtt SET 命名号 = new WHERE 命名号 = old (names as parameters)
//   ClearEntryTable      DELETE FROM qmtt
//
// Notes
//  1. Names are given as GBK bytes and kept in the table as UTF-8 text, as SQLite keeps text.
//  2. Every call opens its own connection and closes it again; false / nullopt report an error
//     (missing table, locked or damaged file), which the callers show.
#pragma once

#include <optional>
#include <string>

namespace entrytools {

inline constexpr char kEntryDatabase[] = "SaveData\\qmtt.mdb";

std::optional<long long> EntryTableRows(const std::string& databasePath);
bool RenameEntryPhoto(const std::string& databasePath, const std::string& oldName,
                      const std::string& newName);
bool ClearEntryTable(const std::string& databasePath);

}  // namespace entrytools
