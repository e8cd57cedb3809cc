// The source readers on files made here: connection strings, data-link files, dBASE, Excel 2007,
// Access (refusal), and an ODBC source through the SQLite ODBC driver.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/records.h"
#include "sources/AccessDatabase.h"
#include "sources/DataLink.h"
#include "sources/DbfTable.h"
#include "sources/InitString.h"
#include "sources/ConnectionFields.h"
#include "sources/XlsxWorkbook.h"
#include "support.h"

using cptest::G;
using namespace sources;
namespace fs = std::filesystem;

// Feeds the source readers input made on the spot and compares what comes back with literal
// values. Connection text passes through ParseInitString and FieldsFromInitString, and OpenSource
// turns the resulting fields into a reader; the file readers are also called directly. A refusal
// shows as an empty or null result, usually with a text in error. Each test that needs files makes
// its own folder or file under the temporary directory and removes it in its last statement, so a
// failed ASSERT leaves it behind.
TEST(InitStringTest, ParsesTheProvidersFormsAndKeepsEveryValueInItsField) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    // Number of items left after parsing. A separator inside a quoted value that wrongly split it
    // would show here even if the looked-up value came out right.
    size_t items;
  };
  // In the third row the quoted path holds both a semicolon and a second Provider=, yet the count
  // stays 3. Braces inside a double-quoted value are kept as text, while braces that enclose a
  // whole value are quotes themselves and come off. In the last row the blanks are trimmed and the
  // empty items between semicolons are dropped, which leaves 1.
  const Case cases[] = {
      {"Provider=VFPOLEDB;Data Source=/data;Password=\"\";Collating Sequence=\"\"", "Password", "", 4},
      {"Provider=Microsoft.ACE.OLEDB.12.0; Data Source=/a/b.xlsx; Extended Properties='Excel 12.0'",
       "Extended Properties", "Excel 12.0", 3},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;Provider=x/b.mdb\";Persist Security Info=False",
       "Data Source", "/a;Provider=x/b.mdb", 3},
      {"Data Source='it''s.mdb'", "data source", "it's.mdb", 1},
      {"Extended Properties=\"DRIVER={SQLite3};DATABASE={/x;y.db}\"", "Extended Properties",
       "DRIVER={SQLite3};DATABASE={/x;y.db}", 1},
      {"DRIVER={SQLite3};DATABASE={/x;y.db}", "DATABASE", "/x;y.db", 2},
      {"  Provider = MSDASQL.1 ;; ", "provider", "MSDASQL.1", 1},
  };
  for (const Case& c : cases) {
    const auto init = ParseInitString(c.text);
    ASSERT_TRUE(init) << c.text;
    EXPECT_EQ(init->items.size(), c.items) << c.text;
    // The fallback text tells a missing key from an empty value: Password="" has to be found and
    // be empty. Lookup ignores case, as "data source" finds "Data Source".
    EXPECT_EQ(init->Get(c.key).value_or("<none>"), c.value) << c.text;
  }
  // An unclosed quote, an item without an equals sign, an empty key and an unclosed brace each
  // refuse the whole string; the good items before the fault are not returned.
  for (const char* bad : {"Data Source=\"/open", "Provider=x;garbage", "=value", "A={open"})
    EXPECT_FALSE(ParseInitString(bad)) << bad;
}

TEST(InitStringTest, BuildingQuotesOnlyWhatMustBeQuotedAndRoundTrips) {
  InitString init;
  // Data Source has its flag false and is still quoted, because of its semicolon. The empty
  // Password has the flag true and comes out as two quotes. The quote inside o"k is doubled, which
  // in turn forces quotes around the value.
  init.items = {{"Provider", "VFPOLEDB", false}, {"Data Source", "/data/a;b", false},
                {"Password", "", true}, {"User ID", "o\"k", false}};
  const std::string text = BuildInitString(init);
  EXPECT_EQ(text, "Provider=VFPOLEDB;Data Source=\"/data/a;b\";Password=\"\";User ID=\"o\"\"k\"");
  const auto back = ParseInitString(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Get("Data Source"), "/data/a;b");
  EXPECT_EQ(back->Get("User ID"), "o\"k");
  // Four items again: the semicolon in /data/a;b did not start a fifth.
  EXPECT_EQ(back->items.size(), 4u);
}

TEST(ConnectionFieldsTest, ProvidersMapOntoReadersAndHostileFieldsAreRefused) {
  struct Case {
    const char* text;
    SourceBackend backend;
    // For a dBASE source this is the folder and not the file: /d/people.dbf gives /d. It stays
    // empty for an ODBC source known by its name alone.
    const char* path;
    const char* host;
  };
  // The provider alone does not settle the reader: the ACE provider leads to Access for the .accdb
  // row and to the workbook reader for the .xlsx row with Excel properties. For Firebird,
  // db.example:/d/a.gdb splits into host and path, and a plain path leaves the host empty.
  const Case cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a.mdb", SourceBackend::kAccess, "/d/a.mdb", ""},
      {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/a.accdb", SourceBackend::kAccess, "/d/a.accdb", ""},
      {"Provider=Microsoft.ACE.OLEDB.12.0; Data Source=/d/a.xlsx; Extended Properties='Excel 12.0'",
       SourceBackend::kXlsx, "/d/a.xlsx", ""},
      {"Provider=VFPOLEDB.1;Data Source=/d/people.dbf", SourceBackend::kDbaseFolder, "/d", ""},
      {"Provider=IBOLE.Provider.v4;Data Source=/d/a.gdb", SourceBackend::kFirebird, "/d/a.gdb", ""},
      {"Provider=IBOLE.Provider.v4;Data Source=db.example:/d/a.gdb", SourceBackend::kFirebird, "/d/a.gdb",
       "db.example"},
      {"Provider=MSDASQL.1;Data Source=people", SourceBackend::kOdbc, "", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    // The parse result is dereferenced unchecked, so each text in the table must be a well-formed
    // string.
    const auto cf = FieldsFromInitString(*ParseInitString(c.text), &error);
    ASSERT_TRUE(cf) << c.text << ": " << error;
    EXPECT_EQ(cf->backend, c.backend) << c.text;
    EXPECT_EQ(cf->path, c.path) << c.text;
    EXPECT_EQ(cf->host, c.host) << c.text;
  }
  // These parse well and fail only here: no provider, a provider without a reader, two providers
  // without anything to open, and a path with a line break in it.
  for (const char* bad : {"Data Source=/d/a.mdb", "Provider=SQLOLEDB;Data Source=x",
                          "Provider=Microsoft.Jet.OLEDB.4.0", "Provider=MSDASQL.1",
                          "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/a\nb.mdb\""}) {
    std::string error;
    EXPECT_FALSE(FieldsFromInitString(*ParseInitString(bad), &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // An ODBC database path with ';' stays one field of the driver's string.
  const auto odbc = FieldsFromInitString(
      *ParseInitString("Provider=MSDASQL.1;User ID=u;Extended Properties=\"DRIVER={SQLite3};DATABASE={/d/a;PWD=x.db}\""),
      nullptr);
  ASSERT_TRUE(odbc);
  EXPECT_EQ(odbc->path, "/d/a;PWD=x.db");
  // The braces are put back around the path, so the driver reads PWD=x.db as part of the file name
  // and not as a password. User ID=u from the outer string is appended as UID=u.
  EXPECT_EQ(OdbcConnectionString(*odbc), "DRIVER={SQLite3};DATABASE={/d/a;PWD=x.db};UID=u");
}

TEST(DataLinkTest, FilesAreUnicodeWithTheirHeaderAndPrivateToTheirOwner) {
  const fs::path dir = fs::temp_directory_path() / "cardprint-udl-test";
  fs::create_directories(dir);
  const std::string path = (dir / "qmdata.udl").string();
  ASSERT_TRUE(WriteDataLink(path, "Provider=MSDASQL.1;Password=秘密;Data Source=人员"));
  const auto bytes = platform::ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  // Guards the four index accesses below.
  ASSERT_GE(bytes->size(), 4u);
  // FF FE is the byte order mark of little-endian UTF-16. The bracket followed by a zero byte
  // confirms two-byte units with the low byte first.
  EXPECT_EQ((*bytes)[0], 0xFF);
  EXPECT_EQ((*bytes)[1], 0xFE);
  EXPECT_EQ((*bytes)[2], '[');
  EXPECT_EQ((*bytes)[3], 0);
  EXPECT_EQ(ReadDataLinkText(path), "Provider=MSDASQL.1;Password=秘密;Data Source=人员");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions. 0600 matters because
  // the link can hold a password in plain text.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string copy = (dir / "save.udl").string();
  // A copy holds the same password, so it needs the same narrow permissions as the link it was
  // made from.
  ASSERT_TRUE(CopyDataLink(path, copy));
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An empty file (the template) holds no link; a plain UTF-8 one is read as well.
  std::ofstream(dir / "empty.udl").flush();
  EXPECT_FALSE(ReadDataLinkText((dir / "empty.udl").string()));
  // Only the connection string is returned: the section line, the comment line and the closing
  // line break are left out.
  EXPECT_EQ(ReadDataLinkBytes("[oledb]\n; comment\nProvider=VFPOLEDB;Data Source=/x\n"),
            "Provider=VFPOLEDB;Data Source=/x");
  fs::remove_all(dir);
}

TEST(DataLinkTest, DialogFieldsBuildACheckedLinkAndLeaveAnUnsavedPasswordOut) {
  DataLinkFields f;
  f.provider = kOdbcProvider;
  f.odbcDriver = "SQLite3";
  f.odbcDatabase = "/data/a;b.db";
  f.user = "clerk";
  f.password = "pw";
  const std::string text = LinkInitString(f);
  // savePassword has not been set yet, so its default applies. The whole string is searched and
  // not just a Password key, so a password passed on inside the driver's part would be caught too.
  EXPECT_EQ(text.find("pw"), std::string::npos) << text;
  const auto cf = FieldsFromInitString(*ParseInitString(text), nullptr);
  ASSERT_TRUE(cf) << text;
  EXPECT_EQ(cf->odbcDriver, "SQLite3");
  EXPECT_EQ(cf->path, "/data/a;b.db");
  EXPECT_EQ(cf->user, "clerk");
  f.savePassword = true;
  // The way back, from string to dialog fields. With savePassword set, the password must survive
  // the round trip, and so must the semicolon in the database path.
  const DataLinkFields back = LinkFields(*ParseInitString(LinkInitString(f)));
  EXPECT_EQ(back.password, "pw");
  EXPECT_EQ(back.odbcDatabase, "/data/a;b.db");
  EXPECT_TRUE(back.savePassword);
}

TEST(DbfTest, GbkNamesAndValuesPassAsTheyAreAndDeletedRecordsAreLeftOut) {
  const fs::path dir = fs::temp_directory_path() / "cardprint-dbf-test";
  fs::create_directories(dir);
  const std::string path = (dir / "people.dbf").string();
  SourceTable t;
  // The second name has nine characters, 18 bytes in GBK, while a dBASE field name holds ten
  // bytes.
  t.fields = {G("编码"), G("姓名很长的字段名称")};
  t.rows = {{"A001", G("张三")}, {"B002", G("李四")}, {"C003", G("王五")}};
  cptest::WriteDbf(path, t);
  DBFHandle h = DBFOpen(path.c_str(), "rb+");
  ASSERT_NE(h, nullptr);
  // Record numbers start at 0, so this marks B002. dBASE only flags a deleted record and leaves
  // its data in the file, so it is the reader that has to skip it.
  DBFMarkRecordDeleted(h, 1, 1);
  // Closing writes the flag to disk, so it has to come before the file is read.
  DBFClose(h);

  std::string error;
  const auto read = ReadDbfFile(path, &error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->fields.size(), 2u);
  EXPECT_EQ(read->fields[0], G("编码"));
  EXPECT_EQ(read->fields[1], G("姓名很长的"));  // ten bytes, cut between characters
  ASSERT_EQ(read->rows.size(), 2u);
  // C003 was the third record written and moves up to index 1 because the deleted one is gone.
  EXPECT_EQ(read->rows[1][1], G("王五"));

  auto folder = OpenDbfFolder(dir.string(), &error);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->TableNames(), std::vector<std::string>{"people"});
  // Square brackets around a name are taken off and case is ignored, so [PEOPLE] finds people.dbf.
  EXPECT_TRUE(folder->ReadTable("[PEOPLE]", &error));
  // A name with more text behind it, or one that leads out of the folder, matches no table and is
  // refused.
  EXPECT_FALSE(folder->ReadTable("people; drop table x", &error));
  EXPECT_FALSE(folder->ReadTable("../people", &error));
  // A table's name is its file's name, GBK like every text of the source.
  cptest::WriteDbf((dir / "名单.dbf").string(), t);
  // The folder was opened before this file existed, so the list has to be taken from the disk at
  // each call and not kept from the opening.
  EXPECT_EQ(folder->TableNames(), (std::vector<std::string>{"people", G("名单")}));
  // Three rows this time: the table was written anew and nothing in this file is marked deleted.
  EXPECT_EQ(folder->ReadTable(G("名单"), &error)->rows.size(), 3u);
  std::ofstream(dir / "bad.dbf") << "not a table";
  EXPECT_FALSE(ReadDbfFile((dir / "bad.dbf").string(), &error));
  EXPECT_NE(error.find("bad.dbf"), std::string::npos);
  fs::remove_all(dir);
}

TEST(DbfTest, DamagedFilesAreReadAsFarAsTheyGoOrRefused) {
  const fs::path dir = fs::temp_directory_path() / "cardprint-dbf-damage";
  fs::create_directories(dir);
  const std::string good = (dir / "good.dbf").string();
  SourceTable t;
  t.fields = {"CODE", "NAME"};
  t.rows = {{"A001", G("张三")}, {"B002", G("李四")}};
  cptest::WriteDbf(good, t);
  const auto bytes = platform::ReadWholeFile(good);
  ASSERT_TRUE(bytes);
  // One way to spoil the good file: bytes written over it at an offset, a shorter length, or both.
  struct Damage {
    const char* what;
    size_t offset;
    std::vector<uint8_t> with;
    size_t cutTo;  // 0: keep the length
  };
  // Offsets follow the dBASE header: record count at 4, header length at 8, record length at 10,
  // and field descriptors of 32 bytes from 32 on with the width at byte 16 of each. FF FF FF 7F is
  // a count of 2,147,483,647. A length of 40 ends inside the first descriptor, which covers bytes
  // 32 to 63.
  const Damage damages[] = {
      {"huge record count", 4, {0xFF, 0xFF, 0xFF, 0x7F}, 0},
      {"header longer than the file", 8, {0xFF, 0xFF}, 0},
      {"record length zero", 10, {0, 0}, 0},
      {"field wider than the record", 32 + 16, {0xFF}, 0},
      {"cut inside the records", 0, {}, bytes->size() - 7},
      {"cut inside the header", 0, {}, 40},
  };
  for (const Damage& d : damages) {
    // A fresh copy each time, so that one damage does not add to the next.
    platform::Bytes damaged = *bytes;
    for (size_t i = 0; i < d.with.size(); ++i) damaged[d.offset + i] = d.with[i];
    if (d.cutTo) damaged.resize(d.cutTo);
    const std::string path = (dir / "damaged.dbf").string();
    ASSERT_TRUE(platform::WriteFileAtomic(path, damaged));
    std::string error;
    const auto table = ReadDbfFile(path, &error);
    // Either outcome is accepted. What must not happen is a row that was never written, a row
    // whose length differs from the field list, or a refusal without a message.
    if (table) {
      EXPECT_LE(table->rows.size(), 2u) << d.what;
      for (const auto& row : table->rows) EXPECT_EQ(row.size(), table->fields.size()) << d.what;
    } else {
      EXPECT_FALSE(error.empty()) << d.what;
    }
  }
  fs::remove_all(dir);
}

TEST(XlsxTest, EverySheetIsListedAndTheFirstRowNamesTheFields) {
  const fs::path dir = fs::temp_directory_path() / "cardprint-xlsx-test";
  fs::create_directories(dir);
  const std::string path = (dir / "people.xlsx").string();
  // The header has an unnamed second column, the third row is empty, and "#n:42" makes WriteXlsx
  // store a number instead of text.
  cptest::WriteXlsx(path, {{"人员", {{"编码", "", "姓 名"}, {"A001", "x", "张三"}, {}, {"#n:42", "", "李四"}}},
                           {"Sheet2", {{"a"}, {"1"}}}});
  std::string error;
  auto names = ReadXlsxSheetNames(path, &error);
  ASSERT_TRUE(names) << error;
  EXPECT_EQ(*names, (std::vector<std::string>{G("人员"), "Sheet2"}));
  auto table = ReadXlsxSheet(path, G("人员"), &error);
  ASSERT_TRUE(table) << error;
  // The column without a heading is named by its position, F2.
  EXPECT_EQ(table->fields, (std::vector<std::string>{G("编码"), "F2", G("姓 名")}));
  // The empty row between the two records counts, and it is filled with empty texts to the width
  // of the header.
  ASSERT_EQ(table->rows.size(), 3u);
  EXPECT_EQ(table->rows[0], (std::vector<std::string>{"A001", "x", G("张三")}));
  EXPECT_EQ(table->rows[1], (std::vector<std::string>{"", "", ""}));
  // The numeric cell comes back as "42", without a decimal part.
  EXPECT_EQ(table->rows[2], (std::vector<std::string>{"42", "", G("李四")}));

  auto book = OpenXlsxWorkbook(path, &error);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->ReadTable("[Sheet2]", &error));
  EXPECT_FALSE(book->ReadTable("Sheet3", &error));
  // The file starts with the two letters of a zip signature, so a look at those alone would accept
  // it.
  std::ofstream(dir / "bad.xlsx") << "PK not really";
  EXPECT_FALSE(OpenXlsxWorkbook((dir / "bad.xlsx").string(), &error));
  EXPECT_FALSE(ReadXlsxSheetNamesFromBytes("", &error));
  fs::remove_all(dir);
}

namespace {

// The sheet element has no relationship id and the packages made with it have no relationships
// part, so the reader has to reach xl/worksheets/sheet1.xml without one.
const char kOneSheetWorkbook[] =
    "<workbook><sheets><sheet name=\"people\" sheetId=\"1\"/></sheets></workbook>";

// The peak resident size of this process since ResetPeakMemory, in kB (Linux).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// VmHWM is the high-water mark, so a short peak inside a call still counts after the memory is
// freed. stol skips the blanks before the number and stops at the unit. The result is -1 when the
// file or the line is not there, and the caller then skips its memory check.
long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST(XlsxTest, CellsThatAllShareOneLongStringAreRefusedAtTheTextLimitWithoutExpandingThem) {
  // A 32 767-character shared string (the longest a cell may hold) in six million cells: a
  // workbook of about half a megabyte whose table would be 200 GB of text.
  const fs::path dir = fs::temp_directory_path() / ("cardprint-xlsx-bomb-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  // The fixed seed gives the same text, and so nearly the same file size, on each run.
  std::mt19937 random(46);
  std::string text(32767, 'a');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  // Each row has ten cells that refer to shared string 0, and 600,000 rows make the six million
  // cells. A row takes 221 characters, so the sheet part is about 133 million bytes before
  // compression.
  cptest::RepeatedPart sheet{"<worksheet><sheetData>", "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                     "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                     "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                     "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>",
                     "</sheetData></worksheet>", 600000};
  const std::string path = (dir / "bomb.xlsx").string();
  cptest::WriteZip(path, {{"xl/workbook.xml", kOneSheetWorkbook},
                      {"xl/sharedStrings.xml", "<sst><si><t>" + text + "</t></si></sst>"}},
               &sheet);
  EXPECT_LT(fs::file_size(path), 1u << 20);
  EXPECT_GT(sheet.Size(), 100u << 20);
  // clear alone would keep the buffer, so shrink_to_fit asks for its release before memory is
  // measured.
  text.clear();
  text.shrink_to_fit();

  ResetPeakMemory();
  // Read after the reset, so that earlier tests' peaks do not hide what this read adds.
  const long before = PeakMemoryKb();
  std::string error;
  EXPECT_FALSE(ReadXlsxSheet(path, "people", &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  // At 32,767 characters a cell the limit is reached after roughly 8,000 cells, a small part of
  // the sheet.
  EXPECT_NE(error.find("limit of 256 MB of text"), std::string::npos) << error;
  // The cells refer to the one string: the reader holds a few megabytes, never the expansion.
  if (before > 0) {
    // 64 << 10 kB is 64 MB. That is less than the unpacked sheet part as well, so holding the XML
    // whole would also fail here.
    EXPECT_LT(PeakMemoryKb() - before, 64L << 10);
  }
  // The same sheet through the workbook connection gives the same refusal.
  auto book = OpenXlsxWorkbook(path, &error);
  // Opening succeeds because it does not run into the text limit; the refusal comes when the sheet
  // is read.
  ASSERT_TRUE(book) << error;
  EXPECT_FALSE(book->ReadTable("[people]", &error));
  EXPECT_NE(error.find("limit"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(XlsxTest, SheetsPastALimitOrDamagedAreRefusedNamingTheWorkbookAndTheFault) {
  const fs::path dir = fs::temp_directory_path() / ("cardprint-xlsx-limits-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    std::string sheet;  // the sheet part; the workbook part is always there
    uint64_t repeat;    // > 0: sheet is prefix|unit|suffix with the unit repeated
    const char* fault;
  };
  // XFD1048576 is the last cell of an Excel sheet, so four short rows span 16,384 by 1,048,576
  // cells, about 17 billion if filled in. XFE is one column beyond the last and makes the
  // reference itself invalid.
  const Case cases[] = {
      {"too many cells", "<worksheet><sheetData>|<row><c><v>1</v></c></row>|<row r=\"1048576\">"
                         "<c r=\"XFD1048576\"><v>1</v></c></row></sheetData></worksheet>", 3, "cells"},
      {"one cell too many columns away", "<worksheet><sheetData><row><c r=\"A1\"><v>1</v></c>"
                                         "<c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>", 0, "not valid"},
      {"cut inside a cell", "<worksheet><sheetData><row><c r=\"A1\"><v>1</v>", 0, "not well formed"},
      {"no sheet part", "", 0, "has no part xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "damaged.xlsx").string();
    std::vector<std::pair<std::string, std::string>> parts = {{"xl/workbook.xml", kOneSheetWorkbook}};
    cptest::RepeatedPart generated;
    if (c.repeat > 0) {
      // The first and the last bar split the text into prefix, unit and suffix. In the first case
      // the unit is the one-cell row, repeated three times.
      const size_t a = c.sheet.find('|'), b = c.sheet.rfind('|');
      generated = {c.sheet.substr(0, a), c.sheet.substr(a + 1, b - a - 1), c.sheet.substr(b + 1), c.repeat};
      cptest::WriteZip(path, parts, &generated);
    } else {
      // An empty text leaves the part out of the package altogether instead of adding an empty
      // one.
      if (!c.sheet.empty()) parts.emplace_back("xl/worksheets/sheet1.xml", c.sheet);
      cptest::WriteZip(path, parts, nullptr);
    }
    std::string error;
    EXPECT_FALSE(ReadXlsxSheet(path, "people", &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
  std::ofstream(dir / "text.xlsx") << "not a zip package at all";
  std::string error;
  EXPECT_FALSE(OpenXlsxWorkbook((dir / "text.xlsx").string(), &error));
  EXPECT_NE(error.find("text.xlsx is not an Excel 2007 workbook"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(AccessTest, AFileThatIsNoAccessDatabaseIsRefusedWithItsName) {
  const fs::path path = fs::temp_directory_path() / "cardprint-not-access.mdb";
  // The file exists and has content, so the refusal must come from what is in it.
  std::ofstream(path) << std::string(4096, 'x');
  std::string error;
  EXPECT_EQ(OpenAccessDatabase(path.string(), &error), nullptr);
  EXPECT_NE(error.find("cardprint-not-access.mdb"), std::string::npos) << error;
  EXPECT_EQ(OpenAccessDatabase("/nonexistent/a.mdb", &error), nullptr);
  fs::remove(path);
}

TEST(OdbcTest, AnOdbcDataSourceIsReadThroughUnixOdbcAndOnlyItsOwnTablesAreRead) {
  const fs::path dir = fs::temp_directory_path() / "cardprint-odbc-test";
  fs::create_directories(dir);
  const std::string db = (dir / "people.db").string();
  cptest::WriteSqlite(db, "people", {"code", "姓名"}, {{"A001", "张三"}, {"B002", "李四"}});
  DataLinkFields f;
  f.provider = kOdbcProvider;
  f.odbcDriver = "SQLite3";
  f.odbcDatabase = db;
  std::string error;
  // Takes the dialog's whole route: fields to string, string to items, items to connection fields,
  // which OpenSource then uses.
  const auto cf = FieldsFromInitString(*ParseInitString(LinkInitString(f)), &error);
  ASSERT_TRUE(cf) << error;
  auto source = OpenSource(*cf, &error);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->TableNames(), std::vector<std::string>{"people"});
  auto table = source->ReadTable("people", &error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(table->fields, (std::vector<std::string>{"code", G("姓名")}));
  ASSERT_EQ(table->rows.size(), 2u);
  EXPECT_EQ(table->rows[1][1], G("李四"));
  // The name is not in the table list and is refused. The read after it shows that the second
  // statement was not run.
  EXPECT_FALSE(source->ReadTable("people; DROP TABLE people", &error));
  EXPECT_TRUE(source->ReadTable("people", &error));  // still there
  // Lets go of the connection to people.db before the next source is tried and the folder is
  // removed.
  source.reset();
  f.odbcDriver = "NoSuchDriver";
  // An unregistered driver name still makes valid connection fields; the failure shows only when
  // the source is opened.
  EXPECT_FALSE(OpenSource(*FieldsFromInitString(*ParseInitString(LinkInitString(f)), nullptr), &error));
  EXPECT_FALSE(error.empty());
  fs::remove_all(dir);
}
