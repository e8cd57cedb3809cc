// row_blend.cpp - the search's patch resampling in integers, one column at a time or eight and
// four at a time.
#include "row_blend.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 path needs x86-64 and the GNU target attribute; builds without them compile only the
// scalar path.
#define FACE_ROWS_AVX2 1
#endif

#include "cpu_features.h"

namespace facesearch {
namespace {

// The two weights must sum to 2^24, so a result is at most 255 * 2^24 and fits 32 bits. With
// pixels 10 and 20 and wBelow = 2^22 (a quarter), the entry is 12.5 * 2^24, its fraction kept for
// the column step.
void BlendRowsScalar(const uint8_t* top, const uint8_t* below, int from, int n, uint32_t wTop,
                     uint32_t wBelow, uint32_t* out) {
  for (int j = from; j < n; ++j) out[j] = uint32_t(top[j]) * wTop + uint32_t(below[j]) * wBelow;
}

// Row and column weights each carry 24 fraction bits, so shifting by 48 truncates to the pixel.
// The products need 64 bits.
void BlendColumnsScalar(const uint32_t* blended, const PatchBlend& p, int from, uint8_t* out) {
  for (int c = from; c < p.columns; ++c)
    out[c] = uint8_t((uint64_t(blended[p.at[c]]) * p.wLeft[c] +
                      uint64_t(blended[p.at[c] + 1]) * p.wRight[c]) >> 48);
}

void BlendPatchScalar(const PatchBlend& p) {
  uint32_t blended[PatchBlend::kMaxSpan + 1];
  // A column at the right edge still reads the entry after its own, if only with weight 0, so the
  // buffer has one entry past the span, set once because the row blends stop before it.
  blended[p.span] = 0;
  for (int r = 0; r < p.rows; ++r) {
    BlendRowsScalar(p.top[r], p.below[r], 0, p.span, (uint32_t(1) << 24) - p.wBelow[r],
                    p.wBelow[r], blended);
    BlendColumnsScalar(blended, p, 0, p.out[r]);
  }
}

#ifdef FACE_ROWS_AVX2
// Only this function is compiled for AVX2, so it must be called only after a processor check.
__attribute__((target("avx2"))) void BlendPatchAvx2(const PatchBlend& p) {
  uint32_t blended[PatchBlend::kMaxSpan + 1];
  blended[p.span] = 0;
  const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  for (int r = 0; r < p.rows; ++r) {
    // The rows: the low 32 bits of each product, which with their sum stay below 2^32.
    const uint32_t wBelow = p.wBelow[r], wTop = (uint32_t(1) << 24) - wBelow;
    const __m256i wt = _mm256_set1_epi32(int32_t(wTop)), wb = _mm256_set1_epi32(int32_t(wBelow));
    const uint8_t* top = p.top[r];
    const uint8_t* below = p.below[r];
    int j = 0;
    // Whole groups of eight only: loads stay inside the span and stores leave blended[span] alone.
    // A span of 29 leaves entries 24 to 28 to the scalar call.
    for (; j + 8 <= p.span; j += 8) {
      int64_t t8, b8;
      std::memcpy(&t8, top + j, 8);
      std::memcpy(&b8, below + j, 8);
      const __m256i t = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(t8));
      const __m256i b = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(b8));
      const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(t, wt), _mm256_mullo_epi32(b, wb));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(blended + j), v);
    }
    BlendRowsScalar(top, below, j, p.span, wTop, wBelow, blended);
    // The columns: a 64-bit gather at blended + at[c] holds both neighbours, the left one in
    // its low half; each is multiplied in full by the low half of its weight.
    uint8_t* out = p.out[r];
    int c = 0;
    for (; c + 4 <= p.columns; c += 4) {
      const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.at + c));
      const __m256i pair =
          _mm256_i32gather_epi64(reinterpret_cast<const long long*>(blended), index, 4);
      const __m256i left =
          _mm256_mul_epu32(pair, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.wLeft + c)));
      // The multiply reads only the low half of each 64-bit lane, so the right neighbour is
      // shifted down first.
      const __m256i right = _mm256_mul_epu32(
          _mm256_srli_epi64(pair, 32), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.wRight + c)));
      const __m256i sum = _mm256_srli_epi64(_mm256_add_epi64(left, right), 48);  // each below 256
      const __m128i four = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sum, lows));
      // The values are below 256, so neither saturating pack changes them.
      const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(four, four), _mm_setzero_si128());
      const int32_t word = _mm_cvtsi128_si32(bytes);
      std::memcpy(out + c, &word, 4);
    }
    BlendColumnsScalar(blended, p, c, out);
  }
}
#endif

}  // namespace

bool BlendPatchVectorised() {
#ifdef FACE_ROWS_AVX2
  return HasAvx2();
#else
  return false;
#endif
}

// The processor is checked again here, so passing true without AVX2 falls back to the scalar path.
// Both paths use exact integer arithmetic and give the same bytes.
void BlendPatch(const PatchBlend& patch, bool vectorised) {
#ifdef FACE_ROWS_AVX2
  if (vectorised && HasAvx2()) {
    BlendPatchAvx2(patch);
    return;
  }
#else
  (void)vectorised;
#endif
  BlendPatchScalar(patch);
}

}  // namespace facesearch
