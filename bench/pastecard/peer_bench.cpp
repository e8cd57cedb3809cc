// photoentry's main job beside the script a user would write instead, in the same run.
//
// A 300 dpi one-inch paste card with 30 real portraits glued in (turned 1 degree, JPEG 75):
//   BM_PhotoentryBatch   `photoentry --batch` as a whole process on a folder of `sheets` cards:
//                        finds the marks, cuts the 30 photos, reads every cell's code, crops the
//                        heads; counters: wall and CPU seconds per sheet, peak memory
//   BM_PhotoentryBatchOneCore  the same on one card, the process bound to one core
//   BM_OpenCvPeer        the peer on one card, in C++ with OpenCV: cut the 30 cells by the printed
//                        layout (no mark search, no code reading), the frontal-face cascade, a
//                        head crop around the largest face, 30 JPEG files
//   BM_OpenCvPeerOneCore the peer bound to one core, OpenCV without threads of its own
// The table after the run gives ours / peer per sheet, on all cores and on one.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "testkit/PasteCard.h"

namespace fs = std::filesystem;

namespace {

// The printed one-inch card, in millimetres: 5 mm margins, a 9.8 mm header, cells of
// 33.3 x 53.2 mm in 6 columns and 5 rows, the photo frame 29.9 x 41.8 mm at (0.5, 0.3) of a cell.
constexpr double kDpi = 300, kMm = kDpi / 25.4;
constexpr double kMargin = 5, kHeader = 9.8, kCellW = 33.3, kCellH = 53.2;
constexpr double kFrameX = 0.5, kFrameY = 0.3, kFrameW = 29.9, kFrameH = 41.8;

std::map<std::string, double> g_perSheet;  // benchmark -> seconds per sheet

fs::path Scratch() {
  static const fs::path dir = fs::temp_directory_path() / ("peer-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  return dir;
}

// The card every run reads, made once.
const fs::path& Sheet() {
  static const fs::path sheet = [] {
    testkit::PasteCardParams p;
    p.kind = testkit::PasteCardKind::OneInch;
    p.turnDegrees = 1.0;
    p.jpegQuality = 75;
    for (const auto& e : fs::directory_iterator(PEER_BENCH_PORTRAITS))
      if (e.path().extension() == ".jpg" || e.path().extension() == ".png") p.photoFiles.push_back(e.path());
    std::sort(p.photoFiles.begin(), p.photoFiles.end());
    while (p.photoFiles.size() < 30) p.photoFiles.push_back(p.photoFiles[p.photoFiles.size() % 6]);
    const fs::path path = Scratch() / "card.jpg";
    testkit::SavePasteCardImage(testkit::MakePasteCard(p), path.string());
    return path;
  }();
  return sheet;
}

// Binds the calling thread (and what it starts) to the first core it may run on.
void BindToOneCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(c, &one);
      sched_setaffinity(0, sizeof one, &one);
      return;
    }
}

void RunPhotoentryBatch(benchmark::State& state, bool oneCore, const char* figure) {
  const int sheets = static_cast<int>(state.range(0));
  double cpu = 0, wall = 0;
  long peakKb = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = Scratch() / ("batch" + std::to_string(runs));
    fs::remove_all(run);
    fs::create_directories(run / "scans");
    fs::copy(PEER_BENCH_PROGRAM, run / "photoentry", fs::copy_options::recursive);
    for (int i = 0; i < sheets; ++i) fs::copy_file(Sheet(), run / "scans" / ("card" + std::to_string(i) + ".jpg"));
    const std::string first = (run / "scans" / "card0.jpg").string();
    const std::string home = (run / "photoentry").string();
    const std::string exe = home + "/photoentry";
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (oneCore) BindToOneCore();
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
      execl(exe.c_str(), exe.c_str(), "--home", home.c_str(), "--batch", first.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    peakKb = std::max(peakKb, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("photoentry --batch failed");
    ++runs;
  }
  state.counters["wall_s_per_sheet"] = wall / runs / sheets;
  state.counters["cpu_s_per_sheet"] = cpu / runs / sheets;
  state.counters["peak_MB"] = peakKb / 1024.0;
  if (sheets == 1) g_perSheet[figure] = wall / runs;
}

void BM_PhotoentryBatch(benchmark::State& state) { RunPhotoentryBatch(state, false, "ours"); }
void BM_PhotoentryBatchOneCore(benchmark::State& state) { RunPhotoentryBatch(state, true, "ours1"); }

void RunOpenCvPeer(benchmark::State& state, const char* figure) {
  cv::CascadeClassifier cascade(PEER_BENCH_CASCADE);
  if (cascade.empty()) {
    state.SkipWithError("no face cascade");
    return;
  }
  const fs::path out = Scratch() / "peer";
  double wall = 0;
  int runs = 0, faces = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fs::create_directories(out);
    const cv::Mat sheet = cv::imread(Sheet().string(), cv::IMREAD_COLOR);
    faces = 0;
    for (int column = 0; column < 6; ++column)
      for (int row = 0; row < 5; ++row) {
        const cv::Rect frame(cvRound((kMargin + column * kCellW + kFrameX) * kMm),
                             cvRound((kMargin + kHeader + row * kCellH + kFrameY) * kMm),
                             cvRound(kFrameW * kMm), cvRound(kFrameH * kMm));
        const cv::Mat photo = sheet(frame & cv::Rect(0, 0, sheet.cols, sheet.rows));
        cv::Mat grey;
        cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found, 1.1, 3, 0, cv::Size(grey.cols / 5, grey.cols / 5));
        cv::Mat head = photo;
        if (!found.empty()) {
          ++faces;
          const cv::Rect face = *std::max_element(found.begin(), found.end(),
                                                  [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
          // Head and shoulders: twice the face's width, the face's top a third of it from the top.
          const int w = face.width * 2, h = w * 441 / 358;
          cv::Rect box(face.x + face.width / 2 - w / 2, face.y - face.height / 3, w, h);
          box &= cv::Rect(0, 0, photo.cols, photo.rows);
          cv::resize(photo(box), head, cv::Size(358, 441), 0, 0, cv::INTER_AREA);
        }
        cv::imwrite((out / ("p" + std::to_string(column * 5 + row) + ".jpg")).string(), head,
                    {cv::IMWRITE_JPEG_QUALITY, 95});
      }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  state.counters["faces"] = faces;
  g_perSheet[figure] = wall / runs;
}

void BM_OpenCvPeer(benchmark::State& state) { RunOpenCvPeer(state, "peer"); }

void BM_OpenCvPeerOneCore(benchmark::State& state) {
  // On a thread of its own, so that the binding and OpenCV's thread count end with it.
  std::thread bound([&state] {
    BindToOneCore();
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    RunOpenCvPeer(state, "peer1");
    cv::setNumThreads(threads);
  });
  bound.join();
}

// One sheet is timed over three runs, as the peer is; the 10-sheet batch once.
BENCHMARK(BM_PhotoentryBatch)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoentryBatch)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoentryBatchOneCore)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvPeer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvPeerOneCore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_perSheet.count("ours") && g_perSheet.count("peer"))
    std::printf("\nper sheet: photoentry --batch %.2f s, OpenCV peer %.2f s, ours / peer %.2f (%u cores)\n",
                g_perSheet["ours"], g_perSheet["peer"], g_perSheet["ours"] / g_perSheet["peer"],
                std::thread::hardware_concurrency());
  if (g_perSheet.count("ours1") && g_perSheet.count("peer1"))
    std::printf("per sheet on one core: photoentry --batch %.2f s, OpenCV peer %.2f s, ours / peer %.2f\n",
                g_perSheet["ours1"], g_perSheet["peer1"], g_perSheet["ours1"] / g_perSheet["peer1"]);
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
  return 0;
}
