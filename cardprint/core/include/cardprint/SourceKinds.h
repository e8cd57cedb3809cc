// SourceKinds.h - the kinds of source file and what each is opened with.
//
//   SourceKindOf           "mdb", "accdb", "dbf", "xls", "xlsx", "gdb" (lower case) or another
//                          extension; "" when the name has none
//   IsKnownKind            one of the six
//   ConnectionFolder       a file's folder as its connection names it ("/" for a file at the root,
//                          "C:\" for a drive root)
//   FileConnectionString   the initialisation string a kind is opened with (UTF-8)
//   HasBadHeaderChar       a column name holding a blank, '+', '-', '*', '(', ')' or '.'
//   Trim                   without the blanks and control bytes around it
//
// Notes
//  1. The strings are the providers' usual forms: Jet 4.0 for mdb, ACE 12.0 for accdb and (with
//     Excel 12.0 properties) xlsx, IBOLE for gdb, VFPOLEDB on the file's folder for dbf and on
//     the program folder for xls (its converted tempxls.dbf).
//  2. A value that holds ';' or a quote is written in double quotes, so a path can never add a
//     field.
//  3. HasBadHeaderChar goes byte by byte; GBK trail bytes never take these values.
#pragma once

#include <string>
#include <string_view>

namespace cardprint {

std::string SourceKindOf(std::string_view path);
bool IsKnownKind(std::string_view kind);
std::string ConnectionFolder(std::string_view path);
std::string FileConnectionString(std::string_view kind, const std::string& path,
                                 const std::string& programFolder);
bool HasBadHeaderChar(std::string_view name);
std::string Trim(std::string_view text);

}  // namespace cardprint
