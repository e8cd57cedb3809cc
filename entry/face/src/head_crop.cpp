// head_crop.cpp - the eye-based crop rectangle, its plausibility check and the fixed pre-crop.
#include "face/head_crop.h"

#include <algorithm>
#include <cmath>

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

// Bounds about the detector's box, in box sides from its left and top edges.
struct HeadBounds {
  double left, top, right, bottom;
};
// The head (ear to ear, crown to chin) the detector's box stands for, with a little room: a crop
// must hold that much to hold the head.
constexpr HeadBounds kHead = {-0.05, -0.30, 1.05, 1.0};
// The room a checked crop keeps about the detector's box when the check has had to look again:
// each bound holds the ears, the hair or the chin for 19 faces in 20 of varied portraits (the box
// is narrower than a head with its ears and shorter than one with its hair). A crop short of them
// is grown by at most kMaxGrowth (its shape kept) and moved the least that gives it that room.
constexpr HeadBounds kRoom = {-0.15, -0.40, 1.15, 1.10};
constexpr double kMaxGrowth = 1.15;

// The eyes where a face square (centre fx, fy; size s) puts them.
void DefaultEyes(int fx, int fy, int s, EyePoint& left, EyePoint& right) {
  const int half = s / 2;
  const float faceLeft = float(fx - half), faceRight = float(fx + half);
  const extended es = s;
  left.x = platform::TruncFloatInt(faceLeft + kDefaultEyeInset * es);
  right.x = platform::TruncFloatInt(faceRight - kDefaultEyeInset * es);
  left.y = right.y = platform::TruncFloatInt(extended(fy - half) + kDefaultEyeDrop * es);
}

bool Holds(const CropRect& r, const DetectedBox& b, const HeadBounds& h) {
  return r.x <= b.left + h.left * b.side && r.y <= b.top + h.top * b.side &&
         r.x + r.w >= b.left + h.right * b.side && r.y + r.h >= b.top + h.bottom * b.side;
}

// The integer start of a span of length n that covers [lo, hi], nearest to start; false when n is
// too short.
bool CoveringStart(double start, int n, double lo, double hi, int& out) {
  const double first = std::ceil(hi - n), last = std::floor(lo);
  if (first > last) return false;
  out = int(std::clamp(std::round(start), first, last));
  return true;
}

// The crop grown about its centre by the least factor (at most kMaxGrowth) and moved the least
// that makes it hold the room of kRoom; false, and the crop untouched, when that asks for more.
bool GiveRoom(CropRect& r, const DetectedBox& b) {
  if (r.w < 1 || r.h < 1) return false;
  const double lo = b.left + kRoom.left * b.side, hi = b.left + kRoom.right * b.side;
  const double top = b.top + kRoom.top * b.side, bottom = b.top + kRoom.bottom * b.side;
  // Each span counted from the whole pixel at or before its start, so that a crop at whole pixels
  // can cover it.
  const double k = std::max({1.0, (hi - std::floor(lo)) / r.w, (bottom - std::floor(top)) / r.h});
  if (k > kMaxGrowth) return false;
  const int w = k > 1 ? int(std::ceil(r.w * k)) : r.w, h = k > 1 ? int(std::ceil(r.h * k)) : r.h;
  CropRect out{0, 0, w, h};
  if (!CoveringStart(r.x + (r.w - w) / 2.0, w, lo, hi, out.x) ||
      !CoveringStart(r.y + (r.h - h) / 2.0, h, top, bottom, out.y))
    return false;
  r = out;
  return true;
}

// The first of the check's other crops that holds the detector's head: those of a second search
// about the detector's face, of the detector's own square with the eyes found in it and of that
// square with the eyes where the face puts them, in turn. False, rect untouched, when none does.
bool HoldingCandidate(const C256BitMap& grey, const DetectedBox& box, const float ratios[3],
                      CropRect& rect) {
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
    if (Holds(r, box, kHead)) {
      rect = r;
      return true;
    }
  }
  if (about.size < 1) return false;
  EyePoint left, right;
  DefaultEyes(about.x, about.y, about.size, left, right);
  const CropRect r = HeadCropFromEyes(left, right, ratios);
  if (!Holds(r, box, kHead)) return false;
  rect = r;
  return true;
}

// The crop of the search's face and its eyes, held against the detector's head: when the detector
// finds a face (on the photo, else on the picture around it) whose head the crop does not hold,
// the first of the other crops that holds it replaces it, and the crop then kept is given the
// room of kRoom where a little growth and a shift can give it.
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
  if (Holds(rect, box, kHead)) return true;
  HoldingCandidate(grey, box, ratios, rect);
  GiveRoom(rect, box);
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
