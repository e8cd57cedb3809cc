// The codes of a paste card: an A4 sheet at 300 dpi with the card-kind DataMatrix in its header
// strip and 30 photo cells, each with a photo and its person's DataMatrix. One iteration reads the
// thresholded header strip and the 30 cell crops (after their JPEG round trip) as the locating
// and cutting steps do; the second benchmark runs ZXing-cpp directly on the same crops in memory.
#include <benchmark/benchmark.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bindings/code_reader_bindings.h"
#include "picturefiles/picture.h"
#include "platform/paths.h"
#include "program_folder.h"
#include "symbol_fixtures.h"

namespace {

constexpr int kSheetWidth = 2480, kSheetHeight = 3508;
constexpr int kColumns = 6, kRows = 5;
constexpr int kMargin = 60;

// A smooth head-and-shoulders blob on a light background, standing in for a glued photo.
picturefiles::Picture Photo(int w, int h, int seed) {
  picturefiles::Picture p;
  p.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / (w * 0.28), dy = (y - h * 0.4) / (h * 0.3);
      const bool head = dx * dx + dy * dy < 1, shoulders = y > h * 0.7;
      uint8_t* px = p.Row(y) + 3 * x;
      const int shade = (x * 7 + y * 3 + seed * 13) % 40;
      px[0] = uint8_t(head ? 120 + shade : shoulders ? 60 + shade : 200 + shade / 2);
      px[1] = uint8_t(head ? 150 + shade : shoulders ? 50 + shade : 190 + shade / 2);
      px[2] = uint8_t(head ? 200 + shade / 2 : shoulders ? 70 + shade : 150 + shade / 2);
    }
  return p;
}

picturefiles::Picture Crop(const picturefiles::Picture& sheet, int x, int y, int w, int h) {
  picturefiles::Picture c;
  c.Resize(w, h);
  for (int row = 0; row < h; ++row)
    std::copy_n(sheet.Row(y + row) + 3 * x, size_t(w) * 3, c.Row(row));
  return c;
}

struct PasteCard {
  fixtures::ProgramFolder folder;
  std::vector<std::string> files;               // header strip first, then the 30 cells
  std::vector<picturefiles::Picture> crops;     // the same pictures in memory
  std::vector<std::string> codes;

  PasteCard() {
    setenv("SUITE_LIB_DIR", SUITE_LIB_DIR, 0);
    folder.AddLibrary("dd.dll");
    platform::SetProgramFolder(folder.Path());
    picturefiles::Picture sheet = fixtures::Paper(kSheetWidth, kSheetHeight);
    const int stripHeight = kSheetWidth * 60 / 500;
    fixtures::PrintOptions headerPrint;
    headerPrint.modulePixels = 8;
    headerPrint.turnDegrees = 0.8;
    const std::string kind = fixtures::Gbk("岚拓1证照");
    fixtures::PasteIntoPicture(fixtures::PrintSymbol(fixtures::DataMatrixGrid(kind), headerPrint), sheet,
                               kSheetWidth / 2 - 100, 60);
    codes.push_back(kind);

    const int cellW = (kSheetWidth - 2 * kMargin) / kColumns;
    const int cellH = (kSheetHeight - stripHeight - 2 * kMargin) / kRows;
    std::vector<std::pair<int, int>> cellOrigins;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const int x = kMargin + c * cellW, y = stripHeight + kMargin + r * cellH;
        const int i = r * kColumns + c;
        fixtures::PasteIntoPicture(Photo(cellW - 80, cellH - 190, i), sheet, x + 40, y + 20);
        const std::string code = fixtures::Gbk("张三") + "2024" + std::to_string(1000 + i);
        fixtures::PrintOptions print;
        print.seed = uint32_t(100 + i);
        print.turnDegrees = 0.5 + (i % 5) * 0.3;
        fixtures::PasteIntoPicture(fixtures::PrintSymbol(fixtures::DataMatrixGrid(code), print), sheet,
                                   x + cellW - 170, y + cellH - 160);
        codes.push_back(code);
        cellOrigins.emplace_back(x, y);
      }

    // The header strip as locating thresholds it: blue above 128 is white, else black.
    picturefiles::Picture strip = Crop(sheet, 0, 0, kSheetWidth, stripHeight);
    for (size_t i = 0; i < strip.bgr.size(); i += 3) {
      const uint8_t v = strip.bgr[i] > 128 ? 255 : 0;
      strip.bgr[i] = strip.bgr[i + 1] = strip.bgr[i + 2] = v;
    }
    Add("Barhead.bmp", strip);
    // Each cell as the cutter hands it over: through a JPEG of quality 100 and back.
    for (size_t i = 0; i < cellOrigins.size(); ++i)
      Add("kk" + std::to_string(i) + ".bmp",
          RoundTrip(Crop(sheet, cellOrigins[i].first, cellOrigins[i].second, cellW, cellH)));
    // Cells whose code is missing: a photo alone, and blank paper.
    for (int i = 0; i < 5; ++i) {
      picturefiles::Picture cell = fixtures::Paper(cellW, cellH);
      fixtures::PasteIntoPicture(Photo(cellW - 80, cellH - 190, i), cell, 40, 20);
      photoOnly.push_back(folder.File("photo" + std::to_string(i) + ".bmp"));
      picturefiles::SaveBmp24(photoOnly.back(), RoundTrip(cell));
      blank.push_back(folder.File("blank" + std::to_string(i) + ".bmp"));
      picturefiles::SaveBmp24(blank.back(), RoundTrip(fixtures::Paper(cellW, cellH)));
    }
  }

  picturefiles::Picture RoundTrip(const picturefiles::Picture& picture) {
    const std::string jpeg = folder.File("_kkkk.jpg");
    picturefiles::SaveJpeg(jpeg, picture, 100);
    picturefiles::Picture back;
    picturefiles::LoadPicture(jpeg, back);
    return back;
  }

  std::vector<std::string> photoOnly, blank;

  void Add(const std::string& name, const picturefiles::Picture& picture) {
    files.push_back(folder.File(name));
    picturefiles::SaveBmp24(files.back(), picture);
    crops.push_back(picture);
  }
};

PasteCard& Card() {
  static PasteCard card;
  return card;
}

void BM_PasteCardCodesThroughBindings(benchmark::State& state) {
  PasteCard& card = Card();
  bindings::ResetDataMatrixBinding();
  int read = 0;
  for (auto _ : state) {
    read = 0;
    for (size_t i = 0; i < card.files.size(); ++i) {
      std::string text;
      if (bindings::DmDecode(card.files[i], text) >= 1 && text == card.codes[i]) ++read;
    }
  }
  state.counters["codes_read"] = read;
  state.counters["codes"] = double(card.files.size());
}

void BM_PasteCardCodesZXingDirect(benchmark::State& state) {
  PasteCard& card = Card();
  int read = 0;
  for (auto _ : state) {
    read = 0;
    for (size_t i = 0; i < card.crops.size(); ++i) {
      const picturefiles::Picture& p = card.crops[i];
      ZXing::DecodeHints hints;
      hints.setFormats(ZXing::BarcodeFormat::DataMatrix).setTryHarder(true).setTryRotate(true);
      const auto result = ZXing::ReadBarcode(ZXing::ImageView(p.bgr.data(), p.width, p.height, ZXing::ImageFormat::BGR), hints);
      if (result.isValid() && std::string(result.bytes().begin(), result.bytes().end()) == card.codes[i]) ++read;
    }
  }
  state.counters["codes_read"] = read;
  state.counters["codes"] = double(card.crops.size());
}

// One cell through the binding: with its code, with a photo and no code, blank paper.
void BM_OneCell(benchmark::State& state) {
  PasteCard& card = Card();
  bindings::ResetDataMatrixBinding();
  const std::vector<std::string>& files =
      state.range(0) == 0 ? std::vector<std::string>(card.files.begin() + 1, card.files.begin() + 6)
      : state.range(0) == 1 ? card.photoOnly
                            : card.blank;
  size_t next = 0;
  for (auto _ : state) {
    std::string text;
    benchmark::DoNotOptimize(bindings::DmDecode(files[next++ % files.size()], text));
  }
  state.SetLabel(state.range(0) == 0 ? "with code" : state.range(0) == 1 ? "photo, no code" : "blank");
}

BENCHMARK(BM_OneCell)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteCardCodesThroughBindings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteCardCodesZXingDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
