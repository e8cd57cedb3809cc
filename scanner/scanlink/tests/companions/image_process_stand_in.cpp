// A correction library with the entries the SDK binds; it corrects nothing.
#include <cstdint>

#include "platform/ordinals.h"

SUITE_EXPORT int zdv_create_distort_data(uint8_t*, const uint8_t*, int, int, void*, int*) {
  return -3001;
}
SUITE_EXPORT int zdv_create_brightness_data(const uint8_t*, const uint8_t*, int, int, const void*,
                                            int, const char*) {
  return -3006;
}
SUITE_EXPORT int zdv_init_calibrate_param(const void*, int, const char*) { return -3006; }
SUITE_EXPORT int zdv_free_calibrate_param() { return 0; }
SUITE_EXPORT int zdv_image_process(uint8_t*, int, int, uint8_t*, int*, int*) { return -3005; }
