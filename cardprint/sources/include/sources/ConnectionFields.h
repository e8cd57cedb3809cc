// ConnectionFields.h - what a connection string asks for, as checked fields, and the reader it
// opens.
//
//   SourceBackend        Access file, folder of dBASE tables, Excel 2007 workbook, Firebird
//                        (InterBase) database, ODBC data source
//   ConnectionFields     the backend and its fields: a path, or the ODBC driver or data source
//                        name with its database, and the login
//   FieldsFromInitString the fields an OLE DB initialisation string names; nullopt and an error
//                        for a provider no reader serves or a field that cannot be right
//   OpenSource           the reader the fields name
//   OdbcConnectionString the ODBC connection string built from the fields
//
// Notes
//  1. Access: Microsoft.Jet.OLEDB.* and Microsoft.ACE.OLEDB.*; ACE with Extended Properties
//     naming Excel is a workbook. dBASE: VFPOLEDB, whose Data Source is a folder (a .dbf file
//     stands for its folder).
//  2. InterBase and Firebird: IBOLE and the InterBase/Firebird providers; a Data Source
//     "host:path" names a server, a plain path the embedded engine.
//  3. ODBC: MSDASQL, Data Source a DSN; Extended Properties may carry DSN, DRIVER, DATABASE or
//     DBQ, SERVER, PORT, UID, PWD.
//  4. Keys are matched without regard to case; a provider's version suffix (".1") is ignored.
//  5. Every field is checked: no control characters; a path is not empty. The ODBC string is
//     built from the fields alone, each value in braces when it holds ';', '{', '}' or '=', so
//     no text of the file can add a field the reader did not check.
//  6. Texts are UTF-8.
//  7. OpenSource opens an ODBC source only through a driver registered with the system's ODBC
//     manager (OdbcDrivers.h); a driver that is not registered, such as a library path, is
//     refused with a message and nothing is loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sources/InitString.h"
#include "sources/SourceTable.h"

namespace sources {

enum class SourceBackend { kAccess, kDbaseFolder, kXlsx, kFirebird, kOdbc };

struct ConnectionFields {
  SourceBackend backend = SourceBackend::kAccess;
  std::string path;  // file or folder; the Firebird database; the ODBC database
  std::string host;  // Firebird server
  std::string odbcDriver;
  std::string odbcDsn;
  std::string server;
  std::string port;
  std::string user;
  std::string password;
};

std::optional<ConnectionFields> FieldsFromInitString(const InitString& init, std::string* error);
std::string OdbcConnectionString(const ConnectionFields& cf);
std::unique_ptr<SourceConnection> OpenSource(const ConnectionFields& cf, std::string* error);

}  // namespace sources
