// fast_trunc.h - truncation toward zero of an extended value without switching the x87 rounding
// mode: the value is converted through double (one SSE conversion) and corrected by one exact
// comparison where the rounding to double crossed an integer. Same result as platform::TruncInt
// for every value within the integer's range; several times faster in the per-pixel loops.
#pragma once

#include <cstdint>

#include "platform/fp.h"

namespace facesearch {

template <typename Int>
inline Int Trunc(platform::extended v) {
  const double d = static_cast<double>(v);
  Int t = static_cast<Int>(d);
  // The rounding to double can only have crossed an integer when it landed on one; only then is
  // the extended value itself looked at (most pixels never reach the x87 comparison).
  if (static_cast<double>(t) == d) {
    if (v >= 0) {
      if (static_cast<platform::extended>(d) > v) --t;
    } else if (static_cast<platform::extended>(d) < v) {
      ++t;
    }
  }
  return t;
}

inline int TruncInt(platform::extended v) { return Trunc<int>(v); }
inline int64_t TruncInt64(platform::extended v) { return Trunc<int64_t>(v); }

}  // namespace facesearch
