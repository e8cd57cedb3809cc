// head_crop.cpp - the eye-based crop rectangle, its plausibility check and the fixed pre-crop.
#include "face/head_crop.h"

#include "face/face_check.h"
#include "face/face_search.h"
#include "imaging/resample.h"
#include "platform/fp.h"

namespace {

using platform::extended;

constexpr double kEyeInsetLimit = 0.335;   // an eye this far inside its side is not believed
constexpr double kDefaultEyeInset = 0.195;
constexpr double kDefaultEyeDrop = 0.21;
constexpr int kPreCropOrigin = 5;
constexpr int kPreCropWidthNum = 350, kPreCropWidthDen = 395;
constexpr int kPreCropHeightNum = 490, kPreCropHeightDen = 631;

struct FoundFace {
  int x = 0, y = 0, size = 0;
  EyePoint left, right;
};

bool FindFaceAndEyes(const C256BitMap& grey, FoundFace& found) {
  if (!LocateFace(grey, found.x, found.y, found.size) || found.size < 1) return false;
  return LocateEyes(grey, found.x, found.y, found.size, found.left, found.right);
}

bool FindFaceAndEyes(const C24BitMap& photo, FoundFace& found) {
  if (photo.Empty()) return false;
  C256BitMap grey;
  GrayWeighted(photo, grey);
  return FindFaceAndEyes(grey, found);
}

// The head (ear to ear, crown to chin) the detector's box stands for, in box sides from its left
// and top edges, with a little room: a crop must hold that much to hold the head.
constexpr double kHeadLeft = -0.05, kHeadTop = -0.30, kHeadRight = 1.05, kHeadBottom = 1.0;

// The eyes where a face square (centre fx, fy; size s) puts them.
void DefaultEyes(int fx, int fy, int s, EyePoint& left, EyePoint& right) {
  const int half = s / 2;
  const float faceLeft = float(fx - half), faceRight = float(fx + half);
  const extended es = s;
  left.x = platform::TruncFloatInt(faceLeft + kDefaultEyeInset * es);
  right.x = platform::TruncFloatInt(faceRight - kDefaultEyeInset * es);
  left.y = right.y = platform::TruncFloatInt(extended(fy - half) + kDefaultEyeDrop * es);
}

bool HoldsDetectedHead(const CropRect& r, const DetectedBox& b) {
  return r.x <= b.left + kHeadLeft * b.side && r.y <= b.top + kHeadTop * b.side &&
         r.x + r.w >= b.left + kHeadRight * b.side && r.y + r.h >= b.top + kHeadBottom * b.side;
}

// The crop of the search's face and its eyes, held against the detector's head: when the detector
// finds a face (on the photo, else on the picture around it) whose head the crop does not hold,
// the crops of a second search about the detector's face, of the detector's own square with the
// eyes found in it and of that square with the eyes where the face puts them are tried in turn,
// and the first that holds the head replaces it.
bool CheckedCrop(const C24BitMap& photo, const float ratios[3], const FaceDetector& detect,
                 const PhotoSurround& around, CropRect& rect) {
  if (photo.Empty()) return false;
  C256BitMap grey;
  GrayWeighted(photo, grey);
  FoundFace found;
  if (!FindFaceAndEyes(grey, found)) return false;
  rect = HeadCropFromFace(found.x, found.y, found.size, found.left, found.right, ratios);
  DetectedBox box;
  if (!DetectFace(grey, detect, box) && !DetectFaceAround(around, photo.width, detect, box))
    return true;
  if (HoldsDetectedHead(rect, box)) return true;
  const FaceSquare about = SquareFromDetected(box.left, box.top, box.side);
  FaceSquare candidates[2];
  int n = 0;
  if (SearchAbout(grey, about, candidates[n])) ++n;
  candidates[n++] = about;
  for (int i = 0; i < n; ++i) {
    const FaceSquare& f = candidates[i];
    EyePoint left, right;
    if (f.size < 1 || !LocateEyes(grey, f.x, f.y, f.size, left, right)) continue;
    const CropRect r = HeadCropFromFace(f.x, f.y, f.size, left, right, ratios);
    if (HoldsDetectedHead(r, box)) {
      rect = r;
      return true;
    }
  }
  if (about.size < 1) return true;
  EyePoint left, right;
  DefaultEyes(about.x, about.y, about.size, left, right);
  const CropRect r = HeadCropFromEyes(left, right, ratios);
  if (HoldsDetectedHead(r, box)) rect = r;
  return true;
}

}  // namespace

CropRect HeadCropFromEyes(const EyePoint& left, const EyePoint& right, const float ratios[3]) {
  const int d = right.x - left.x;
  const int eyeY = (left.y + right.y) / 2;
  const extended r0 = ratios[0], r1 = ratios[1], r2 = ratios[2];
  CropRect rect;
  rect.x = platform::TruncInt(((left.x + right.x) - d * r0) * 0.5);
  rect.y = platform::TruncInt(eyeY - d * r1);
  rect.w = platform::TruncInt(d * r0);
  rect.h = platform::TruncInt((r1 + r2) * d);
  return rect;
}

CropRect HeadCropFromFace(int fx, int fy, int s, EyePoint& left, EyePoint& right,
                          const float ratios[3]) {
  const int half = s / 2;
  const float faceLeft = float(fx - half), faceRight = float(fx + half);
  const float q1 = float((left.x - faceLeft) / s);
  const float q2 = float((faceRight - right.x) / s);
  if (q1 > kEyeInsetLimit || q2 > kEyeInsetLimit) DefaultEyes(fx, fy, s, left, right);
  return HeadCropFromEyes(left, right, ratios);
}

bool ComputeHeadCrop(const std::string& bmpFile, int* x, int* y, int* w, int* h,
                     const float ratios[3]) {
  C24BitMap photo;
  return photo.LoadFromFile(bmpFile) && ComputeHeadCrop(photo, x, y, w, h, ratios);
}

bool ComputeHeadCrop(const C24BitMap& photo, int* x, int* y, int* w, int* h, const float ratios[3],
                     const FaceDetector& detect) {
  return ComputeHeadCrop(photo, x, y, w, h, ratios, detect, PhotoSurround{});
}

bool ComputeHeadCrop(const C24BitMap& photo, int* x, int* y, int* w, int* h, const float ratios[3],
                     const FaceDetector& detect, const PhotoSurround& around) {
  if (!detect) return ComputeHeadCrop(photo, x, y, w, h, ratios);
  CropRect rect;
  if (!x || !y || !w || !h || !ratios || !CheckedCrop(photo, ratios, detect, around, rect))
    return false;
  *x = rect.x;
  *y = rect.y;
  *w = rect.w;
  *h = rect.h;
  return true;
}

bool ComputeHeadCrop(const C24BitMap& photo, int* x, int* y, int* w, int* h,
                     const float ratios[3]) {
  FoundFace found;
  if (!x || !y || !w || !h || !ratios || !FindFaceAndEyes(photo, found)) return false;
  const CropRect rect = HeadCropFromFace(found.x, found.y, found.size, found.left, found.right, ratios);
  *x = rect.x;
  *y = rect.y;
  *w = rect.w;
  *h = rect.h;
  return true;
}

bool LocateEyesInFile(const std::string& bmpFile, int* leftX, int* leftY, int* rightX,
                      int* rightY) {
  C24BitMap photo;
  return photo.LoadFromFile(bmpFile) && LocateEyesInPicture(photo, leftX, leftY, rightX, rightY);
}

bool LocateEyesInPicture(const C24BitMap& photo, int* leftX, int* leftY, int* rightX,
                         int* rightY) {
  FoundFace found;
  if (!leftX || !leftY || !rightX || !rightY || !FindFaceAndEyes(photo, found)) return false;
  *leftX = found.left.x;
  *leftY = found.left.y;
  *rightX = found.right.x;
  *rightY = found.right.y;
  return true;
}

bool CropFixedHeadArea(const C24BitMap& source, C24BitMap& block) {
  if (source.Empty()) return false;
  const int w = int(int64_t(source.width) * kPreCropWidthNum / kPreCropWidthDen);
  const int h = int(int64_t(source.height) * kPreCropHeightNum / kPreCropHeightDen);
  CopyRect24(source, block, kPreCropOrigin, kPreCropOrigin, w, h);
  return !block.Empty();
}

bool CropFixedHeadArea(const std::string& srcBmp, const std::string& dstBmp) {
  C24BitMap source, block;
  return source.LoadFromFile(srcBmp) && CropFixedHeadArea(source, block) &&
         block.SaveToFile(dstBmp);
}
