// A document recogniser for tests: fills slots 0 to 15 with "s<k>" (slot 4 with "M"), leaves the
// other slots as it found them, and puts the head rectangle (5, 6, 45, 76) into slot 0.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ordinals.h"

namespace {

int Fill(uint8_t* result) {
  for (int k = 0; k < 16; ++k) {
    char* slot = reinterpret_cast<char*>(result) + 272 * k;
    if (k == 4)
      std::snprintf(slot, 256, "M");
    else
      std::snprintf(slot, 256, "s%d", k);
  }
  const int32_t head[4] = {5, 6, 45, 76};
  std::memcpy(result + 256, head, sizeof head);
  return 0;
}

}  // namespace

SUITE_EXPORT int misc_initialize(const char*, const char*) { return 0; }
SUITE_EXPORT int misc_recognise(const char*, int, uint8_t* result, const char*, const char*) {
  return Fill(result);
}
SUITE_EXPORT int misc_recognise_image_buff(const uint8_t*, int, int, int, int, uint8_t* result,
                                           const char*, const char*) {
  return Fill(result);
}
