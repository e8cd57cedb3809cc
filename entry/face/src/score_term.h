// score_term.h - one pixel's term of the face score's error, trunc(|t - k p| (255 - t)) in
// extended precision, computed in integers to the same bit.
#pragma once

#include <cmath>
#include <cstdint>

namespace facesearch {

// The score's factor k as m 2^-shift with m < 2^53. A patch's k lies in [0.6, 121667] (its
// pixel sum in [1, 784 * 255]), so shift lies in [36, 53]; k = 0 has m = shift = 0.
struct ScaleFactor {
  int64_t m = 0;
  int shift = 0;
  explicit ScaleFactor(double k) {
    if (k == 0) return;
    int e = 0;
    const double f = std::frexp(k, &e);  // k = f 2^e, f in [0.5, 1)
    m = int64_t(std::ldexp(f, 53));
    shift = 53 - e;
  }
};

// One pixel's error, trunc(|t - k p| (255 - t)) as the extended evaluation gives it, in integers.
// t - k p is exact in extended precision: (t 2^shift - m p) 2^-shift with a numerator under
// 2^61. The product with 255 - t, x units of 2^-shift with x under 2^69, is rounded to the 64
// bits of the extended significand (to nearest, ties to even) before the truncation drops the
// shift's bits. That rounding moves x by at most 2^4 and stays on multiples of 2^5, so it can
// change the truncation only when x lies within 2^5 below a multiple of 2^shift (shift >= 36):
// only there is it made.
inline int64_t RoundedTerm(unsigned __int128 x, int shift) {
  if (const uint64_t high = uint64_t(x >> 64); high != 0) {
    const int dropped = 64 - __builtin_clzll(high);  // bits beyond the significand's 64
    const unsigned __int128 unit = (unsigned __int128)1 << dropped;
    const unsigned __int128 rest = x & (unit - 1), half = unit >> 1;
    const bool up = rest > half || (rest == half && ((x >> dropped) & 1) != 0);
    x = x - rest + (up ? unit : 0);
  }
  return int64_t(x >> shift);
}

inline int64_t ErrorTerm(const ScaleFactor& k, int t, int p) {
  const int64_t n = (int64_t(t) << k.shift) - k.m * p;
  const unsigned __int128 x = (unsigned __int128)uint64_t(n < 0 ? -n : n) * unsigned(255 - t);
  const uint64_t unitsBelow = uint64_t(x) & ((uint64_t(1) << k.shift) - 1);
  if (__builtin_expect(unitsBelow + 32 > (uint64_t(1) << k.shift), 0)) return RoundedTerm(x, k.shift);
  return int64_t(x >> k.shift);
}

}  // namespace facesearch
