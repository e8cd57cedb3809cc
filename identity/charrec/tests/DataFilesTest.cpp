/*
 * Writes the recogniser's data files, reloads them whole, cut short or damaged, and checks what
 * survives. A dictionary file is the template store, then a tagged model block, then an optional
 * tagged look-alike block, and a bad later block leaves the earlier ones usable. Load therefore
 * returns 0 even when the model is absent, and a caller has to ask HasModel and HasRank before
 * using either. Pair lists span two files: the second gives, for each code, the place of its entry
 * in the first.
 */
#include <gtest/gtest.h>

#include "TestModel.h"
#include "charrec/DataFiles.h"

using namespace zdv::charrec;
using charrec_test::TempPath;

TEST(CharDictionary, WrittenFileLoadsBackWithItsModel) {
  CharDictionary dict;
  dict.MutableStore()[0] = 7;
  // Marks at both ends of the store show a block that is shifted or cut off by even one byte.
  dict.MutableStore()[kTemplateBytes - 1] = 9;
  ModelConstants model = charrec_test::RandomModel();
  // The two extremes of a 16-bit weight show a lost sign or swapped bytes, which small values
  // could hide.
  model.weights[5] = -32768;
  model.weights[6] = 32767;
  model.hanziSpecial[57][63] = 200;
  model.prior[CodeOfGlyph("张")] = 27;
  model.prior[CodeOfGlyph("琪")] = -12;  // re-admitted: becomes 3
  dict.SetModel(model);
  const std::string path = TempPath("zdvdic.dat");
  ASSERT_TRUE(dict.Write(path));

  CharDictionary back;
  ASSERT_EQ(back.Load(path), 0);
  ASSERT_TRUE(back.HasModel());
  EXPECT_EQ(back.Store(), dict.Store());
  EXPECT_EQ(back.Model().weights, model.weights);
  EXPECT_EQ(back.Model().hanziSpecial[57][63], 200);
  EXPECT_EQ(back.Prior(CodeOfGlyph("张")), 27);
  EXPECT_EQ(back.Prior(CodeOfGlyph("琪")), 3);
  EXPECT_TRUE(back.Excluded(CodeOfGlyph("啊")));
  EXPECT_FALSE(back.Excluded(CodeOfGlyph("张")));
  for (const char* place : {"吐", "聊", "傈", "僳"}) {  // printed in real places: re-admitted
    EXPECT_FALSE(back.Excluded(CodeOfGlyph(place))) << place;
    EXPECT_EQ(back.Prior(CodeOfGlyph(place)), 3) << place;
  }
  EXPECT_EQ(back.Prior(DigitCode(3)), 18);
}

TEST(CharDictionary, TheLookAlikeBlockLoadsBackAndIsOptional) {
  CharDictionary dict;
  dict.SetModel(charrec_test::RandomModel());
  RankModel rank;
  rank.weights[3] = -1.25f;
  // This value has no exact binary form, so the equality check below fails if the floats are
  // rounded on their way through the file.
  rank.weights.back() = 3.5e-4f;
  rank.offset[kRankOutputs - 1] = -7.5f;
  rank.trained[size_t(CodeOfGlyph("佘"))] = 1;
  // Templates lie in rows of kRankOutputs values, one row per class code; this is output 5 of the
  // row, and back() is the last output of the last class.
  rank.templates[size_t(CodeOfGlyph("佘")) * kRankOutputs + 5] = -32768;
  rank.templates.back() = 32767;
  dict.SetRank(rank);
  const std::string path = TempPath("ranked.dat");
  ASSERT_TRUE(dict.Write(path));
  CharDictionary back;
  ASSERT_EQ(back.Load(path), 0);
  ASSERT_TRUE(back.HasModel());
  ASSERT_TRUE(back.HasRank());
  EXPECT_EQ(back.Rank().weights, rank.weights);
  EXPECT_EQ(back.Rank().offset, rank.offset);
  EXPECT_EQ(back.Rank().trained, rank.trained);
  EXPECT_EQ(back.Rank().templates, rank.templates);
  EXPECT_EQ(back.Model().weights, dict.Model().weights);

  // A damaged block tag: the model still loads, without the look-alike stage.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(path, kTemplateBytes + kModelBytes + kRankBytes, bytes));
  ASSERT_EQ(bytes.size(), kTemplateBytes + kModelBytes + kRankBytes);
  bytes[kTemplateBytes + kModelBytes] ^= 1;
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  // The same object held a look-alike block from the load before, so Load has to drop the old one
  // and not merely skip the damaged one.
  ASSERT_EQ(back.Load(path), 0);
  EXPECT_TRUE(back.HasModel());
  EXPECT_FALSE(back.HasRank());
  // A dictionary without the block writes the model layout alone.
  CharDictionary plain;
  plain.SetModel(charrec_test::RandomModel());
  ASSERT_TRUE(plain.Write(path));
  // The size passed is an upper limit: the file is shorter by kRankBytes, and the read still
  // succeeds with what is there.
  ASSERT_TRUE(ReadFileBytes(path, kTemplateBytes + kModelBytes + kRankBytes, bytes));
  EXPECT_EQ(bytes.size(), kTemplateBytes + kModelBytes);
  ASSERT_EQ(back.Load(path), 0);
  EXPECT_TRUE(back.HasModel());
  EXPECT_FALSE(back.HasRank());
}

TEST(CharDictionary, ShortOrDamagedFilesLoadWithoutModel) {
  const std::string path = TempPath("short.dat");
  // The last two cases each break one condition: a right tag with one byte too few, then the full
  // length with a wrong tag. An empty file still loads with 0, unlike the missing file at the end.
  const struct {
    size_t size;
    bool tag;
  } cases[] = {{0, false}, {1000, false}, {kTemplateBytes, false},
               {kTemplateBytes + kModelBytes - 1, true}, {kTemplateBytes + kModelBytes, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.size, 5);
    if (c.tag && bytes.size() >= kTemplateBytes + 8)
      std::copy(kModelTag, kModelTag + 8, bytes.begin() + kTemplateBytes);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    CharDictionary dict;
    ASSERT_EQ(dict.Load(path), 0) << c.size;
    EXPECT_FALSE(dict.HasModel()) << c.size;
    // The store keeps its full size whatever the file's length; its last byte is 5 only if the
    // file reached it, and 0 otherwise.
    EXPECT_EQ(dict.Store()[kTemplateBytes - 1], c.size >= kTemplateBytes ? 5 : 0) << c.size;
  }
  CharDictionary none;
  EXPECT_EQ(none.Load(TempPath("missing.dat")), 1);
}

TEST(PairLists, BuiltFilesAnswerFollowersAndPrecursors) {
  // Maps a code to its followers (first) and its precursors (second). The two are separate sets,
  // so the pair of da and dao is entered under both codes.
  std::map<int, std::pair<std::set<int>, std::set<int>>> lists;
  const int da = CodeOfGlyph("大"), dao = CodeOfGlyph("道"), jie = CodeOfGlyph("街");
  lists[da].first = {dao, jie};
  lists[dao].second = {da};
  std::vector<uint8_t> d1, d2;
  EXPECT_EQ(BuildPairLists(lists, d1, d2), 2);
  ASSERT_TRUE(WriteFileBytes(TempPath("Dst1.dat"), d1));
  ASSERT_TRUE(WriteFileBytes(TempPath("Dst2.dat"), d2));
  PairLists pairs;
  ASSERT_EQ(pairs.Load(TempPath("Dst1.dat"), TempPath("Dst2.dat")), 0);
  // Followers come back in ascending code order, as the set holds them, hence the min and max.
  EXPECT_EQ(pairs.Followers(da), (std::vector<int>{std::min(dao, jie), std::max(dao, jie)}));
  EXPECT_TRUE(pairs.Precursors(da).empty());
  EXPECT_EQ(pairs.Precursors(dao), std::vector<int>{da});
  EXPECT_TRUE(pairs.Followers(jie).empty());
  EXPECT_EQ(pairs.Load(TempPath("Dst1.dat"), TempPath("nothing.dat")), 1);
}

TEST(PairLists, LookupsStayInsideTheStoredUnits) {
  PairLists pairs;
  // Index of code 1 points past the end; code 2's entry has no terminator; code 3's list 2
  // offset points past the end.
  std::vector<uint8_t> d1 = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // entry 0: empty
                             2, 0, 0, 0, 5, 0, 6, 0,               // entry 4: no end
                             };
  // As units this is 0, 7FFF, 4, 4: code 0 has entry 0, code 1 points far beyond the eight units
  // of d1, and code 2 has entry 4.
  std::vector<uint8_t> d2 = {0, 0, 0xFF, 0x7F, 4, 0, 4, 0};
  pairs.Set(d1, std::vector<uint8_t>(d2));
  EXPECT_TRUE(pairs.Followers(0).empty());
  EXPECT_TRUE(pairs.Followers(1).empty());
  // Entry 4 has its followers from unit 4 + 2 = 6; with no FFFF after 5 and 6, the end of the data
  // has to stop the list.
  EXPECT_EQ(pairs.Followers(2), (std::vector<int>{5, 6}));
  EXPECT_EQ(pairs.Precursors(2), (std::vector<int>{5, 6}));  // k = 2 lands on the same units
  EXPECT_TRUE(pairs.Followers(4000).empty());                 // past the index: entry 0
  // Bytes 8 and 9 are unit 4, the k of code 2's entry. It becomes FFF0, or 65520, so the
  // precursors would start at unit 65524 of eight.
  d1[8] = 0xF0, d1[9] = 0xFF;                                  // k far past the end
  pairs.Set(d1, d2);
  EXPECT_TRUE(pairs.Precursors(2).empty());
  // The index has 15000 units, so code 6000 lies inside it and gets entry 0, where the first unit
  // of the list is already the end mark.
  pairs.Set(std::vector<uint8_t>(30000, 0xFF), std::vector<uint8_t>(30000, 0));
  EXPECT_TRUE(pairs.Followers(6000).empty());
}
