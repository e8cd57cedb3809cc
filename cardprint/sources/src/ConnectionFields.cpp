// ConnectionFields.cpp - providers of connection strings mapped onto the readers.
#include "sources/ConnectionFields.h"

#include <algorithm>
#include <cctype>

#include "platform/paths.h"
#include "sources/AccessDatabase.h"
#include "sources/DbfTable.h"
#include "sources/OdbcDrivers.h"
#include "sources/SqlSource.h"
#include "sources/XlsxWorkbook.h"

namespace sources {
namespace {

// Turns a parsed OLE DB string into checked fields, and the fields into an open reader.
// FieldsFromInitString picks the backend from the provider's name, fills the fields that backend
// needs and refuses control characters in them; OpenSource then switches on the backend and passes
// the fields to the matching opener. For ODBC it has OdbcConnectionString build a fresh string, so
// the parsed fields go on to the opener and not the link's own text. Failures give nullopt or
// nullptr with a message in error.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// "MSDASQL.1" -> "msdasql"
std::string ProviderStem(const std::string& provider) {
  std::string p = Lower(provider);
  // Only a last part made of digits goes: "Microsoft.Jet.OLEDB.4.0" becomes
  // "microsoft.jet.oledb.4", which is why that family is matched by prefix, and
  // "IBOLE.Provider.v4" keeps its "v4".
  const size_t dot = p.rfind('.');
  if (dot != std::string::npos && dot + 1 < p.size() &&
      std::all_of(p.begin() + static_cast<long>(dot) + 1, p.end(),
                  [](unsigned char c) { return std::isdigit(c); }))
    p.resize(dot);
  return p;
}

// Bytes are tested as unsigned, so UTF-8 bytes from 0x80 up pass; as signed chars they would be
// negative and count as below 0x20.
bool Clean(const std::string& value) {
  return std::none_of(value.begin(), value.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The first key present wins, even if its value is empty; later keys are then not looked at.
std::string Field(const InitString& init, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (auto v = init.Get(k)) return *v;
  return "";
}

}  // namespace

std::optional<ConnectionFields> FieldsFromInitString(const InitString& init, std::string* error) {
  const auto provider = init.Get("Provider");
  if (!provider || provider->empty()) {
    SetError(error, "the connection names no provider");
    return std::nullopt;
  }
  const std::string stem = ProviderStem(*provider);
  ConnectionFields cf;
  cf.user = Field(init, {"User ID", "UID", "User Name"});
  cf.password = Field(init, {"Password", "PWD"});
  const std::string dataSource = Field(init, {"Data Source"});
  const std::string extended = Field(init, {"Extended Properties"});
  if (StartsWith(stem, "microsoft.jet.oledb")) {
    cf.backend = SourceBackend::kAccess;
    cf.path = dataSource;
  } else if (StartsWith(stem, "microsoft.ace.oledb")) {
    cf.backend = Lower(extended).find("excel") != std::string::npos ? SourceBackend::kXlsx
                                                                      : SourceBackend::kAccess;
    cf.path = dataSource;
  } else if (stem == "vfpoledb") {
    cf.backend = SourceBackend::kDbaseFolder;
    cf.path = dataSource;
    if (Lower(platform::ExtensionOf(cf.path)) == ".dbf") cf.path = platform::FolderOf(cf.path);
  } else if (StartsWith(stem, "ibole") || stem.find("interbase") != std::string::npos ||
             stem.find("firebird") != std::string::npos || stem.find("ibprovider") != std::string::npos) {
    cf.backend = SourceBackend::kFirebird;
    cf.path = dataSource;
    // "host:path" names a server; "/path" and "C:\path" are local files.
    const size_t colon = cf.path.find(':');
    // The colon must lie past index 1: "C:\db.fdb" (colon at 1) stays local, while
    // "srv:/data/db.fdb" (colon at 3) gives host "srv" and path "/data/db.fdb". A one-letter host
    // is therefore taken for a drive. Only the first colon splits, so "srv:C:\db.fdb" keeps the
    // drive in its path.
    if (colon != std::string::npos && colon > 1 && cf.path[0] != '/') {
      cf.host = cf.path.substr(0, colon);
      cf.path = cf.path.substr(colon + 1);
    }
  } else if (stem == "msdasql") {
    cf.backend = SourceBackend::kOdbc;
    cf.odbcDsn = dataSource;
    if (!extended.empty()) {
      const auto odbc = ParseInitString(extended);
      if (!odbc) {
        SetError(error, "the ODBC properties of the connection cannot be read");
        return std::nullopt;
      }
      std::string driver = Field(*odbc, {"DRIVER"});
      if (driver.size() >= 2 && driver.front() == '{' && driver.back() == '}')
        driver = driver.substr(1, driver.size() - 2);
      cf.odbcDriver = driver;
      // Keys inside Extended Properties override the outer ones: DSN replaces Data Source, and UID
      // and PWD replace the login read above.
      if (auto dsn = odbc->Get("DSN")) cf.odbcDsn = *dsn;
      cf.path = Field(*odbc, {"DATABASE", "DBQ"});
      cf.server = Field(*odbc, {"SERVER"});
      cf.port = Field(*odbc, {"PORT"});
      if (auto uid = odbc->Get("UID")) cf.user = *uid;
      if (auto pwd = odbc->Get("PWD")) cf.password = *pwd;
    }
    if (cf.odbcDsn.empty() && cf.odbcDriver.empty()) {
      SetError(error, "the ODBC connection names neither a data source nor a driver");
      return std::nullopt;
    }
  } else {
    SetError(error, "no reader serves the provider " + *provider);
    return std::nullopt;
  }
  // For ODBC the path is the optional database and may be empty. The test runs after the host
  // split, so "srv:" with nothing behind the colon is refused too.
  if (cf.backend != SourceBackend::kOdbc && cf.path.empty()) {
    SetError(error, "the connection names no data source");
    return std::nullopt;
  }
  // Lists the string fields of ConnectionFields by hand; a new one must be added here or it goes
  // unchecked.
  for (const std::string* f : {&cf.path, &cf.host, &cf.odbcDriver, &cf.odbcDsn,
                               &cf.server, &cf.port, &cf.user, &cf.password})
    if (!Clean(*f)) {
      SetError(error, "a field of the connection holds control characters");
      return std::nullopt;
    }
  return cf;
}

std::string OdbcConnectionString(const ConnectionFields& cf) {
  std::string s;
  // Empty values are left out: DSN "shop" and user "ann" alone give DSN=shop;UID=ann. A password
  // "a;b" is written PWD={a;b}.
  auto add = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    if (!s.empty()) s += ';';
    s += key;
    s += '=';
    s += OdbcValue(value);
  };
  if (!cf.odbcDsn.empty()) add("DSN", cf.odbcDsn);
  if (!cf.odbcDriver.empty()) {
    if (!s.empty()) s += ';';
    // The driver stands in braces whatever it holds, with each '}' doubled: "A}B" is written
    // DRIVER={A}}B}.
    s += "DRIVER={";
    for (char c : cf.odbcDriver) {
      s += c;
      if (c == '}') s += '}';
    }
    s += '}';
  }
  add("DATABASE", cf.path);
  add("SERVER", cf.server);
  add("PORT", cf.port);
  add("UID", cf.user);
  add("PWD", cf.password);
  return s;
}

std::unique_ptr<SourceConnection> OpenSource(const ConnectionFields& cf, std::string* error) {
  switch (cf.backend) {
    case SourceBackend::kAccess:
      return OpenAccessDatabase(cf.path, error);
    case SourceBackend::kDbaseFolder:
      return OpenDbfFolder(cf.path, error);
    case SourceBackend::kXlsx:
      return OpenXlsxWorkbook(cf.path, error);
    case SourceBackend::kFirebird:
      return OpenFirebird(cf.host, cf.path, cf.user, cf.password, error);
    case SourceBackend::kOdbc:
      // Must come before OpenOdbc, since unixODBC would take a library path given as DRIVER and
      // load it while connecting.
      if (!cf.odbcDriver.empty() && !IsRegisteredOdbcDriver(cf.odbcDriver)) {
        SetError(error, "the ODBC driver \"" + cf.odbcDriver +
                            "\" is not registered with the system's ODBC manager (odbcinst); only "
                            "registered drivers are used");
        return nullptr;
      }
      return OpenOdbc(OdbcConnectionString(cf), error);
  }
  return nullptr;
}

}  // namespace sources
