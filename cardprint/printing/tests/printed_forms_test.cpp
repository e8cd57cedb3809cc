// The paste cards' printed forms of names, codes and auxiliary texts.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "printing/PrintedForms.h"

namespace {

std::string G(const std::string& utf8) { return *platform::Utf8ToGbk(utf8); }

TEST(PrintedForms, SpaceNameTwoBytesALine) {
  struct Case {
    std::string name, spaced;
  } cases[] = {
      {G("张三"), G("张 三")},
      {G("欧阳 小明"), G("欧 阳 小 明")},
      {G("欧阳小明华"), G("欧 阳 小 明")},  // eight bytes at most
      {"", " "},
      {G("张"), G("张 ")},
      {G(" 李四 "), G("李 四")},
      {"Robert", "Ro be rt"},  // Latin letters go two to a line
      {"Anna", "An na"},
      {"Roberta Smith", "Ro be rt aS"},
      {G("Li明"), G("Li 明")},
      {G("A张三"), G("A 张 三")},  // a pair never ends inside a character
      {G("张A三"), G("张 A 三")},
  };
  for (const Case& c : cases) EXPECT_EQ(cardprint::SpaceName(c.name), c.spaced) << c.name;
}

TEST(PrintedForms, BreakCode) {
  EXPECT_EQ(cardprint::BreakCode("123456789012345", 10), "1234567890 12345");
  EXPECT_EQ(cardprint::BreakCode("12345", 10), "12345 ");
  EXPECT_EQ(cardprint::BreakCode("12345678901234567890", 14), "12345678901234 567890");
  EXPECT_EQ(cardprint::BreakCode("  4401  ", 2), "44 01");
  // Never inside a character: 9 ASCII bytes then a Chinese character straddling byte 10.
  EXPECT_EQ(cardprint::BreakCode("123456789" + G("号") + "X", 10), "123456789 " + G("号") + "X");
}

TEST(PrintedForms, BreakAuxText) {
  EXPECT_EQ(cardprint::BreakAuxText("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(cardprint::BreakAuxText("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOPQR ST");
  const std::string ten = G("一二三四五六七八九十");
  EXPECT_EQ(cardprint::BreakAuxText(ten), G("一二三四五六七八九 十"));
  // One Latin letter and nine Chinese characters: the blank after the eighth character.
  EXPECT_EQ(cardprint::BreakAuxText("A" + G("一二三四五六七八九")), "A" + G("一二三四五六七八 九"));
  // An 18-digit identity number gains one trailing blank.
  EXPECT_EQ(cardprint::BreakAuxText("440101199001011234"), "440101199001011234 ");
}

}  // namespace
