// The head crop of one cut photo, the size a one-inch cell of a 300 dpi sheet gives (300 x 400):
// the face search, the eye search and the crop, in memory and along the file road of the
// single-photo cut (fixed pre-crop, eye crop, crop from the photo file); beside it OpenCV's
// frontal-face cascade on the grey of the same photo. Run with --benchmark_repetitions=9 (set
// below) and read the median rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <string>

#include "face/face.h"
#include "imaging/resample.h"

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

BENCHMARK(BM_HeadCropInMemory)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadCropFromFiles)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenCvFrontalFaceCascade)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
