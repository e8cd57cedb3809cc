// DbfTable.h - dBASE (FoxPro, dBASE III/IV) tables through shapelib's DBF API.
//
//   ReadDbfFile        one .dbf file as a SourceTable
//   WriteDbfFile       a SourceTable as a dBASE file (all fields character fields)
//   OpenDbfFolder      a folder of .dbf files as one connection: each file is a table named by
//                      its file name without the extension
//
// Notes
//  1. Text bytes pass as they are: a GBK field name or value comes out as the same GBK bytes.
//     Values lose their padding blanks (shapelib trims them); deleted records are left out.
//  2. WriteDbfFile cuts a field name to the format's 10 bytes on a GBK character boundary,
//     names an empty one "F<n>" (n from 1), makes each field as wide as its longest value
//     (1 to 254 bytes) and marks the file as GBK (language driver 0x7A).
//  3. Errors are UTF-8 texts naming the file and its fault. A header whose record count exceeds
//     what the file holds gives the records that are there; a header longer than the file, or
//     records of no length, refuse the file.
//  4. A table's file is found in the folder without regard to the case of its name or extension.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sources/SourceTable.h"

namespace sources {

std::optional<SourceTable> ReadDbfFile(const std::string& path, std::string* error);
bool WriteDbfFile(const std::string& path, const SourceTable& table, std::string* error);
std::unique_ptr<SourceConnection> OpenDbfFolder(const std::string& folder, std::string* error);

}  // namespace sources
