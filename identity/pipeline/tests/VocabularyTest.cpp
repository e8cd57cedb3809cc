// The word lists: their counts and order as the first-match rules rely on, GBK bytes, and the
// even-offset search.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "GbkText.h"
#include "Pipelines.h"
#include "Vocabulary.h"

namespace {

using namespace zdv::vocab;

// Pins the word tables by count, position and bytes, then checks the lookup and trimming helpers
// that work on such text. Comparisons are made on bytes, with two bytes to a Chinese character, so
// the literals here must be in the same encoding as the tables.
TEST(CardVocabulary, CountsAndOrder) {
  EXPECT_EQ(std::string(kSingleSurnames).size(), 375u * 2);
  EXPECT_EQ(kDoubleSurnameCount, 33);
  EXPECT_EQ(kNationCount, 56);
  EXPECT_EQ(kProvinceCount, 31);
  EXPECT_STREQ(kNations[0], "阿昌");
  EXPECT_STREQ(kNations[44], "塔塔尔");
  EXPECT_STREQ(kNations[55], "壮");
  EXPECT_STREQ(kProvinces[0], "河南");
  EXPECT_STREQ(kProvinces[30], "内蒙古");
  EXPECT_STREQ(kDoubleSurnames[32], "相里");

  // Keyed by name, so the order written here does not matter; at() throws on an unknown province
  // and so fails the test.
  const std::map<std::string, int> rowLengths = {
      {"河南", 111}, {"河北", 118}, {"山西", 94},  {"陕西", 89},  {"甘肃", 36},  {"山东", 116},
      {"辽宁", 49},  {"吉林", 46},  {"黑龙江", 81}, {"安徽", 76},  {"青海", 39},  {"江苏", 71},
      {"浙江", 73},  {"江西", 88},  {"湖北", 74},  {"湖南", 96},  {"四川", 130}, {"贵州", 81},
      {"云南", 126}, {"福建", 69},  {"广东", 92},  {"海南", 20},  {"北京", 18},  {"上海", 9},
      {"天津", 5},   {"重庆", 32},  {"新疆", 85},  {"西藏", 24},  {"广西", 88},  {"宁夏", 20},
      {"内蒙古", 88}};
  int total = 0, chaoyang = 0;
  for (int p = 0; p < kProvinceCount; ++p) {
    const CountyRow& row = kCountyRows[p];
    // Both tables share one index: row p must belong to province p.
    EXPECT_STREQ(row.province, kProvinces[p]);
    EXPECT_EQ(row.count, rowLengths.at(row.province)) << row.province;
    total += row.count;
    for (int i = 0; i < row.count; ++i) chaoyang += std::string(row.names[i]) == "朝阳";
  }
  EXPECT_EQ(total, 2144);
  // The name occurs twice among all rows, so a county name alone does not always settle the
  // province.
  EXPECT_EQ(chaoyang, 2);
  EXPECT_STREQ(kCountyRows[0].names[0], "郑州");
  EXPECT_STREQ(kCountyRows[30].names[87], "额济纳");
  EXPECT_EQ(kCountyPairCount, 8);
  EXPECT_STREQ(kCountyPairs[0].first, "万望行");
  EXPECT_STREQ(kGuangxiPair.second, "绥");
}

TEST(CardVocabulary, TablesAreGbk) {
  // Expected bytes are spelt in hex because comparing a table with a literal would also pass if
  // both shared another encoding.
  EXPECT_EQ(std::string(kNations[1]), std::string("\xBA\xBA"));  // 汉
  EXPECT_EQ(std::string(kSingleSurnames).substr(0, 4), std::string("\xD5\xC5\xCD\xF5"));  // 张王
}

TEST(CardVocabulary, SurnamesAreFoundAtEvenOffsetsOnly) {
  EXPECT_TRUE(zdv::IsSingleSurname("张"));
  EXPECT_TRUE(zdv::IsSingleSurname("乾"));  // the last one
  EXPECT_FALSE(zdv::IsSingleSurname("的"));
  // "张王" is D5C5 CDF5: the bytes C5 CD straddle two characters and name no surname.
  EXPECT_FALSE(zdv::IsSingleSurname("\xC5\xCD"));
  // The pair starts at byte 1. Even offsets offer only D5C5 and CDF5, so EvenFind gives -1 where
  // ByteFind gives 1.
  EXPECT_EQ(zdv::EvenFind("\xD5\xC5\xCD\xF5", "\xC5\xCD"), -1);
  EXPECT_EQ(zdv::ByteFind("\xD5\xC5\xCD\xF5", "\xC5\xCD"), 1);
  EXPECT_EQ(zdv::NationIndex("维吾尔"), 48);
  EXPECT_EQ(zdv::ProvinceIndex("广西"), 28);
}

TEST(CardVocabulary, LastTouchRemovesTheNationEnding) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The ending goes only when something stands before it: 族 alone stays, and empty text stays
  // empty.
  for (const Case& c : {Case{"汉族", "汉"}, Case{"族", "族"}, Case{"汉", "汉"},
                        Case{"维吾尔族", "维吾尔"}, Case{"", ""}}) {
    zdv_card_result r{};
    std::strcpy(r.slot[4], c.in);
    zdv::LastTouch(&r);
    EXPECT_STREQ(r.slot[4], c.out) << c.in;
  }
}

TEST(CardVocabulary, FixedFieldsAreCutOnCharacterBoundaries) {
  // Holds five text bytes and the terminator; a plain cut of the first text at five bytes would
  // leave half of 族.
  char field[6];
  zdv::PutText(field, "ab汉族");  // 6 bytes: only "ab汉" (4) fits before the terminator
  EXPECT_STREQ(field, "ab汉");
  zdv::PutText(field, "a汉族");  // 5 bytes fit exactly
  EXPECT_STREQ(field, "a汉族");
  // Of seven bytes the three single-byte characters go, and the four bytes of 汉族 remain in order.
  EXPECT_EQ(zdv::KeepTwoByteChars("1汉a族2"), "汉族");
}

}  // namespace
