#include <gtest/gtest.h>

#include <algorithm>

#include "TestModel.h"
#include "charrec/Classifier.h"

using namespace zdv::charrec;
using namespace charrec_test;

namespace {

LineLabels OneCell(const Picture& p) {
  LineLabels line = CopyBand(p.px.data(), p.width, p.height, p.width);
  LabelComponents(line);
  GroupCells(line);
  return line;
}

Box All(const LineLabels& line) { return Box{0, line.stride - 1, 0, line.rows - 1}; }

struct Fixture : ::testing::Test {
  CharDictionary dict;
  Classifier classifier{dict};
  std::vector<int> codes = {CodeOfGlyph("张"), CodeOfGlyph("路"), CodeOfGlyph("国"), CodeOfGlyph("琪"), DigitCode(7)};
  void SetUp() override {
    dict.SetModel(RandomModel());
    for (size_t k = 0; k < codes.size(); ++k) SetClass(dict, codes[k], CodeOf(classifier, Shape(int(k))));
  }
};

}  // namespace

TEST(Features, RawBytesStayWithinTheirRange) {
  for (int k = 0; k < 5; ++k) {
    CharImage image;
    ASSERT_TRUE(NormaliseBinary(Shape(k).px.data(), 40, 40, 40, image));
    ThickenThinStrokes(image);
    RawVector raw;
    RawFeatures(image, raw);
    int sum = 0;
    for (uint8_t v : raw) {
      EXPECT_LE(v, 32);
      sum += v;
    }
    EXPECT_GT(sum, 0);
  }
  CharImage full{};
  for (int r = 1; r <= 62; ++r)
    for (int c = 1; c <= 62; ++c) full[r * 64 + c] = 1;
  RawVector raw;
  RawFeatures(full, raw);
  EXPECT_EQ(raw[512 + 5 * 16 + 5], 32);  // an inner 4 x 4 block, doubled
}

TEST(Features, ProjectionClampsAndShifts) {
  RawVector raw;
  raw.fill(32);
  std::vector<int16_t> w(64 * kRawFeatures, 0);
  for (int i = 0; i < kRawFeatures; ++i) w[i] = 1000, w[kRawFeatures + i] = -1000;
  w[2 * kRawFeatures] = 127 * 256;  // 32 * 32512 >> 13 = 127 -> 255
  Feature f;
  ProjectFeatures(raw, w, f);
  EXPECT_EQ(f[0], 255);
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 255);
  EXPECT_EQ(f[3], 128);
}

TEST(Features, ThinStrokesAreThickenedOnce) {
  CharImage image{};
  for (int c = 10; c < 50; ++c) image[30 * 64 + c] = 1;  // a one-pixel line
  ThickenThinStrokes(image);
  int ink = 0;
  for (uint8_t v : image) ink += v;
  EXPECT_EQ(image[29 * 64 + 20], 1);
  EXPECT_EQ(image[28 * 64 + 20], 0);  // no cascade
  EXPECT_EQ(ink, 40 + 42 + 1);  // the row above, one wider each side, and the left pixel
}

TEST_F(Fixture, EachDrawnShapeReadsAsItsClass) {
  ClassifyContext ctx;
  for (size_t k = 0; k < codes.size(); ++k) {
    const LineLabels line = OneCell(Shape(int(k), 36, 44));
    Candidates out;
    ASSERT_EQ(classifier.ClassifyCells(line, 0, 0, All(line), ctx, out), 1);
    EXPECT_EQ(out.code(0), codes[k]) << k;
    EXPECT_LT(out.dist(0), out.dist(1)) << k;
  }
}

TEST_F(Fixture, ExcludedClassesNeverWin) {
  const int excluded = CodeOfGlyph("啊");
  SetClass(dict, excluded, CodeOf(classifier, Shape(2)));
  ClassifyContext ctx;
  const LineLabels line = OneCell(Shape(2));
  Candidates out;
  ASSERT_EQ(classifier.ClassifyCells(line, 0, 0, All(line), ctx, out), 1);
  EXPECT_EQ(out.code(0), codes[2]);
  for (int i = 0; i < out.count; ++i) EXPECT_NE(out.code(i), excluded);
}

TEST_F(Fixture, BoxesTooLargeOrSolidAreNotClassified) {
  ClassifyContext ctx;
  const struct {
    int w, h, fill;  // fill 1: completely inked
    int result;
  } cases[] = {{30, 30, 1, -1}, {3, 30, 1, 1}, {30, 4, 1, 1}, {131, 20, 0, 0}, {20, 151, 0, 0}};
  for (const auto& c : cases) {
    Picture p(c.w, c.h);
    if (c.fill) {
      p.Fill(0, 0, c.w - 1, c.h - 1);
    } else {
      p.Fill(0, 0, c.w - 1, 3);
      p.Fill(0, 0, 3, c.h - 1);
    }
    const LineLabels line = OneCell(p);
    Candidates out;
    EXPECT_EQ(classifier.ClassifyCells(line, 0, 0, All(line), ctx, out), c.result) << c.w << "x" << c.h;
    if (c.result == 0) {
      EXPECT_EQ(out.best(), 500);
    }
  }
}

TEST_F(Fixture, NarrowTallCellGoesToTheLetterAndDigitClassifier) {
  ClassifyContext ctx;
  ctx.runWidth = 40;
  const LineLabels line = OneCell(Shape(0, 20, 60));
  Candidates out;
  ASSERT_EQ(classifier.ClassifyCells(line, 0, 0, All(line), ctx, out), 1);
  EXPECT_EQ(out.count, 5);
  for (int i = 0; i < out.count; ++i) EXPECT_TRUE(IsAlnumCode(out.code(i)) || out.dist(i) >= 10000);
}

// More than a hundred level-1 classes just off the drawn shape survive the coarse stage with
// a rare class that matches it exactly: the fine stage still sees the rare class.
TEST_F(Fixture, ANearRareClassReachesTheFineStageAmongACrowdOfCommonOnes) {
  const int rare = CodeOfGlyph("灞");
  ASSERT_GE(rare, kLevel1Classes);
  Picture h(40, 40);  // an H, unlike the fixture's shapes
  h.Fill(0, 0, 3, 39), h.Fill(36, 0, 39, 39), h.Fill(0, 18, 39, 21);
  const Feature f = CodeOf(classifier, h);
  SetClass(dict, rare, f);
  Feature near = f;
  near[63] = static_cast<uint8_t>(near[63] < 128 ? near[63] + 20 : near[63] - 20);
  int crowd = 0;
  for (int c = 0; c < kLevel1Classes && crowd < 150; ++c)
    if (!dict.Excluded(c) && std::find(codes.begin(), codes.end(), c) == codes.end())
      SetClass(dict, c, near), ++crowd;
  ASSERT_EQ(crowd, 150);
  ClassifyContext ctx;
  const Candidates out = classifier.Hanzi(f, 40, ctx);
  EXPECT_EQ(out.code(0), rare);
  EXPECT_EQ(out.dist(0), 0);
  EXPECT_EQ(out.dist(1), (400 + 32) >> 6);
}

// A look-alike just behind the first class comes first when the look-alike stage sets it
// clearly nearer; not when it reads too far behind, has no look-alike template, or the stage
// prefers it by too little.
TEST_F(Fixture, TheLookAlikeStageReordersOnlyCloseCandidatesItTellsApart) {
  const int first = CodeOfGlyph("余"), second = CodeOfGlyph("全");
  const Feature f = CodeOf(classifier, Shape(4));
  const struct {
    int shift;            // feature byte difference of the second class's templates
    bool trained;         // the second class has a look-alike template
    int16_t firstOffset;  // the first class's template in the stage, x 64, output 0
    int expected;         // code read first
  } cases[] = {
      {25, true, 64 * 6, second},   // reads 10 behind, 36 nearer in the stage
      {60, true, 64 * 6, first},    // reads 56 behind: beyond the margin
      {25, false, 64 * 6, first},   // no template of its own
      {25, true, 64 * 4, first},    // 16 nearer, less the 10 behind: too little
  };
  for (const auto& c : cases) {
    CharDictionary d;
    d.SetModel(dict.Model());
    Classifier cl(d);
    SetClass(d, first, f);
    Feature near = f;
    near[10] = static_cast<uint8_t>(near[10] < 128 ? near[10] + c.shift : near[10] - c.shift);
    SetClass(d, second, near);
    RankModel rank;  // zero weights: every input projects to the origin
    rank.trained[size_t(first)] = 1;
    rank.trained[size_t(second)] = c.trained;
    rank.templates[size_t(first) * kRankOutputs] = c.firstOffset;
    d.SetRank(rank);
    ClassifyContext ctx;
    ctx.lineIndex = 3;
    RankInput input{};
    const Candidates plain = cl.Hanzi(f, 40, ctx);
    ASSERT_EQ(plain.code(0), first) << c.shift;
    ASSERT_EQ(plain.code(1), second) << c.shift;
    const Candidates out = cl.Hanzi(f, 40, ctx, &input);
    EXPECT_EQ(out.code(0), c.expected) << c.shift << " " << c.trained << " " << c.firstOffset;
    EXPECT_EQ(out.dist(0), plain.dist(0));
    if (c.expected == second) {
      EXPECT_EQ(out.code(1), first);
    }
  }
}

TEST(Sorting, QuicksortOrdersByDistance) {
  std::vector<Candidate> list = {{1, 50}, {2, 10}, {3, 50}, {4, 0}, {5, 10000000}, {6, 10}};
  SortCandidates(list);
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].dist, list[i].dist);
  EXPECT_EQ(list[0].code, 4);
  EXPECT_EQ(list.back().code, 5);
}
