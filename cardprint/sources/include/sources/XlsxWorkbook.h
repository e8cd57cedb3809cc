// XlsxWorkbook.h - Excel 2007 workbooks (.xlsx) read directly: libzip for the package, Qt's XML
// stream reader for its parts.
//
//   ReadXlsxSheetNames   the workbook's sheet names in workbook order (GBK)
//   ReadXlsxSheet        one sheet as a SourceTable: its first row names the fields
//   OpenXlsxWorkbook     the workbook as a connection: each sheet is a table
//
// Notes
//  1. Cells are shared strings, inline strings, formula results, numbers and booleans, each as
//     the text the file stores (a number "12", a date its serial number). A field whose header
//     cell is empty is named "F<n>" after its column (n from 1).
//  2. Rows reach to the last row that holds a cell; rows without cells in between are kept as
//     empty rows. Field names are not checked (any text is a name).
//  3. Texts are converted to GBK; a character GBK cannot hold becomes '?'.
//  4. Limits: a part larger than kMaxPartBytes, more than kMaxColumns columns, kMaxRows rows or
//     kMaxCells cells, or more than kMaxTextBytes of text in the table (a shared string counts
//     at every cell that uses it) refuse the sheet with a message naming the workbook and limit.
//  5. The parts are read as streams and checked at every cell, so a sheet stops where it passes
//     a limit; cells refer to their shared strings until the table is built.
//  6. Errors are UTF-8 texts naming the workbook (its path, or "the workbook" for bytes).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/SourceTable.h"

namespace sources {

inline constexpr size_t kMaxPartBytes = 256u << 20;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxRows = 1048576;
inline constexpr size_t kMaxCells = 32u << 20;  // rows x fields of one table
inline constexpr size_t kMaxTextBytes = 256u << 20;  // GBK bytes of a table's texts

std::optional<std::vector<std::string>> ReadXlsxSheetNames(const std::string& path,
                                                           std::string* error);
std::optional<SourceTable> ReadXlsxSheet(const std::string& path, const std::string& sheetName,
                                         std::string* error);
std::unique_ptr<SourceConnection> OpenXlsxWorkbook(const std::string& path, std::string* error);

// The same readers over a package already in memory (tests and fuzzing).
std::optional<std::vector<std::string>> ReadXlsxSheetNamesFromBytes(const std::string& bytes,
                                                                    std::string* error);
std::optional<SourceTable> ReadXlsxSheetFromBytes(const std::string& bytes,
                                                  const std::string& sheetName,
                                                  std::string* error);

}  // namespace sources
