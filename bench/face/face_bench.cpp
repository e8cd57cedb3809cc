// The head crop of one cut photo, the size a one-inch cell of a 300 dpi sheet gives (300 x 400):
// the face search, the eye search and the crop, in memory and along the file road of the
// single-photo cut (fixed pre-crop, eye crop, crop from the photo file); beside it OpenCV's
// frontal-face cascade on the grey of the same photo. Run with --benchmark_repetitions=9 (set
// below) and read the median rows.
//
// BM_KitHeadPhotos: the head photos of 300 cut cells of the test kit (portraits of varied framing,
// testkit/KitPortrait.h) made one after the other as the paste-card road makes them (one process,
// the generator running on), through the single-photo cut's steps, with its face check by ff.dll's
// face finder on the pre-crop and on the cell around it. A head photo holds the whole
// head when its crop (eye ratios 3.66, 2.30, 2.80) holds the portrait's head box, ear to ear and
// crown to chin. Counters: whole_head_pct, the share that does; in_range_pct, the share of photos
// whose face the search's ranges can reach at all (face centre and size as the eyes give them);
// whole_head_in_range_pct, the share of those that hold the head; ms_per_photo. Set
// FACE_BENCH_LIST to list the photos that do not hold the head, FACE_BENCH_FIRST_SEED to draw the
// cells from other seeds (1 unless set: seeds 1 to 300).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <string>

#include "face/face.h"
#include "headcut/ff.h"
#include "imaging/resample.h"
#include "testkit/KitPortrait.h"

namespace {

constexpr int kCutWidth = 300, kCutHeight = 400;

// The portrait framed as a cut cell: eyes 58 px apart with their midpoint at (125, 150), card
// paper in the right sixth.
cv::Mat CutPhoto() {
  const cv::Mat portrait = cv::imread(FACE_BENCH_PHOTO, cv::IMREAD_COLOR);
  if (portrait.empty()) return {};
  const double scale = 58.0 / (127 - 84), dx = 125 - 105.5 * scale, dy = 150 - 102 * scale;
  const cv::Mat m = (cv::Mat_<double>(2, 3) << scale, 0, dx, 0, scale, dy);
  cv::Mat cut;
  cv::warpAffine(portrait, cut, m, cv::Size(kCutWidth, kCutHeight), cv::INTER_LINEAR,
                 cv::BORDER_REPLICATE);
  cut.colRange(kCutWidth * 5 / 6, kCutWidth).setTo(cv::Scalar(250, 250, 250));
  return cut;
}

C24BitMap ToBitmap(const cv::Mat& bgr) {
  C24BitMap b;
  b.Create(bgr.cols, bgr.rows);
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      b.SetPixel(x, y, p[0], p[1], p[2]);
    }
  return b;
}

struct Photo {
  std::string folder, cutFile, preFile, outFile;
  cv::Mat mat;
  C24BitMap bitmap;
  Photo() {
    mat = CutPhoto();
    bitmap = ToBitmap(mat);
    folder = (std::filesystem::temp_directory_path() / "face-bench").string();
    std::filesystem::create_directories(folder);
    cutFile = folder + "/cut.bmp";
    preFile = folder + "/pre.bmp";
    outFile = folder + "/head.bmp";
    bitmap.SaveToFile(cutFile);
  }
  ~Photo() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Photo& ThePhoto() {
  static Photo photo;
  return photo;
}

void BM_HeadCropInMemory(benchmark::State& state) {
  const Photo& photo = ThePhoto();
  for (auto _ : state) {
    ResetFaceSearchProcess();
    C256BitMap grey;
    GrayWeighted(photo.bitmap, grey);
    int x = 0, y = 0, s = 0;
    EyePoint left, right;
    if (!LocateFace(grey, x, y, s) || !LocateEyes(grey, x, y, s, left, right)) {
      state.SkipWithError("no face");
      break;
    }
    const CropRect r = HeadCropFromFace(x, y, s, left, right, kDefaultEyeRatios);
    C24BitMap head;
    CopyRect24(photo.bitmap, head, r.x, r.y, r.w, r.h);
    benchmark::DoNotOptimize(head.pixels.get());
  }
}

void BM_HeadCropFromFiles(benchmark::State& state) {
  const Photo& photo = ThePhoto();
  for (auto _ : state) {
    ResetFaceSearchProcess();
    int x = 0, y = 0, w = 0, h = 0;
    C24BitMap head;
    if (!CropFixedHeadArea(photo.cutFile, photo.preFile) ||
        !ComputeHeadCrop(photo.preFile, &x, &y, &w, &h, kDefaultEyeRatios) ||
        !CropRotatedRectFromBmpFile(photo.cutFile, 5 + x, 5 + y, w, h, 0.0f, head) ||
        !head.SaveToFile(photo.outFile)) {
      state.SkipWithError("head crop failed");
      break;
    }
  }
}

void BM_OpenCvFrontalFaceCascade(benchmark::State& state) {
  const Photo& photo = ThePhoto();
  cv::CascadeClassifier cascade;
  if (!cascade.load(FACE_BENCH_CASCADE)) {
    state.SkipWithError("cascade not found");
    return;
  }
  for (auto _ : state) {
    cv::Mat grey;
    cv::cvtColor(photo.mat, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(grey, faces);
    benchmark::DoNotOptimize(faces.data());
  }
}

constexpr int kKitCells = 300;
constexpr int kPreCropOrigin = 5;

struct KitCell {
  C24BitMap bitmap;
  testkit::PortraitFace face;
  std::string description;
  uint64_t seed = 0;
};

const std::vector<KitCell>& KitCells() {
  static const std::vector<KitCell> cells = [] {
    const std::vector<testkit::PortraitSource> sources = testkit::KitPortraitSources(FACE_BENCH_PICTURES);
    const char* first = std::getenv("FACE_BENCH_FIRST_SEED");
    const uint64_t firstSeed = first ? std::strtoull(first, nullptr, 10) : 1;
    std::vector<KitCell> made;
    for (int i = 0; i < kKitCells; ++i) {
      const testkit::KitPortrait p = testkit::MakeKitCell(sources, firstSeed + uint64_t(i));
      KitCell c;
      c.bitmap.Create(p.width, p.height);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
          c.bitmap.SetPixel(x, y, q[2], q[1], q[0]);
        }
      c.face = p.face;
      c.description = p.description;
      c.seed = firstSeed + uint64_t(i);
      made.push_back(std::move(c));
    }
    return made;
  }();
  return cells;
}

// The face check of the head crop: ff.dll's face finder with the frontal-face cascade.
bool CascadeDetect(const uint8_t* rows, int width, int height, int stride, int& left, int& top, int& side) {
  return FindFaceGrey(rows, width, height, stride, FACE_BENCH_CASCADE, &left, &top, &side) == 0;
}

// The head crop of a cut cell as the single-photo cut makes it: the fixed pre-crop, the crop of
// the eyes found in it (checked), moved back by the pre-crop's origin.
bool KitHeadCrop(const C24BitMap& cell, CropRect& r) {
  C24BitMap block;
  if (!CropFixedHeadArea(cell, block) ||
      !ComputeHeadCrop(block, &r.x, &r.y, &r.w, &r.h, kDefaultEyeRatios, CascadeDetect,
                       PhotoSurround{&cell, kPreCropOrigin, kPreCropOrigin}))
    return false;
  r.x += kPreCropOrigin;
  r.y += kPreCropOrigin;
  return true;
}

bool HoldsHead(const CropRect& r, const testkit::PortraitFace& f) {
  return r.x <= f.left && r.y <= f.top && r.x + r.w >= f.right && r.y + r.h >= f.bottom;
}

// Whether the face search's ranges (centre x 35..55, y 50..70, size 23..45 of the 90-pixel-wide
// working picture) hold the face: its square as the template puts the eyes (0.536 sizes apart,
// 0.232 sizes below its top), in the pre-crop's working picture.
bool InSearchRanges(const C24BitMap& cell, const testkit::PortraitFace& f) {
  const double preWidth = double(int64_t(cell.width) * 350 / 395);
  const double factor = 90.0 / preWidth;
  const double d = std::hypot(f.rightEyeX - f.leftEyeX, f.rightEyeY - f.leftEyeY);
  const double size = d / (15.0 / 28), eyeY = (f.leftEyeY + f.rightEyeY) / 2;
  const double x = ((f.leftEyeX + f.rightEyeX) / 2 - kPreCropOrigin) * factor;
  const double y = (eyeY + size * (14 - 6.5) / 28 - kPreCropOrigin) * factor;
  return x >= 35 && x <= 55 && y >= 50 && y <= 70 && size * factor >= 23 && size * factor <= 45;
}

void BM_KitHeadPhotos(benchmark::State& state) {
  const std::vector<KitCell>& cells = KitCells();
  const bool list = std::getenv("FACE_BENCH_LIST") != nullptr;
  for (auto _ : state) {
    ResetFaceSearchProcess();
    int held = 0, inRange = 0, heldInRange = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < cells.size(); ++i) {
      const KitCell& c = cells[i];
      CropRect r;
      const bool holds = KitHeadCrop(c.bitmap, r) && HoldsHead(r, c.face);
      const bool reachable = InSearchRanges(c.bitmap, c.face);
      held += holds;
      inRange += reachable;
      heldInRange += holds && reachable;
      if (list && !holds)
        std::fprintf(stderr, "not held%s: seed %llu %s; head (%.0f %.0f %.0f %.0f) crop (%d %d %d %d)\n",
                     reachable ? " (in range)" : "", static_cast<unsigned long long>(c.seed), c.description.c_str(), c.face.left, c.face.top,
                     c.face.right, c.face.bottom, r.x, r.y, r.x + r.w, r.y + r.h);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double n = double(cells.size());
    state.counters["photos"] = n;
    state.counters["whole_head_pct"] = 100.0 * held / n;
    state.counters["in_range_pct"] = 100.0 * inRange / n;
    state.counters["whole_head_in_range_pct"] = inRange ? 100.0 * heldInRange / inRange : 0;
    state.counters["ms_per_photo"] = ms / n;
  }
}

BENCHMARK(BM_HeadCropInMemory)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadCropFromFiles)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenCvFrontalFaceCascade)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitHeadPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
