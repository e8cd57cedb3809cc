// The page image of the OCR engine on an A4 page at 300 dpi (2480 x 3508): the steps every
// recognised page goes through.
//
//   BM_LoadColourPage   LoadFromDib of a 24-bit page: the colour binarisation of the whole page
//   BM_LoadGreyPage     the same for an 8-bit page
//   BM_Deskew1Bit       ApplySkew of a 1-bit page by one degree (two shears)
//   BM_DeskewColour     ApplySkew of a 24-bit page by one degree (RotateDibByAngle)
//   BM_ColourFrame      DetectColorFrame of a page with a red frame
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>

#include "area/page_image.h"

namespace {

using namespace area;

constexpr int32_t kW = 2480, kH = 3508;

bool Print(int x, int y) {
  const double yy = y - x * 0.0175;
  const int line = int(yy) % 70;
  return yy > 100 && x > 150 && x < kW - 150 && line < 24 && x % 150 < 120 && (x * 7 + int(yy) * 3) % 11 < 5;
}

bool Frame(int x, int y) {
  const bool in = x >= 800 && x <= 1800 && y >= 2000 && y <= 2800;
  const bool hole = x >= 808 && x <= 1792 && y >= 2008 && y <= 2792;
  return in && !hole;
}

HGLOBAL Page(int bits) {
  DibObject* d = DibCreate(bits == 8 ? kDibGray8 : kDibRgb24, kW, kH, nullptr, 0, 11811, 11811, kDibMemMoveable);
  for (int32_t y = 0; y < kH; ++y) {
    uint8_t* row = DibRow(d, y);
    for (int32_t x = 0; x < kW; ++x) {
      const int n = (x * 13 + y * 7) % 9;
      std::array<int, 3> c = Print(x, y) ? std::array<int, 3>{20 + n, 20 + n, 25 + n}
                             : Frame(x, y) ? std::array<int, 3>{210 + n, 30 + n, 35 + n}
                                           : std::array<int, 3>{245 + n, 243 + n, 240 + n};
      if (bits == 8) row[x] = uint8_t(c[0]);
      else row[3 * x] = uint8_t(c[2]), row[3 * x + 1] = uint8_t(c[1]), row[3 * x + 2] = uint8_t(c[0]);
    }
  }
  return DibToHandle(d);
}

HGLOBAL Copy(HGLOBAL h) {
  const size_t n = platform::GlobalSize(h);
  HGLOBAL c = platform::GlobalAlloc(platform::kGmemMoveable, n);
  std::memcpy(platform::GlobalLock(c), platform::GlobalLock(h), n);
  platform::GlobalUnlock(c);
  platform::GlobalUnlock(h);
  return c;
}

void LoadPage(benchmark::State& state, int bits) {
  HGLOBAL source = Page(bits);
  for (auto _ : state) {
    state.PauseTiming();
    HGLOBAL h = Copy(source);
    state.ResumeTiming();
    CPageImage page;
    benchmark::DoNotOptimize(page.LoadFromDib(h));
  }
  platform::GlobalFree(source);
}

void BM_LoadColourPage(benchmark::State& state) { LoadPage(state, 24); }
void BM_LoadGreyPage(benchmark::State& state) { LoadPage(state, 8); }

void BM_Deskew1Bit(benchmark::State& state) {
  CPageImage grey;
  grey.LoadFromDib(Page(8));
  CPageImage page;
  HGLOBAL plane = platform::GlobalAlloc(platform::kGmemMoveable, grey.PlaneBytes());
  std::memcpy(platform::GlobalLock(plane), platform::GlobalLock(grey.GetPlane()), grey.PlaneBytes());
  platform::GlobalUnlock(plane);
  platform::GlobalUnlock(grey.GetPlane());
  page.AttachPlane(plane, kW, kH);
  HGLOBAL dst = platform::GlobalAlloc(platform::kGmemMoveable, page.PlaneBytes());
  for (auto _ : state) page.ApplySkew(-1000, 17, 0, 0, kW, kH, dst);
  platform::GlobalFree(dst);
}

void BM_DeskewColour(benchmark::State& state) {
  CPageImage page;
  page.LoadFromDib(Page(24));
  for (auto _ : state) {
    HGLOBAL dst = platform::GlobalAlloc(platform::kGmemMoveable, 16);
    page.ApplySkew(-1000, 17, 0, 0, kW, kH, dst);
    platform::GlobalFree(dst);
  }
}

void BM_ColourFrame(benchmark::State& state) {
  CPageImage page;
  page.LoadFromDib(Page(24));
  for (auto _ : state) {
    PlaneRect frame{};
    benchmark::DoNotOptimize(page.DetectColorFrame(&frame));
  }
}

}  // namespace

BENCHMARK(BM_LoadColourPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGreyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deskew1Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourFrame)->Unit(benchmark::kMillisecond);
