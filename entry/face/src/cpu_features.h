// cpu_features.h - whether the processor has AVX2, asked once; the vectorised loops of the face
// search run only where it does.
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
#endif

}  // namespace facesearch
