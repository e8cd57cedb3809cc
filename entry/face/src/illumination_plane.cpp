// illumination_plane.cpp - the least-squares brightness plane of a 28 x 28 patch and its removal.
//
// The weights are the exact matrix (A^T A)^-1 A^T for A's rows (r, c, 1): every entry is a ratio of
// integers, computed here with integer arithmetic and rounded to eight significant digits before
// it becomes a double (the decimal text of the rounded value, read back).
#include <cstdlib>
#include <string>

#include "face/face_search.h"
#include "fast_trunc.h"
#include "platform/fp.h"
#include "plane_subtraction.h"

namespace {

using facesearch::kPatchPixels;
using facesearch::kTemplateSide;
using Int = __int128;

constexpr int kPlaneOffset = 155;     // level a removed plane leaves behind
constexpr int kCornerRows = 5;        // rows of the lower corner triangles
constexpr int kSignificantDigits = 8;

// |num| / den (den > 0) rounded to kSignificantDigits digits, as the nearest double.
double RoundSignificant(Int num, Int den) {
  if (num == 0) return 0.0;
  const bool negative = num < 0;
  const Int magnitude = negative ? -num : num;
  Int low = 1;
  for (int i = 1; i < kSignificantDigits; ++i) low *= 10;  // 10^7
  const Int high = low * 10;                                // 10^8
  int scale = 0;
  Int scaledNum = magnitude, scaledDen = den;
  while (scaledNum < low * scaledDen) {
    scaledNum *= 10;
    ++scale;
  }
  while (scaledNum >= high * scaledDen) {
    scaledDen *= 10;
    --scale;
  }
  const Int digits = (2 * scaledNum + scaledDen) / (2 * scaledDen);  // half up
  const std::string text = (negative ? "-" : "") + std::to_string(static_cast<long long>(digits)) +
                           "e" + std::to_string(-scale);
  return std::strtod(text.c_str(), nullptr);
}

struct CoefficientTable {
  std::array<std::array<double, 3>, kPatchPixels> weights{};

  CoefficientTable() {
    // M = A^T A over the rows (r, c, 1).
    Int m[3][3] = {};
    for (int r = 0; r < kTemplateSide; ++r)
      for (int c = 0; c < kTemplateSide; ++c) {
        const Int a[3] = {r, c, 1};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) m[i][j] += a[i] * a[j];
      }
    // M^-1 = adj(M) / det(M).
    Int adj[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        adj[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
      }
    Int det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
    const Int sign = det < 0 ? -1 : 1;
    det *= sign;
    for (int r = 0; r < kTemplateSide; ++r)
      for (int c = 0; c < kTemplateSide; ++c)
        for (int k = 0; k < 3; ++k) {
          const Int num = sign * (adj[k][0] * r + adj[k][1] * c + adj[k][2]);
          weights[r * kTemplateSide + c][k] = RoundSignificant(num, det);
        }
  }
};

}  // namespace

const std::array<std::array<double, 3>, kPatchPixels>& IlluminationPlaneCoefficients() {
  static const CoefficientTable table;
  return table.weights;
}

void RemoveIlluminationPlane(C256BitMap& patch) {
  if (patch.Empty() || patch.width != kTemplateSide || patch.height != kTemplateSide) return;
  const auto& w = IlluminationPlaneCoefficients();
  platform::extended s0 = 0, s1 = 0, s2 = 0;
  for (int r = 0; r < kTemplateSide; ++r) {
    const uint8_t* row = patch.Row(r);
    const auto* k = &w[size_t(r) * kTemplateSide];
    for (int c = 0; c < kTemplateSide; ++c) {
      const int p = row[c];
      s0 += platform::extended(k[c][0]) * p;
      s1 += platform::extended(k[c][1]) * p;
      s2 += platform::extended(k[c][2]) * p;
    }
  }
  SubtractIlluminationPlane(patch, double(s0), double(s1), double(s2));
  // Row 23 + m keeps m + 1 pixels of 155 at each end (row 27: columns 0..4 and 23..27).
  for (int m = 0; m < kCornerRows; ++m) {
    const int row = kTemplateSide - kCornerRows + m;
    for (int i = 0; i <= m; ++i) {
      patch.SetPixel(i, row, kPlaneOffset);
      patch.SetPixel(kTemplateSide - 1 - i, row, kPlaneOffset);
    }
  }
}
