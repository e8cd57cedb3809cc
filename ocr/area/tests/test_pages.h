// test_pages.h - small generated pictures and helpers shared by the image-side tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "area/dib_kit.h"
#include "area/page_image.h"
#include "testkit/TestSupport.h"

namespace area_test {

using namespace area;

struct DibDeleter {
  void operator()(DibObject* d) const { DibFree(d); }
};
using DibPtr = std::unique_ptr<DibObject, DibDeleter>;

// Temporary folders and the build's libraries come from the suite's test support.
struct TempDir : testkit::TempFolder {
  TempDir() : testkit::TempFolder("area-test") {}
};

inline std::string LibDir() { return testkit::LibraryDirectory(); }

// A bitmap of the kind filled with pseudo-random pixels (palette kinds get a colour palette).
inline DibPtr RandomDib(uint32_t kind, int32_t w, int32_t h, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::vector<RGBQUAD> pal(256);
  for (auto& q : pal) q = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  DibPtr d(DibCreate(kind, w, h, pal.data(), 0, 11811, 11811, kDibMemMoveable));
  if (!d) return d;
  for (uint32_t i = 0; i < d->memory->bitsBytes; ++i) d->memory->bits[i] = uint8_t(rng());
  if (kind == kDib555)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) DibRow(d.get(), y)[2 * x + 1] &= 0x7F;
  return d;
}

inline void ExpectSamePixels(const DibObject* a, const DibObject* b, int tolerance = 0) {
  ASSERT_EQ(DibWidth(a), DibWidth(b));
  ASSERT_EQ(DibHeight(a), DibHeight(b));
  for (int32_t y = 0; y < DibHeight(a); ++y)
    for (int32_t x = 0; x < DibWidth(a); ++x) {
      uint8_t p[3] = {}, q[3] = {};
      DibGetPixel(a, p, x, y);
      DibGetPixel(b, q, x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(q[c])) > tolerance) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(p[c]) << " vs " << int(q[c]);
          return;
        }
    }
}

// A packed 24-bit DIB handle of w x h pixels from a colour function (x, y) -> {r, g, b}.
template <class Fn>
HGLOBAL MakeDib24(int32_t w, int32_t h, Fn colour, int32_t ppm = 0) {
  DibObject* d = DibCreate(kDibRgb24, w, h, nullptr, 0, ppm, ppm, kDibMemMoveable);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const auto c = colour(x, y);
      uint8_t* p = DibRow(d, y) + 3 * x;
      p[0] = c[2], p[1] = c[1], p[2] = c[0];
    }
  return DibToHandle(d);
}

// A packed 8-bit grey DIB handle from a function (x, y) -> level.
template <class Fn>
HGLOBAL MakeDib8(int32_t w, int32_t h, Fn level, int32_t ppm = 0) {
  DibObject* d = DibCreate(kDibGray8, w, h, nullptr, 0, ppm, ppm, kDibMemMoveable);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) DibRow(d, y)[x] = uint8_t(level(x, y));
  return DibToHandle(d);
}

// Pixel (x, y) of a page's plane.
inline bool Ink(const CPageImage& page, int32_t x, int32_t y) {
  LockedBlock p(page.GetPlane());
  const uint8_t* row = p.get() + size_t(y) * page.PlaneRowBytes();
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

inline std::vector<uint8_t> PlaneCopy(const CPageImage& page) {
  LockedBlock p(page.GetPlane());
  return std::vector<uint8_t>(p.get(), p.get() + page.PlaneBytes());
}

// A 1-bit page from a function (x, y) -> ink.
template <class Fn>
void AttachPlaneFrom(CPageImage& page, int32_t w, int32_t h, Fn ink) {
  const size_t rowBytes = (size_t(w) + 7) / 8;
  HGLOBAL plane = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, rowBytes * size_t(h));
  {
    LockedBlock p(plane);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (ink(x, y)) p.get()[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  page.AttachPlane(plane, w, h);
}

}  // namespace area_test
