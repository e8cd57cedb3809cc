// support.cpp - the test fixtures.
#include "support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "records/BrandingRecord.h"
#include "sources/DbfTable.h"

namespace fs = std::filesystem;

namespace cptest {

std::string G(const std::string& utf8) { return platform::Utf8ToGbkLossy(utf8); }

ProgramFolder::ProgramFolder(const std::string& captionUtf8, bool writeBranding) {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path() / ("cardprint-test-" + std::to_string(rd()));
  fs::create_directories(base / "program");
  fs::create_directories(base / "start");
  path_ = (base / "program").string();
  start_ = (base / "start").string();
  platform::SetProgramFolder(path_);
  fs::create_directories(base / "program" / "dispPic");
  std::ofstream(File("dispPic/qmdata.udl"), std::ios::binary).flush();
  if (writeBranding) {
    records::BrandingRecord record = records::BrandingRecord::Zeroed();
    record.SetText(records::BrandingSlot::kCaption, G(captionUtf8));
    EXPECT_TRUE(records::WriteBrandingFile(File(records::kPrintBrandingFile), record));
  }
  previousCwd_ = fs::current_path().string();
  fs::current_path(start_);
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  fs::current_path(previousCwd_, ec);
  fs::permissions(path_ + "/" + records::kPrintBrandingFile, fs::perms::owner_all,
                  fs::perm_options::add, ec);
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
        if (v.empty()) continue;
        if (v.rfind("#n:", 0) == 0)
          worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                 std::stod(v.substr(3)), nullptr);
        else
          worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                 v.c_str(), nullptr);
      }
  }
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

void WriteSqlite(const std::string& path, const std::string& table,
                 const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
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
