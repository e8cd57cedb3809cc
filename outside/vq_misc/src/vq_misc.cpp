/*
 * Each exported function ignores its unnamed arguments and returns a fixed constant, so null
 * pointers are accepted and the order of calls makes no difference.
 */
#include "vq_misc.h"

namespace {
constexpr int kStarted = 0;
constexpr int kNotRecognised = 1;
}  // namespace

VQ_MISC_API int misc_initialize(const char*, const char*) { return kStarted; }

VQ_MISC_API int misc_recognise(const char*, int, misc_result*, const char*, const char*) {
  return kNotRecognised;
}

VQ_MISC_API int misc_recognise_image_buff(const uint8_t*, int, int, int, int, misc_result*,
                                          const char*, const char*) {
  return kNotRecognised;
}
