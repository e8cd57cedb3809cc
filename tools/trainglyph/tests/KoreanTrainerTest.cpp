// The Korean trainer end to end: a reduced model trained on one font reads that font's
// syllables back within the library's doubt thresholds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "KoreanMode.h"
#include "kglyph/model.h"
#include "trainglyph/Degrade.h"

using namespace trainglyph;

namespace {

#ifdef TEST_FONT
// The build passes the font's path in TEST_FONT; without it the pointer is null and the test skips
// itself.
const char* kFont = TEST_FONT;
#else
const char* kFont = nullptr;
#endif

// A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(KoreanTrainer, TrainedModelReadsItsOwnRenderings) {
  if (!kFont) GTEST_SKIP() << "no Korean font installed";
  // The process id keeps test runs going on at once from writing the same model file.
  const auto out = std::filesystem::temp_directory_path() / ("trainglyph-test-" + std::to_string(::getpid()) + ".db");
  TrainOptions opt;
  opt.output = out.string();
  opt.reduced = true;
  opt.plan.fonts = {ParseFontSpec(kFont)};
  opt.plan.sizes = {42};
  opt.plan.variants = 5;
  // Set by hand because the options are filled in directly; main sets these flags when it reads
  // --sizes and --variants.
  opt.sizesGiven = opt.variantsGiven = true;
  opt.plan.threads = 4;
  opt.settings = {{"clusters", "32"}, {"searched", "8"}};
  std::ostringstream log;
  // The trainer's log is kept in memory and shown only when a check fails.
  opt.log = &log;
  ASSERT_EQ(MakeKoreanMode()->Run(opt), 0) << log.str();

  auto model = kglyph::ParseKglyphModel(ReadFile(out.string()));
  // Removed before the model is checked, so a failed parse leaves no file behind; the bytes have
  // already been read.
  std::filesystem::remove(out);
  ASSERT_TRUE(model) << log.str();
  EXPECT_EQ(model->featureCount, 392);
  EXPECT_EQ(model->projectedCount % 8, 0);
  EXPECT_LE(model->clustersSearched, model->groupSplit);
  EXPECT_LT(model->groupSplit, model->clusterCount);  // punctuation forms the second group

  FontFace face;
  ASSERT_TRUE(face.Open(ParseFontSpec(kFont)));
  // The glyphs are rendered and degraded afresh with a generator of the test's own, not taken from
  // the training run.
  std::mt19937 rng(2);
  struct Case { std::u32string text; int cls; };
  // 가 and 힝 are the first and last of the 2,350 syllables of KS X 1001, so classes 0 and 2349 test
  // both ends of the range.
  for (const Case& c : std::vector<Case>{{U"윌", 1513}, {U"구", 117}, {U"가", 0}, {U"힝", 2349}}) {
    const InkImage ink = Degrade(face.Render(c.text, 42), RandomDegrade(rng, 1), rng);
    std::array<std::uint8_t, 392> f;
    ASSERT_TRUE(kglyph::ComputeGlyphFeatures(ink.ink.data(), ink.width, ink.height, f));
    RECG_CANDIDATES cand{};
    // The 392 features must go through the model's own projection before they are classified.
    ASSERT_GT(kglyph::Classify(*model, kglyph::ProjectFeatures(*model, f), kglyph::SearchRange::kAll, false, cand), 0);
    EXPECT_EQ(cand.cls[0], c.cls);
    // The calibrated scale keeps a sound match well inside the library's doubt thresholds.
    EXPECT_LT(cand.dist[0], 85) << c.cls << log.str();
  }
}
