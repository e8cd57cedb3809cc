// plane_subtraction.cpp - a fitted brightness plane taken from a 28 x 28 patch, to the bit of
// the extended evaluation.
#include "plane_subtraction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "face/face_search.h"
#include "fast_trunc.h"
#include "platform/fp.h"

namespace {

using facesearch::kPatchPixels;
using facesearch::kTemplateSide;

constexpr int kPlaneOffset = 155;  // level a removed plane leaves behind

}  // namespace

void SubtractIlluminationPlane(C256BitMap& patch, double c0, double c1, double c2) {
  using platform::extended;
  // A pixel is trunc(clamp(p - (c0 r + c1 c + c2) + 155, 0, 255)) evaluated in extended
  // precision: c0 r and c1 c exactly (a double times a number under 32), then four sums, each
  // rounded to 64 bits. The same expression in doubles differs from the exact value by less than
  // 4 M 2^-53, the extended one by less than 4 M 2^-64, where M bounds every magnitude on the way
  // (M = 27 (|c0| + |c1|) + |c2| + 410). Where the double value lies farther than 2^-48 M from
  // every integer, both lie strictly between the same two integers, and its floor, clamped, is
  // the pixel. Only a value closer to an integer than that is evaluated in extended precision.
  // The floor is taken of x = d + 1 with d held to [-1 - 2 margin, 256 + 2 margin] (that sum
  // rounds by at most 2^-45, far inside the margin, which is at least 2^-48 410): x below
  // 1 - margin is a pixel below 0 (0), x above 256 + margin one above 255 (255).
  const double magnitude = 27 * (std::fabs(c0) + std::fabs(c1)) + std::fabs(c2) + 410;
  const double margin = std::ldexp(magnitude, -48);
  double columnTerm[kTemplateSide];
  for (int c = 0; c < kTemplateSide; ++c) columnTerm[c] = c1 * c;
  uint8_t out[kPatchPixels];
  bool near[kPatchPixels];
  int nearCount = 0;
  for (int r = 0; r < kTemplateSide; ++r) {
    const uint8_t* row = patch.Row(r);
    const double rowTerm = c0 * r;
    // In passes over the row that the compiler can vectorise.
    double x[kTemplateSide];
    for (int c = 0; c < kTemplateSide; ++c) {
      const double d = (row[c] + double(kPlaneOffset)) - ((rowTerm + columnTerm[c]) + c2);
      x[c] = std::min(std::max(d, -1.0 - 2 * margin), 256.0 + 2 * margin) + 1;
    }
    int floorX[kTemplateSide];
    for (int c = 0; c < kTemplateSide; ++c) floorX[c] = int(x[c]);
    for (int c = 0; c < kTemplateSide; ++c) {
      const double above = x[c] - floorX[c];
      const bool sure = (x[c] < 1 - margin) | (x[c] > 256 + margin) |
                        ((above > margin) & (above < 1 - margin));
      const int i = r * kTemplateSide + c;
      out[i] = uint8_t(std::clamp(floorX[c] - 1, 0, 255));
      near[i] = !sure;
      nearCount += !sure;
    }
  }
  for (int i = 0; nearCount > 0 && i < kPatchPixels; ++i) {
    if (!near[i]) continue;
    const int r = i / kTemplateSide, c = i % kTemplateSide;
    extended v = patch.Row(r)[c] - ((extended(c0) * r + extended(c1) * c) + c2) + kPlaneOffset;
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    out[i] = uint8_t(facesearch::TruncBounded<int>(v));  // v lies in [0, 255]
    --nearCount;
  }
  for (int r = 0; r < kTemplateSide; ++r)
    std::memcpy(patch.Row(r), out + r * kTemplateSide, kTemplateSide);
}
