// The recognisers over a small model built from drawn shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "TestGlyphs.h"

namespace {

using jglyphtest::Draw;
using jglyphtest::Shape;

// Gives each test its own model, parsed from the file built out of the reference shapes. If
// parsing fails, the fatal assertion in SetUp keeps the test body from running on an empty model.
class JglyphRecog : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = jglyph::ParseJglyphModel(jglyphtest::ModelFile());
    ASSERT_TRUE(m);
    model = std::move(*m);
  }
  jglyph::JglyphModel model;
};

TEST_F(JglyphRecog, DrawnShapesAtUnseenSizesComeBackAsTheirClass) {
  for (const auto& ref : jglyphtest::References()) {
    SCOPED_TRACE(ref.cls);
    // The samples are squares of 24, 32 and 40, so 29 x 31 is a size and a proportion the
    // templates were not built from.
    const auto f = jglyphtest::FeaturesOf(Draw(ref.shape, 29, 31));
    RECG_CANDIDATES rec{};
    ASSERT_EQ(jglyph::AllRecog(model, f.data(), 29, 31, rec, 'H'), 10);
    EXPECT_EQ(rec.cls[0], ref.cls);
    // Neighbours may tie, so the order is only required not to decrease.
    for (int i = 1; i < 10; ++i) EXPECT_LE(rec.dist[i - 1], rec.dist[i]);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rec.aux[i], 0);
  }
}

TEST_F(JglyphRecog, DistancesAreTemplateDistancesOverFour) {
  const auto f = jglyphtest::FeaturesOf(Draw(Shape::kCross, 30, 30));
  RECG_CANDIDATES rec{};
  ASSERT_EQ(jglyph::AllRecog(model, f.data(), 30, 30, rec, 'H'), 10);
  // The shift drops the remainder, so template distances that differ by less than 4 can be
  // reported as equal.
  EXPECT_EQ(rec.dist[0], jglyph::TemplateDistance(model, f.data(), rec.cls[0]) >> 2);
  RECG_CANDIDATES fast{};
  ASSERT_EQ(jglyph::AllRecogFast(model, f.data(), fast, 'H'), 10);
  EXPECT_EQ(fast.cls[0], 3000);
}

TEST_F(JglyphRecog, OddShapesGoToTheSymbolRecogniser) {
  struct Case {
    int w, h;
    std::int32_t mode;
    bool symbol;
  } cases[] = {
      {28, 10, 'H', true},   // w + 2 = 3h: equality counts
      {27, 10, 'H', false},
      {10, 28, 'H', true},   // h + 2 = 3w
      {7, 7, 'H', true},
      {8, 7, 'H', false},
      {21, 10, 'V', true},   // vertical: w + 1 > 2h
      {19, 10, 'V', false},
      {21, 10, 'H', false},
  };
  // In mode H, 28 x 10 reaches the limit with 28 + 2 = 30, while 27 x 10 stops at 29. Mode V
  // switches sooner but needs strictly more: 21 + 1 = 22 passes 2 x 10, and 19 + 1 = 20 only
  // equals it.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << char(c.mode));
    EXPECT_EQ(jglyph::GoesToSymbolRecog(c.w, c.h, c.mode), c.symbol);
  }
  // A wide bar of 40 x 10 is scored only against the wide list L2.
  const auto f = jglyphtest::FeaturesOf(Draw(Shape::kHorizontalBar, 40, 10));
  RECG_CANDIDATES rec{};
  const int n = jglyph::AllRecog(model, f.data(), 40, 10, rec, 'H');
  ASSERT_EQ(n, 10);
  // Eleven classes compete for ten places, so one is left out. Class 75 is listed although it lies
  // below the symbol range, which is why the bar can still come back as its own class here.
  const std::vector<int> l2 = {75, 2985, 3497, 6612, 6613, 6617, 6620, 6621, 6645, 6688, 6689};
  for (int i = 0; i < n; ++i) EXPECT_NE(std::find(l2.begin(), l2.end(), rec.cls[i]), l2.end()) << rec.cls[i];
  EXPECT_EQ(rec.cls[0], 75);
}

TEST_F(JglyphRecog, SymbolListsFollowTheShape) {
  // One feature vector serves all the cases; only the size, mode and reference passed in vary, and
  // they decide which list is scored.
  const auto f = jglyphtest::FeaturesOf(Draw(Shape::kBlock, 10, 10));
  struct Case {
    int w, h;
    std::int32_t mode;
    int ref;
    int count;
  } cases[] = {
      {5, 5, 'H', 0, 7},     // tiny: L1
      {40, 10, 'H', 0, 10},  // L2 (11 classes)
      {30, 11, 'H', 0, 10},  // L3 (13)
      {10, 30, 'H', 0, 10},  // L4 (34)
      {10, 30, 'V', 0, 10},  // L4 and the three tall vertical forms
      {9, 9, 'H', 30, 7},    // small against the reference size: L1
      {9, 9, 'H', 27, 10},   // 27 is not above 3 x 9: coarse pass
      {22, 10, 'V', 0, 10},  // vertical wide: L5 only (21)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " ref " << c.ref);
    RECG_CANDIDATES rec{};
    // Slot 4 is an input before it is a result: a reference above 3 x 9 = 27 sends a 9 x 9 glyph
    // to L1. The record must be fresh for each case, or a candidate class from the previous call
    // would be read as the reference size.
    rec.cls[4] = static_cast<std::uint16_t>(c.ref);
    // The count is capped at ten, so the eleven classes of L2 still give 10, while L1 gives 7.
    EXPECT_EQ(jglyph::SymbolRecog(model, f.data(), c.w, c.h, rec, c.mode), c.count);
  }
  RECG_CANDIDATES rec{};
  jglyph::SymbolRecog(model, f.data(), 22, 10, rec, 'V');
  // Three classes plus the 18 from 6696 to 6713 make up the 21 of L5.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rec.cls[i] == 6390 || rec.cls[i] == 6410 || rec.cls[i] == 6493 ||
                                           (rec.cls[i] >= 6696 && rec.cls[i] <= 6713)) << rec.cls[i];
}

TEST_F(JglyphRecog, CoarsePassRanksOnlySymbolClasses) {
  // At 20 x 22 with a zero reference no shape list applies, so the candidates come from the coarse
  // pass.
  const auto f = jglyphtest::FeaturesOf(Draw(Shape::kRing, 20, 22));
  RECG_CANDIDATES rec{};
  ASSERT_EQ(jglyph::SymbolRecog(model, f.data(), 20, 22, rec, 'H'), 10);
  EXPECT_EQ(rec.cls[0], 6524);
  for (int i = 0; i < 10; ++i) {
    EXPECT_GE(rec.cls[i], 6355);
    EXPECT_LE(rec.cls[i], 6692) << "the vertical forms only in mode V";
  }
}

TEST(JglyphRecogPenalty, NormalRecogPenalisesZButNotTheExemptSymbols) {
  // Three classes with the very same templates: the letter z, 々 and ※.
  const auto f = jglyphtest::FeaturesOf(Draw(Shape::kFrame, 30, 30));
  // All four classes are built from one identical vector, so any difference in their reported
  // distances comes from the penalty and not from the templates.
  std::vector<jglyph::LabelledVector> samples = {{6585, f}, {6609, f}, {6686, f}, {75, f}};
  auto m = jglyph::ParseJglyphModel(jglyph::WriteJglyphModel(jglyph::BuildContents(jglyph::ZoneProjection(), samples)));
  ASSERT_TRUE(m);
  RECG_CANDIDATES rec{};
  ASSERT_EQ(jglyph::NormalRecog(*m, f.data(), rec, 'H'), 10);
  std::map<int, int> dist;
  // Keyed by class because tied distances leave the order of the candidates open.
  for (int i = 0; i < 10; ++i) dist[rec.cls[i]] = rec.dist[i];
  // Must come before the comparisons: operator[] inserts 0 for an absent class, and two absent
  // classes would then compare as equal.
  ASSERT_TRUE(dist.count(6585) && dist.count(6609) && dist.count(6686) && dist.count(75));
  EXPECT_EQ(dist[6609], dist[75]);
  EXPECT_EQ(dist[6686], dist[75]);
  EXPECT_EQ(dist[6585], dist[75] + 80);  // +320 before the shift by 2
}

TEST(JglyphSelection, SelectMovesTheSmallestToTheFrontAndSortOrdersThem) {
  std::vector<jglyph::Pair> list;
  // 211 is prime and does not divide 7919, so the 200 distances are all different and the ten
  // smallest are a unique set. Entry 1 gets 112 and entry 2 gets 224 - 211 = 13.
  for (int i = 0; i < 200; ++i) list.push_back({(i * 7919) % 211, i});
  jglyph::SelectBest(list.data(), 200, 10);
  std::vector<int> front;
  for (int i = 0; i < 10; ++i) front.push_back(list[i].dist);
  std::vector<int> all;
  for (const auto& p : list) all.push_back(p.dist);
  std::sort(all.begin(), all.end());
  // SelectBest is only held to which pairs reach the front, not to their order, so both sides are
  // sorted before comparing.
  std::sort(front.begin(), front.end());
  EXPECT_EQ(front, std::vector<int>(all.begin(), all.begin() + 10));
  jglyph::SortPairs(list.data(), 10);
  for (int i = 1; i < 10; ++i) EXPECT_LE(list[i - 1].dist, list[i].dist);
  // cls still holds the original i, so the distance can be recomputed from it: class 2 must still
  // carry 13.
  for (int i = 0; i < 10; ++i) EXPECT_EQ((list[i].cls * 7919) % 211, list[i].dist) << "pairs stay together";
}

}  // namespace
