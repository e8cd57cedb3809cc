// Crop cleaning, glyph statistics and the candidate re-scoring.
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "state.h"

namespace {

using jgstest::ClassOf;

// Tests the steps that clean a crop, measure a glyph and correct its candidates. Crop is a 1-bit
// image with rows padded to whole bytes and the leftmost pixel in the high bit, the form in which
// Despeckle edits it in place. The statistics tests ink a 64 x 64 byte glyph directly and pass it
// to ComputeShapeStats. The Rescore helper feeds candidate lists, fixed line metrics and such
// statistics to the library and hands back the changed lists.
struct Crop {
  int w, h;
  std::vector<std::uint8_t> bits;
  Crop(int width, int height) : w(width), h(height), bits(std::size_t((width + 7) / 8) * height, 0) {}
  void Set(int x, int y) { bits[std::size_t(y) * ((w + 7) / 8) + x / 8] |= std::uint8_t(0x80 >> (x % 8)); }
  bool Get(int x, int y) const { return (bits[std::size_t(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; }
  int Ink() const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += Get(x, y);
    return n;
  }
};

TEST(Despeckle, SpecksGoLinesStay) {
  Crop c(20, 10);
  c.Set(3, 3);                                   // alone
  c.Set(10, 1), c.Set(11, 1);                    // a pair: each has one neighbour
  for (int x = 2; x < 15; ++x) c.Set(x, 6);      // a one-pixel line
  for (int y = 0; y < 10; ++y) c.Set(18, y);     // a vertical line
  jglyphset::Despeckle(c.bits.data(), c.w, c.h);
  EXPECT_FALSE(c.Get(3, 3));
  EXPECT_FALSE(c.Get(10, 1));
  EXPECT_FALSE(c.Get(11, 1));
  EXPECT_FALSE(c.Get(2, 6)) << "the end pixel of a line";
  EXPECT_FALSE(c.Get(14, 6));
  for (int x = 3; x < 14; ++x) EXPECT_TRUE(c.Get(x, 6)) << x;
  for (int y = 1; y < 9; ++y) EXPECT_TRUE(c.Get(18, y)) << y;
}

TEST(Despeckle, APixelOnAWholeSideGoesExceptAtTheCropEdge) {
  Crop c(12, 6);
  // A pixel above a run of three, inside the crop, and one at column 0 beside a run of three.
  c.Set(5, 2), c.Set(4, 3), c.Set(5, 3), c.Set(6, 3);
  c.Set(0, 2), c.Set(1, 1), c.Set(1, 2), c.Set(1, 3);
  jglyphset::Despeckle(c.bits.data(), c.w, c.h);
  // Three neighbours do not save this pixel, because they all lie on one side of it. The same
  // pattern turned sideways survives at column 0.
  EXPECT_FALSE(c.Get(5, 2));
  EXPECT_TRUE(c.Get(0, 2)) << "first column kept";
}

TEST(Despeckle, OversizedCropsAreLeftAlone) {
  // One crop is too wide and the other too high. The lone pixel would be removed from a crop of
  // ordinary size, so its survival shows that nothing was done.
  for (auto [w, h] : {std::pair{4000, 3}, std::pair{10, 200}}) {
    Crop c(w, h);
    c.Set(1, 1);
    jglyphset::Despeckle(c.bits.data(), c.w, c.h);
    EXPECT_TRUE(c.Get(1, 1)) << w << "x" << h;
  }
}

TEST(ShapeStats, CountsRunsAndEdges) {
  jglyphset::Glyph64 g{};
  for (int r = 10; r < 20; ++r)
    for (int c : {5, 6, 30, 31, 32}) g[r * 64 + c] = 1;
  g[62 * 64 + 62] = g[61 * 64 + 61] = 1;
  jglyphset::ShapeStats st;
  jglyphset::ComputeShapeStats(g, st);
  // The glyph has 10 x 5 + 2 = 52 inked pixels, yet 53 is expected: the count is one higher than
  // the ink.
  EXPECT_EQ(st.inkCount, 1 + 50 + 2);
  EXPECT_EQ(st.rowInk[10], 5);
  EXPECT_EQ(st.rowRuns[10], 2);
  EXPECT_EQ(st.colRuns[5], 1);
  EXPECT_EQ(st.colInk[31], 10);
  EXPECT_EQ(st.rowLeftEdge[10], 5);
  // Right edges are measured from column 63 inwards, so ink ending at column 32 gives 31. A row
  // without ink reports 63 as its left edge.
  EXPECT_EQ(st.rowRightEdge[10], 63 - 32);
  EXPECT_EQ(st.rowLeftEdge[5], 63);
  EXPECT_EQ(st.rowLeftEdge[0], 63);
  EXPECT_EQ(st.rowRunHist[2], 10);
  EXPECT_EQ(st.rowRunHist[0], 61 - 10 - 1);  // rows 1..61 without ink (row 61 has one pixel)
  EXPECT_EQ(st.cornerInk, 2);
}

struct Rescored {
  std::vector<int> cls, dist;
};

// Takes the lists by value because the library rewrites them in place. Entries keep their
// positions, so a test can follow a candidate by its index even after its distance has grown past
// the next one.
Rescored Rescore(std::vector<int> cls, std::vector<int> dist, int w, int h, bool vertical = false, bool lowSet = false,
                 const jglyphset::ShapeStats* stats = nullptr) {
  jglyphset::LineMetrics m;
  m.charAcross = 27, m.charAlong = 27, m.halfAcross = 15, m.halfAlong = 15, m.twoThirdsAcross = 20;
  jglyphset::ShapeStats blank;
  jglyphset::ComputeShapeStats(jglyphset::Glyph64{}, blank);
  // The library call receives bare pointers and no length; -1 closes the class list. The extra
  // distance only keeps both lists equally long, and both additions are removed before returning.
  cls.push_back(-1);
  dist.push_back(0);
  jglyphset::Rescore(cls.data(), dist.data(), m, stats ? *stats : blank, w, h, vertical, lowSet);
  cls.pop_back();
  dist.pop_back();
  return {cls, dist};
}

TEST(Rescore, ShapePenalties) {
  // Each case starts at distance 50, so expect shows the penalty: 64 is 14 more. For ！ at height
  // 20, widths 20, 16, 10 and 9 add 40, 20, 10 and nothing.
  struct Case {
    const char* what;
    int cls, w, h, expect;
  } cases[] = {
      {"1 at least as wide as high", 6525, 20, 20, 64},
      {"1 narrow", 6525, 8, 20, 50},
      {"second-set 1 too", 6767, 20, 20, 64},
      {"！ as wide as high", 6594, 20, 20, 90},
      {"！ four fifths wide", 6594, 16, 20, 70},
      {"！ half wide", 6594, 10, 20, 60},
      {"！ narrow", 6594, 9, 20, 50},
      {"symbol as high as two thirds of the line", 6586, 10, 20, 64},
      {"7 always", 6531, 20, 30, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Rescore({c.cls}, {50}, c.w, c.h).dist[0], c.expect);
  }
}

TEST(Rescore, SmallKanaMovesBehindItsFullForm) {
  const int ya = ClassOf("や"), smallYa = ClassOf("ゃ");
  auto r = Rescore({smallYa, ya}, {40, 45}, 20, 20, false, false);
  // The small form had 40 and や has 45, so it is moved to 45 + 1.
  EXPECT_EQ(r.dist[0], 46) << "one behind や";
  // Low-set: the full form moves behind the small one.
  r = Rescore({ya, smallYa}, {40, 45}, 20, 20, false, true);
  EXPECT_EQ(r.dist[0], 46);
  // Not low-set, ヵ before カ becomes カ.
  r = Rescore({6522, 6448}, {40, 45}, 20, 20);
  // Here the class itself is replaced, not just its distance.
  EXPECT_EQ(r.cls[0], 6448);
}

TEST(Rescore, CaseOfLettersWithOneShapeFollowsTheHeight) {
  // twoThirdsAcross 20: height 23 or more is upper case.
  EXPECT_EQ(Rescore({6574}, {30}, 20, 22).cls[0], 6574);
  // One pixel more than the case above, which pins the limit between heights 22 and 23.
  EXPECT_EQ(Rescore({6574}, {30}, 20, 23).cls[0], 6548);
  EXPECT_EQ(Rescore({6548}, {30}, 20, 10).cls[0], 6574);
  EXPECT_EQ(Rescore({6548, 6548}, {30, 40}, 20, 10).cls[1], 6548) << "only the first entry";
}

TEST(Rescore, ReplacementsBySiblings) {
  jglyphset::ShapeStats st;
  jglyphset::Glyph64 g{};
  // Two pixels at the lower right corner are the ink that the j case depends on. They also leave
  // no row with more than one run, which the ∥ case reuses.
  g[61 * 64 + 61] = g[62 * 64 + 62] = 1;
  jglyphset::ComputeShapeStats(g, st);
  EXPECT_EQ(Rescore({6569}, {30}, 10, 30, false, false, &st).cls[0], 6568) << "j with ink in the corner is i";
  EXPECT_EQ(Rescore({6621}, {30}, 10, 30, true).cls[0], 6591) << "vertical ‥ is ：";
  jglyphset::ShapeStats bars;
  jglyphset::Glyph64 two{};
  // Two separate columns give two runs in each of the rows 1..62, the picture of a real ∥.
  for (int r = 1; r < 63; ++r) two[r * 64 + 20] = two[r * 64 + 40] = 1;
  jglyphset::ComputeShapeStats(two, bars);
  EXPECT_EQ(Rescore({6618}, {30}, 10, 30, true, false, &bars).cls[0], 6649) << "vertical ∥ is ＝";
  EXPECT_EQ(Rescore({6618}, {30}, 10, 30, false, false, &st).cls[0], 6619) << "∥ with one stroke a row is ｜";
  EXPECT_EQ(Rescore({6681}, {30}, 10, 10).cls[0], 6590) << "a small ■ is ・";
}

}  // namespace
