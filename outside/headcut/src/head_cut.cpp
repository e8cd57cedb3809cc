// head_cut.cpp - ff.dll's export number 10.
#include <algorithm>
#include <cctype>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "face_box.h"
#include "face_finder.h"
#include "headcut/ff.h"
#include "picturefiles/picture.h"
#include "platform/paths.h"

// Finds the largest face in a picture file, lays a box around it by two ratios and writes the box,
// scaled to the requested size, as BMP or JPEG; a second entry reports where the face lies in a
// caller's grey buffer. Cut loads, searches, places the box, scales and saves in that order and
// returns at the first failure, so the target is touched only by the final save. Both exported
// entries turn exceptions into status codes, so none crosses the library's boundary.
SUITE_ORDINALS({10, "HeadCutFile"}, {11, "FindFaceGrey"})

namespace headcut {
namespace {

bool EndsWithBmp(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // tolower is undefined for negative values, which the bytes of a non-ASCII name become where
  // char is signed.
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bmp";
}

int Cut(const char* source, const char* result, const char* model, int outWidth, int outHeight,
        float widthRatio, float topRatio, int quality) {
  if (!source || !*source || !result || !*result || !model || !*model) return kBadArguments;
  if (outWidth < 1 || outHeight < 1 || outWidth > kMaxOutSide || outHeight > kMaxOutSide)
    return kBadArguments;
  // NaN passes every ordinary comparison as false, so finiteness is tested first. topRatio may be
  // zero or negative: the box then starts at or below the face's top.
  if (!std::isfinite(widthRatio) || !std::isfinite(topRatio) || widthRatio <= 0) return kBadArguments;

  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(platform::GbkPathToUtf8(source), picture)) return kBadSource;
  // Wraps the pixels without copying them, so picture must outlive bgr and keep its buffer.
  const cv::Mat bgr(picture.height, picture.width, CV_8UC3, picture.bgr.data());

  const FaceSearch search = FindLargestFace(bgr, platform::GbkPathToUtf8(model));
  if (search.status == FindStatus::kNoModel) return kBadModel;
  if (search.status == FindStatus::kNoFace) return kNoFace;

  const Box box = BoxForFace(search.face.x, search.face.y, search.face.width, picture.width,
                             picture.height, outWidth, outHeight, widthRatio, topRatio);
  // Rounding can push an edge one pixel out. Left and top stop at the last pixel, which leaves at
  // least one for width and height, and the rectangle stays inside bgr as OpenCV demands of a
  // region.
  const int left = std::clamp(int(std::lround(box.left)), 0, picture.width - 1);
  const int top = std::clamp(int(std::lround(box.top)), 0, picture.height - 1);
  const int width = std::clamp(int(std::lround(box.width)), 1, picture.width - left);
  const int height = std::clamp(int(std::lround(box.height)), 1, picture.height - top);

  picturefiles::Picture out;
  if (!out.Resize(outWidth, outHeight)) return kBadArguments;
  // resize writes straight into out because this header already has the wanted size and type; with
  // a mismatch it would allocate a new buffer and out would stay unfilled.
  cv::Mat scaled(outHeight, outWidth, CV_8UC3, out.bgr.data());
  const bool shrinking = outWidth < width;
  cv::resize(bgr(cv::Rect(left, top, width, height)), scaled, scaled.size(), 0, 0,
             shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);

  const std::string target = platform::GbkPathToUtf8(result);
  const bool written = EndsWithBmp(target) ? picturefiles::SaveBmp24(target, out)
                                           : picturefiles::SaveJpeg(target, out, quality);
  return written ? kOk : kWriteFailed;
}

}  // namespace

// For a face at (100, 80) with side 100, ratios 2 and 0.5 and output 240x320, the box is 200 by
// 266.7 at (50, 30). In a picture 1000 wide and 200 high, fit is 0.75: the box becomes 150 by 200
// at (75, 55), and the last clamp moves its top to 0.
Box BoxForFace(double x, double y, double side, int pictureWidth, int pictureHeight, int outWidth,
               int outHeight, double widthRatio, double topRatio) {
  Box box;
  box.width = side * widthRatio;
  box.height = box.width * outHeight / outWidth;
  const double centreX = x + side / 2, centreY = y + side / 2;
  box.left = centreX - box.width / 2;
  box.top = y - side * topRatio;
  // Shrink about the face's centre until the box fits the picture.
  const double fit = std::min({1.0, pictureWidth / box.width, pictureHeight / box.height});
  if (fit < 1.0) {
    box.left = centreX - (centreX - box.left) * fit;
    box.top = centreY - (centreY - box.top) * fit;
    box.width *= fit;
    box.height *= fit;
  }
  // Move it inside.
  box.left = std::clamp(box.left, 0.0, pictureWidth - box.width);
  box.top = std::clamp(box.top, 0.0, pictureHeight - box.height);
  return box;
}

}  // namespace headcut

SUITE_EXPORT int HeadCutFile(const char* sourcePath, const char* resultPath, const char* modelPath,
                             int outWidth, int outHeight, float widthRatio, float topRatio,
                             int quality, int /*option*/) {
  try {
    return headcut::Cut(sourcePath, resultPath, modelPath, outWidth, outHeight, widthRatio,
                        topRatio, quality);
  } catch (...) {
    return headcut::kBadSource;
  }
}

SUITE_EXPORT int FindFaceGrey(const unsigned char* rows, int width, int height, int stride,
                              const char* modelPath, int* left, int* top, int* side) {
  using namespace headcut;
  if (!rows || !modelPath || !*modelPath || !left || !top || !side) return kBadArguments;
  if (width < 1 || height < 1 || width > kMaxOutSide || height > kMaxOutSide || stride < width)
    return kBadArguments;
  try {
    // The cast only satisfies Mat's constructor: the search reads these rows and equalises into a
    // picture of its own. The outputs are set only when a face is found.
    const cv::Mat grey(height, width, CV_8UC1, const_cast<unsigned char*>(rows), size_t(stride));
    const FaceSearch search = FindLargestFaceGrey(grey, platform::GbkPathToUtf8(modelPath),
                                                  kGreyMinNeighbours, kGreyMinSide, true);
    if (search.status == FindStatus::kNoModel) return kBadModel;
    if (search.status == FindStatus::kNoFace) return kNoFace;
    *left = search.face.x;
    *top = search.face.y;
    *side = search.face.width;
    return kOk;
  } catch (...) {
    return kBadModel;
  }
}
