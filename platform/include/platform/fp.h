// fp.h - the extended precision the system's arithmetic is defined in.
//
//   extended      long double with a 64-bit mantissa (x87 extended on x86-64)
//   TruncInt      truncation toward zero to int, as the system converts every value
//   ToFloat       rounding to float (a float kept in a record or a field)
//   TruncFloatInt a value rounded to float first, then truncated
//
// Bit-exact results need x86-64 with GCC or Clang; no -ffast-math.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

using extended = long double;
static_assert(std::numeric_limits<extended>::digits == 64,
              "the suite's arithmetic needs an 80-bit long double (x86-64 with GCC or Clang)");

inline int TruncInt(extended v) { return static_cast<int>(v); }
inline int64_t TruncInt64(extended v) { return static_cast<int64_t>(v); }
inline float ToFloat(extended v) { return static_cast<float>(v); }
inline int TruncFloatInt(extended v) { return static_cast<int>(static_cast<float>(v)); }

}  // namespace platform
