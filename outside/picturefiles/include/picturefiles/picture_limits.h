// picture_limits.h - the largest pictures the suite's readers take.
//
// Notes
//  1. kMaxSide pixels a side, kMaxPixels pixels in all and kMaxPixelBytes bytes of stored pixels
//     are the defaults of every reader's rules; a reader with limits of its own names them there.
#pragma once

#include <cstdint>

namespace picturefiles {

constexpr int kMaxSide = 60000;
constexpr int64_t kMaxPixels = int64_t(1) << 28;
constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 31;

}  // namespace picturefiles
