// reduce.cpp - block averaging, then the image library's bilinear sampler.
#include <algorithm>
#include <vector>

#include "bitmap_files.h"
#include "imaging/resample.h"

namespace picopen {
namespace {

// Averages k x k blocks (the last block of a row or column may be smaller).
void AverageBlocks(const C24BitMap& source, int k, C24BitMap& destination) {
  // Rounded up so that leftover pixels get a block: width 10 with k 4 gives 3 blocks, the last 2
  // pixels wide.
  const int w = (source.width + k - 1) / k, h = (source.height + k - 1) / k;
  destination.Create(w, h);
  // Totals for one row of blocks, reused and cleared for each block row.
  std::vector<uint32_t> sums(static_cast<size_t>(w) * 3);
  std::vector<uint32_t> counts(static_cast<size_t>(w));
  for (int by = 0; by < h; ++by) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int y = by * k; y < std::min(source.height, (by + 1) * k); ++y) {
      const uint8_t* row = source.Row(y);
      for (int x = 0; x < source.width; ++x) {
        const size_t b = size_t(x / k);
        for (int c = 0; c < 3; ++c) sums[3 * b + size_t(c)] += row[3 * x + c];
        ++counts[b];
      }
    }
    uint8_t* out = destination.Row(by);
    // Divides by the pixels really counted, since edge blocks hold fewer than k * k. Adding half
    // the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
    for (size_t b = 0; b < size_t(w); ++b)
      for (int c = 0; c < 3; ++c) out[3 * b + size_t(c)] = uint8_t((sums[3 * b + size_t(c)] + counts[b] / 2) / counts[b]);
  }
}

}  // namespace

bool Reduce(const C24BitMap& source, int width, int height, C24BitMap& destination) {
  if (source.Empty() || width < 1 || height < 1 || width > imaging::kMaxSide || height > imaging::kMaxSide)
    return false;
  // The smaller ratio keeps the averaged picture at least as large as the target: 1000 x 800 to
  // 300 x 100 gives k = 3 and 334 x 267. Below 2, as when enlarging, the source is sampled
  // directly.
  const int k = std::min(source.width / width, source.height / height);
  C24BitMap averaged;
  const C24BitMap* from = &source;
  if (k >= 2) {
    AverageBlocks(source, k, averaged);
    from = &averaged;
  }
  if (destination.Create(width, height) == 0) return false;
  const double sx = double(from->width) / width, sy = double(from->height) / height;
  for (int j = 0; j < height; ++j) {
    // Maps pixel centres, not corners. Enlarging twofold gives 0.5 * 0.5 - 0.5 = -0.25 for the
    // first row; clamping to 0 keeps the index and the fraction from going negative.
    const double py = std::max(0.0, (j + 0.5) * sy - 0.5);
    const int y = int(py);
    uint8_t* out = destination.Row(j);
    for (int i = 0; i < width; ++i, out += 3) {
      const double px = std::max(0.0, (i + 0.5) * sx - 0.5);
      const int x = int(px);
      const Bgr24 p = BilinearPixel24(*from, x, y, float(px - x), float(py - y));
      out[0] = p.blue;
      out[1] = p.green;
      out[2] = p.red;
    }
  }
  return true;
}

}  // namespace picopen
