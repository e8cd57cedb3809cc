// score_sum.cpp - the face score's error of a patch, one pixel at a time or four at a time.
#include "score_sum.h"

#include <cstring>

#include "face/face_search.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FACE_SCORE_AVX2 1
#endif

#include "cpu_features.h"

namespace facesearch {
namespace {

int64_t PatchErrorScalar(const C256BitMap& templ, const C256BitMap& patch, const ScaleFactor& k) {
  int64_t error = 0;
  for (int r = 0; r < kTemplateSide; ++r) {
    const uint8_t* t = templ.Row(r);
    const uint8_t* p = patch.Row(r);
    for (int c = 0; c < kTemplateSide; ++c) error += ErrorTerm(k, t[c], p[c]);
  }
  return error;
}

#ifdef FACE_SCORE_AVX2
// Four pixels in 64-bit lanes. With m = mh 2^32 + ml, m p = mh p 2^32 + ml p; n = t 2^shift - m p
// and |n| < 2^61 as in ErrorTerm. x = |n| (255 - t) is held as H 2^32 + L with L < 2^32: from
// |n| = nh 2^32 + nl, L is the low half of nl b and H = nh b + (nl b >> 32) (b = 255 - t).
// For shift > 32, x >> shift is H >> (shift - 32), and x lies within 2^5 below a multiple of
// 2^shift (where ErrorTerm rounds first) only where H's low shift - 32 bits are all ones and
// L > 2^32 - 32: such a group of four is made by ErrorTerm itself.
__attribute__((target("avx2"))) int64_t PatchErrorAvx2(const C256BitMap& templ,
                                                       const C256BitMap& patch,
                                                       const ScaleFactor& k) {
  static_assert(kTemplateSide % 4 == 0);
  const __m128i shift = _mm_cvtsi32_si128(k.shift), high = _mm_cvtsi32_si128(k.shift - 32);
  const __m256i mh = _mm256_set1_epi64x(int64_t(uint64_t(k.m) >> 32));
  const __m256i ml = _mm256_set1_epi64x(int64_t(uint64_t(k.m) & 0xFFFFFFFFu));
  const __m256i full = _mm256_set1_epi64x(255), zero = _mm256_setzero_si256();
  const __m256i lowMask = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i highMask = _mm256_set1_epi64x(int64_t((uint64_t(1) << (k.shift - 32)) - 1));
  const __m256i nearLow = _mm256_set1_epi64x(int64_t(0xFFFFFFFFu - 32));  // L > 2^32 - 32 - 1
  __m256i sum = zero;
  int64_t rest = 0;
  for (int r = 0; r < kTemplateSide; ++r) {
    const uint8_t* t = templ.Row(r);
    const uint8_t* p = patch.Row(r);
    for (int c = 0; c < kTemplateSide; c += 4) {
      int32_t t4, p4;
      std::memcpy(&t4, t + c, 4);
      std::memcpy(&p4, p + c, 4);
      const __m256i tv = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(t4));
      const __m256i pv = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(p4));
      const __m256i mp = _mm256_add_epi64(_mm256_slli_epi64(_mm256_mul_epu32(mh, pv), 32),
                                          _mm256_mul_epu32(ml, pv));
      const __m256i n = _mm256_sub_epi64(_mm256_sll_epi64(tv, shift), mp);
      const __m256i sign = _mm256_cmpgt_epi64(zero, n);
      const __m256i magnitude = _mm256_sub_epi64(_mm256_xor_si256(n, sign), sign);
      const __m256i b = _mm256_sub_epi64(full, tv);
      const __m256i lowProduct = _mm256_mul_epu32(magnitude, b);  // nl b
      const __m256i highProduct = _mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), b);
      const __m256i h = _mm256_add_epi64(highProduct, _mm256_srli_epi64(lowProduct, 32));
      const __m256i l = _mm256_and_si256(lowProduct, lowMask);
      const __m256i doubt = _mm256_and_si256(
          _mm256_cmpeq_epi64(_mm256_and_si256(h, highMask), highMask), _mm256_cmpgt_epi64(l, nearLow));
      if (!_mm256_testz_si256(doubt, doubt)) {
        for (int i = 0; i < 4; ++i) rest += ErrorTerm(k, t[c + i], p[c + i]);
        continue;
      }
      sum = _mm256_add_epi64(sum, _mm256_srl_epi64(h, high));
    }
  }
  int64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sum);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + rest;
}
#endif

}  // namespace

bool PatchErrorVectorised() {
#ifdef FACE_SCORE_AVX2
  return HasAvx2();
#else
  return false;
#endif
}

int64_t PatchError(const C256BitMap& templ, const C256BitMap& patch, const ScaleFactor& k,
                   bool vectorised) {
#ifdef FACE_SCORE_AVX2
  // The lanes' form needs shift > 32; a patch's factor has shift 36 to 53 (k = 0 has 0).
  if (vectorised && k.shift > 32 && k.shift <= 53 && HasAvx2()) return PatchErrorAvx2(templ, patch, k);
#else
  (void)vectorised;
#endif
  return PatchErrorScalar(templ, patch, k);
}

}  // namespace facesearch
