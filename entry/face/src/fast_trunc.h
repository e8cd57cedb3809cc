// fast_trunc.h - truncation toward zero of an extended value without switching the x87 rounding
// mode: one truncating store where the processor has it (SSE3), else the value is converted
// through double (one SSE conversion) and corrected by one exact comparison where the rounding
// to double crossed an integer. Same result as platform::TruncInt
// for every value within the integer's range; several times faster in the per-pixel loops.
#pragma once

#include <cstdint>

#include "cpu_features.h"
#include "platform/fp.h"

namespace facesearch {

// Through double, corrected where the rounding to double crossed an integer (it can only have
// when it landed on one; only then is the extended value itself looked at).
template <typename Int>
inline Int TruncThroughDouble(platform::extended v) {
  const double d = static_cast<double>(v);
  Int t = static_cast<Int>(d);
  if (static_cast<double>(t) == d) {
    if (v >= 0) {
      if (static_cast<platform::extended>(d) > v) --t;
    } else if (static_cast<platform::extended>(d) < v) {
      ++t;
    }
  }
  return t;
}

// For a finite v with |v| < 2^62 and its truncation inside Int (the per-pixel loops, whose
// values are bounded): no range check before the truncating store.
template <typename Int>
inline Int TruncBounded(platform::extended v) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (HasTruncatingStore()) {
    int64_t t;
    __asm__("fisttpll %0" : "=m"(t) : "t"(v) : "st");
    return static_cast<Int>(t);
  }
#endif
  return TruncThroughDouble<Int>(v);
}

template <typename Int>
inline Int Trunc(platform::extended v) {
  // Values inside int64_t's range truncate in one store; |v| < 2^62 leaves the conversion to
  // Int exact for every Int it is used with.
  if (v < 0x1p62L && v > -0x1p62L) return TruncBounded<Int>(v);
  return TruncThroughDouble<Int>(v);
}

inline int TruncInt(platform::extended v) { return Trunc<int>(v); }
inline int64_t TruncInt64(platform::extended v) { return Trunc<int64_t>(v); }

}  // namespace facesearch
