// The trainer's frame (rendering, degradation, fitting) and the Korean trainer end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "KoreanMode.h"
#include "kglyph/model.h"
#include "trainglyph/Degrade.h"
#include "trainglyph/Fit.h"
#include "trainglyph/Samples.h"

using namespace trainglyph;

namespace {

#ifdef TEST_FONT
const char* kFont = TEST_FONT;
#else
const char* kFont = nullptr;
#endif

// Ink values are 0 or 1, so their sum is the number of ink pixels.
int InkCount(const InkImage& img) {
  int n = 0;
  for (auto v : img.ink) n += v;
  return n;
}


}  // namespace

// Only a number after '#' is a face index: "#1" is cut from the path, while "#c.ttf" stays part of
// the file name. Without a suffix the index is 0.
TEST(FontSpec, ParsesFaceIndex) {
  EXPECT_EQ(ParseFontSpec("/a/b.ttc#1").path, "/a/b.ttc");
  EXPECT_EQ(ParseFontSpec("/a/b.ttc#1").index, 1);
  EXPECT_EQ(ParseFontSpec("/a/b#c.ttf").path, "/a/b#c.ttf");
  EXPECT_EQ(ParseFontSpec("/a/b.ttf").index, 0);
}

// A character the font lacks renders as a picture of width 0, and a font that cannot be opened
// must be named in the error text.
TEST(Render, GlyphAtEmSizeAndMissingCharacters) {
  if (!kFont) GTEST_SKIP() << "no Korean font installed";
  FontFace face;
  ASSERT_TRUE(face.Open(ParseFontSpec(kFont)));
  EXPECT_TRUE(face.Has(U"윌"));
  EXPECT_FALSE(face.Has(U"\U000F0001"));  // a private-use plane character no font carries
  EXPECT_EQ(face.Render(U"\U000F0001", 42).width, 0);

  std::mt19937 rng(1);
  const InkImage clean = Degrade(face.Render(U"윌", 42), DegradeParams{}, rng);
  ASSERT_FALSE(clean.Empty());
  // A Hangul syllable at a 42 pixel em fills most of the em square.
  EXPECT_GT(clean.width, 30);
  // The upper limit leaves two pixels over the 42 pixel em.
  EXPECT_LE(clean.width, 44);
  EXPECT_GT(clean.height, 30);
  EXPECT_LE(clean.height, 44);

  FontFace missing;
  std::string error;
  EXPECT_FALSE(missing.Open(ParseFontSpec("no-such-font.ttf"), &error));
  EXPECT_NE(error.find("no-such-font.ttf"), std::string::npos);
}

// The picture is a 20 x 10 block of full ink inside 40 x 20. Blur turns its edges into a slope, so
// a threshold of 0.2 takes in more of the slope than the default and 0.8 takes in less. Without
// blur all 20 x 10 = 200 pixels remain and the empty border is cropped away.
TEST(Degrade, ThresholdMovesStrokeWeightAndCropIsTight) {
  GreyImage g;
  g.width = 40;
  g.height = 20;
  g.value.assign(800, 0);
  for (int y = 5; y < 15; ++y)
    for (int x = 10; x < 30; ++x) g.value[y * 40 + x] = 255;
  std::mt19937 rng(3);
  DegradeParams soft;
  soft.blur = 1.0;
  DegradeParams thick = soft, thin = soft;
  thick.threshold = 0.2;
  thin.threshold = 0.8;
  const InkImage a = Degrade(g, thick, rng), b = Degrade(g, soft, rng), c = Degrade(g, thin, rng);
  EXPECT_GT(InkCount(a), InkCount(b));
  EXPECT_GT(InkCount(b), InkCount(c));
  // Without blur the crop is exactly the block.
  const InkImage exact = Degrade(g, DegradeParams{}, rng);
  EXPECT_EQ(exact.width, 20);
  EXPECT_EQ(exact.height, 10);
  EXPECT_EQ(InkCount(exact), 200);
  // A picture without ink crops to an empty one.
  EXPECT_TRUE(CropToInk(InkImage{3, 3, std::vector<std::uint8_t>(9, 0)}).Empty());
}

// Three classes, one font, two sizes and three variants make 3 x 1 x 2 x 3 = 18 slots, ordered by
// class first, so the missing character in the middle owns slots 6 to 11. Its slots are kept
// though nothing is written to them, and the classes after it do not move up.
TEST(Samples, SameSamplesWhateverTheThreads) {
  if (!kFont) GTEST_SKIP() << "no Korean font installed";
  std::vector<ClassGlyph> classes = {{0, U"가"}, {1, U"\U000F0001"}, {2, U"A"}};
  RenderPlan plan;
  plan.fonts = {ParseFontSpec(kFont)};
  plan.sizes = {33, 42};
  plan.variants = 3;
  // Each picture is stored under its slot, not in order of arrival, which is what lets a run on
  // four threads be compared with a run on one. The vector has its full size beforehand, so
  // storing never moves it.
  auto collect = [&](int threads) {
    plan.threads = threads;
    std::vector<InkImage> out(SampleSlots(classes.size(), plan));
    EXPECT_TRUE(RenderSamples(classes, plan, [&](const SampleInfo& i, const InkImage& img) { out[i.slot] = img; }));
    return out;
  };
  const auto one = collect(1), four = collect(4);
  ASSERT_EQ(one.size(), 18u);
  for (std::size_t s = 0; s < one.size(); ++s) {
    EXPECT_EQ(one[s].ink, four[s].ink) << s;
    EXPECT_EQ(one[s].Empty(), s >= 6 && s < 12) << s;  // the class the font lacks has no samples
  }
  // One font that cannot be opened fails the whole call, although the first font is good.
  plan.fonts.push_back(ParseFontSpec("no-such-font.ttf"));
  std::string error;
  EXPECT_FALSE(RenderSamples(classes, plan, [](const SampleInfo&, const InkImage&) {}, &error));
}

// The fit reads its rows through a callback that fills four values, and returns one axis. Feature
// 0 has a spread of 10 but the same mean in both classes, so a method that followed variance alone
// would choose it wrongly.
TEST(Fit, DiscriminantFindsTheSeparatingFeature) {
  // Two classes differ only in feature 2; feature 0 has a far larger spread within each class.
  std::mt19937 rng(5);
  std::normal_distribution<double> wide(0, 10), narrow(0, 0.5);
  std::vector<std::array<double, 4>> rows;
  std::vector<int> labels;
  for (int i = 0; i < 400; ++i) {
    const int c = i % 2;
    rows.push_back({wide(rng), narrow(rng), narrow(rng) + 3.0 * c, narrow(rng)});
    labels.push_back(c);
  }
  const LdaResult lda = FitLda([&](std::size_t r, double* out) { std::copy(rows[r].begin(), rows[r].end(), out); },
                               labels, 4, 1, 1e-6, 2);
  ASSERT_EQ(lda.basis.rows, 1);
  // The sign of a discriminant axis is arbitrary, so only magnitudes are compared.
  const double w2 = std::fabs(lda.basis(0, 2));
  for (int i : {0, 1, 3}) EXPECT_LT(std::fabs(lda.basis(0, i)), 0.1 * w2);
  // Whitened: the within-class spread along the axis is 1, so the class means lie ~6 apart.
  EXPECT_NEAR(w2 * 3.0, 6.0, 0.6);
}

// Point i belongs to blob i % 3, with the blobs 10 or more apart and a spread of 0.3. The two runs
// differ only in the last argument and must assign every point alike.
TEST(Fit, KMeansSeparatesBlobsAndIsDeterministic) {
  std::mt19937 rng(9);
  std::normal_distribution<float> n(0, 0.3f);
  std::vector<float> pts;
  const float centres[3][2] = {{0, 0}, {10, 0}, {0, 10}};
  for (int i = 0; i < 300; ++i) {
    pts.push_back(centres[i % 3][0] + n(rng));
    pts.push_back(centres[i % 3][1] + n(rng));
  }
  const KMeansResult a = KMeans(pts, 2, 3, 30, 11, 3), b = KMeans(pts, 2, 3, 30, 11, 1);
  EXPECT_EQ(a.assign, b.assign);
  // Cluster numbers are arbitrary, so each point is compared with the first point of its blob and
  // the three first points with one another.
  for (int i = 3; i < 300; ++i) EXPECT_EQ(a.assign[i], a.assign[i % 3]) << i;
  EXPECT_NE(a.assign[0], a.assign[1]);
  EXPECT_NE(a.assign[1], a.assign[2]);
  EXPECT_NE(a.assign[0], a.assign[2]);
  // More clusters than points: one point each.
  EXPECT_EQ(KMeans({1.f, 2.f}, 1, 5, 5, 1).k, 2);
}

// Each case gives a class, the text rendered for it and whether the reduced list keeps it; the
// Hanja 一 is in the full list only.
TEST(KoreanTrainer, ClassListFollowsTheClassTable) {
  const auto full = KoreanTrainClasses(false), reduced = KoreanTrainClasses(true);
  // Returns null when the class is not in the list, which the checks below use to test for
  // absence.
  auto find = [](const std::vector<ClassGlyph>& v, int cls) -> const ClassGlyph* {
    for (const auto& g : v)
      if (g.cls == cls) return &g;
    return nullptr;
  };
  struct Case { int cls; std::u32string text; bool inReduced; };
  for (const Case& c : std::vector<Case>{{1513, U"윌", true}, {117, U"구", true}, {0, U"가", true},
                                         {5618, U"一", false}, {7238, U"0", true}, {7274, U"a", true},
                                         {7302, U"，", true}, {7478, U"ㅣ", true}}) {
    const ClassGlyph* g = find(full, c.cls);
    ASSERT_NE(g, nullptr) << c.cls;
    EXPECT_EQ(g->text, c.text) << c.cls;
    EXPECT_EQ(find(reduced, c.cls) != nullptr, c.inReduced) << c.cls;
  }
  // Classes sharing a code train once, under the first of them.
  EXPECT_EQ(find(full, 7327), nullptr);
  EXPECT_NE(find(full, 7326), nullptr);
  // A Hanja held twice (行 under two readings) trains once, under its unified ideograph.
  int hang = 0;
  for (const auto& g : full) {
    // U+F900 to U+FAFF are the compatibility ideographs, where Unicode puts the second copies of
    // such Hanja; none may remain as a text to render.
    EXPECT_FALSE(g.text.size() == 1 && g.text[0] >= 0xF900 && g.text[0] <= 0xFAFF) << g.cls;
    hang += g.text == U"行";
  }
  EXPECT_EQ(hang, 1);
}

