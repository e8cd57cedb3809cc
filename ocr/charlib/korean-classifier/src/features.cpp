// The 392 directional contour features of a glyph: size normalisation with an aspect-dependent
// scale, contour steps into eight direction planes of 21 x 21 cells, a Gaussian-like blur to
// 7 x 7 and a byte per value. Integer arithmetic throughout; accumulators are 64-bit so that no
// glyph size can overflow them.
#include <cmath>

#include "kglyph/model.h"

namespace kglyph {
namespace {

constexpr int kFrame = 1024;
constexpr int kCells = 21;
constexpr int kOut = 7;
// The centres lie three cells apart while each window spans seven, so neighbouring outputs share
// input cells. The outermost windows reach from -2 to 22 and therefore overhang the plane.
constexpr int kCentres[kOut] = {1, 4, 7, 10, 13, 16, 19};
// Indexed by the absolute row and column distance from the centre. Mirrored to 7 x 7 the weights
// sum to 3173, so after the shift by 10 an evenly filled plane comes out at about 3.1 times its
// cell value.
constexpr int kBlur[4][4] = {{281, 213, 94, 24}, {213, 162, 72, 18}, {94, 72, 32, 8}, {24, 18, 8, 2}};

// T[i] = floor(1024 sin(pi i / 256)), i = 0..128.
const std::array<int, 129>& SineTable() {
  static const std::array<int, 129> table = [] {
    std::array<int, 129> t{};
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i <= 128; ++i) t[i] = static_cast<int>(std::floor(1024.0L * std::sin(pi * i / 256.0L)));
    // Both ends are set outright, so that a rounding error in pi or sin cannot floor 1024 to 1023.
    t[0] = 0;
    t[128] = 1024;
    return t;
  }();
  return table;
}

// 1024 sin(pi a / 1024) for a in 0..512.
int Sine(int a) {
  if (a >= 512) return 1024;
  const auto& t = SineTable();
  // One table entry covers four units of a, and values between entries are interpolated. Because a
  // is below 512 here, i + 1 is at most 128. For a = 256 the result is t[64] = 724.
  const int i = a / 4, r = a % 4;
  if (r == 0) return t[i];
  return (t[i] * (4 - r) + t[i + 1] * r) >> 2;
}

// Gives 32 sqrt(v). Small values are shifted before the root to keep the fraction: 724 gives the
// root of 741376, which is 861. Above 0x1FFFFF the shift follows the root, so results are
// multiples of 32.
std::int64_t Root(std::int64_t v) {
  if (v > 0x1FFFFF) return IntegerSqrt(v) << 5;
  return IntegerSqrt(v << 10);
}

// Normalised coordinate (0..1024) of every position 0..extent of one axis.
std::vector<int> AxisMap(int extent, int scale) {
  // Half the scaled extent, which centres the axis on 512. One pixel at scale 861 gets 0 - 430 +
  // 512 = 82.
  const int e = scale >> 1;
  std::vector<int> map(extent + 1);
  for (int x = 0; x < extent; ++x) {
    int X = ((scale * ((x << 10) / extent)) >> 10) - e + 512;
    if (X < 512 - e) X = 512 - e;
    // Keeps a pixel below the far edge. At full scale the largest value is 1023, and 21 * 1023 >>
    // 10 is 20, the last cell; 1024 would index cell 21.
    if (X >= 512 + e) X = 511 + e;
    map[x] = X;
  }
  map[extent] = 512 + e;
  return map;
}

}  // namespace

std::int64_t IntegerSqrt(std::int64_t v) {
  if (v <= 0) return 0;
  // The floating root is an estimate that the two loops correct to the exact floor. In double
  // precision 2^62 - 1 rounds up and gives 2^31, one too many.
  auto r = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

bool ComputeGlyphFeatures(const std::uint8_t* ink, int width, int height,
                          std::array<std::uint8_t, kFeatureCount>& features) {
  features.fill(0);
  // Work image with a one-pixel white border; 1 is ink.
  const int ww = width + 2, wh = height + 2;
  // The border lets the contour tests read all eight neighbours of an edge pixel without bounds
  // checks.
  std::vector<std::uint8_t> work(static_cast<std::size_t>(ww) * wh, 0);
  int left = ww, right = -1, top = wh, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!ink[static_cast<std::size_t>(y) * width + x]) continue;
      work[static_cast<std::size_t>(y + 1) * ww + x + 1] = 1;
      if (x + 1 < left) left = x + 1;
      if (x + 1 > right) right = x + 1;
      if (y + 1 < top) top = y + 1;
      if (y + 1 > bottom) bottom = y + 1;
    }
  }
  if (right < 0) return false;
  ++right;
  ++bottom;
  const int W = right - left, H = bottom - top;

  int scaleX = kFrame, scaleY = kFrame;
  if (W != H) {
    const int shorter = W < H ? W : H, longer = W < H ? H : W;
    // The side ratio becomes an angle, with 512 for a square. For 10 x 40, a is 128, the sine 391
    // and the scale 632, so the narrow side fills far more than its true quarter of the frame.
    // Below a ratio of 1:512 the scale is 0 and every pixel on that axis maps to 511.
    const int a = static_cast<int>(std::int64_t{shorter} * 512 / longer);
    const int s = static_cast<int>(Root(Sine(a)));
    (W < H ? scaleX : scaleY) = s;
  }
  const std::vector<int> mapX = AxisMap(W, scaleX), mapY = AxisMap(H, scaleY);
  auto fineX = [&](int x) { return std::int64_t{21} * mapX[x - left]; };
  auto fineY = [&](int y) { return std::int64_t{21} * mapY[y - top]; };

  std::vector<std::int64_t> planes(8 * kCells * kCells, 0);
  auto at = [&](int x, int y) { return work[static_cast<std::size_t>(y) * ww + x] != 0; };
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!at(x, y)) continue;
      const std::int64_t px = fineX(x), py = fineY(y);
      const int cell = static_cast<int>((py >> 10) * kCells + (px >> 10));
      auto step = [&](int plane, int qx, int qy) {
        const std::int64_t dx = fineX(qx) - px, dy = fineY(qy) - py;
        // The shift by 10 and the factor 32 in Root cancel out, so this adds the step length in
        // fine units, 1024 to a cell.
        planes[plane * kCells * kCells + cell] += Root((dy * dy + dx * dx) >> 10);
      };
      // A white side makes the pixel a contour point, which steps to the diagonal neighbour if
      // that is ink and otherwise to the straight one. The other three tests are this one turned
      // by 90 degrees, so one pixel can add up to four steps.
      if (!at(x + 1, y)) {
        if (at(x + 1, y + 1)) step(1, x + 1, y + 1);
        else if (at(x, y + 1)) step(2, x, y + 1);
      }
      if (!at(x, y + 1)) {
        if (at(x - 1, y + 1)) step(3, x - 1, y + 1);
        else if (at(x - 1, y)) step(4, x - 1, y);
      }
      if (!at(x - 1, y)) {
        if (at(x - 1, y - 1)) step(5, x - 1, y - 1);
        else if (at(x, y - 1)) step(6, x, y - 1);
      }
      if (!at(x, y - 1)) {
        if (at(x + 1, y - 1)) step(7, x + 1, y - 1);
        else if (at(x + 1, y)) step(0, x + 1, y);
      }
    }
  }

  for (int d = 0; d < 8; ++d) {
    const std::int64_t* plane = &planes[d * kCells * kCells];
    for (int k = 0; k < kOut; ++k) {
      for (int l = 0; l < kOut; ++l) {
        std::int64_t sum = 0;
        for (int i = kCentres[k] - 3; i <= kCentres[k] + 3; ++i) {
          // Cells outside the plane count as zero, so border outputs collect less weight.
          if (i < 0 || i >= kCells) continue;
          for (int j = kCentres[l] - 3; j <= kCentres[l] + 3; ++j) {
            if (j < 0 || j >= kCells) continue;
            sum += plane[i * kCells + j] * kBlur[std::abs(i - kCentres[k])][std::abs(j - kCentres[l])];
          }
        }
        // The cap joins smoothly, since 1250 / 5 is already 250.
        const std::int64_t v = sum >> 10;
        features[49 * d + 7 * k + l] = static_cast<std::uint8_t>(v < 1251 ? v / 5 : 250);
      }
    }
  }
  return true;
}

}  // namespace kglyph
