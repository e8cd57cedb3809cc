// SoftGrey: the soft picture of a 1-bit one keeps its strokes at half grey and softens its edges.
#include <gtest/gtest.h>

#include <random>

#include "ocrlept/plane_pix.h"

namespace {

using ocrlept::PixPtr;

bool Ink(PIX* pix, int x, int y) {
  if (x < 0 || y < 0 || x >= pixGetWidth(pix) || y >= pixGetHeight(pix)) return false;
  l_uint32 v = 0;
  pixGetPixel(pix, x, y, &v);
  return v != 0;
}

int Grey(PIX* pix, int x, int y) {
  l_uint32 v = 0;
  pixGetPixel(pix, x, y, &v);
  return int(v);
}

// Thresholded at half grey, the soft picture is the majority of each 3 x 3 neighbourhood of
// the page (paper beyond its edges): the strokes the recogniser reads are the page's.
TEST(SoftGrey, HalfGreyIsTheMajorityOfEachNeighbourhood) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Case { int w, h; double density; };
  for (const Case c : {Case{1, 1, 1.0}, Case{9, 5, 0.5}, Case{40, 33, 0.3}, Case{70, 64, 0.7}}) {
    PixPtr pix(pixCreate(c.w, c.h, 1));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (unit(rng) < c.density) pixSetPixel(pix.get(), x, y, 1);
    pixSetResolution(pix.get(), 300, 300);
    PixPtr soft = ocrlept::SoftGrey(pix.get());
    ASSERT_TRUE(soft);
    ASSERT_EQ(pixGetDepth(soft.get()), 8);
    ASSERT_EQ(pixGetWidth(soft.get()), c.w);
    ASSERT_EQ(pixGetHeight(soft.get()), c.h);
    EXPECT_EQ(pixGetXRes(soft.get()), 300);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        int ink = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) ink += Ink(pix.get(), x + dx, y + dy);
        EXPECT_EQ(Grey(soft.get(), x, y) < 128, ink >= 5) << c.w << "x" << c.h << " at " << x << "," << y;
      }
  }
}

TEST(SoftGrey, EdgesFadeWhileSolidInkAndPaperStay) {
  PixPtr pix(pixCreate(20, 20, 1));
  pixRasterop(pix.get(), 5, 5, 10, 10, PIX_SET, nullptr, 0, 0);  // a square of ink
  pixSetPixel(pix.get(), 1, 1, 1);                               // a lone speck
  PixPtr soft = ocrlept::SoftGrey(pix.get());
  ASSERT_TRUE(soft);
  EXPECT_EQ(Grey(soft.get(), 10, 10), 0);     // inside the ink
  EXPECT_EQ(Grey(soft.get(), 17, 17), 255);   // paper
  const int edge = Grey(soft.get(), 5, 10);   // the square's edge: six of nine inked
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 128);
  EXPECT_GT(Grey(soft.get(), 1, 1), 200);     // the speck is faint
}

TEST(SoftGrey, RefusesWhatIsNotOneBit) {
  PixPtr grey(pixCreate(8, 8, 8));
  EXPECT_FALSE(ocrlept::SoftGrey(grey.get()));
  EXPECT_FALSE(ocrlept::SoftGrey(nullptr));
}

}  // namespace
