/*
 * Pins the recogniser's class numbers to the text they print, with Chinese characters from 0 and
 * digits and letters from 6721. Saved dictionaries index their priors and templates by these
 * codes, so a shift of one would attach them to the wrong characters. The tests check the ends of
 * each range, then the way back from glyph or text to code.
 */
#include <gtest/gtest.h>

#include "charrec/CodeSpace.h"

using namespace zdv::charrec;

TEST(CodeSpace, ChineseCodesFollowGb2312WithoutTheRadicals) {
  EXPECT_EQ(CodeText(0), "\xB0\xA1");        // first level-1 character
  EXPECT_EQ(CodeText(3754), "\xD7\xF9");     // last level-1 character
  EXPECT_EQ(CodeText(3755), "\xD8\xA1");     // first level-2 character
  // GB2312 holds 3755 + 3008 = 6763 characters; without 42 radicals 6721 remain, so the last code
  // is 6720.
  EXPECT_EQ(CodeText(6720), "\xF7\xFE");
  EXPECT_EQ(CodeOfGlyph("丨"), -1);
  EXPECT_EQ(CodeOfGlyph("虍"), -1);
  int twoByte = 0;
  for (int c = 0; c < kChineseClasses; ++c) twoByte += CodeText(c).size() == 2;
  EXPECT_EQ(twoByte, kChineseClasses);
}

TEST(CodeSpace, LookAlikePositionsReportTheirStandIn) {
  const struct {
    const char* glyph;
    const char* text;
  } cases[] = {{"瓣", "办"}, {"辫", "办"}, {"饥", "机"}, {"虢", "号"}, {"鳊", "编"}, {"匾", "区"}};
  for (const auto& c : cases) {
    const int code = CodeOfGlyph(c.glyph);
    ASSERT_GE(code, 0) << c.glyph;
    // CodeText gives two GB bytes here, so these literals match only when compiled to a GB
    // character set, not UTF-8.
    EXPECT_EQ(CodeText(code), c.text);
    EXPECT_EQ(CodeGlyph(code), c.glyph);
    EXPECT_NE(CodeOfText(c.text), code);  // the text maps back to its own position
  }
}

TEST(CodeSpace, SingleCharactersAndReservedCodes) {
  EXPECT_EQ(CodeText(6721), "0");
  EXPECT_EQ(CodeText(6730), "9");
  EXPECT_EQ(CodeText(6731), "A");
  EXPECT_EQ(CodeText(6738), "H");
  EXPECT_EQ(CodeText(6739), "K");  // no I, J
  EXPECT_EQ(CodeText(6753), "Z");
  EXPECT_EQ(CodeText(kDash), "-");
  EXPECT_TRUE(CodeText(6755).empty());
  EXPECT_TRUE(CodeText(6756).empty());
  EXPECT_EQ(CodeText(kComma), ",");
  EXPECT_EQ(CodeText(kCloseBracket), ")");
  EXPECT_EQ(CodeText(kExtraChinese1), "樑");
  EXPECT_EQ(CodeText(kExtraChinese2), "赟");
  // K is 6739 and O is skipped as well, so X, twelve letters after K, is 6739 + 12.
  EXPECT_EQ(CodeOfAlnum('X'), 6751);
  EXPECT_EQ(CodeOfAlnum('O'), -1);
  EXPECT_EQ(AlnumChar(CodeOfAlnum('Y')), 'Y');
  EXPECT_TRUE(CodeText(-1).empty());
  EXPECT_TRUE(CodeText(kClassCount).empty());
}
