// plane_subtraction.cpp - a fitted brightness plane taken from a 28 x 28 patch, to the bit of
// the extended evaluation.
#include "plane_subtraction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FACE_PLANE_AVX2 1
#endif

#include "face/face_search.h"
#include "cpu_features.h"
#include "fast_trunc.h"
#include "platform/fp.h"

namespace {

using facesearch::kPatchPixels;
using facesearch::kTemplateSide;

constexpr int kPlaneOffset = 155;  // level a removed plane leaves behind

// What both ways of the first pass leave: every pixel's value where it is sure, and the pixels
// whose value lies too close to an integer for the double evaluation to decide.
struct FirstPass {
  uint8_t out[kPatchPixels];
  bool near[kPatchPixels];
  int nearCount = 0;
};

// The first pass one pixel after the other, in passes over each row that the compiler can
// vectorise.
void FirstPassScalar(const C256BitMap& patch, double c0, double c2, const double* columnTerm,
                     double margin, FirstPass& pass) {
  for (int r = 0; r < kTemplateSide; ++r) {
    const uint8_t* row = patch.Row(r);
    const double rowTerm = c0 * r;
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
      pass.out[i] = uint8_t(std::clamp(floorX[c] - 1, 0, 255));
      pass.near[i] = !sure;
      pass.nearCount += !sure;
    }
  }
}

#ifdef FACE_PLANE_AVX2
// The same first pass four pixels at a time: the same operations on the same doubles (sums,
// the clamp, truncation toward zero, the comparisons), so the same values and the same doubts.
__attribute__((target("avx2"))) void FirstPassAvx2(const C256BitMap& patch, double c0, double c2,
                                                   const double* columnTerm, double margin,
                                                   FirstPass& pass) {
  static_assert(kTemplateSide % 4 == 0);
  const __m256d offset = _mm256_set1_pd(double(kPlaneOffset)), plane = _mm256_set1_pd(c2);
  const __m256d low = _mm256_set1_pd(-1.0 - 2 * margin), high = _mm256_set1_pd(256.0 + 2 * margin);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d sureBelow = _mm256_set1_pd(1 - margin), sureAbove = _mm256_set1_pd(256 + margin);
  const __m256d marginV = _mm256_set1_pd(margin), oneLess = _mm256_set1_pd(1 - margin);
  const __m128i oneI = _mm_set1_epi32(1), zeroI = _mm_setzero_si128(), maxI = _mm_set1_epi32(255);
  for (int r = 0; r < kTemplateSide; ++r) {
    const uint8_t* row = patch.Row(r);
    const __m256d rowTerm = _mm256_set1_pd(c0 * r);
    for (int c = 0; c < kTemplateSide; c += 4) {
      int32_t four;
      std::memcpy(&four, row + c, 4);
      const __m256d p = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
      const __m256d level = _mm256_add_pd(_mm256_add_pd(rowTerm, _mm256_loadu_pd(columnTerm + c)), plane);
      const __m256d d = _mm256_sub_pd(_mm256_add_pd(p, offset), level);
      // min(max(d, low), high): d itself where it lies inside, as std::min and std::max give.
      const __m256d x = _mm256_add_pd(_mm256_min_pd(_mm256_max_pd(d, low), high), one);
      const __m128i floorX = _mm256_cvttpd_epi32(x);
      const __m256d above = _mm256_sub_pd(x, _mm256_cvtepi32_pd(floorX));
      const __m256d sure = _mm256_or_pd(
          _mm256_or_pd(_mm256_cmp_pd(x, sureBelow, _CMP_LT_OQ), _mm256_cmp_pd(x, sureAbove, _CMP_GT_OQ)),
          _mm256_and_pd(_mm256_cmp_pd(above, marginV, _CMP_GT_OQ), _mm256_cmp_pd(above, oneLess, _CMP_LT_OQ)));
      const __m128i value = _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(floorX, oneI), zeroI), maxI);
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(value, zeroI), zeroI);
      const int i = r * kTemplateSide + c;
      const int32_t packed = _mm_cvtsi128_si32(bytes);
      std::memcpy(pass.out + i, &packed, 4);
      const int doubtful = ~_mm256_movemask_pd(sure) & 15;
      for (int k = 0; k < 4; ++k) pass.near[i + k] = (doubtful >> k) & 1;
      pass.nearCount += __builtin_popcount(unsigned(doubtful));
    }
  }
}
#endif

}  // namespace

bool PlaneSubtractionVectorised() {
#ifdef FACE_PLANE_AVX2
  return facesearch::HasAvx2();
#else
  return false;
#endif
}

void SubtractIlluminationPlane(C256BitMap& patch, double c0, double c1, double c2) {
  SubtractIlluminationPlaneWith(patch, c0, c1, c2, PlaneSubtractionVectorised());
}

void SubtractIlluminationPlaneWith(C256BitMap& patch, double c0, double c1, double c2,
                                   bool vectorised) {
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
  FirstPass pass;
#ifdef FACE_PLANE_AVX2
  if (vectorised && facesearch::HasAvx2())
    FirstPassAvx2(patch, c0, c2, columnTerm, margin, pass);
  else
    FirstPassScalar(patch, c0, c2, columnTerm, margin, pass);
#else
  (void)vectorised;
  FirstPassScalar(patch, c0, c2, columnTerm, margin, pass);
#endif
  for (int i = 0; pass.nearCount > 0 && i < kPatchPixels; ++i) {
    if (!pass.near[i]) continue;
    const int r = i / kTemplateSide, c = i % kTemplateSide;
    extended v = patch.Row(r)[c] - ((extended(c0) * r + extended(c1) * c) + c2) + kPlaneOffset;
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    pass.out[i] = uint8_t(facesearch::TruncBounded<int>(v));  // v lies in [0, 255]
    --pass.nearCount;
  }
  for (int r = 0; r < kTemplateSide; ++r)
    std::memcpy(patch.Row(r), pass.out + r * kTemplateSide, kTemplateSide);
}
