// OdbcDrivers.h - the ODBC drivers registered with the system's ODBC manager (unixODBC's
// odbcinst), the only drivers a source may name.
//
//   RegisteredOdbcDrivers    the registered drivers' names, in the manager's order
//   IsRegisteredOdbcDriver   true when name is one of them (ASCII case ignored)
//
// Notes
//  1. The list is the manager's own (SQLGetInstalledDrivers): odbcinst.ini in the folder that
//     ODBCSYSINI names, or the system's.
//  2. A shared-library path, or any other text that is not a registered name, is no driver: a
//     link that names one is refused before unixODBC sees it, so a data-link file never makes
//     the program load a library of its choosing.
#pragma once

#include <string>
#include <vector>

namespace sources {

std::vector<std::string> RegisteredOdbcDrivers();
bool IsRegisteredOdbcDriver(const std::string& name);

}  // namespace sources
