// Records.h - the recognisers' result records as the SDK reads them.
//
//   zdv_card_result   the identity-card recogniser's record (zdv/zdv.h): slot n (1..9) a GBK
//                     text of at most 256 bytes, the head rectangle at 2560
//   misc_result       the document recogniser's record: 24 slots of 272 bytes, slot k a GBK
//                     text of at most 256 bytes at 272 k; slot 0's bytes 256..271 hold the head
//                     rectangle (left, top, right, bottom)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zdv/zdv.h"

struct misc_result {
  uint8_t bytes[24 * 272];
};
static_assert(sizeof(misc_result) == 6528);

namespace scanlink {

// A text of at most `limit` bytes ending at its first zero byte.
inline std::string BoundedText(const char* text, size_t limit) {
  return std::string(text, strnlen(text, limit));
}

inline std::string CardSlot(const zdv_card_result& r, int n) { return BoundedText(r.slot[n], 256); }

inline std::string MiscSlot(const misc_result& r, int k) {
  return BoundedText(reinterpret_cast<const char*>(r.bytes) + 272 * k, 256);
}

inline int32_t MiscHead(const misc_result& r, int index) {
  int32_t v;
  std::memcpy(&v, r.bytes + 256 + 4 * index, 4);
  return v;
}

}  // namespace scanlink
