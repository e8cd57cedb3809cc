// Pdf417Patterns.h - the bar-space patterns of the PDF417 codewords and of the start and stop
// patterns.
//
// Index
//   kCodewordPatterns   [cluster 0, 3, 6][value 0..928], 17 modules each (generated at build time
//                       from data/codewords.txt)
//   kStartPattern, kStopPattern
//
// Notes
//  1. A pattern's most significant bit (bit 16, bit 17 for the stop pattern) is its leftmost
//     module; a set bit is a bar.
#pragma once

#include <cstdint>

namespace symbolforge {

constexpr int kCodewordCount = 929;
constexpr int kPatternModules = 17;
constexpr int kStopModules = 18;

extern const uint32_t kCodewordPatterns[3][kCodewordCount];

constexpr uint32_t kStartPattern = 0b11111111010101000;   // 17 modules
constexpr uint32_t kStopPattern = 0b111111101000101001;   // 18 modules

}  // namespace symbolforge
