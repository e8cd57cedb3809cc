// gray.cpp - the three grey conversions and the dark binarisation.
//
// The weighted grey is defined as trunc(0.30 * blue + 0.59 * green + 0.11 * red) with double
// constants summed in extended precision. Each double constant is an integer multiple of 2^-56
// (0.30 of 2^-54, 0.59 of 2^-53, 0.11 of 2^-56), so every product with a byte and every partial
// sum is an integer multiple of 2^-56 below 2^8: the 64-bit mantissa holds it exactly. The
// extended sum is therefore exact: it equals the integer sum S of the weights scaled by 2^56 times
// the bytes, and the grey is S / 2^56 rounded down, formed below in 32-bit parts.
#include <cmath>
#include <cstring>

#include "imaging/bitmap.h"
#include "platform/fp.h"

namespace {

constexpr double kBlueWeight = 0.30;
constexpr double kGreenWeight = 0.59;
constexpr double kRedWeight = 0.11;
constexpr int kFixedShift = 56;
constexpr int kPartBits = 19;
constexpr uint32_t kPartMask = (1u << kPartBits) - 1;

// The scaled weights split into three parts of 19 bits, K = K2 * 2^38 + K1 * 2^19 + K0, so that the
// three part sums fit 32-bit lanes; the carries are then propagated exactly:
// floor(S / 2^56) = (A2 + (A1 + A0 / 2^19) / 2^19) / 2^18 with every division a floor.
struct SplitWeights {
  uint32_t part[3][3];  // [part][channel: blue, green, red]
  SplitWeights() {
    const double weights[3] = {kBlueWeight, kGreenWeight, kRedWeight};
    for (int c = 0; c < 3; ++c) {
      const uint64_t k = uint64_t(std::ldexp(platform::extended(weights[c]), kFixedShift));
      part[0][c] = uint32_t(k & kPartMask);
      part[1][c] = uint32_t((k >> kPartBits) & kPartMask);
      part[2][c] = uint32_t(k >> (2 * kPartBits));
    }
  }
};

const SplitWeights& Weights() {
  static const SplitWeights weights;
  return weights;
}

inline uint8_t Weighted(const uint32_t (&k)[3][3], uint32_t b, uint32_t g, uint32_t r) {
  const uint32_t a0 = k[0][0] * b + k[0][1] * g + k[0][2] * r;
  const uint32_t a1 = k[1][0] * b + k[1][1] * g + k[1][2] * r;
  const uint32_t a2 = k[2][0] * b + k[2][1] * g + k[2][2] * r;
  const uint32_t t1 = a1 + (a0 >> kPartBits);
  const uint32_t t2 = a2 + (t1 >> kPartBits);
  return uint8_t(t2 >> (kFixedShift - 2 * kPartBits));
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
  return Weighted(Weights().part, blue, green, red);
}

// Cloned for wider vector units: integer arithmetic, identical results on every clone.
__attribute__((target_clones("avx2", "default"))) void GrayWeightedRows(
    const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width, int height) {
  uint32_t k[3][3];
  std::memcpy(k, Weights().part, sizeof k);
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = src + size_t(r) * srcStride;
    uint8_t* d = dst + size_t(r) * dstStride;
    for (int x = 0; x < width; ++x) d[x] = Weighted(k, s[3 * x], s[3 * x + 1], s[3 * x + 2]);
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
