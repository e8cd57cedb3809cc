// DataLink.cpp - reading and writing .udl files.
#include "sources/DataLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/codepage.h"
#include "platform/records.h"

namespace sources {
namespace {

// Reads and writes data-link files and translates between their string and the dialog's fields.
// LinkInitString builds the string, DataLinkBytes puts kHeader before it and encodes the whole,
// and WritePrivateFile stores the bytes. Reading goes the other way, through ReadDataLinkText and
// ReadDataLinkBytes, and LinkFields takes the string once it is parsed. Both lines of kHeader
// start with a character the reader skips, '[' or ';', so the string is the first line left.
constexpr char kHeader[] = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n";

// The temporary file lies beside path, so the rename stays on one file system and replaces the old
// file in one step. O_EXCL refuses a name that already exists, fchmod sets 0600 whatever the
// umask, and fsync comes before the rename so that path does not name unwritten data after a
// crash.
bool WritePrivateFile(const std::string& path, const std::string& bytes) {
  std::random_device rd;
  const std::string temp = path + ".tmp" + std::to_string(rd());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so each round goes on from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadDataLinkBytes(const std::string& bytes) {
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    const auto utf8 = platform::Utf16ToUtf8(platform::LeBytesToUtf16(bytes.substr(2)));
    if (!utf8) return std::nullopt;
    text = *utf8;
  } else {
    text = bytes;
  }
  size_t pos = 0;
  while (pos <= text.size()) {
    // CR LF yields the line and then an empty one between the two characters, which the blank test
    // below skips. After the last line pos is size + 1, which ends the loop.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == ';' || line[first] == '[') continue;
    return line.substr(first);
  }
  return std::nullopt;
}

std::optional<std::string> ReadDataLinkText(const std::string& path) {
  const auto bytes = platform::ReadWholeFile(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  return ReadDataLinkBytes(std::string(bytes->begin(), bytes->end()));
}

std::string DataLinkBytes(const std::string& initStringUtf8) {
  const std::string text = std::string(kHeader) + initStringUtf8 + "\r\n";
  const auto utf16 = platform::Utf8ToUtf16(text);
  return "\xFF\xFE" + platform::Utf16ToLeBytes(utf16 ? *utf16 : std::u16string());
}

bool WriteDataLink(const std::string& path, const std::string& initStringUtf8) {
  return WritePrivateFile(path, DataLinkBytes(initStringUtf8));
}

bool CopyDataLink(const std::string& from, const std::string& to) {
  const auto bytes = platform::ReadWholeFile(from);
  if (!bytes) return false;
  return WritePrivateFile(to, std::string(bytes->begin(), bytes->end()));
}

std::string LinkInitString(const DataLinkFields& f) {
  InitString init;
  init.items.push_back({"Provider", f.provider, false});
  init.items.push_back({"Persist Security Info", f.savePassword ? "True" : "False", false});
  if (!f.user.empty()) init.items.push_back({"User ID", f.user, false});
  if (f.savePassword && !f.password.empty()) init.items.push_back({"Password", f.password, false});
  if (f.provider == kOdbcProvider) {
    if (!f.dataSource.empty()) init.items.push_back({"Data Source", f.dataSource, false});
    std::string odbc;
    if (!f.odbcDriver.empty()) {
      odbc = "DRIVER={";
      for (char c : f.odbcDriver) {
        odbc += c;
        if (c == '}') odbc += '}';
      }
      odbc += "}";
    }
    if (!f.odbcDatabase.empty()) odbc += (odbc.empty() ? "" : ";") + std::string("DATABASE=") + OdbcValue(f.odbcDatabase);
    // BuildInitString quotes this value when it holds ';', as in DRIVER={X};DATABASE=shop, so the
    // inner DATABASE does not become a field of the outer string.
    if (!odbc.empty()) init.items.push_back({"Extended Properties", odbc, false});
  } else {
    init.items.push_back({"Data Source", f.dataSource, false});
    // FieldsFromInitString looks for "excel" in this property to tell a workbook from an Access
    // database under the same provider.
    if (f.provider == kAceProvider && f.excel)
      init.items.push_back({"Extended Properties", "Excel 12.0", false});
  }
  return BuildInitString(init);
}

DataLinkFields LinkFields(const InitString& init) {
  DataLinkFields f;
  f.provider = init.Get("Provider").value_or("");
  f.dataSource = init.Get("Data Source").value_or("");
  f.user = init.Get("User ID").value_or("");
  f.password = init.Get("Password").value_or("");
  // LinkInitString writes the key only when the password is to be saved, so its presence stands
  // for that choice.
  f.savePassword = init.Get("Password").has_value();
  const std::string extended = init.Get("Extended Properties").value_or("");
  f.excel = extended.find("Excel") != std::string::npos;
  // The prefix test accepts "MSDASQL" with or without a version, and keeps other providers'
  // properties, such as "Excel 12.0", from being read as ODBC fields.
  if (const auto odbc = ParseInitString(extended); odbc && f.provider.rfind("MSDASQL", 0) == 0) {
    std::string driver = odbc->Get("DRIVER").value_or("");
    if (driver.size() >= 2 && driver.front() == '{' && driver.back() == '}')
      driver = driver.substr(1, driver.size() - 2);
    f.odbcDriver = driver;
    f.odbcDatabase = odbc->Get("DATABASE").value_or(odbc->Get("DBQ").value_or(""));
  }
  return f;
}

}  // namespace sources
