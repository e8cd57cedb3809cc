// The auxiliary libraries on work of a realistic size: TitleLocateTitle on a 2480 x 3508 page
// (300 dpi A4) as BMP and as JPEG (the difference is TitleSeek's own JPEG decoder), libjpeg-turbo
// decoding that JPEG,
// TitleRotateFile of the page, a 30-column PDF417 symbol written by SymbolForge at 1 and 24
// bits, and one FaceProbe check with the built-in network.
// Run: build/bench/bench_auxlibs --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "faceprobe/FaceProbe.h"
#include "imaging/bitmap.h"
#include "picturefiles/picture.h"
#include "platform/module.h"
#include "symbolforge/SymbolForge.h"
#include "testkit/TitlePage.h"
#include "titleseek/TitleSeek.h"

namespace {

// Benchmarks repeat a single operation on a generated page, its title template or a small patch,
// all written under /tmp. PageFiles makes these inputs on its first call and hands out the same
// set afterwards. Apart from the libjpeg decoder, which is linked directly, each benchmark gets
// its function through Entry from a library loaded at run time, and is skipped with an error if
// the function is not found. Settings such as the title template and the colour depth are made
// before the timed loop.
constexpr int kPageWidth = 2480, kPageHeight = 3508, kScale = 5;

// The paths are fixed, so two runs at the same time would overwrite each other's files.
struct Files {
  std::string bmp = "/tmp/bench_auxlibs_page.bmp";
  std::string jpg = "/tmp/bench_auxlibs_page.jpg";
  std::string title = "/tmp/bench_auxlibs_title.bmp";
  std::string patch = "/tmp/bench_auxlibs_patch.bmp";
  std::vector<uint8_t> jpegBytes;
};

const Files& PageFiles() {
  static const Files files = [] {
    Files f;
    testkit::TitleLayout layout;
    layout.left = 120;
    layout.top = 60;
    layout.angle = 0.03;
    const picturefiles::Picture page = testkit::TitlePage(kPageWidth, kPageHeight, layout, kScale);
    picturefiles::SaveBmp24(f.bmp, page);
    picturefiles::SaveJpeg(f.jpg, page, 85);
    // The template gets the same layout and scale as the page, or its size would not match the
    // title drawn there.
    picturefiles::SaveBmp24(f.title, testkit::TitleTemplate(layout, kScale));
    // The JPEG is read back from disk so that libjpeg decodes exactly the bytes the locator is
    // given, without file access in its loop.
    std::FILE* in = std::fopen(f.jpg.c_str(), "rb");
    uint8_t buffer[65536];
    size_t n = 0;
    while (in != nullptr && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      f.jpegBytes.insert(f.jpegBytes.end(), buffer, buffer + n);
    }
    if (in != nullptr) std::fclose(in);
    C256BitMap patch;
    patch.Create(40, 40);
    // The values run from 60 to 60 + 117 + 39 = 216, so none wraps in a byte.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) patch.SetPixel(x, y, uint8_t(60 + 3 * x + y));
    patch.SaveToFile(f.patch);
    return f;
  }();
  return files;
}

// Modules are kept until the process ends, because function pointers taken from them must not
// outlive them. Growth of the vector moves only the owning pointers, not the loaded modules.
platform::Module* Library(const char* name) {
  static std::vector<platform::ModulePtr> kept;
  kept.emplace_back(platform::LoadModule(SUITE_LIB_DIR, name));
  return kept.back().get();
}

// Fn comes from the header's declaration through decltype, but nothing ties it to the name string:
// a mismatch would compile and call the function with the wrong signature.
template <class Fn>
Fn Entry(const char* library, const char* name) {
  return platform::GetProcAs<Fn>(Library(library), name);
}

void Locate(benchmark::State& state, const std::string& path) {
  const auto setTemplate = Entry<decltype(&TitleSetTemplateFile)>("TitleSeek.dll", "TitleSetTemplateFile");
  const auto locate = Entry<decltype(&TitleLocateTitle)>("TitleSeek.dll", "TitleLocateTitle");
  if (setTemplate == nullptr || locate == nullptr) {
    state.SkipWithError("TitleSeek.dll not found");
    return;
  }
  setTemplate(PageFiles().title.c_str());
  TitleLocateResult result{};
  for (auto _ : state) {
    if (locate(path.c_str(), &result) != 1) state.SkipWithError("title not located");
    benchmark::DoNotOptimize(result);
  }
  // Reports the skew of the last iteration, to be compared with the 0.03 the page was drawn with.
  state.counters["skew"] = result.skew;
}

void BM_LocateTitleBmp(benchmark::State& state) { Locate(state, PageFiles().bmp); }
void BM_LocateTitleJpeg(benchmark::State& state) { Locate(state, PageFiles().jpg); }

void BM_DecodeJpegLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = PageFiles().jpegBytes;
  std::vector<uint8_t> row(size_t(kPageWidth) * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // Must precede jpeg_create_decompress, which already reports errors through it. The standard
    // handler ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Belongs between these two calls: jpeg_read_header sets the default colour space, and
    // jpeg_start_decompress fixes the choice.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // jpeg_read_scanlines advances output_scanline. All rows must be read, since
    // jpeg_finish_decompress treats an early stop as an error.
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(row.data());
  }
}

void BM_RotateFile(benchmark::State& state) {
  const auto rotate = Entry<decltype(&TitleRotateFile)>("TitleSeek.dll", "TitleRotateFile");
  if (rotate == nullptr) {
    state.SkipWithError("TitleSeek.dll not found");
    return;
  }
  for (auto _ : state) {
    if (rotate(PageFiles().bmp.c_str(), "/tmp/bench_auxlibs_level.bmp", -0.03f) != 1) {
      state.SkipWithError("not written");
    }
  }
}

void BM_MakePdf417(benchmark::State& state) {
  const auto make = Entry<decltype(&Make)>("SymbolForge.dll", "Make");
  const auto depth = Entry<decltype(&SetColorDepth)>("SymbolForge.dll", "SetColorDepth");
  if (make == nullptr || depth == nullptr) {
    state.SkipWithError("SymbolForge.dll not found");
    return;
  }
  std::vector<unsigned char> data(600);
  // As 31 is odd, any 256 successive bytes hold every value once; i = 9 gives 279, stored as 23.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31);
  depth(int(state.range(0)));
  for (auto _ : state) make(data.data(), int(data.size()), "/tmp/bench_auxlibs_pdf417.bmp", 30, 3, 2);
  // The depth outlasts the call, so it is put back to 1 for whatever uses the library next.
  depth(1);
}

void BM_CheckFace(benchmark::State& state) {
  const auto check = Entry<decltype(&CheckFace)>("FaceProbe.dll", "CheckFace");
  if (check == nullptr) {
    state.SkipWithError("FaceProbe.dll not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(check(PageFiles().patch.c_str(), "/tmp/no-network.txt"));
}

}  // namespace

BENCHMARK(BM_LocateTitleBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateTitleJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateFile)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, and its value arrives as state.range(0), the bit depth.
BENCHMARK(BM_MakePdf417)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckFace)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
