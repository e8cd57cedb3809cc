// DataLink.h - data-link files (.udl): one OLE DB initialisation string in a small Unicode file.
//
//   ReadDataLinkText    the initialisation string of a file (UTF-8); nullopt when the file is
//                       missing, empty or holds no string
//   ReadDataLinkBytes   the same over file bytes
//   DataLinkBytes       the bytes of a file holding a string
//   WriteDataLink       writes a file readable and writable by its owner only
//   CopyDataLink        a byte copy, readable and writable by its owner only
//   DataLinkFields      what the data-link dialog edits; LinkInitString builds the string from
//                       them, LinkFields reads them back from a string
//
// Notes
//  1. The file is UTF-16LE with the byte-order mark FF FE, lines ended by CR LF: "[oledb]", the
//     comment "; Everything after this line is an OLE DB initstring", then the string. A file
//     without the mark is read as UTF-8. Lines starting with ';' or '[' are not the string.
//  2. A link may hold a password, so every link file of the program is made with mode 0600
//     (through a temporary file and a rename, so an existing file never shows its new text to
//     others either).
#pragma once

#include <optional>
#include <string>

#include "sources/InitString.h"

namespace sources {

std::optional<std::string> ReadDataLinkText(const std::string& path);
std::optional<std::string> ReadDataLinkBytes(const std::string& bytes);
std::string DataLinkBytes(const std::string& initStringUtf8);
bool WriteDataLink(const std::string& path, const std::string& initStringUtf8);
bool CopyDataLink(const std::string& from, const std::string& to);

// Providers the dialog offers: the OLE DB provider names that ConnectionFields maps onto a reader.
inline constexpr const char* kOdbcProvider = "MSDASQL.1";
inline constexpr const char* kJetProvider = "Microsoft.Jet.OLEDB.4.0";
inline constexpr const char* kAceProvider = "Microsoft.ACE.OLEDB.12.0";
inline constexpr const char* kFoxProProvider = "VFPOLEDB.1";
inline constexpr const char* kInterbaseProvider = "IBOLE.Provider.v4";

struct DataLinkFields {
  std::string provider;      // one of the names above
  bool excel = false;        // with the ACE provider: an Excel 2007 workbook
  std::string dataSource;    // file, folder, DSN (ODBC) or "host:path" (InterBase)
  std::string odbcDriver;    // ODBC without a DSN
  std::string odbcDatabase;  // the ODBC driver's database
  std::string user;
  std::string password;
  bool savePassword = false;  // else the password is left out of the string
};

std::string LinkInitString(const DataLinkFields& fields);
DataLinkFields LinkFields(const InitString& init);

}  // namespace sources
