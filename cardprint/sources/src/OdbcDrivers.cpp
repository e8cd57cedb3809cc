// OdbcDrivers.cpp - the driver list of unixODBC's installer library.
#include "sources/OdbcDrivers.h"

#include <odbcinst.h>

#include <cstring>
#include <vector>

#include "sources/SourceTable.h"

namespace sources {

std::vector<std::string> RegisteredOdbcDrivers() {
  // Names separated by NULs, the list ended by an empty name.
  std::vector<char> buffer(0xFFFF, '\0');
  WORD used = 0;
  std::vector<std::string> names;
  if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size() - 1), &used)) return names;
  buffer.back() = '\0';
  for (size_t i = 0; i < buffer.size() && buffer[i] != '\0';) {
    const std::string name(buffer.data() + i);
    if (!EqualsNoCase(name, "ODBC")) names.push_back(name);  // the manager's own settings
    i += name.size() + 1;
  }
  return names;
}

bool IsRegisteredOdbcDriver(const std::string& name) {
  if (name.empty()) return false;
  for (const std::string& registered : RegisteredOdbcDrivers())
    if (EqualsNoCase(registered, name)) return true;
  return false;
}

}  // namespace sources
