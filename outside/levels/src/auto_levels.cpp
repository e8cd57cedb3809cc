// auto_levels.cpp - per-channel histogram stretch.
#include <array>
#include <cstdint>

#include "levels/is.h"

namespace levels {

void AutoColorLevels(picturefiles::Picture& picture) {
  if (picture.Empty()) return;
  const size_t pixels = size_t(picture.width) * size_t(picture.height);
  // Rounds down: 1000 pixels give 5, and fewer than 200 give 0, so only unused end levels are cut.
  const size_t clip = size_t(double(pixels) * kClipFraction);
  for (int channel = 0; channel < 3; ++channel) {
    std::array<size_t, 256> histogram{};
    for (size_t i = 0; i < pixels; ++i) ++histogram[picture.bgr[3 * i + size_t(channel)]];
    int low = 0, high = 255;
    // Stops at the first level where the running count exceeds clip.
    for (size_t seen = histogram[0]; low < 255 && seen <= clip; seen += histogram[size_t(++low)]) {
    }
    for (size_t seen = histogram[255]; high > 0 && seen <= clip; seen += histogram[size_t(--high)]) {
    }
    // Also keeps the division by range below from dividing by zero.
    if (high <= low) continue;
    std::array<uint8_t, 256> map{};
    const int range = high - low;
    for (int v = 0; v < 256; ++v) {
      // Adding range / 2 rounds to nearest: with low 50 and high 150, level 75 gives (6375 + 50) /
      // 100 = 64.
      const int stretched = v <= low ? 0 : (v >= high ? 255 : ((v - low) * 255 + range / 2) / range);
      map[size_t(v)] = uint8_t(stretched);
    }
    for (size_t i = 0; i < pixels; ++i) {
      uint8_t& value = picture.bgr[3 * i + size_t(channel)];
      value = map[value];
    }
  }
}

}  // namespace levels
