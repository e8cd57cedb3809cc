// The generated Japanese class table against characters converted by iconv.
#include <gtest/gtest.h>

#include <string>

#include "charlib/japanese_classes.h"
#include "platform/codepage.h"

namespace {

// Checks the class table in both directions against Shift-JIS codes that the platform converter
// produces from UTF-8 text. CodeOf packs the converted bytes as the table does, lead byte low, and
// gives 0 when the conversion fails or is empty. The tests then compare single characters, the
// repeated Latin and vertical sets, and finally every class below the vertical forms.
std::uint16_t CodeOf(const std::string& utf8) {
  const auto sjis = platform::Convert(utf8, platform::kCpUtf8, platform::kCpShiftJis);
  if (!sjis || sjis->empty()) return 0;
  const auto lead = static_cast<unsigned char>((*sjis)[0]);
  if (sjis->size() == 1) return lead;
  return static_cast<std::uint16_t>(lead + 256 * static_cast<unsigned char>((*sjis)[1]));
}

TEST(JapaneseClasses, KnownCharactersHaveTheirClass) {
  struct Case {
    const char* character;
    int cls;
  } cases[] = {
      {"亜", 0},    {"一", 75},   {"川", 1581}, {"ー", 6612}, {"％", 6667}, {"ベ", 6494},
      {"べ", 6411}, {"ぁ", 6355}, {"ん", 6437}, {"ァ", 6438}, {"ヶ", 6523}, {"、", 6586},
      {"〓", 6692}, {"■", 6681}, {"→", 6688}, {"「", 6638}, {"】", 6643}, {"○", 6675},
      {"力", 2866}, {"三", 1049}, {"八", 2267}, {"ノ", 6483}, {"※", 6686},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    const std::uint16_t code = CodeOf(c.character);
    // Zero means the conversion failed, so the case ends here instead of showing up as a wrong
    // table entry.
    ASSERT_NE(code, 0);
    EXPECT_EQ(charlib::JapaneseClassCode(c.cls), code);
    // Holds because each listed class is the lowest with its code: ー gives 6612, not its vertical
    // form 6693.
    EXPECT_EQ(charlib::JapaneseClassOfCode(code), c.cls);
  }
}

TEST(JapaneseClasses, LatinClassesAreOneByteInBothSets) {
  EXPECT_EQ(charlib::JapaneseClassCode(6524), '0');
  EXPECT_EQ(charlib::JapaneseClassCode(6534), 'A');
  EXPECT_EQ(charlib::JapaneseClassCode(6585), 'z');
  EXPECT_EQ(charlib::JapaneseClassCode(6714), 'A');
  EXPECT_EQ(charlib::JapaneseClassCode(6740), 'a');
  EXPECT_EQ(charlib::JapaneseClassCode(6775), '9');
  // For a one-byte character the lead byte is the whole code.
  EXPECT_EQ(charlib::JapaneseClassLead(6766), '0');
  EXPECT_EQ(charlib::JapaneseClassOfCode('A'), 6534);  // the first set wins
}

TEST(JapaneseClasses, VerticalFormsCarryTheCodesOfTheirCharacters) {
  EXPECT_EQ(charlib::JapaneseClassCode(6693), CodeOf("ー"));
  EXPECT_EQ(charlib::JapaneseClassCode(6695), CodeOf("…"));
  EXPECT_EQ(charlib::JapaneseClassCode(6696), CodeOf("（"));
  EXPECT_EQ(charlib::JapaneseClassCode(6708), CodeOf("「"));
  EXPECT_EQ(charlib::JapaneseClassCode(6711), CodeOf("』"));
  EXPECT_EQ(charlib::JapaneseClassCode(6713), CodeOf("】"));
}

TEST(JapaneseClasses, EveryClassHasADistinctCodeOutsideTheRepeatedSets) {
  // The round trip returns cls only if no lower class has the same code, which proves the codes
  // distinct. It stops before 6693, since later classes repeat earlier codes.
  for (int cls = 0; cls < charlib::kJapaneseFirstVertical; ++cls) {
    const std::uint16_t code = charlib::JapaneseClassCode(cls);
    ASSERT_NE(code, 0) << cls;
    ASSERT_EQ(charlib::JapaneseClassOfCode(code), cls) << cls;
  }
  // 6776 lies inside the table but is a zero entry, while -1 is stopped by the range check.
  EXPECT_EQ(charlib::JapaneseClassCode(6776), 0);
  EXPECT_EQ(charlib::JapaneseClassCode(-1), 0);
  EXPECT_EQ(charlib::JapaneseClassOfCode(0), -1);
}

}  // namespace
