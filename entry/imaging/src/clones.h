// clones.h - IMAGING_CLONES: an AVX2 and a plain copy of a hot loop, chosen once when the library
// is loaded.
//
// Under ThreadSanitizer the loop is built once, plain: the loader runs the clones' resolver before
// the sanitizer's runtime is ready, and the instrumented resolver would crash the program.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define IMAGING_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define IMAGING_CLONES
#endif
#endif
#ifndef IMAGING_CLONES
#define IMAGING_CLONES __attribute__((target_clones("avx2", "default")))
#endif
