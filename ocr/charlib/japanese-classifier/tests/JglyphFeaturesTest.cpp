// The normalisers and the features of the Japanese classifier.
#include <gtest/gtest.h>

#include "TestGlyphs.h"

namespace {

using jglyphtest::Image;

int Ink(const jglyph::Glyph64& g, int r0, int r1, int c0 = 0, int c1 = 64) {
  int n = 0;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) n += g[r * 64 + c];
  return n;
}

TEST(JglyphNormalise, InkOnlyInTheUpperHalfKeepsTheBlankLowerPart) {
  Image im(20, 40);
  im.Fill(0, 0, 20, 10);  // rows 0..9 of 40
  jglyph::Glyph64 g;
  jglyph::NormaliseBytes(im.ink.data(), 20, 40, g);
  // The frame spans all 40 rows, so the ink fills only the first quarter of rows 1..62.
  EXPECT_GT(Ink(g, 1, 16), 0);
  EXPECT_EQ(Ink(g, 17, 64), 0);
  EXPECT_EQ(Ink(g, 0, 1), 0);
}

TEST(JglyphNormalise, InkBelowTheMiddleSetsTheBottom) {
  Image im(20, 40);
  im.Fill(0, 10, 20, 30);
  jglyph::Glyph64 g;
  jglyph::NormaliseBytes(im.ink.data(), 20, 40, g);
  // Rows 10..29 fill the whole height; the border columns stay white.
  EXPECT_EQ(Ink(g, 1, 63), 62 * 62);
  EXPECT_EQ(Ink(g, 0, 64, 0, 1) + Ink(g, 0, 64, 63, 64), 0);
  EXPECT_EQ(Ink(g, 0, 1) + Ink(g, 63, 64), 0);
}

TEST(JglyphNormalise, BlankGlyphGivesABlankImage) {
  Image im(13, 17);
  jglyph::Glyph64 g;
  g.fill(1);
  jglyph::NormaliseBytes(im.ink.data(), 13, 17, g);
  EXPECT_EQ(Ink(g, 0, 64), 0);
  const auto raw = jglyph::RawFeatures(g);
  for (auto b : raw) EXPECT_EQ(b, 0);
}

TEST(JglyphNormalise, PackedAndByteImagesAgree) {
  for (auto shape : {jglyphtest::Shape::kFrame, jglyphtest::Shape::kCross, jglyphtest::Shape::kRing}) {
    const Image im = jglyphtest::Draw(shape, 27, 35);
    jglyph::Glyph64 a, b;
    jglyph::NormaliseBytes(im.ink.data(), im.width, im.height, a);
    jglyph::NormaliseBits(im.Packed().data(), im.width, im.height, b);
    EXPECT_EQ(a, b);
  }
}

TEST(JglyphNormalise, UnusedBitsOfTheLastByteCountAsInkForTheRowTest) {
  // Width 5: a stray bit beyond column 4 of row 0 makes row 0 non-empty, so top stays 0.
  std::vector<std::uint8_t> bits(10, 0);
  bits[0] = 0x01;          // row 0: only an unused bit
  bits[9] = 0xF8;          // row 9: full
  jglyph::Glyph64 g;
  jglyph::NormaliseBits(bits.data(), 5, 10, g);
  EXPECT_EQ(Ink(g, 1, 57), 0) << "rows 0..8 are white";
  EXPECT_GT(Ink(g, 57, 63), 0);
}

TEST(JglyphFeatures, ThinStrokesAreThickenedAndSolidOnesAreNot) {
  jglyph::Glyph64 thin{};
  for (int c = 5; c < 60; ++c) thin[30 * 64 + c] = 1;
  EXPECT_TRUE(jglyph::ThickenThinStrokes(thin));
  EXPECT_EQ(thin[29 * 64 + 30], 1);  // upper neighbour
  EXPECT_EQ(thin[29 * 64 + 4], 1);   // upper-left of the first pixel
  EXPECT_EQ(thin[31 * 64 + 30], 0);  // nothing below

  jglyph::Glyph64 solid{};
  for (int r = 10; r < 50; ++r)
    for (int c = 10; c < 50; ++c) solid[r * 64 + c] = 1;
  EXPECT_FALSE(jglyph::ThickenThinStrokes(solid));
}

TEST(JglyphFeatures, PeripheralCountsOfABlock) {
  jglyph::Glyph64 g{};
  for (int r = 16; r < 48; ++r)
    for (int c = 16; c < 48; ++c) g[r * 64 + c] = 1;
  const auto v = jglyph::RawFeatures(g);
  // Scans from the west meet the block's west edge. Inside the edge the neighbour code has
  // N, NE, E, SE, S (124): only the vertical table is 1 there. Cell 3 collects rows 24..31,
  // eight scans, doubled twice: 32. Cell 2 collects rows 16..23, whose first is the corner
  // (code 28: E, SE, S; rising diagonal only): 7 x 4 vertical and 1 x 4 rising.
  EXPECT_EQ(v[64 * 1 + 3], 32);
  EXPECT_EQ(v[64 * 0 + 3], 0);
  EXPECT_EQ(v[64 * 1 + 2], 28);
  EXPECT_EQ(v[64 * 2 + 2], 4);
  // A solid block has no second ink after white on any scan.
  for (int k = 256; k < 512; ++k) ASSERT_EQ(v[k], 0) << k;
  // Zones: 8 x 8 zones of 16 pixels each.
  EXPECT_EQ(v[512 + 16 * 4 + 4], 16);
  EXPECT_EQ(v[512 + 16 * 3 + 4], 0);
}

TEST(JglyphFeatures, SecondLayerCountsTheInkAfterAGap) {
  jglyph::Glyph64 g{};
  for (int r = 1; r < 63; ++r) g[r * 64 + 10] = g[r * 64 + 11] = g[r * 64 + 40] = g[r * 64 + 41] = 1;
  const auto v = jglyph::RawFeatures(g);
  // Scans from the west over rows 24..31 pass the first stroke and meet the second one's west
  // edge (code 124, vertical table 1): eight scans doubled twice, in layer 1 only.
  EXPECT_EQ(v[256 + 64 * 1 + 3], 32);
  EXPECT_EQ(v[64 * 1 + 3], 32) << "the first stroke in layer 0";
}

TEST(JglyphFeatures, ProjectionSaturatesInsteadOfWrapping) {
  std::vector<std::int16_t> w(64 * 768, 32767);
  jglyph::Glyph64 g{};
  for (int r = 1; r < 63; ++r)
    for (int c = 1; c < 63; ++c) g[r * 64 + c] = 1;
  EXPECT_EQ(jglyph::ExtractFeatures(w, g)[0], 255);
  std::fill(w.begin(), w.end(), -32768);
  EXPECT_EQ(jglyph::ExtractFeatures(w, g)[0], 0);
}

}  // namespace
