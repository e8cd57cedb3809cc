// The generated Korean class table against characters converted by iconv.
#include <gtest/gtest.h>

#include <string>

#include "charlib/korean_classes.h"
#include "platform/codepage.h"

namespace {

// Checks the class table against EUC-KR codes from the platform converter, in both directions.
// CodeOf turns UTF-8 text into a packed code, lead byte low, and Utf8Of turns a class back into
// text. Comparing text shows what a class looks like, and comparing codes shows which class the
// reverse lookup picks.
std::uint16_t CodeOf(const std::string& utf8) {
  const auto euc = platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr);
  if (!euc || euc->empty()) return 0;
  const auto lead = static_cast<unsigned char>((*euc)[0]);
  if (euc->size() == 1) return lead;
  return static_cast<std::uint16_t>(lead + 256 * static_cast<unsigned char>((*euc)[1]));
}

std::string Utf8Of(int cls) {
  const std::uint16_t code = charlib::KoreanClassCode(cls);
  std::string bytes(1, static_cast<char>(code & 0xFF));
  // A lead below 0x80 is a complete character; appending its zero trail byte would add a NUL to
  // the text.
  if ((code & 0xFF) >= 0x80) bytes += static_cast<char>(code >> 8);
  // A failed conversion becomes an empty string, which matches none of the expected characters.
  return platform::Convert(bytes, platform::kCpEucKr, platform::kCpUtf8).value_or("");
}

TEST(KoreanClasses, KnownCharactersHaveTheirClass) {
  struct Case {
    const char* character;
    int cls;
  } cases[] = {
      {"가", 0},      {"구", 117},    {"윌", 1513},   {"힝", 2349},   {"伽", 2350},
      {"一", 5618},   {"千", 6319},   {"詰", 7237},   {"0", 7238},    {"9", 7247},
      {"A", 7248},    {"Z", 7273},    {"a", 7274},    {"z", 7299},    {"、", 7300},
      {"，", 7302},   {"ㆍ", 7304},   {"｀", 7312},   {"－", 7326},   {"｜", 7333},
      {"【", 7356},   {"ㄱ", 7428},   {"ㅡ", 7476},   {"ㅣ", 7478},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(Utf8Of(c.cls), c.character);
    // For a shared code this expects the lowest class, so － gives 7326 and not 7327 or 7407.
    EXPECT_EQ(charlib::KoreanClassOfCode(CodeOf(c.character)), c.cls);
  }
}

TEST(KoreanClasses, RepeatedSymbolsShareOneCode) {
  // Shape variants: the hyphen and the grave accent each own several classes.
  for (int cls : {7326, 7327, 7328, 7359, 7407}) EXPECT_EQ(Utf8Of(cls), "－") << cls;
  for (int cls : {7312, 7317, 7318}) EXPECT_EQ(Utf8Of(cls), "｀") << cls;
  EXPECT_EQ(Utf8Of(7427), "】");
  EXPECT_EQ(charlib::KoreanClassCode(7427), CodeOf("】"));
}

TEST(KoreanClasses, HangulClassesRunInSyllableOrder) {
  // Hangul classes are the syllable numbers and decode to ascending Unicode syllables.
  std::u16string previous;
  for (int cls = 0; cls < charlib::kKoreanHangulCount; ++cls) {
    // The code must lead back to its own class number, which ties the table order to the syllable
    // formula.
    ASSERT_EQ(charlib::HangulSyllableNumber(charlib::KoreanClassCode(cls)), cls);
    const auto text = platform::Utf8ToUtf16(Utf8Of(cls));
    // Exactly one UTF-16 unit is required before the checks below index the text.
    ASSERT_TRUE(text && text->size() == 1) << cls;
    ASSERT_GE((*text)[0], 0xAC00);
    ASSERT_LE((*text)[0], 0xD7A3);
    if (!previous.empty()) {
      // Strictly greater, so a repeated syllable fails as well as one out of order.
      ASSERT_GT((*text)[0], previous[0]) << cls;
    }
    previous = *text;
  }
}

TEST(KoreanClasses, CodesOutsideTheTable) {
  EXPECT_EQ(charlib::KoreanClassCode(-1), 0);
  // 7479 and 8191 are zero entries inside the table; 9000 is past its end and is refused by the
  // range check.
  EXPECT_EQ(charlib::KoreanClassCode(7479), 0);
  EXPECT_EQ(charlib::KoreanClassCode(8191), 0);
  EXPECT_EQ(charlib::KoreanClassCode(9000), 0);
  // No class below 7479 has code 0, so that slot of the index keeps its initial -1.
  EXPECT_EQ(charlib::KoreanClassOfCode(0), -1);
  // Hanja are two-byte codes too, but their lead bytes lie above C8.
  EXPECT_EQ(charlib::HangulSyllableNumber(CodeOf("伽")), -1);
  EXPECT_EQ(charlib::HangulSyllableNumber('A'), -1);
}

}  // namespace
