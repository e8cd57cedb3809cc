// skin_face.cpp - the skin mask, its profiles, the face box and the box crop.
#include "face/skin_face.h"

#include <cstdlib>
#include <vector>

#include "imaging/resample.h"
#include "platform/fp.h"

namespace {

using platform::extended;

// An open rectangle in the luma and tint plane: the comparisons are strict, so a pixel exactly on
// an edge is outside.
struct Box {
  double yLow, yHigh, iLow, iHigh;
  bool Holds(float y, float i) const { return y > yLow && y < yHigh && i > iLow && i < iHigh; }
};

constexpr Box kAlwaysSkin = {80, 240, 15, 100};
// These widen the accepted tint down to -10 for bright pixels, which would take in near-neutral
// greys, so IsSkin leaves them out when the background is grey.
constexpr Box kSkinOnColouredBackground[] = {
    {130, 240, -5, 25}, {150, 240, -7, 25}, {160, 240, -10, 25}, {115, 240, 0, 25}, {90, 240, 5, 25}};
constexpr Box kNeverSkin[] = {{60, 110, 52, 100}, {110, 120, 70, 85}, {85, 100, 45, 60}};
// The negative lower luma bounds let pure black (luma 0) pass the strict comparison.
constexpr Box kDark[] = {{-30, 30, -10, 10}, {-50, 85, -5, 26}};

constexpr int kSampleFirst = 20, kSampleSide = 4;  // background sample square 20..23
constexpr int kGreyLevel = 150, kGreyLevelReach = 25, kGreyTintReach = 20;
constexpr int kProfileCount = 30;   // a row above this many dark or skin pixels is the top
constexpr int kBandCount = 20;      // a column below this many band pixels ends the face

// The first column from `from` stepping by `step` within 0..width-1 whose count is below limit;
// `fallback` when there is none.
int FirstBelow(const std::vector<int>& counts, int from, int step, int limit, int fallback) {
  // The scan tests `from` itself first, and a limit of 0 matches no count, so it ends in the
  // fallback.
  for (int c = from; c >= 0 && c < int(counts.size()); c += step)
    if (counts[c] < limit) return c;
  return fallback;
}

}  // namespace

// The tint weights sum to 0.001, so a neutral pixel has a tint near zero: 150, 150, 150 gives luma
// 150 and tint 0.15.
SkinColour SkinColourOf(int red, int green, int blue) {
  const extended r = red, g = green, b = blue;
  return {float(0.299 * r + 0.587 * g + 0.114 * b), float(0.596 * r - 0.275 * g - 0.32 * b)};
}

bool IsSkin(float y, float i, bool greyBackground) {
  bool accepted = kAlwaysSkin.Holds(y, i);
  if (!greyBackground)
    for (const Box& box : kSkinOnColouredBackground) accepted = accepted || box.Holds(y, i);
  if (!accepted) return false;
  // Rejection comes last and overrides every acceptance: luma 90 with tint 50 lies in kAlwaysSkin
  // but also in the third box here, so it is not skin.
  for (const Box& box : kNeverSkin)
    if (box.Holds(y, i)) return false;
  return true;
}

bool IsDark(float y, float i) { return kDark[0].Holds(y, i) || kDark[1].Holds(y, i); }

bool IsGreyBackground(int red, int green, int blue) {
  const SkinColour c = SkinColourOf(red, green, blue);
  // Truncation goes toward zero, so the test accepts luma strictly between 125 and 175: 174.9
  // leaves 24 and passes, 175 leaves 25 and fails.
  return std::abs(platform::TruncInt(extended(c.y) - kGreyLevel)) < kGreyLevelReach &&
         std::abs(platform::TruncInt(c.i)) < kGreyTintReach;
}

SkinFaceBox LocateSkinFace(const C24BitMap& photo) {
  SkinFaceBox box;
  if (photo.Empty()) return box;
  const int W = photo.width, H = photo.height;

  int sum[3] = {0, 0, 0};  // blue, green, red
  for (int y = kSampleFirst; y < kSampleFirst + kSampleSide; ++y)
    for (int x = kSampleFirst; x < kSampleFirst + kSampleSide; ++x) {
      const uint8_t* p = photo.PixelAt(x, y);
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
    }
  const int samples = kSampleSide * kSampleSide;
  const bool grey = IsGreyBackground(sum[2] / samples, sum[1] / samples, sum[0] / samples);

  C256BitMap mask;
  if (mask.Create(W, H) == 0) return box;
  std::fill(mask.pixels.get(), mask.pixels.get() + mask.ByteSize(), uint8_t(0));
  std::vector<int> columnSkin(W, 0), rowSkin(H, 0), rowDark(H, 0);
  // Margins and the lowest quarter stay zero in the mask and profiles. At 200 x 400, columns 20 to
  // 180 and rows 0 to 299 are counted.
  const int firstColumn = W / 10, lastColumn = 9 * W / 10, rows = 3 * H / 4;
  for (int x = 0; x < W; ++x) {
    if (x < firstColumn || x > lastColumn) continue;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* p = photo.PixelAt(x, y);
      const SkinColour c = SkinColourOf(p[2], p[1], p[0]);
      if (IsSkin(c.y, c.i, grey)) {
        mask.SetPixel(x, y, 1);
        ++columnSkin[x];
        ++rowSkin[y];
      }
      // Tested apart from skin because one pixel can be both: luma 82 with tint 20 counts in both
      // row profiles.
      if (IsDark(c.y, c.i)) ++rowDark[y];
    }
  }

  int peak = 0;
  for (int x = 1; x < W; ++x)
    if (columnSkin[x] > columnSkin[peak]) peak = x;
  // Half the peak's count, rounded down. With a peak of 0 or 1 the threshold is 0, so both edges
  // fall back to the peak and the width is 0.
  const int threshold = columnSkin[peak] * 5 / 10;
  int left = FirstBelow(columnSkin, peak, -1, threshold, peak);
  int right = FirstBelow(columnSkin, peak, +1, threshold, peak);

  int top = 0;
  for (int y = 0; y < H; ++y)
    if (rowDark[y] > kProfileCount) {
      top = y;
      break;
    }
  // A dark row in the top twentieth, or none found (top still 0), is discarded, and the first row
  // with more than 30 skin pixels is taken instead.
  if (top < H / 20) {
    top = 0;
    for (int y = 0; y < H; ++y)
      if (rowSkin[y] > kProfileCount) {
        top = y;
        break;
      }
  }

  // The provisional width sets the height: edges 80 and 160 give 100, and the inclusive loop below
  // counts 101 rows.
  const int bandHeight = (right - left) * 5 / 4;
  std::vector<int> band(W, 0);
  for (int x = 0; x < W; ++x)
    for (int y = top; y <= top + bandHeight; ++y)
      if (mask.GetPixel(x, y) == 1) ++band[x];
  // The edges are searched again from the same peak using only the band's counts. If the peak
  // column itself has fewer than 20, both edges land on it and the box has no width.
  box.left = FirstBelow(band, peak, -1, kBandCount, left);
  box.right = FirstBelow(band, peak, +1, kBandCount, right);
  box.top = top;
  return box;
}

// The outputs are written only on success, but a photo without skin still counts as success.
bool LocateSkinFace(const std::string& bmpFile, int* left, int* right, int* top) {
  C24BitMap photo;
  if (!left || !right || !top || !photo.LoadFromFile(bmpFile)) return false;
  const SkinFaceBox box = LocateSkinFace(photo);
  *left = box.left;
  *right = box.right;
  *top = box.top;
  return true;
}

CropRect SkinCropBox(const SkinFaceBox& box, int W, int H, float widthRatio, float heightRatio,
                     float topRatio) {
  const int fw = box.right - box.left;
  const extended wr = widthRatio, hr = heightRatio, tr = topRatio;
  // With box 80 to 160, top 60 and ratios 2, 2.5 and 0.5, the face width is 80, giving x 40, y 20,
  // w 160 and h 200.
  int x = platform::TruncInt((box.left + box.right) * extended(0.5) - fw * wr * 0.5);
  int y = platform::TruncInt(box.top - fw * tr);
  int w = platform::TruncInt(fw * wr);
  int h = platform::TruncInt(fw * hr);
  // Moving a negative origin to 0 leaves the size alone, so the crop shifts inward instead of
  // shrinking.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (w < 0) w = 10;
  if (h < 0) h = 10;
  if (x > W) x = W / 2;
  if (y > H) y = H / 2;
  if (w > W) w = W;
  if (h > H) h = H;
  // Reached with a face box of no width, whose computed size is 0: half the photo is used.
  if (w <= 0) w = W / 2;
  if (h <= 0) h = H / 2;
  // The far edges are cut last because the replacements above can change both origin and size.
  if (x + w > W) w = W - x;
  if (y + h > H) h = H - y;
  return {x, y, w, h};
}

bool CropBySkinFaceBox(const C24BitMap& photo, C24BitMap& crop, float widthRatio,
                       float heightRatio, float topRatio, int origin[2]) {
  if (!origin || photo.Empty()) return false;
  const CropRect rect =
      SkinCropBox(LocateSkinFace(photo), photo.width, photo.height, widthRatio, heightRatio, topRatio);
  // The origin is stored before cropping, so it is set even when the crop then fails.
  origin[0] = rect.x;
  origin[1] = rect.y;
  return CropRotatedRect(photo, rect.x, rect.y, rect.w, rect.h, 0.0f, crop);
}

bool CropBySkinFaceBox(const std::string& srcBmp, const std::string& dstBmp, float widthRatio,
                       float heightRatio, float topRatio, int origin[2]) {
  C24BitMap photo, crop;
  if (!origin || !photo.LoadFromFile(srcBmp)) return false;
  return CropBySkinFaceBox(photo, crop, widthRatio, heightRatio, topRatio, origin) &&
         crop.SaveToFile(dstBmp);
}
