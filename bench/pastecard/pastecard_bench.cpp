// One scanned one-inch paste card (300 dpi, turned 1 degree, JPEG quality 75) through the main
// window of photoentry.
//
//   BM_WholeSheet     open to the last head photo
//   BM_OpenAndLocate  open (work bitmap, preview) and the locate it ends with
//   BM_Locate         the locate alone, on the opened sheet
//   BM_CutAndHeads    the cut of the 30 photos and the head extraction it ends with
//   BM_HeadExtraction the head extraction alone, on the cut photos
//
// open = OpenAndLocate - Locate, cut = CutAndHeads - HeadExtraction.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <filesystem>
#include <random>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt_dispatch.h"
#include "records/BrandingRecord.h"
#include "records/SettingRecord.h"
#include "shell/Form1.h"
#include "testkit/PasteCard.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
  std::string home;
  std::string sheet;
  std::unique_ptr<TForm1> form;
  platform::ScriptedPrompter prompter;

  Setup() {
    std::random_device rd;
    home = (fs::temp_directory_path() / ("pastecard-bench-" + std::to_string(rd()))).string();
    fs::create_directories(home + "/scans");
    for (const char* dll : {"JpegBmpKit.dll", "PicOpenKit.dll", "dd.dll", "cvx.dll", "ZUDI.dll",
                            "IS.dll", "ff.dll", "ScanLink.dll", "vq_dib.dll", "vq_misc.dll"}) {
      const std::string name = platform::ModuleFileName(dll);
      fs::copy_file(fs::path(PASTECARD_BENCH_LIB_DIR) / name, fs::path(home) / name);
    }
    // ff.dll's face model, which checks the head crops.
    fs::copy_file(PASTECARD_BENCH_MODEL, fs::path(home) / "res.dat");
    platform::SetProgramFolder(home);
    records::BrandingRecord branding = records::BrandingRecord::Zeroed();
    records::WriteBrandingFile(home + "/cutsys.conf", branding);
    records::SaveSettings(home, records::SettingRecord::Defaults());
    testkit::PasteCardParams p;
    p.kind = testkit::PasteCardKind::OneInch;
    p.turnDegrees = 1.0;
    p.jpegQuality = 75;
    sheet = home + "/scans/sheet.jpg";
    testkit::SavePasteCardImage(testkit::MakePasteCard(p), sheet);
    platform::SetPrompter(&prompter);
    form = std::make_unique<TForm1>();
    form->FormCreate();
    form->FormShow();
  }
  ~Setup() {
    form.reset();
    platform::SetPrompter(nullptr);
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  void WaitState(int state) {
    // Every step ends in a call the road's worker queues for this thread: sleep until it comes.
    while (form->road.Status().state != state)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void Open() {
    form->OpenChosenFile(sheet);
    WaitState(ssReady);
  }
  void CutAndHeads() {
    form->suitempButton1Click();
    WaitState(ssExtracted);
  }
};

Setup* setup = nullptr;

void BM_WholeSheet(benchmark::State& state) {
  for (auto _ : state) {
    setup->Open();
    setup->CutAndHeads();
  }
}

void BM_OpenAndLocate(benchmark::State& state) {
  for (auto _ : state) setup->Open();
}

void BM_Locate(benchmark::State& state) {
  setup->Open();
  for (auto _ : state) setup->form->Button10Click();
}

void BM_CutAndHeads(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    setup->Open();
    state.ResumeTiming();
    setup->CutAndHeads();
  }
}

void BM_HeadExtraction(benchmark::State& state) {
  setup->Open();
  setup->CutAndHeads();
  for (auto _ : state) {
    // Head extraction runs on the road's worker and ends in the extracted state.
    setup->form->road.MarkState(ssExtracting);
    setup->form->suitempButton2Click();
    setup->WaitState(ssExtracted);
  }
}

}  // namespace

BENCHMARK(BM_WholeSheet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenAndLocate)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Locate)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CutAndHeads)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadExtraction)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::QtDispatcher dispatcher;
  platform::SetUiDispatcher(&dispatcher);
  benchmark::Initialize(&argc, argv);
  {
    Setup s;
    setup = &s;
    benchmark::RunSpecifiedBenchmarks();
    setup = nullptr;
  }
  benchmark::Shutdown();
  platform::SetUiDispatcher(nullptr);
  return 0;
}
