// face_check.cpp - the detector's check of the face search and the second search it can ask for.
#include "face/face_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "face/face_search.h"

namespace {

using facesearch::kRangeSize;
using facesearch::kRangeX;
using facesearch::kRangeY;
using facesearch::kWorkWidth;

// The search's square of a face against the detector's box: the same centre across, a little
// lower, and smaller (the detector's box takes in the brow and the chin).
constexpr double kCentreDrop = 0.585;  // centre below the box's top, in box sides
constexpr double kSizeScale = 0.72;    // the square's side in box sides
// The second search's window: rows below the face centre, in working-picture pixels, that the
// lowest candidate needs.
constexpr int kWindowRows = kRangeY.hi + kRangeSize.hi / 2 + 1;

// The scale of a photo's detector copy.
double DetectorScale(int photoWidth) {
  return std::min(1.0, double(facecheck::kDetectWidth) / photoWidth);
}

// The grey shrunk by scale, top row first.
std::vector<uint8_t> DetectorCopy(const C256BitMap& grey, double scale, int& width, int& height) {
  width = std::max(1, int(std::lround(grey.width * scale)));
  height = std::max(1, int(std::lround(grey.height * scale)));
  std::vector<uint8_t> rows(size_t(width) * size_t(height));
  // Box filter: each small pixel is the mean of the photo pixels it covers.
  for (int j = 0; j < height; ++j) {
    const int y0 = j * grey.height / height, y1 = std::max(y0 + 1, (j + 1) * grey.height / height);
    for (int i = 0; i < width; ++i) {
      const int x0 = i * grey.width / width, x1 = std::max(x0 + 1, (i + 1) * grey.width / width);
      int sum = 0;
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = grey.Row(y);
        for (int x = x0; x < x1; ++x) sum += row[x];
      }
      rows[size_t(j) * width + i] = uint8_t(sum / ((y1 - y0) * (x1 - x0)));
    }
  }
  return rows;
}

}  // namespace

FaceSquare SquareFromDetected(double left, double top, double side) {
  return {int(std::lround(left + side / 2)), int(std::lround(top + side * kCentreDrop)),
          int(std::lround(side * kSizeScale))};
}

namespace {

bool DetectScaled(const C256BitMap& grey, double scale, const FaceDetector& detect, DetectedBox& box) {
  int w = 0, h = 0;
  const std::vector<uint8_t> rows = DetectorCopy(grey, scale, w, h);
  int left = 0, top = 0, side = 0;
  if (!detect(rows.data(), w, h, w, left, top, side) || side < 1) return false;
  box = {left / scale, top / scale, side / scale};
  return true;
}

}  // namespace

bool DetectFace(const C256BitMap& grey, const FaceDetector& detect, DetectedBox& box) {
  if (!detect || grey.Empty()) return false;
  return DetectScaled(grey, DetectorScale(grey.width), detect, box);
}

bool DetectFaceAround(const PhotoSurround& around, int photoWidth, const FaceDetector& detect,
                      DetectedBox& box) {
  if (!detect || !around.picture || around.picture->Empty() || photoWidth < 1) return false;
  C256BitMap grey;
  GrayWeighted(*around.picture, grey);
  if (!DetectScaled(grey, DetectorScale(photoWidth), detect, box)) return false;
  box.left -= around.left;
  box.top -= around.top;
  return true;
}

bool SearchAbout(const C256BitMap& grey, const FaceSquare& about, FaceSquare& found) {
  const double midX = (kRangeX.lo + kRangeX.hi) / 2.0, midY = (kRangeY.lo + kRangeY.hi) / 2.0;
  const double midSize = (kRangeSize.lo + kRangeSize.hi) / 2.0;
  const double perWork = about.size / midSize;  // photo pixels per working-picture pixel
  const int width = int(std::lround(kWorkWidth * perWork));
  const int height = int(std::lround(kWindowRows * perWork)) + 1;
  const int left = int(std::lround(about.x - midX * perWork));
  const int top = int(std::lround(about.y - midY * perWork));
  C256BitMap window;
  if (about.size < 1 || width < 1 || height < 1 || !window.Create(width, height)) return false;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = window.Row(y);
    for (int x = 0; x < width; ++x) row[x] = grey.GetPixel(left + x, top + y);
  }
  thread_local FaceSearch search;
  FaceRandom own;
  int x = 0, y = 0, size = 0;
  if (!search.LocateFace(window, x, y, size, own)) return false;
  found = {left + x, top + y, size};
  return true;
}
