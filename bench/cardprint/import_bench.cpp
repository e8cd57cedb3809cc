// Import of a large list of people: the dBASE table read and written into the print set in one
// transaction, and the reading of an Excel 2007 sheet of the same list.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <random>
#include <string>

#include "cardprint/CardPrintSession.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "records/BrandingRecord.h"
#include "sources/DbfTable.h"
#include "sources/XlsxWorkbook.h"

namespace fs = std::filesystem;

namespace {

// Times the two readings against one temporary program folder that is built on first use and
// shared, so generating the list and writing its files stays outside the measured loops. The dBASE
// benchmark starts a session, opens the table and names the column for each field once, then
// repeats only the import. The sheet benchmark repeats the whole read from disk. Both compare the
// row count with kPeople and report an error when it differs.
constexpr int kPeople = 20000;

std::string G(const std::string& utf8) { return platform::Utf8ToGbkLossy(utf8); }

struct Folder {
  Folder() {
    std::random_device rd;
    path = (fs::temp_directory_path() / ("cardprint-bench-" + std::to_string(rd()))).string();
    fs::create_directories(path + "/dispPic");
    platform::SetProgramFolder(path);
    records::BrandingRecord record = records::BrandingRecord::Zeroed();
    records::WriteBrandingFile(path + "/printsys.conf", record);
    sources::SourceTable table;
    table.fields = {G("编码"), G("姓名"), G("性别"), "SFZH"};
    // The code is unique per row, but the SFZH value repeats every 9000 rows: rows 0 and 9000 have
    // codes P100000 and P109000 and share the ending 1000.
    for (int i = 0; i < kPeople; ++i)
      table.rows.push_back({"P" + std::to_string(100000 + i), G("张三") + std::to_string(i),
                            G(i % 2 ? "男" : "女"), "11010119900101" + std::to_string(1000 + i % 9000)});
    sources::WriteDbfFile(path + "/people.dbf", table, nullptr);
    lxw_workbook* book = workbook_new((path + "/people.xlsx").c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "people");
    // The table holds GBK text while libxlsxwriter takes UTF-8, so each cell is converted. Row 0
    // carries the field names, which shifts the people down by one.
    for (size_t c = 0; c < table.fields.size(); ++c)
      worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                             platform::GbkToUtf8Lossy(table.fields[c]).c_str(), nullptr);
    for (size_t r = 0; r < table.rows.size(); ++r)
      for (size_t c = 0; c < table.fields.size(); ++c)
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                               platform::GbkToUtf8Lossy(table.rows[r][c]).c_str(), nullptr);
    // The file reaches the disk only at this call, which also frees the book and its sheets.
    workbook_close(book);
  }
  ~Folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_ImportAllFromDbf(benchmark::State& state) {
  Folder& folder = TheFolder();
  // SetPrompter receives the address of this local, so it is set back to nullptr before the
  // function returns.
  platform::ScriptedPrompter prompter;
  platform::SetPrompter(&prompter);
  cardprint::CardPrintSession session;
  session.Start();
  session.OpenSourceFile(folder.path + "/people.dbf");
  session.pickers[cardprint::kCode].text = G("编码");
  session.pickers[cardprint::kName].text = G("姓名");
  session.pickers[cardprint::kSex].text = G("性别");
  session.pickers[cardprint::kAux1].text = "SFZH";
  for (auto _ : state) {
    // Passes after the first import into the same session, and the count must be 20000 again, not
    // a growing total.
    session.ImportAll();
    if (session.lblCount != kPeople) state.SkipWithError("the print set is incomplete");
  }
  platform::SetPrompter(nullptr);
}
BENCHMARK(BM_ImportAllFromDbf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_ReadXlsxSheet(benchmark::State& state) {
  Folder& folder = TheFolder();
  for (auto _ : state) {
    auto table = sources::ReadXlsxSheet(folder.path + "/people.xlsx", "people", nullptr);
    if (!table || table->rows.size() != static_cast<size_t>(kPeople))
      state.SkipWithError("the sheet was not read whole");
  }
}
BENCHMARK(BM_ReadXlsxSheet)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
