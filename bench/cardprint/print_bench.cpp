// A whole print run of a large list: 10^4, 10^5 and 10^6 people in a dBASE table, opened as
// "打开数据文件" does, imported with "导入全部" (and its duplicate check), their code pictures made
// by DmForge.dll and the one-inch paste cards printed to a PDF file. Reports the seconds and
// processor seconds of each stage, the bytes of the work database and the PDF, the bytes the
// process wrote and its peak resident size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cardprint/CardPrintSession.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "printing/PrintRun.h"
#include "records/BrandingRecord.h"
#include "sources/DbfTable.h"

namespace fs = std::filesystem;

namespace {

std::string G(const std::string& utf8) { return platform::Utf8ToGbkLossy(utf8); }

// Names drawn from common surnames and given-name characters, codes from an identity-number
// pattern: none of them comes from the program's own test data.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙",
                                 "马", "朱", "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋",
                                 "欧阳", "司马", "诸葛"};
const char* const kGiven[] = {"伟", "芳", "娜", "秀", "英", "敏", "静", "丽", "强", "磊", "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "霞", "平", "刚", "桂", "兰"};
const char* const kUnits[] = {"第一中学", "实验小学", "人民医院", "市政工程处", "第三建筑公司", "农机站"};

sources::SourceTable People(int n) {
  std::mt19937 random(20261227);
  sources::SourceTable table;
  table.fields = {G("编码"), G("姓名"), G("性别"), "SFZH", G("单位")};
  table.rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string name = kSurnames[random() % std::size(kSurnames)];
    for (unsigned k = 0, given = 1 + random() % 2; k < given; ++k) name += kGiven[random() % std::size(kGiven)];
    char code[24], id[24];
    std::snprintf(code, sizeof code, "4401%02u%08d", static_cast<unsigned>(random() % 90 + 10), i);
    std::snprintf(id, sizeof id, "44010%01u19%02u%02u%02u%04u", static_cast<unsigned>(random() % 10),
                  static_cast<unsigned>(50 + random() % 50), static_cast<unsigned>(1 + random() % 12),
                  static_cast<unsigned>(1 + random() % 28), static_cast<unsigned>(random() % 10000));
    table.rows.push_back({code, G(name), G(random() % 2 ? "男" : "女"), id, G(kUnits[random() % std::size(kUnits)])});
  }
  return table;
}

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}

long long WrittenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "write_bytes:") return value;
  return -1;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor seconds of the whole process (every thread), so a stage's figure on a busy
// machine shows what it costs apart from the wait for a processor.
double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_PrintRun(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::random_device rd;
  const fs::path home = fs::temp_directory_path() / ("cardprint-print-bench-" + std::to_string(rd()));
  fs::create_directories(home / "dispPic");
  platform::SetProgramFolder(home.string());
  records::WriteBrandingFile((home / "printsys.conf").string(), records::BrandingRecord::Zeroed());
  fs::copy_file(fs::path(SUITE_LIB_DIR) / platform::ModuleFileName("DmForge.dll"),
                home / platform::ModuleFileName("DmForge.dll"));
  {
    sources::SourceTable table = People(n);
    sources::WriteDbfFile((home / "people.dbf").string(), table, nullptr);
  }
  platform::ScriptedPrompter prompter;
  platform::SetPrompter(&prompter);
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size from here
    const long long writtenBefore = WrittenBytes();
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ProcessCpu();
    cardprint::CardPrintSession session;
    if (!session.Start().ok) state.SkipWithError("start failed");
    session.OpenSourceFile((home / "people.dbf").string());
    session.pickers[cardprint::kCode].text = G("编码");
    session.pickers[cardprint::kName].text = G("姓名");
    session.pickers[cardprint::kSex].text = G("性别");
    session.pickers[cardprint::kAux1].text = "SFZH";
    session.pickers[cardprint::kAux2].text = G("单位");
    session.ImportAll();
    if (session.lblCount != n) state.SkipWithError("the print set is incomplete");
    if (!session.WorkDb()->DuplicateRows()) state.SkipWithError("the duplicate check failed");
    const double imported = Since(start);
    const double cpu1 = ProcessCpu();
    cardprint::PrintRun run(*session.WorkDb(), session.ProgramFolder(), session.ProgramFolder());
    std::string message;
    if (!run.Prepare(cardprint::InputFromSession(session, 0, {}), &message)) state.SkipWithError(message.c_str());
    const double prepared = Since(start);
    const double cpu2 = ProcessCpu();
    const std::string pdf = (home / "cards.pdf").string();
    if (!run.PrintToPdf(pdf)) state.SkipWithError("the PDF was not written");
    const double printed = Since(start);
    const double cpu3 = ProcessCpu();
    state.counters["import_s"] = imported;
    state.counters["pictures_s"] = prepared - imported;
    state.counters["pdf_s"] = printed - prepared;
    state.counters["import_cpu_s"] = cpu1 - cpu0;
    state.counters["pictures_cpu_s"] = cpu2 - cpu1;
    state.counters["pdf_cpu_s"] = cpu3 - cpu2;
    state.counters["pages"] = run.PageCount();
    state.counters["pdf_MB"] = static_cast<double>(fs::file_size(pdf)) / (1 << 20);
    state.counters["workdb_MB"] = static_cast<double>(fs::file_size(home / "temp.mdb")) / (1 << 20);
    state.counters["written_MB"] = static_cast<double>(WrittenBytes() - writtenBefore) / (1 << 20);
    state.counters["peak_MB"] = static_cast<double>(StatusKb("VmHWM:")) / 1024;
  }
  platform::SetPrompter(nullptr);
  std::error_code ec;
  fs::remove_all(home, ec);
}
BENCHMARK(BM_PrintRun)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
