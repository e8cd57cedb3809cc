// The 392 glyph features against values worked out by hand.
#include <gtest/gtest.h>

#include <map>

#include "TestModel.h"

namespace {

TEST(KglyphFeatures, IntegerSqrtIsTheExactFloor) {
  struct Case {
    std::int64_t v, root;
  } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {741376, 861}, {115605504, 10752},
               {65535, 255}, {65536, 256}, {(1LL << 62) - 1, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(kglyph::IntegerSqrt(c.v), c.root) << c.v;
}

TEST(KglyphFeatures, BlankAndSinglePixel) {
  std::array<std::uint8_t, kglyph::kFeatureCount> f;
  auto blank = kglyphtest::Blank(5, 4);
  f.fill(9);
  EXPECT_FALSE(kglyph::ComputeGlyphFeatures(blank.ink.data(), 5, 4, f));
  EXPECT_EQ(std::count(f.begin(), f.end(), 0), kglyph::kFeatureCount);
  blank.ink[7] = 1;  // one pixel: no contour step at all
  f.fill(9);
  EXPECT_TRUE(kglyph::ComputeGlyphFeatures(blank.ink.data(), 5, 4, f));
  EXPECT_EQ(std::count(f.begin(), f.end(), 0), kglyph::kFeatureCount);
}

TEST(KglyphFeatures, TwoPixelPairGivesEastAndWestSteps) {
  // Pixels (0,0) and (1,0) in a 3 x 2 image. W = 2, H = 1: the rows get the scale
  // root(S(256)) = root(724) = 861, so the row maps to 82 (cell 1); the columns map to 0 and 512
  // (cells 0 and 10). Each pixel makes one step of length 10752: east (plane 0) at cell (1, 0),
  // west (plane 4) at cell (1, 10). The blur spreads them with the kernel rows 0 and 3.
  auto g = kglyphtest::Blank(3, 2);
  g.ink[0] = g.ink[1] = 1;
  std::array<std::uint8_t, kglyph::kFeatureCount> f;
  ASSERT_TRUE(kglyph::ComputeGlyphFeatures(g.ink.data(), 3, 2, f));
  const std::map<int, int> expected = {
      {0 * 49 + 0 * 7 + 0, 250}, {0 * 49 + 1 * 7 + 0, 37},  // 10752 x 213 >> 10 clamps; x 18 -> 189 / 5
      {4 * 49 + 0 * 7 + 2, 50},  {4 * 49 + 0 * 7 + 3, 250}, {4 * 49 + 0 * 7 + 4, 50},
      {4 * 49 + 1 * 7 + 2, 4},   {4 * 49 + 1 * 7 + 3, 50},  {4 * 49 + 1 * 7 + 4, 4},
  };
  for (int i = 0; i < kglyph::kFeatureCount; ++i) {
    const auto it = expected.find(i);
    EXPECT_EQ(f[i], it == expected.end() ? 0 : it->second) << "feature " << i;
  }
}

TEST(KglyphFeatures, PositionAndScaleDoNotMatter) {
  // The same shape drawn at another place and twice the size gives the same plane pattern.
  std::array<std::uint8_t, kglyph::kFeatureCount> small, large;
  auto a = kglyphtest::Blank(30, 30);
  kglyphtest::Fill(a, 2, 5, 22, 9);
  auto b = kglyphtest::Blank(60, 60);
  kglyphtest::Fill(b, 10, 30, 50, 38);
  ASSERT_TRUE(kglyph::ComputeGlyphFeatures(a.ink.data(), 30, 30, small));
  ASSERT_TRUE(kglyph::ComputeGlyphFeatures(b.ink.data(), 60, 60, large));
  for (int d = 0; d < 8; ++d) {
    int sumSmall = 0, sumLarge = 0;
    for (int i = 0; i < 49; ++i) sumSmall += small[49 * d + i], sumLarge += large[49 * d + i];
    EXPECT_EQ(sumSmall == 0, sumLarge == 0) << "plane " << d;
  }
}

}  // namespace
