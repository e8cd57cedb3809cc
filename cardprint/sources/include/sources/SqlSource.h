// SqlSource.h - sources reached through Qt SQL drivers: Firebird (QIBASE, the InterBase
// successor) and ODBC (QODBC on unixODBC).
//
//   OpenFirebird   a Firebird database: "host" empty for the embedded engine
//   OpenOdbc       an ODBC connection string (built by OdbcConnectionString)
//
// Notes
//  1. Table names are the driver's list of user tables (no system tables or views). A table is
//     read with one "SELECT * FROM" of its name quoted as an identifier by the driver, and only
//     a name from that list is read.
//  2. Values are converted to GBK; NULL reads "".
//  3. Each connection has a name of its own and is removed when the reader is destroyed.
//  4. Errors are the driver's texts (UTF-8).
#pragma once

#include <memory>
#include <string>

#include "sources/SourceTable.h"

namespace sources {

std::unique_ptr<SourceConnection> OpenFirebird(const std::string& host, const std::string& path,
                                               const std::string& user,
                                               const std::string& password, std::string* error);
std::unique_ptr<SourceConnection> OpenOdbc(const std::string& connectionString,
                                           std::string* error);

}  // namespace sources
