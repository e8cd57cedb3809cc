// FindLocation on a synthetic 300 dpi A4 collection-form scan (JPEG), beside the time libjpeg
// takes to decode that file alone. Run: build/bench/bench_fitting --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picturefiles/jpeg.h"
#include "platform/module.h"
#include "testkit/FormSheet.h"

namespace {

using FindLocationFn = void (*)(const char*, double*, double*, int*);

// The form is drawn and saved once, on the first call; both benchmarks call this ahead of their
// loops, so that work is not timed.
const std::string& SheetPath() {
  static const std::string path = [] {
    testkit::FormSheetOptions options;
    options.turnDegrees = 1.0;
    const std::string file = "/tmp/bench_fitting_sheet.jpg";
    testkit::SaveJpeg(testkit::DrawCollectionForm(options), file);
    return file;
  }();
  return path;
}

void BM_DecodeJpeg(benchmark::State& state) {
  const std::string& path = SheetPath();
  for (auto _ : state) {
    std::vector<unsigned char> pixels;
    int width = 0;
    picturefiles::JpegDecoding decoding;
    decoding.pixels = picturefiles::JpegPixels::kRgb;
    // The first callback receives the size and makes the buffer, the second gives the address for
    // each row. The row offset uses width, so the size has to come first.
    picturefiles::ReadJpegFile(
        path, decoding,
        [&](int w, int h) {
          width = w;
          pixels.resize(size_t(w) * size_t(h) * 3);
          return true;
        },
        [&](int y) { return &pixels[size_t(y) * size_t(width) * 3]; });
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_FindLocation(benchmark::State& state) {
  const char* libDir = std::getenv("SUITE_LIB_DIR");
  // The module holder must live as long as findLocation is called, since the function's code lies
  // in that library. The environment's folder wins over the built-in one.
  platform::ModulePtr module(platform::LoadModule(libDir ? libDir : SUITE_LIB_DIR, "fitting.dll"));
  auto findLocation = platform::GetProcAs<FindLocationFn>(module.get(), "FindLocation");
  if (findLocation == nullptr) {
    state.SkipWithError("fitting.dll not found");
    return;
  }
  const std::string& path = SheetPath();
  for (auto _ : state) {
    // Cleared in each iteration, so marks found by an earlier call cannot count for this one.
    double x[4] = {}, y[4] = {};
    int status[4] = {};
    findLocation(path.c_str(), x, y, status);
    // Four marks are expected, each adding 1 to the sum.
    if (status[0] + status[1] + status[2] + status[3] != 4) state.SkipWithError("marks not found");
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_FindLocation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
