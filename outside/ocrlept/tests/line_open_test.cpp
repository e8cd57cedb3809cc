// OpenByLine against Leptonica's brick opening on pictures of random ink and of long strokes.
#include <gtest/gtest.h>

#include <random>

#include "ocrlept/line_open.h"

namespace {

using ocrlept::PixPtr;

// A picture of scattered ink with horizontal and vertical strokes of random lengths, some of
// them reaching the edges.
PixPtr Picture(int w, int h, double density, std::mt19937& rng) {
  PixPtr pix(pixCreate(w, h, 1));
  std::uniform_real_distribution<double> unit(0, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (unit(rng) < density) pixSetPixel(pix.get(), x, y, 1);
  // Starts lie up to 10 pixels outside and lengths run up to 10 past the longer side, so a stroke
  // can be cut by an edge or cross the whole picture. For 31 x 7, x0 is -10 to 41 and n is 1 to
  // 41.
  std::uniform_int_distribution<int> xs(-10, w + 10), ys(-10, h + 10), lengths(1, std::max(w, h) + 10);
  for (int k = 0; k < 12; ++k) {
    const int x0 = xs(rng), y0 = ys(rng), n = lengths(rng);
    const bool across = k % 2 == 0;
    for (int i = 0; i < n; ++i) {
      const int x = across ? x0 + i : x0, y = across ? y0 : y0 + i;
      if (x >= 0 && x < w && y >= 0 && y < h) pixSetPixel(pix.get(), x, y, 1);
    }
  }
  return pix;
}

TEST(OpenByLine, GivesTheBrickOpeningOfLeptonica) {
  // One generator feeds every case in turn, so adding or reordering a case changes the pictures of
  // those after it.
  std::mt19937 rng(42);
  struct Case { int w, h; double density; };
  // Widths 31, 32 and 33 straddle the 32-bit words Leptonica packs rows into; heights 40 and 65 do
  // not divide evenly either.
  const Case cases[] = {{1, 1, 0.5}, {31, 7, 0.9}, {32, 40, 0.7}, {33, 65, 0.95}, {95, 13, 0.6},
                        {100, 100, 0.98}, {200, 150, 0.02}, {257, 90, 0.99}};
  // Length 1 must keep every pixel, while 120 exceeds both sides of the 100 x 100 picture.
  const int lengths[] = {1, 2, 3, 8, 13, 32, 33, 64, 75, 120};
  for (const Case& c : cases)
    for (const int length : lengths) {
      PixPtr pix = Picture(c.w, c.h, c.density, rng);
      for (const bool horizontal : {true, false}) {
        PixPtr want(horizontal ? pixOpenBrick(nullptr, pix.get(), length, 1) : pixOpenBrick(nullptr, pix.get(), 1, length));
        PixPtr got = ocrlept::OpenByLine(pix.get(), length, horizontal);
        // A null on either side ends the test here, before pixEqual needs both pictures.
        ASSERT_TRUE(want && got);
        l_int32 same = 0;
        pixEqual(want.get(), got.get(), &same);
        EXPECT_TRUE(same) << c.w << "x" << c.h << " length " << length << (horizontal ? " along rows" : " down columns");
      }
    }
}

TEST(OpenByLine, RefusesWhatItCannotOpen) {
  PixPtr grey(pixCreate(10, 10, 8));
  EXPECT_EQ(ocrlept::OpenByLine(grey.get(), 5, true), nullptr);
  PixPtr bits(pixCreate(10, 10, 1));
  // Depth is valid here, so only the zero length can cause the refusal.
  EXPECT_EQ(ocrlept::OpenByLine(bits.get(), 0, false), nullptr);
  EXPECT_EQ(ocrlept::OpenByLine(nullptr, 5, true), nullptr);
}

}  // namespace
