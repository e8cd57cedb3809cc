// imaging_bench - the image library beside OpenCV on the same A4 sheet (2480 x 3508, 24 bits):
// load, save, weighted grey, a 1.5-degree rotation, 30 photo-size quadrilateral crops read from
// the sheet file, and a resample to 500 pixels wide. Every operation runs as "<op>/ours" and
// "<op>/opencv"; after the run a table gives the ratio ours / OpenCV. OpenCV runs on one thread,
// as the library does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/bitmap.h"
#include "imaging/resample.h"

namespace {

constexpr int kSheetWidth = 2480, kSheetHeight = 3508;
constexpr double kRotateDegrees = 1.5;
constexpr int kPreviewWidth = 500;

struct Fixture {
  std::string dir, sheet, out;
  C24BitMap bmp;
  cv::Mat mat;
  std::vector<std::array<float, 6>> quads;  // x0 y0 x1 y1 x2 y2

  Fixture() {
    dir = (std::filesystem::temp_directory_path() / "imaging-bench").string();
    std::filesystem::create_directories(dir);
    sheet = dir + "/sheet.bmp";
    out = dir + "/out.bmp";
    // A scanned-looking sheet: paper white with noise, grey gradients and darker photo cells.
    bmp.Create(kSheetWidth, kSheetHeight);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < kSheetHeight; ++y)
      for (int x = 0; x < kSheetWidth; ++x) {
        const bool cell = (x / 400) % 2 == (y / 560) % 2;
        const int base = cell ? 90 + (x + y) % 120 : 235;
        uint8_t* p = bmp.PixelAt(x, y);
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base + noise(rng) + 9 * c, 0, 255));
      }
    bmp.SaveToFile(sheet);
    mat = cv::imread(sheet, cv::IMREAD_COLOR);
    // 6 x 5 photo cells of 300 x 410 pixels on a sheet turned by half a degree.
    const float a = 0.5f * float(M_PI) / 180;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 6; ++col) {
        const float x0 = 150 + col * 380.0f + row * 600 * std::sin(a);
        const float y0 = 400 + row * 600.0f - col * 380 * std::sin(a);
        quads.push_back({x0, y0, x0 + 410 * std::sin(a), y0 + 410 * std::cos(a),
                         x0 + 300 * std::cos(a), y0 - 300 * std::sin(a)});
      }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void LoadOurs(benchmark::State& s) {
  for (auto _ : s) {
    C24BitMap b;
    benchmark::DoNotOptimize(b.LoadFromFile(F().sheet));
  }
}
void LoadOpenCV(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(cv::imread(F().sheet, cv::IMREAD_COLOR));
}
void SaveOurs(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(F().bmp.SaveToFile(F().out));
}
void SaveOpenCV(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(cv::imwrite(F().out, F().mat));
}
void GrayOurs(benchmark::State& s) {
  C256BitMap g;
  for (auto _ : s) {
    GrayWeighted(F().bmp, g);
    benchmark::DoNotOptimize(g.pixels.get());
  }
}
void GrayOpenCV(benchmark::State& s) {
  cv::Mat g;
  for (auto _ : s) {
    cv::cvtColor(F().mat, g, cv::COLOR_BGR2GRAY);
    benchmark::DoNotOptimize(g.data);
  }
}
void RotateOurs(benchmark::State& s) {
  C24BitMap d;
  for (auto _ : s) {
    F().bmp.Rotate(d, kRotateDegrees);
    benchmark::DoNotOptimize(d.pixels.get());
  }
}
void RotateOpenCV(benchmark::State& s) {
  // The same turn about the top-left corner: destination (i, j) samples the source at
  // (i cos a + j sin a, j cos a - i sin a), edge pixels repeated.
  const double a = kRotateDegrees * M_PI / 180;
  const cv::Matx23d m(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0);
  cv::Mat d;
  for (auto _ : s) {
    cv::warpAffine(F().mat, d, m, F().mat.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(d.data);
  }
}
void CropsOurs(benchmark::State& s) {
  C24BitMap d;
  for (auto _ : s)
    for (const auto& q : F().quads)
      benchmark::DoNotOptimize(
          CropQuadFromBmpFile(F().sheet, q[0], q[1], q[2], q[3], q[4], q[5], 0, 0, d, 1.0f));
}
void CropsOpenCV(benchmark::State& s) {
  // Read the sheet, then cut each turned rectangle with an affine warp.
  cv::Mat d;
  for (auto _ : s) {
    const cv::Mat sheet = cv::imread(F().sheet, cv::IMREAD_COLOR);
    for (const auto& q : F().quads) {
      const double w = std::hypot(q[4] - q[0], q[5] - q[1]);
      const double h = std::hypot(q[2] - q[0], q[3] - q[1]);
      const double a = std::asin((q[1] - q[5]) / w);
      const cv::Matx23d m(std::cos(a), std::sin(a), q[0], -std::sin(a), std::cos(a), q[1]);
      cv::warpAffine(sheet, d, m, cv::Size(int(w), int(h)), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                     cv::BORDER_REPLICATE);
      benchmark::DoNotOptimize(d.data);
    }
  }
}
void ResampleOurs(benchmark::State& s) {
  const int h = kSheetHeight * kPreviewWidth / kSheetWidth;
  for (auto _ : s) benchmark::DoNotOptimize(ResizeBmpFile(F().sheet, F().out, kPreviewWidth, h));
}
void ResampleOpenCV(benchmark::State& s) {
  const int h = kSheetHeight * kPreviewWidth / kSheetWidth;
  cv::Mat d;
  for (auto _ : s) {
    cv::resize(cv::imread(F().sheet, cv::IMREAD_COLOR), d, cv::Size(kPreviewWidth, h), 0, 0,
               cv::INTER_LINEAR);
    benchmark::DoNotOptimize(cv::imwrite(F().out, d));
  }
}

// Collects the mean real time per run name and prints ours / OpenCV after the console output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %12s %12s %8s\n", "operation", "ours ms", "opencv ms", "ratio");
    for (const char* op : {"load", "save", "grey", "rotate", "crops30", "resample"}) {
      const auto ours = Find(std::string(op) + "/ours"), theirs = Find(std::string(op) + "/opencv");
      if (ours > 0 && theirs > 0)
        std::printf("%-10s %12.2f %12.2f %8.2f\n", op, ours, theirs, ours / theirs);
    }
  }

 private:
  double Find(const std::string& prefix) const {
    for (const auto& [name, t] : times_)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0;
  }
  std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(LoadOurs)->Name("load/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadOpenCV)->Name("load/opencv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveOurs)->Name("save/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveOpenCV)->Name("save/opencv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GrayOurs)->Name("grey/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GrayOpenCV)->Name("grey/opencv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateOurs)->Name("rotate/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateOpenCV)->Name("rotate/opencv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CropsOurs)->Name("crops30/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CropsOpenCV)->Name("crops30/opencv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ResampleOurs)->Name("resample/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ResampleOpenCV)->Name("resample/opencv")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  F();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
