// One camera frame through the scanner SDK: conversion of the camera's Cb, Y0, Cr, Y1 frame to
// grey and to colour, correction of card type 0 under each light (the whole output), and the
// grid finder on a rendered chart. Run: build/bench/bench_scanner --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CalibrationData.h"
#include "CardTypes.h"
#include "Capture.h"
#include "Correction.h"
#include "GridFinder.h"
#include "Protocol.h"
#include "SdkObjects.h"
#include "testkit/CardCam.h"

namespace {

// Times the steps a camera frame goes through, each in its own benchmark: conversion to grey or
// colour, correction with a loaded calibration, and the search for the calibration grid. The
// conversions and the correction share this one card frame, rendered under white light on the
// first call and reused. The correction also needs a calibration, which is built, written to a
// file and loaded back once for both lights. Where a step receives writable input, the input is
// copied afresh with the timer paused.
const std::vector<uint8_t>& CardFrame() {
  static const std::vector<uint8_t> frame =
      testkit::RenderFrame(testkit::IdCardScene({}), testkit::CameraLight::kWhite);
  return frame;
}

void BM_ConvertToGrey(benchmark::State& state) {
  std::vector<uint8_t> grey(scanlink::kGreyFrameBytes);
  for (auto _ : state) {
    scanlink::ConvertToGrey(CardFrame().data(), grey.data());
    benchmark::DoNotOptimize(grey.data());
  }
}
BENCHMARK(BM_ConvertToGrey)->Unit(benchmark::kMillisecond);

void BM_ConvertToColour(benchmark::State& state) {
  std::vector<uint8_t> colour(scanlink::kColourFrameBytes);
  for (auto _ : state) {
    scanlink::ConvertToColour(CardFrame().data(), colour.data());
    benchmark::DoNotOptimize(colour.data());
  }
}
BENCHMARK(BM_ConvertToColour)->Unit(benchmark::kMillisecond);

// The default card types with a calibration of an evenly spaced grid and a uniform white card.
struct Calibration {
  imgcalib::CardTypeTable table;
  imgcalib::CalibState state;
  Calibration() {
    const std::string ini = "/tmp/bench_scanner_ZDV_Image_Process.ini";
    const std::string file = "/tmp/bench_scanner_brightness.dat";
    // A file left by an earlier run would otherwise be there for LoadConfiguration to find.
    std::remove(ini.c_str());
    imgcalib::LoadConfiguration(ini, table);
    zdv_calibrate_param block{};
    block.tag = imgcalib::kTag;
    for (int r = 0; r < 19; ++r)
      for (int c = 0; c < 25; ++c) block.x[r][c] = int16_t(64 + 48 * c), block.y[r][c] = int16_t(40 + 48 * r);
    imgcalib::CalibState built;
    built.header.irWidth = int16_t(table.Type0Width(imgcalib::kInfrared));
    built.header.irHeight = int16_t(table.Type0Height(imgcalib::kInfrared));
    built.header.whWidth = int16_t(table.Type0Width(imgcalib::kWhite));
    built.header.whHeight = int16_t(table.Type0Height(imgcalib::kWhite));
    imgcalib::BuildMaps(block, table, built);
    imgcalib::FindGainRegion(built);
    const std::vector<uint8_t> grey(scanlink::kGreyFrameBytes, 200), colour(scanlink::kColourFrameBytes, 200);
    imgcalib::BuildGainData(grey.data(), colour.data(), built);
    imgcalib::WriteBrightnessFile(file, built);
    // The benchmark uses the state read back from the file, not the one built here, and stops the
    // program if loading fails.
    if (imgcalib::LoadCalibration(block, file, table, state) != 0) std::abort();
  }
};

// Built on first use and then shared read-only, so both light variants run on the same
// calibration.
const Calibration& Loaded() {
  static const Calibration calibration;
  return calibration;
}

void BM_CorrectType0(benchmark::State& state) {
  const imgcalib::Light light = state.range(0) == 0 ? imgcalib::kInfrared : imgcalib::kWhite;
  const Calibration& c = Loaded();
  std::vector<uint8_t> frame(light == imgcalib::kWhite ? scanlink::kColourFrameBytes : scanlink::kGreyFrameBytes);
  if (light == imgcalib::kWhite)
    scanlink::ConvertToColour(CardFrame().data(), frame.data());
  else
    scanlink::ConvertToGrey(CardFrame().data(), frame.data());
  const imgcalib::CardTypeEntry& entry = c.table.At(0, light);
  // Rows have three bytes a pixel, rounded up to a multiple of 4: a width of 1001 gives 3003
  // bytes, padded to 3004. The same size is used for both lights.
  std::vector<uint8_t> out(static_cast<size_t>((entry.width * 3 + 3) / 4 * 4) * entry.height);
  std::vector<uint8_t> work = frame;
  for (auto _ : state) {
    state.PauseTiming();
    // CorrectFrame gets a writable pointer, so each pass starts from the unchanged frame; the copy
    // stays out of the measured time.
    work = frame;
    state.ResumeTiming();
    imgcalib::CorrectFrame(work.data(), light, entry, c.state, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CorrectType0)->Arg(0)->Arg(1)->ArgNames({"white"})->Unit(benchmark::kMillisecond);

void BM_FindGrid(benchmark::State& state) {
  auto luma = [](const std::vector<uint8_t>& f) {
    std::vector<uint8_t> g(f.size() / 2);
    // Brightness is in the odd bytes of Cb, Y0, Cr, Y1, so f[1] and f[3] become pixels 0 and 1 and
    // the result is half as long.
    for (size_t i = 0; i < g.size(); ++i) g[i] = f[2 * i + 1];
    return g;
  };
  const std::vector<uint8_t> chart = luma(testkit::RenderFrame(testkit::ChartScene(), testkit::CameraLight::kInfrared));
  const std::vector<uint8_t> white = luma(testkit::RenderFrame(testkit::WhiteCardScene(), testkit::CameraLight::kInfrared));
  for (auto _ : state) {
    state.PauseTiming();
    // The chart is handed over as writable memory, so each search gets its own copy, while the
    // white frame is passed read-only.
    std::vector<uint8_t> grid = chart;
    state.ResumeTiming();
    zdv_calibrate_param block{};
    // A failed search marks the run as an error, so its time is not reported as a valid result.
    if (imgcalib::FindGrid(grid.data(), white.data(), 1280, 1024, block) != 0) state.SkipWithError("grid not found");
  }
}
BENCHMARK(BM_FindGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
