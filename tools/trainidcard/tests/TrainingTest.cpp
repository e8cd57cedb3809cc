// A small training run: the files it writes load, and fresh renderings of its classes read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <QGuiApplication>

#include "charrec/Classifier.h"
#include "charrec/DataFiles.h"
#include "trainidcard/Training.h"

using namespace zdv::charrec;

// Trains in memory, writes the result, loads it into a second dictionary and does all reading with
// that copy, so a value lost in writing or loading shows up as misread characters.
TEST(Training, ASmallSetReadsItsOwnClasses) {
  trainidcard::TrainingOptions o;
  // CodeOfGlyph takes GBK bytes, so these plain literals must be compiled with a GBK execution
  // character set.
  o.chineseClasses = {CodeOfGlyph("北"), CodeOfGlyph("京"), CodeOfGlyph("路"), CodeOfGlyph("号")};
  o.chineseFonts = {"Noto Sans CJK SC"};
  o.alnumFonts = {"DejaVu Sans Mono"};
  o.chineseVariants = 6;
  o.alnumVariants = 3;
  CharDictionary dict;
  const trainidcard::TrainingReport r = trainidcard::Train(o, dict);
  EXPECT_EQ(r.classes, 4 + kAlnumClasses + 2);
  EXPECT_GT(r.trainingAccuracy, 0.9);
  // Half the target is the tolerance, so the median may lie anywhere from 0.5 to 1.5 times
  // targetDistance.
  EXPECT_NEAR(r.medianOwnDistance, o.targetDistance, o.targetDistance / 2);
  ASSERT_TRUE(dict.HasModel());
  // A name of this process: test runs of other build trees may share the temporary folder.
  const std::string path = testing::TempDir() + "/trained_" + std::to_string(::getpid()) + ".dat";
  ASSERT_TRUE(dict.Write(path));
  CharDictionary back;
  ASSERT_EQ(back.Load(path), 0);
  ASSERT_TRUE(back.HasModel());
  ASSERT_TRUE(back.HasRank());
  for (int code : o.chineseClasses) EXPECT_TRUE(back.Rank().trained[size_t(code)]) << code;
  // A class left out of the training set must stay unmarked after the round trip.
  EXPECT_FALSE(back.Rank().trained[size_t(CodeOfGlyph("南"))]);

  Classifier classifier(back);
  ClassifyContext ctx;
  ctx.lineIndex = 3;
  int right = 0, total = 0, rankRight = 0;
  for (int code : o.chineseClasses) {
    for (uint32_t seed = 1000; seed < 1004; ++seed) {
      // CodeGlyph yields GBK while RenderGlyph takes UTF-8, hence the conversion.
      const trainidcard::Glyph g =
          trainidcard::RenderGlyph(trainidcard::Utf8OfGbk(CodeGlyph(code)), "Noto Sans CJK SC", seed);
      CharImage image;
      ASSERT_TRUE(NormaliseBinary(g.px.data(), g.width, g.height, g.width, image));
      const Candidates c = classifier.Hanzi(classifier.Code(image), 40, ctx);
      ++total;
      right += c.code(0) == code;
      // In the look-alike stage too a fresh rendering lies nearest its own class.
      CharImage thick = image;
      // Thickening changes its argument in place, so it works on a copy of the normalised image.
      ThickenThinStrokes(thick);
      RankInput input;
      RankInputOf(thick, input);
      std::array<float, kRankOutputs> y;
      ProjectRank(back.Rank(), input, y);
      int nearest = -1;
      float best = 0;
      for (int other : o.chineseClasses) {
        const float r = RankDistance(back.Rank(), y, other);
        // The comma keeps both assignments under the condition. The negative start value accepts
        // the first distance whatever its size, and a tie keeps the earlier class.
        if (nearest < 0 || r < best) nearest = other, best = r;
      }
      rankRight += nearest == code;
    }
  }
  // Integer form of "at least 90 percent". Four classes with four seeds give 16 renderings, so 15
  // right pass (150 >= 144) and 14 fail (140).
  EXPECT_GE(right * 10, total * 9);
  EXPECT_GE(rankRight * 10, total * 9);
  // The digits, from the alnum classifier in the identity-number mode.
  for (int d = 0; d < 10; ++d) {
    const trainidcard::Glyph g = trainidcard::RenderGlyph(std::to_string(d), "DejaVu Sans Mono", 77 + d);
    CharImage image;
    ASSERT_TRUE(NormaliseBinary(g.px.data(), g.width, g.height, g.width, image));
    // Unlike the Chinese classes, no digit may be misread here.
    EXPECT_EQ(classifier.Alnum(classifier.Code(image), 1, 20, ctx).code(0), DigitCode(d)) << d;
  }
}

// The templates' further samples leave the projection and the digits' templates as they are,
// and change the Chinese templates.
TEST(Training, FurtherTemplateSamplesKeepTheProjection) {
  trainidcard::TrainingOptions o;
  o.chineseClasses = {CodeOfGlyph("阙"), CodeOfGlyph("阔"), CodeOfGlyph("胥")};
  o.chineseFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC"};
  o.alnumFonts = {"DejaVu Sans Mono"};
  o.chineseVariants = 4;
  o.alnumVariants = 3;
  o.templateVariants = 0;
  CharDictionary fitOnly, more;
  const trainidcard::TrainingReport a = trainidcard::Train(o, fitOnly);
  // Only this option differs between the two runs, so any difference in the results comes from it.
  o.templateVariants = 4;
  const trainidcard::TrainingReport b = trainidcard::Train(o, more);
  // Three classes in two fonts with four further variants add 24 samples.
  EXPECT_EQ(b.samples, a.samples + 3 * 2 * 4);
  // Exact equality also requires training to be repeatable for equal options.
  EXPECT_EQ(fitOnly.Model().weights, more.Model().weights);
  for (int k = 0; k < kAlnumClasses; ++k)
    EXPECT_TRUE(std::equal(fitOnly.CoarseAlnum(k), fitOnly.CoarseAlnum(k) + 64, more.CoarseAlnum(k))) << k;
  int changed = 0;
  for (int code : o.chineseClasses)
    for (int j = 0; j < kFineHanzi; ++j)
      changed += !std::equal(fitOnly.FineHanzi(code, j), fitOnly.FineHanzi(code, j) + 64, more.FineHanzi(code, j));
  // One differing fine template among the three classes is enough.
  EXPECT_GT(changed, 0);
}

// In each entry, first holds the characters that follow the key and second those that precede it.
// 城 ends both 京城 and 东城, so it has two precursors.
TEST(Training, WordPairsGiveFollowersAndPrecursors) {
  // BuildWordPairs takes UTF-8, so the words use u8 literals, whose char8_t type needs the cast.
  auto utf8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
  const auto lists =
      trainidcard::BuildWordPairs({utf8(u8"北京"), utf8(u8"京城"), utf8(u8"东城"), "x1"});
  const int bei = CodeOfGlyph("北"), jing = CodeOfGlyph("京"), cheng = CodeOfGlyph("城");
  ASSERT_TRUE(lists.count(jing));
  EXPECT_EQ(lists.at(bei).first, std::set<int>{jing});
  EXPECT_EQ(lists.at(jing).second, std::set<int>{bei});
  EXPECT_EQ(lists.at(jing).first, std::set<int>{cheng});
  EXPECT_EQ(lists.at(cheng).second.size(), 2u);
}

int main(int argc, char** argv) {
  // Qt chooses its platform plugin while the application object is built, so the variable must be
  // set before that. A value already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Glyph rendering needs this object, so it must exist until the tests have run.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
