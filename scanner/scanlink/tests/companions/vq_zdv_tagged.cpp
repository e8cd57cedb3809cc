// An identity-card recogniser for tests: kinds 1 and 2 fill slot n with the text "c<n>" and the
// head rectangle with the values of SCANLINK_TEST_HEAD ("left,right,top,bottom", default
// 10,60,20,90); any other kind is refused with 3. Start-up answers SCANLINK_TEST_ZDV_INIT
// (default 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ordinals.h"

namespace {

struct Result {
  char slot[10][256];
  int32_t head[4];
  uint8_t unused[144];
};
static_assert(sizeof(Result) == 2720);

int Fill(int kind, void* out) {
  if (kind != 1 && kind != 2) return 3;
  Result* r = static_cast<Result*>(out);
  std::memset(r, 0, sizeof *r);
  for (int n = 1; n <= 9; ++n) std::snprintf(r->slot[n], sizeof r->slot[n], "c%d", n);
  int head[4] = {10, 60, 20, 90};
  if (const char* text = std::getenv("SCANLINK_TEST_HEAD"))
    std::sscanf(text, "%d,%d,%d,%d", &head[0], &head[1], &head[2], &head[3]);
  std::memcpy(r->head, head, sizeof head);
  return 0;
}

}  // namespace

SUITE_EXPORT int zdv_initialize_cap(const char*, const char*) {
  const char* init = std::getenv("SCANLINK_TEST_ZDV_INIT");
  return init ? std::atoi(init) : 0;
}
SUITE_EXPORT int zdv_recognise_image_buff_cap(const uint8_t*, int, int, int, int kind, const char*,
                                              const char*, void* result) {
  return Fill(kind, result);
}
SUITE_EXPORT int zdv_recognise_file_cap(const char*, int kind, const char*, const char*,
                                        void* result) {
  return Fill(kind, result);
}
