// cpu_features.h - the processor features the face search's fast paths need, each asked once:
// AVX2 for the vectorised loops, SSE3 for the truncating x87 store.
#pragma once

namespace facesearch {

#if defined(__x86_64__) && defined(__GNUC__)
inline bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// FISTTP (SSE3) stores the x87 value truncated toward zero whatever the rounding mode.
inline bool HasTruncatingStore() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse3") != 0;
  }();
  return has;
}
#endif

}  // namespace facesearch
