// clones.h - PLATFORM_CLONES: an AVX2 and a plain copy of a hot loop, chosen once when the library
// is loaded.
//
// Under ThreadSanitizer the loop is built once, plain: the loader runs the clones' resolver before
// the sanitizer's runtime is ready, and the instrumented resolver would crash the program.
#pragma once

#include "platform/sanitizer.h"

#ifdef PLATFORM_TSAN
#define PLATFORM_CLONES
#else
#define PLATFORM_CLONES __attribute__((target_clones("avx2", "default")))
#endif
