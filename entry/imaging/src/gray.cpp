// gray.cpp - the three grey conversions and the dark binarisation.
//
// The weighted grey is defined as trunc(0.30 * blue + 0.59 * green + 0.11 * red) with double
// constants summed in extended precision. Each double constant is an integer multiple of 2^-56
// (0.30 of 2^-54, 0.59 of 2^-53, 0.11 of 2^-56), so every product with a byte and every partial
// sum is an integer multiple of 2^-56 below 2^8: the 64-bit mantissa holds it exactly. The
// extended sum is therefore exact, and equals the integer sum of three tables scaled by 2^56,
// whose top byte is the truncated grey.
#include <cmath>

#include "imaging/bitmap.h"
#include "platform/fp.h"

namespace {

constexpr double kBlueWeight = 0.30;
constexpr double kGreenWeight = 0.59;
constexpr double kRedWeight = 0.11;
constexpr int kFixedShift = 56;

struct WeightTables {
  uint64_t blue[256], green[256], red[256];
  WeightTables() {
    for (int v = 0; v < 256; ++v) {
      blue[v] = uint64_t(std::ldexp(platform::extended(kBlueWeight) * v, kFixedShift));
      green[v] = uint64_t(std::ldexp(platform::extended(kGreenWeight) * v, kFixedShift));
      red[v] = uint64_t(std::ldexp(platform::extended(kRedWeight) * v, kFixedShift));
    }
  }
};

const WeightTables& Tables() {
  static const WeightTables tables;
  return tables;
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
  const WeightTables& t = Tables();
  return uint8_t((t.blue[blue] + t.green[green] + t.red[red]) >> kFixedShift);
}

void GrayWeighted(const C24BitMap& source, C256BitMap& destination) {
  const WeightTables& t = Tables();
  Convert(source, destination, [&t](uint8_t b, uint8_t g, uint8_t r) {
    return uint8_t((t.blue[b] + t.green[g] + t.red[r]) >> kFixedShift);
  });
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
