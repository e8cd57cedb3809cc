// cardprint's connection strings, data-link files and saved-settings lines on hostile text:
// a parsed string builds back to the same fields; the fields a string names build an ODBC
// string that names the same database and no other field; a data-link file written is read
// back; the lines of the settings file come back as written.
#include <string>

#include "FuzzSupport.h"
#include "cardprint/CardPrintSession.h"
#include "sources/ConnectionFields.h"
#include "sources/DataLink.h"
#include "sources/InitString.h"

// The second seed hides ;PWD= inside a braced path, the third doubles a quote within quotes, and
// the last starts with a UTF-16 little-endian byte order mark.
std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {
      Bytes("Provider=VFPOLEDB;Data Source=/data;Password=\"\";Collating Sequence=\"\""),
      Bytes("Provider=MSDASQL.1;User ID=u;Extended Properties=\"DRIVER={SQLite3};DATABASE={/d/a;PWD=x.db}\""),
      Bytes("Provider=Microsoft.ACE.OLEDB.12.0; Data Source='/a/it''s.xlsx'; Extended Properties='Excel 12.0'"),
      Bytes("Provider=IBOLE.Provider.v4;Data Source=host:/d/a.gdb\r\nfile\r\n\r\nlast"),
      Bytes("\xFF\xFE[\0o\0l\0e\0d\0b\0]\0"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (const auto init = sources::ParseInitString(text)) {
    // Values are compared by position, so building must keep the order and number of items as well
    // as the quoting.
    const auto again = sources::ParseInitString(sources::BuildInitString(*init));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->items.size() == init->items.size());
    for (size_t i = 0; i < init->items.size(); ++i) FUZZ_CHECK(again->items[i].value == init->items[i].value);
    if (const auto fields = sources::FieldsFromInitString(*init, nullptr);
        fields && fields->backend == sources::SourceBackend::kOdbc) {
      const auto odbc = sources::ParseInitString(sources::OdbcConnectionString(*fields));
      FUZZ_CHECK(odbc.has_value());
      // A missing field and an empty one count as the same here.
      FUZZ_CHECK(odbc->Get("DATABASE").value_or("") == fields->path);
      FUZZ_CHECK(odbc->Get("PWD").value_or("") == fields->password);
      // A path such as /d/a;FOO=1 written without quoting would split and show up as an extra key
      // FOO.
      for (const auto& item : odbc->items)
        FUZZ_CHECK(item.key == "DSN" || item.key == "DRIVER" || item.key == "DATABASE" ||
                   item.key == "SERVER" || item.key == "PORT" || item.key == "UID" ||
                   item.key == "PWD");
    }
  }

  (void)sources::ReadDataLinkBytes(text);
  const size_t lineEnd = text.find_first_of("\r\n");
  const std::string line = text.substr(0, lineEnd);
  const size_t first = line.find_first_not_of(" \t");
  // Lines that would read as a comment or a section heading, blank lines and lines with a NUL are
  // left out of the round trip.
  if (first != std::string::npos && line[first] != ';' && line[first] != '[' &&
      line.find('\0') == std::string::npos) {
    const auto back = sources::ReadDataLinkBytes(sources::DataLinkBytes(line));
    // Leading blanks are dropped in the comparison but trailing ones must survive: "  a=b " has to
    // come back as "a=b ".
    if (back) FUZZ_CHECK(*back == line.substr(first));
  }

  static ScratchFile file("qmdata.ini");
  std::vector<std::string> lines;
  size_t at = 0;
  // CR and LF each end a line, so "a\r\nb" gives "a", "" and "b". The <= lets text that ends in a
  // line break, or is empty, still yield a last empty line.
  while (at <= text.size() && lines.size() < 64) {
    const size_t end = text.find_first_of("\r\n", at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (cardprint::WriteLineFile(file.Path(), lines)) {
    const auto read = cardprint::ReadLineFile(file.Path());
    FUZZ_CHECK(read.has_value());
    // Exact equality also covers empty lines, including those at the end.
    FUZZ_CHECK(*read == lines);
  }
  return 0;
}
