// gray.cpp - the three grey conversions and the dark binarisation.
//
// The weighted grey is defined as trunc(0.30 * blue + 0.59 * green + 0.11 * red) with double
// constants summed in extended precision. Each double constant is an integer multiple of 2^-56
// (0.30 of 2^-54, 0.59 of 2^-53, 0.11 of 2^-56), so every product with a byte and every partial
// sum is an integer multiple of 2^-56 below 2^8: the 64-bit mantissa holds it exactly, and the
// extended sum is exactly S / 2^56 with S = Kb*blue + Kg*green + Kr*red, K = weight * 2^56.
//
// Each K differs from the decimal weight by a small integer: 100 * K = w * 2^56 + D with
// w = 30, 59, 11 and D = -80, -224, 4. So 100 * S = N * 2^56 + E with N = 30b + 59g + 11r and
// E = D . (b, g, r), |E| < 2^17. As N / 100 is either a whole number or at least 1/100 away from
// one, floor(S / 2^56) is N div 100, less one when N is a multiple of 100 and E is negative:
// (N - [E < 0]) div 100 for every colour. The two doubles' deficits make white 254, and every
// neutral (v, v, v) v - 1.
#include <cstdint>

#include "imaging/bitmap.h"
#include "platform/clones.h"

namespace {

constexpr double kBlueWeight = 0.30;
constexpr double kGreenWeight = 0.59;
constexpr double kRedWeight = 0.11;
constexpr int64_t kScale = int64_t(1) << 56;

// Exact: a double times a power of two, then an integer part that is the whole value.
constexpr int64_t Scaled(double weight) { return int64_t(weight * double(kScale)); }
constexpr int64_t kDeltaBlue = 100 * Scaled(kBlueWeight) - 30 * kScale;
constexpr int64_t kDeltaGreen = 100 * Scaled(kGreenWeight) - 59 * kScale;
constexpr int64_t kDeltaRed = 100 * Scaled(kRedWeight) - 11 * kScale;
static_assert(kDeltaBlue == -80 && kDeltaGreen == -224 && kDeltaRed == 4,
              "the weights' distances from 30/100, 59/100 and 11/100");
// E < 0 exactly when red < 20 * blue + 56 * green (E divided by 4).
constexpr int kBlueTerm = int(-kDeltaBlue / 4), kGreenTerm = int(-kDeltaGreen / 4);
constexpr int kRedTerm = int(kDeltaRed / 4);

inline uint8_t Weighted(unsigned b, unsigned g, unsigned r) {
  const uint16_t n = uint16_t(30 * b + 59 * g + 11 * r);  // at most 25500
  const uint16_t below = uint16_t(kRedTerm * r < kBlueTerm * b + kGreenTerm * g);
  return uint8_t(uint16_t(n - below) / 100);
}

template <typename PixelFn>
void Convert(const C24BitMap& source, C256BitMap& destination, PixelFn fn) {
  destination.Create(source.width, source.height);
  if (source.Empty() || destination.Empty()) return;
  for (int r = 0; r < source.height; ++r) {
    const uint8_t* s = source.pixels.get() + size_t(r) * source.stride;
    uint8_t* d = destination.pixels.get() + size_t(r) * destination.stride;
    for (int x = 0; x < source.width; ++x, s += 3) d[x] = fn(s[0], s[1], s[2]);
  }
}

}  // namespace

uint8_t GrayWeightedPixel(uint8_t blue, uint8_t green, uint8_t red) {
  return Weighted(blue, green, red);
}

// Cloned for wider vector units: integer arithmetic, identical results on every clone.
PLATFORM_CLONES void GrayWeightedRows(
    const uint8_t* __restrict src, int srcStride, uint8_t* __restrict dst, int dstStride,
    int width, int height) {
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = src + size_t(r) * srcStride;
    uint8_t* d = dst + size_t(r) * dstStride;
    for (int x = 0; x < width; ++x) d[x] = Weighted(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
  }
}

void GrayWeighted(const C24BitMap& source, C256BitMap& destination) {
  destination.Create(source.width, source.height);
  if (source.Empty() || destination.Empty()) return;
  GrayWeightedRows(source.pixels.get(), source.stride, destination.pixels.get(),
                   destination.stride, source.width, source.height);
}

void GrayByMaxChannel(const C24BitMap& source, C256BitMap& destination) {
  Convert(source, destination, [](uint8_t b, uint8_t g, uint8_t r) {
    const uint8_t m = b > g ? b : g;
    return m > r ? m : r;
  });
}

void GrayByMinChannel(const C24BitMap& source, C256BitMap& destination) {
  Convert(source, destination, [](uint8_t b, uint8_t g, uint8_t r) {
    const uint8_t m = b < g ? b : g;
    return m < r ? m : r;
  });
}

void BinarizeDark(const C256BitMap& source, int threshold, C256BitMap& destination) {
  if (&source == &destination) {
    // In place: the values are read before they are overwritten.
    if (source.Empty()) return;
    for (int r = 0; r < destination.height; ++r) {
      uint8_t* p = destination.pixels.get() + size_t(r) * destination.stride;
      for (int x = 0; x < destination.width; ++x) p[x] = p[x] <= threshold ? 1 : 0;
    }
    return;
  }
  destination.Create(source.width, source.height);
  if (source.Empty() || destination.Empty()) return;
  for (int r = 0; r < source.height; ++r) {
    const uint8_t* s = source.pixels.get() + size_t(r) * source.stride;
    uint8_t* d = destination.pixels.get() + size_t(r) * destination.stride;
    for (int x = 0; x < source.width; ++x) d[x] = s[x] <= threshold ? 1 : 0;
  }
}
