// row_blend.h - the search's patch resampling in integers: for each output row, its two picture
// rows blended with integer weights, then pairs of neighbouring columns of the blended row.
#pragma once

#include <cstdint>

namespace facesearch {

// The rows, columns and weights of one patch (the first rows and columns of each array are
// used). Weights are in units of 2^-24.
struct PatchBlend {
  static constexpr int kMaxSide = 32;   // rows and columns of the output
  static constexpr int kMaxSpan = 256;  // columns read from each picture row
  int rows = 0, columns = 0;
  int span = 0;  // columns read, from top[r][0] and below[r][0] on
  const uint8_t* top[kMaxSide];
  const uint8_t* below[kMaxSide];
  uint32_t wBelow[kMaxSide];  // the row below's weight; the top row's is 2^24 - it
  int at[kMaxSide];           // the left neighbour of each column, 0 .. span - 1
  uint64_t wLeft[kMaxSide], wRight[kMaxSide];  // wLeft + wRight <= 2^24
  uint8_t* out[kMaxSide];
};

// For each row r: b[j] = top[r][j] (2^24 - wBelow[r]) + below[r][j] wBelow[r] for j < span
// (below 2^32, exact), then out[r][c] = (b[at[c]] wLeft[c] + b[at[c] + 1] wRight[c]) >> 48 (below
// 256, exact; b[span] is 0). vectorised: eight and four columns at a time (AVX2) where the
// processor has it, with the same integers.
void BlendPatch(const PatchBlend& patch, bool vectorised);
bool BlendPatchVectorised();

}  // namespace facesearch
