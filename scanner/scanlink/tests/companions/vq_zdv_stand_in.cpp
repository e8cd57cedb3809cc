// A recogniser library with the entries the SDK binds; it starts and recognises nothing.
#include <cstdint>

#include "platform/ordinals.h"

SUITE_EXPORT int zdv_initialize_cap(const char*, const char*) { return 0; }
SUITE_EXPORT int zdv_recognise_image_buff_cap(const uint8_t*, int, int, int, int, const char*,
                                              const char*, void*) {
  return 3;
}
SUITE_EXPORT int zdv_recognise_file_cap(const char*, int, const char*, const char*, void*) {
  return 3;
}
