// support.cpp - the test fixtures.
#include "support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "records/BrandingRecord.h"
#include "sources/DbfTable.h"

namespace fs = std::filesystem;

namespace cptest {

// Makes the folders and files that the tests read, with the real libraries for each format.
// Literals in the tests are UTF-8 and pass through G where the program expects GBK; the xlsx and
// SQLite writers take UTF-8 as it is. The writers report trouble through gtest assertions instead
// of a return value, and a fatal one ends only the helper, so the calling test goes on.
// ProgramFolder changes state of the whole process, so one object should live at a time.
std::string G(const std::string& utf8) { return platform::Utf8ToGbkLossy(utf8); }

ProgramFolder::ProgramFolder(const std::string& captionUtf8, bool writeBranding) {
  std::random_device rd;
  // The random number keeps the folders of separate runs and test processes apart.
  const fs::path base = fs::temp_directory_path() / ("cardprint-test-" + std::to_string(rd()));
  fs::create_directories(base / "program");
  fs::create_directories(base / "start");
  path_ = (base / "program").string();
  start_ = (base / "start").string();
  platform::SetProgramFolder(path_);
  fs::create_directories(base / "program" / "dispPic");
  // Creates a data-link file of zero length, which holds no link.
  std::ofstream(File("dispPic/qmdata.udl"), std::ios::binary).flush();
  if (writeBranding) {
    records::BrandingRecord record = records::BrandingRecord::Zeroed();
    record.SetText(records::BrandingSlot::kCaption, G(captionUtf8));
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and gtest does
    // not allow that in a constructor.
    EXPECT_TRUE(records::WriteBrandingFile(File(records::kPrintBrandingFile), record));
  }
  // Has to be read before the next line changes it; the destructor goes back there.
  previousCwd_ = fs::current_path().string();
  fs::current_path(start_);
}

// The calls take an error code so that nothing is thrown out of the destructor.
ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  // Leaves the start folder first, since it lies inside the tree that is about to be removed.
  fs::current_path(previousCwd_, ec);
  // Gives the owner full access again in case a test took it away. If the file was never written,
  // only ec is set.
  fs::permissions(path_ + "/" + records::kPrintBrandingFile, fs::perms::owner_all,
                  fs::perm_options::add, ec);
  // The parent of the program folder is the common base, so the start folder goes with it.
  fs::remove_all(fs::path(path_).parent_path(), ec);
}

void ProgramFolder::WriteText(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out << bytes;
}

void WriteDbf(const std::string& path, const sources::SourceTable& table) {
  std::string error;
  ASSERT_TRUE(sources::WriteDbfFile(path, table, &error)) << error;
}

void WriteXlsx(const std::string& path, const std::vector<Sheet>& sheets) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  ASSERT_NE(workbook, nullptr);
  for (const Sheet& sheet : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(workbook, sheet.name.c_str());
    for (size_t r = 0; r < sheet.rows.size(); ++r)
      for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const std::string& v = sheet.rows[r][c];
        // No cell is written for an empty text, so the reader meets a gap in the row and not an
        // empty string.
        if (v.empty()) continue;
        // rfind from position 0 tests only the start of the text. "#n:42" becomes the number 42;
        // stod throws if no number follows the prefix.
        if (v.rfind("#n:", 0) == 0)
          worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                 std::stod(v.substr(3)), nullptr);
        else
          worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                 v.c_str(), nullptr);
      }
  }
  // libxlsxwriter writes the file on closing, so there is nothing to read before this call.
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

namespace {

// libzip's source callback over a RepeatedPart.
struct RepeatedSource {
  // Not owned; the part has to live until the archive is closed.
  const RepeatedPart* part;
  // Offset of the next byte to hand out, counted over prefix, units and suffix together.
  uint64_t position = 0;

  // Needs i below Size(). With a prefix of 3, a unit of 2 and a count of 4, index 6 becomes 3
  // after the prefix, lies below 8, and gives unit[1].
  char At(uint64_t i) const {
    if (i < part->prefix.size()) return part->prefix[i];
    i -= part->prefix.size();
    if (i < part->unit.size() * part->count) return part->unit[i % part->unit.size()];
    return part->suffix[i - part->unit.size() * part->count];
  }
  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* source = static_cast<RepeatedSource*>(self);
    const RepeatedPart& part = *source->part;
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // Starts over on each opening, so the part can be read more than once.
        source->position = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // Capped at what is left. At the end n is 0, which tells libzip that the data is over.
        const uint64_t n = std::min<uint64_t>(len, part.Size() - source->position);
        char* out = static_cast<char*>(data);
        const uint64_t unitsEnd = part.prefix.size() + part.unit.size() * part.count;
        for (uint64_t i = 0; i < n;) {
          // Whole units where they fit, else one character.
          const uint64_t at = source->position + i;
          // The prefix test comes first because the subtraction is unsigned and would wrap. A
          // whole unit is copied only from its first byte, when it ends before the suffix and fits
          // in the buffer. A unit cut by the end of a buffer goes on character by character in the
          // next call until the next unit starts.
          if (at >= part.prefix.size() && (at - part.prefix.size()) % part.unit.size() == 0 &&
              at + part.unit.size() <= unitsEnd && n - i >= part.unit.size()) {
            std::memcpy(out + i, part.unit.data(), part.unit.size());
            i += part.unit.size();
          } else {
            out[i++] = source->At(at);
          }
        }
        source->position += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = part.Size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
      case ZIP_SOURCE_SUPPORTS:
        // Seeking is not offered, so libzip reads from front to back. The list ends with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      // Close and free end here with nothing to do, since the object lives on WriteZip's stack.
      default:
        return 0;
    }
  }
};

}  // namespace

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts,
              RepeatedPart* sheet) {
  int code = 0;
  // ZIP_TRUNCATE drops the contents of an existing archive, so a test can use the same path again
  // for its next case.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, text] : parts)
    zip_file_add(za, name.c_str(), zip_source_buffer(za, text.data(), text.size(), 0), ZIP_FL_OVERWRITE);
  // Declared outside the if because libzip reads its sources only in zip_close. The texts of parts
  // are not copied either and have to last as long.
  RepeatedSource source{sheet};
  // An empty unit is kept out because the callback divides by its length.
  if (sheet && sheet->unit.size() > 0)
    zip_file_add(za, "xl/worksheets/sheet1.xml", zip_source_function(za, &RepeatedSource::Callback, &source),
                 ZIP_FL_OVERWRITE);
  ASSERT_EQ(zip_close(za), 0);
}

void WriteSqlite(const std::string& path, const std::string& table,
                 const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Names are quoted, so Chinese ones work as well; they must not contain a double quote
  // themselves. The closing bracket is added where each statement is used.
  std::string create = "CREATE TABLE \"" + table + "\" (";
  std::string insert = "INSERT INTO \"" + table + "\" VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) {
    create += (i ? ", \"" : "\"") + columns[i] + "\" TEXT";
    insert += i ? ", ?" : "?";
  }
  ASSERT_EQ(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  for (const auto& row : rows) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr), SQLITE_OK);
    // SQLite numbers its parameters from 1. A row shorter than the column list leaves the rest
    // NULL.
    for (size_t i = 0; i < row.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), row[i].c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

sources::SourceTable PeopleTable() {
  sources::SourceTable t;
  t.fields = {G("编码"), G("姓名"), G("性别"), "SFZH", G("民族"), "BIRTH"};
  // The padded b002 row tests trimming, the third row has no code, and the fourth has a name of
  // blanks only. An import by code and name therefore keeps three of the five.
  t.rows = {
      {"A001", G("张三"), G("男"), "110101199001010011", G("汉"), "19900101"},
      {" b002 ", G(" 李四 "), G("女"), "110101199202020022", G("回"), "19920202"},
      {"", G("无码"), G("男"), "", "", ""},
      {"C003", "   ", G("女"), "", "", ""},
      {"D004", G("王五"), "", "", "", ""},
  };
  return t;
}

}  // namespace cptest
