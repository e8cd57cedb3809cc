// eye_search.cpp - the dark-spot detector and the eye columns, rows and centroids.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "face/eye_search.h"
#include "face/face_search.h"
#include "platform/fp.h"

namespace {

using namespace eyesearch;
using platform::extended;

// Offsets of sixteen samples roughly ten pixels out from a centre, placed symmetrically so that no
// direction is favoured.
constexpr int kRing[16][2] = {{8, 8},  {-8, 8}, {8, -8}, {-8, -8}, {10, 0}, {-10, 0},
                              {0, 10}, {0, -10}, {9, 4}, {-9, 4},  {9, -4}, {-9, -4},
                              {4, 9},  {-4, 9}, {4, -9}, {-4, -9}};
// Taking the third smallest lets up to two ring samples be as dark as the centre, or darker,
// without cancelling its response.
constexpr int kRankTaken = 2;  // the third smallest ring sample
constexpr uint8_t kMarkStrong = 255, kMarkWeak = 200;
constexpr double kStrongShare = 0.8, kWeakShare = 0.6;

// Marks one half of the map by its own maximum and returns its column sums.
void MarkHalf(C256BitMap& map, int firstColumn, std::vector<int>& columnSums) {
  int peak = 0;
  for (int r = 0; r < kMapHeight; ++r)
    for (int c = firstColumn; c < firstColumn + kHalfWidth; ++c) peak = std::max<int>(peak, map.GetPixel(c, r));
  // Each half has its own peak, so a faint eye is still marked beside a strong one. With a peak of
  // 100, a value of 81 becomes 255, 70 becomes 200 and 50 becomes 0; a half that is all zero stays
  // zero because the tests are strict.
  const extended strong = kStrongShare * extended(peak), weak = kWeakShare * extended(peak);
  for (int c = firstColumn; c < firstColumn + kHalfWidth; ++c) {
    int sum = 0;
    for (int r = 0; r < kMapHeight; ++r) {
      const int v = map.GetPixel(c, r);
      const uint8_t mark = v > strong ? kMarkStrong : (v > weak ? kMarkWeak : 0);
      map.SetPixel(c, r, mark);
      sum += mark;
    }
    columnSums[c] = sum;
  }
}

// Both ends are included and ties keep the lowest index, so a range of equal sums returns from.
int FirstLargest(const std::vector<int>& values, int from, int to) {
  int best = from;
  for (int i = from + 1; i <= to; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

// The row with the largest sum over the 20 columns either side of column (counted twice).
int EyeRow(const C256BitMap& map, int column) {
  std::vector<int> rowSums(kMapHeight, 0);
  for (int r = 0; r < kMapHeight; ++r)
    for (int e = 0; e < kCentroidReach; ++e)
      rowSums[r] += map.GetPixel(column + e, r) + map.GetPixel(column - e, r);
  return FirstLargest(rowSums, 0, kMapHeight - 1);
}

// The weighted centre of the marks around (c, r); the axes are counted twice, (c, r) four times.
void Centroid(const C256BitMap& map, int& c, int& r) {
  int64_t w = 0, sx = 0, sy = 0;
  for (int a = 0; a < kCentroidReach; ++a)
    for (int b = 0; b < kCentroidReach; ++b) {
      const int xs[2] = {c - a, c + a}, ys[2] = {r - b, r + b};
      for (int px : xs)
        for (int py : ys) {
          const int v = map.GetPixel(px, py);
          w += v;
          sx += int64_t(v) * px;
          sy += int64_t(v) * py;
        }
    }
  // With no marks in reach, c and r keep their incoming values. Otherwise marks of 255 at column
  // 10 and 200 at column 13, counted equally often, give 5150 / 455, cut to 11.
  if (w != 0) {
    c = int(sx / w);
    r = int(sy / w);
  }
}

}  // namespace

void DarkSpotResponse(const C256BitMap& strip, C256BitMap& response) {
  if (strip.Empty() || response.Create(strip.width, strip.height) == 0) return;
  std::array<int, 16> ring{};
  for (int k = 0; k < strip.height; ++k)
    for (int j = 0; j < strip.width; ++j) {
      for (int i = 0; i < 16; ++i) ring[i] = strip.GetPixel(j + kRing[i][0], k + kRing[i][1]);
      std::nth_element(ring.begin(), ring.begin() + kRankTaken, ring.end());
      const int v = ring[kRankTaken] - strip.GetPixel(j, k);
      // Clamped before the cast, since a negative difference would wrap to a large response.
      response.SetPixel(j, k, uint8_t(v > 0 ? v : 0));
    }
}

bool LocateEyes(const C256BitMap& grey, int x, int y, int s, EyePoint& left, EyePoint& right) {
  if (grey.Empty() || s < 1) return false;
  const extended es = s;
  // The strip reaches a tenth of s beyond each side of the face. For x = 200, y = 150, s = 102 it
  // starts at (138, 112) and measures 122 by 30.
  const int left0 = platform::TruncInt(x - extended(s / 2) - 0.1 * es);
  const int top0 = platform::TruncInt(y - 0.5 * es + 0.13 * es);
  const int w = platform::TruncInt(1.2 * es), h = platform::TruncInt(0.3 * es);
  C256BitMap strip, response, map;
  // Resampling to a fixed size keeps the ring's reach the same share of the face whatever s is.
  if (!ResampleRect(grey, left0, top0, w, h, strip, kStripWidth, kStripHeight)) return false;
  DarkSpotResponse(strip, response);
  if (!ResampleRect(response, 0, 0, kStripWidth, kStripHeight, map, kMapWidth, kMapHeight))
    return false;

  std::vector<int> columnSums(kMapWidth, 0);
  MarkHalf(map, 0, columnSums);
  MarkHalf(map, kHalfWidth, columnSums);
  // The halves are searched separately, leaving out the outer kEdgeColumns, so one eye cannot be
  // picked twice.
  int cl = FirstLargest(columnSums, kEdgeColumns, kHalfWidth - 1);
  int cr = FirstLargest(columnSums, kHalfWidth, kMapWidth - kEdgeColumns - 1);
  int rl = EyeRow(map, cl);
  int rr = EyeRow(map, cr);
  // Refines the peak column and row, which must already be known because they centre the window.
  Centroid(map, cl, rl);
  Centroid(map, cr, rr);

  // The strip's corner again, untruncated, as -0.5 + 0.13 = -0.37. Map column kMapWidth / 2 thus
  // falls at about x.
  const extended originX = x - 0.6 * es, originY = y - 0.37 * es;
  left = {platform::TruncInt(originX + extended(cl) * s * 1.2 / kMapWidth),
          platform::TruncInt(originY + extended(rl) * s * 0.3 / kMapHeight)};
  right = {platform::TruncInt(originX + extended(cr) * s * 1.2 / kMapWidth),
           platform::TruncInt(originY + extended(rr) * s * 0.3 / kMapHeight)};
  return true;
}
