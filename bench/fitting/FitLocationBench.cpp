// FindLocation on a synthetic 300 dpi A4 collection-form scan (JPEG), beside the time libjpeg
// takes to decode that file alone. Run: build/bench/bench_fitting --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/module.h"
#include "testkit/FormSheet.h"

namespace {

using FindLocationFn = void (*)(const char*, double*, double*, int*);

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
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<unsigned char> pixels(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &pixels[size_t(info.output_scanline) * info.output_width * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_FindLocation(benchmark::State& state) {
  const char* libDir = std::getenv("SUITE_LIB_DIR");
  platform::ModulePtr module(platform::LoadModule(libDir ? libDir : SUITE_LIB_DIR, "fitting.dll"));
  auto findLocation = platform::GetProcAs<FindLocationFn>(module.get(), "FindLocation");
  if (findLocation == nullptr) {
    state.SkipWithError("fitting.dll not found");
    return;
  }
  const std::string& path = SheetPath();
  for (auto _ : state) {
    double x[4] = {}, y[4] = {};
    int status[4] = {};
    findLocation(path.c_str(), x, y, status);
    if (status[0] + status[1] + status[2] + status[3] != 4) state.SkipWithError("marks not found");
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_FindLocation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
