// First-generation field parsing from recognised lines (boxes laid out as on a card), as a
// table of cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CardRecords.h"
#include "Fields.h"
#include "GbkText.h"

namespace {

using zdv::CardFields;
using zdv::LineRecord;

// One printed line: label characters from column 415, value characters from column 530, each
// character 34 wide with 6 columns between, rows low..low+34. `label` characters come first.
LineRecord Printed(const std::string& label, const std::string& value, int low, int valueAt = 530) {
  LineRecord r;
  // The byte decides the step: a high byte starts a two-byte character 34 wide, so the next one
  // begins 40 columns on, and a single byte is 17 wide and steps 23. "12号" from column 415 gives
  // boxes 415..432, 438..455 and 461..495.
  auto add = [&](const std::string& text, int x) {
    for (size_t i = 0; i < text.size();) {
      const size_t n = zdv::IsHigh(text[i]) ? 2 : 1;
      const int w = n == 2 ? 34 : 17;
      r.Append(text.substr(i, n), zdv::CharBox{x, x + w, low, low + 34});
      x += w + 6;
      i += n;
    }
  };
  add(label, 415);
  // A two-character label ends at column 489, so a value at 530 stands 41 columns off against 6
  // inside the text. With no label the value starts at 415 and valueAt plays no part, even where a
  // caller passes 530; At places an unlabelled line at another column.
  add(value, label.empty() ? 415 : valueAt);
  // The extents come from the first and last box, so label and value must not both be empty. A
  // line without characters is built by Empty instead.
  r.x0 = r.boxes.front().x0;
  r.x1 = r.boxes.back().x1;
  r.y0 = low;
  r.y1 = low + 34;
  return r;
}

// A line of characters from column x on, spaced as Printed spaces them, without a label.
LineRecord At(const std::string& value, int low, int x) {
  LineRecord r = Printed("", value, low);
  for (zdv::CharBox& b : r.boxes) {
    // Both edges move by the same amount, so widths and spacing stay as Printed made them. For x =
    // 530 each box moves 115 columns right, under the labelled values.
    b.x0 += x - 415;
    b.x1 += x - 415;
  }
  // Printed took the extents before the shift, so they have to be taken again or the line would
  // still claim to start at 415.
  r.x0 = r.boxes.front().x0;
  r.x1 = r.boxes.back().x1;
  return r;
}

// The line with one more Chinese character `gap` columns after its last.
LineRecord Then(LineRecord r, const std::string& ch, int gap) {
  // The new box is worked out from this reference before Append runs, and the reference is not
  // used afterwards, so it does not matter if adding a box moves the stored ones.
  const zdv::CharBox& last = r.boxes.back();
  r.Append(ch, zdv::CharBox{last.x1 + gap, last.x1 + gap + 34, r.y0, r.y1});
  // The line grows to the right alone. After a nine-character value from column 530, which ends at
  // 884, a gap of 80 puts the new character at 964..998.
  r.x1 = r.boxes.back().x1;
  return r;
}

// A line found on the card on which the recogniser read no character.
LineRecord Empty(int low) {
  // Text and boxes stay empty while the extents are set, so the parser meets a line that has a
  // place on the card but no first or last box to look at.
  LineRecord r;
  r.x0 = 415;
  r.x1 = 900;
  r.y0 = low;
  r.y1 = low + 34;
  return r;
}

// One row of the table. Lines run from the top of the card down, and since rows count upwards
// their low rows fall, from 510 for the name to 60 for the number on the plain card. An expected
// field of nullptr is not checked, while "" demands an empty result.
struct Card {
  const char* what;
  std::vector<LineRecord> lines;
  const char* name;
  const char* sex;
  const char* nation;
  const char* birth;
  const char* address;
  const char* number;
  const char* issue;
  const char* validity;
};

TEST(FieldParsing, CardsOfLines) {
  // Several cards differ in one detail to pin a rule from both sides. "981年" becomes 1981 although
  // the number on that card says 1982, and "975年" stays 975 although the number says 1975, so the
  // number does not supply the birth year. The Korean lines are left out of the address for 朝鲜 but
  // kept for 汉. The same 80-column gap before 号 gives "路一号" with a birth line and "路号" without
  // one. A sex line that names no nation gives 汉族.
  const std::vector<Card> cards = {
      {"a plain card",
       {Printed("姓名", "张三", 510), Printed("性别", "男", 435), Printed("出生", "1975年3月8日", 360),
        Printed("住址", "北京市东城区建设路", 285), Printed("", "12号", 220, 530),
        Printed("签发日期", "1995年6月1日", 145), Printed("", "110101197503081234", 60)},
       "张三", "男", "汉族", "1975/3/8", "北京市东城区建设路12号", "110101197503081234", "1995/6/1",
       ""},
      {"a birth year read as 98 and two digits",
       {Printed("姓名", "李四", 510), Printed("性别", "女", 435), Printed("出生", "981年2月3日", 360),
        Printed("住址", "上海市徐汇区中山路", 285), Printed("签发日期", "1995年6月1日", 145),
        Printed("", "310104198203081246", 60)},
       "李四", "女", "汉族", "1981/2/3", nullptr, "310104198203081246", nullptr, nullptr},
      {"a birth year read as three digits: the unit within its four characters is not copied",
       {Printed("姓名", "李四", 510), Printed("性别", "女", 435), Printed("出生", "975年2月3日", 360),
        Printed("住址", "上海市徐汇区中山路", 285), Printed("签发日期", "1995年6月1日", 145),
        Printed("", "310104197502031246", 60)},
       nullptr, nullptr, nullptr, "975/2/3", nullptr, nullptr, nullptr, nullptr},
      {"an issue year of 9 and a digit",
       {Printed("姓名", "王五", 510), Printed("性别", "男", 435), Printed("出生", "1975年3月8日", 360),
        Printed("住址", "河南省郑州市中原路", 285), Printed("签发日期", "96年6月1日", 145),
        Printed("", "410102197503081234", 60)},
       "王五", nullptr, nullptr, nullptr, nullptr, nullptr, "1996/6/1", nullptr},
      {"the issue line found from the bottom when the line above the number is short",
       {Printed("姓名", "赵六", 510), Printed("性别", "男", 435), Printed("出生", "1975年3月8日", 360),
        Printed("住址", "北京市东城区建设路", 285), Printed("签发日期", "1995年6月1日有效期10年", 200),
        Printed("", "12号", 130, 530), Printed("", "110101197503081234", 60)},
       nullptr, nullptr, nullptr, nullptr, nullptr, "110101197503081234", "1995/6/1", "10年"},
      {"a month and a day of 11 whose strokes touch, read as one character",
       {Printed("姓名", "张三", 510), Printed("性别", "男", 435), Printed("出生", "1975年3月8日", 360),
        Printed("住址", "北京市东城区建设路", 285), Printed("签发日期", "1995年且月卫日", 145),
        Printed("", "110101197503081234", 60)},
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "1995/11/11", nullptr},
      {"a Korean-nation card: Korean lines between the birth line and the address, the first "
       "under the field column, the second further left",
       {Printed("姓名", "金哲", 510), Printed("性别", "男民族朝鲜", 435),
        Printed("出生", "1975年3月8日", 360), At("吕口吕口吕", 300, 530), At("吕口吕口吕口", 250, 400),
        At("吉林省延吉市建设路", 200, 530), Printed("签发日期", "1995年6月1日", 145),
        At("222401197503081234", 60, 530)},
       "金哲", "男", "朝鲜", "1975/3/8", "吉林省延吉市建设路", "222401197503081234", "1995/6/1",
       nullptr},
      {"a Korean-nation card: a Korean line under the label column, then a labelled one",
       {Printed("姓名", "金哲", 510), Printed("性别", "男民族朝鲜", 435),
        Printed("出生", "1975年3月8日", 360), At("吕口吕口吕", 300, 415),
        Printed("住址", "吕口吕口吕口", 250), At("吉林省延吉市建设路", 200, 530),
        Printed("签发日期", "1995年6月1日", 145), At("222401197503081234", 60, 530)},
       nullptr, nullptr, "朝鲜", nullptr, "吉林省延吉市建设路", nullptr, nullptr, nullptr},
      {"the same lines on a card of another nation keep the lines after the birth line",
       {Printed("姓名", "金哲", 510), Printed("性别", "男民族汉", 435),
        Printed("出生", "1975年3月8日", 360), At("吕口吕口吕", 300, 530), At("吕口吕口吕口", 250, 400),
        At("吉林省延吉市建设路", 200, 530), Printed("签发日期", "1995年6月1日", 145),
        At("222401197503081234", 60, 530)},
       nullptr, nullptr, nullptr, nullptr, "吕口吕口吕吕口吕口吕口吉林省延吉市建设路", nullptr,
       nullptr, nullptr},
      {"no issue line: an unlabelled address line whose third character is the province's unit "
       "starts at its first character, even left of the name's column",
       {Printed("姓名", "李四", 510), Printed("性别", "女", 435), Printed("出生", "1975年3月8日", 360),
        At("冯北省秦皇岛市合仁区", 285, 415), At("12号", 220, 530), At("130302197503081246", 60, 530)},
       "李四", nullptr, nullptr, "1975/3/8", "冯北省秦皇岛市合仁区", "130302197503081246", "", ""},
      {"no issue line and no address keywords: the line after the birth line, and the next "
       "one whole when it starts under it",
       {Printed("姓名", "李四", 510), Printed("性别", "女", 435), Printed("出生", "1975年3月8日", 360),
        At("冯北秦皇岛建设路", 285, 530), At("12号", 220, 530), At("130302197503081246", 60, 530)},
       nullptr, nullptr, nullptr, nullptr, "冯北秦皇岛建设路12号", nullptr, "", ""},
      {"no issue line and no address keywords: a number line right after is not address",
       {Printed("姓名", "李四", 510), Printed("性别", "女", 435), Printed("出生", "1975年3月8日", 360),
        At("冯北秦皇路", 285, 530), At("130302197503081246", 220, 530)},
       nullptr, nullptr, nullptr, nullptr, "冯北秦皇路", "130302197503081246", "", ""},
      {"a wide gap before the last character of an address line stands for a lost one-stroke character",
       {Printed("姓名", "张三", 510), Printed("性别", "男", 435), Printed("出生", "1975年3月8日", 360),
        Then(Printed("住址", "北京市东城区建设路", 285), "号", 80), Printed("签发日期", "1995年6月1日", 145),
        At("110101197503081234", 60, 530)},
       nullptr, nullptr, nullptr, nullptr, "北京市东城区建设路一号", nullptr, "1995/6/1", nullptr},
      {"no birth line: the address lines found by their label get no character for a wide gap",
       {Printed("姓名", "张三", 510), Printed("性别", "男", 435), Empty(360),
        Then(Printed("住址", "北京市东城区建设路", 285), "号", 80), Printed("签发日期", "1995年6月1日", 145),
        At("110101197503081234", 60, 530)},
       nullptr, nullptr, nullptr, "", "北京市东城区建设路号", nullptr, "1995/6/1", nullptr},
      {"no sex line, and the name line far above the birth line: the name is read, no sex",
       {Printed("姓名", "张三", 700), Printed("出生", "1975年3月8日", 360),
        Printed("住址", "北京市东城区建设路", 285), Printed("签发日期", "1995年6月1日", 145),
        At("110101197503081234", 60, 530)},
       "张三", "", nullptr, "1975/3/8", nullptr, nullptr, nullptr, nullptr},
      {"an unlabelled first address line with a wide gap after its province starts at the "
       "province",
       {Printed("姓名", "张三", 510), Printed("性别", "男", 435), Printed("出生", "1975年3月8日", 360),
        Then(Then(Then(Then(At("河北省", 285, 415), "秦", 40), "皇", 6), "岛", 6), "市", 6),
        Printed("签发日期", "1995年6月1日", 145), At("130302197503081234", 60, 530)},
       nullptr, nullptr, nullptr, nullptr, "河北省秦皇岛市", nullptr, "1995/6/1", nullptr},
      {"no lines", {}, "", "", "", "", "", "", "", ""},
      {"lines the recogniser read nothing on, above the name and inside the address",
       {Empty(580), Printed("姓名", "张三", 510), Printed("性别", "男", 435),
        Printed("出生", "1975年3月8日", 360), Printed("住址", "北京市东城区建设路", 285), Empty(220),
        Printed("签发日期", "1995年6月1日", 145), Printed("", "110101197503081234", 60)},
       nullptr, nullptr, nullptr, nullptr, "北京市东城区建设路", "110101197503081234", nullptr,
       nullptr},
  };
  for (const Card& c : cards) {
    // A fresh record for each card keeps a field left unset by one parse from passing with the
    // value of the card before.
    CardFields f;
    zdv::ParseFirstGeneration(c.lines, static_cast<int>(c.lines.size()), f);
    auto check = [&](const char* field, const std::string& got, const char* want) {
      // An EXPECT rather than an ASSERT lets the remaining fields and cards run after a mismatch,
      // and the message names both the card and the field.
      if (want) {
        EXPECT_EQ(got, want) << c.what << ": " << field;
      }
    };
    check("name", f.name, c.name);
    check("sex", f.sex, c.sex);
    check("nation", f.nation, c.nation);
    check("birth", f.birth, c.birth);
    check("address", f.address, c.address);
    check("number", f.number, c.number);
    check("issue", f.issue, c.issue);
    check("validity", f.validity, c.validity);
  }
}

// 土 and 土家 are both tested because one begins the other: the longer nation must not be cut to 土,
// nor the shorter one fail to match. The validity follows the date in the same value with nothing
// between, once for each of the forms 长期, 个月 and 年.
TEST(FieldParsing, ValidityUnitsAndNations) {
  struct Case {
    const char* sexLine;
    const char* issueValue;
    const char* nation;
    const char* validity;
  };
  for (const Case& c : {Case{"女民族土家", "1995年6月1日长期", "土家", "长期"},
                        Case{"男民族土", "1995年6月1日6个月", "土", "6个月"},
                        Case{"男民族回", "1995年6月1日20年", "回", "20年"}}) {
    const std::vector<LineRecord> lines = {
        Printed("姓名", "张三", 510), Printed("性别", c.sexLine, 435),
        Printed("出生", "1975年3月8日", 360), Printed("住址", "北京市东城区建设路", 285),
        Printed("签发日期", c.issueValue, 145), Printed("", "110101197503081234", 60)};
    CardFields f;
    zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
    EXPECT_EQ(f.nation, c.nation) << c.sexLine;
    EXPECT_EQ(f.validity, c.validity) << c.issueValue;
  }
}

// A validity read as one digit lost its first digit into the character before it or read its 0
// as a box: a lone 0 is 10 or 20 by how much wider that character stands than the one before.
TEST(FieldParsing, ValidityOfOneDigitRepaired) {
  struct Case {
    const char* what;
    const char* issueValue;
    int widen;  // columns added to the character before the validity's digits
    const char* validity;
  };
  // The widths pin a limit that lies between 12 and 20 extra columns: 限 at 46 against a usual 34
  // still gives 10年, at 54 it gives 20年. The last two rows use the 20-column widening as well, to
  // show that a validity of two digits or a digit other than 0 is left alone however wide the
  // character is.
  for (const Case& c : {Case{"a lone 0 after a character of the usual width", "1995年6月1日有效期限0年", 0, "10年"},
                        Case{"a lone 0 after a character 12 columns wider", "1995年6月1日有效期限0年", 12, "10年"},
                        Case{"a lone 0 after a character 20 columns wider", "1995年6月1日有效期限0年", 20, "20年"},
                        Case{"a 1 and a box", "1995年6月1日有效期限1口年", 0, "10年"},
                        Case{"two digits stay", "1995年6月1日有效期限20年", 20, "20年"},
                        Case{"a lone 5 stays", "1995年6月1日有效期限5年", 20, "5年"}}) {
    std::vector<LineRecord> lines = {
        Printed("姓名", "张三", 510), Printed("性别", "男民族回", 435),
        Printed("出生", "1975年3月8日", 360), Printed("住址", "北京市东城区建设路", 285),
        Printed("签发日期", c.issueValue, 145), Printed("", "110101197503081234", 60)};
    // The index relies on the order of the list above, where the issue line is the fifth. The list
    // is not const because this line's box is changed before parsing.
    LineRecord& issue = lines[4];
    size_t at = std::string::npos;
    // The scan goes two bytes at a time and at / 2 then serves as the box index, so it depends on
    // every character, digits included, taking two bytes in text. The bound i + 1 keeps the
    // comparison on whole pairs.
    for (size_t i = 0; i + 1 < issue.text.size(); i += 2)
      if (issue.text.compare(i, 2, "限") == 0) at = i;
    // Stops the test here when 限 is not found, since npos / 2 would index far outside the boxes in
    // the next step.
    ASSERT_NE(at, std::string::npos);
    // The left edge moves and the right one stays, so the space before the digit is unchanged and
    // width is the one cue that differs between the cases. At 20 the box reaches 14 columns over
    // the character before it.
    issue.boxes[at / 2].x0 -= c.widen;
    CardFields f;
    zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
    EXPECT_EQ(f.validity, c.validity) << c.what;
  }
}

// A name line of label characters and value characters given one by one with their widths and
// heights (bottom rows at low), 7 columns apart.
LineRecord NameLine(const std::vector<std::pair<std::string, std::pair<int, int>>>& chars,
                    int low) {
  LineRecord r;
  int x = 415;
  for (size_t i = 0; i < chars.size(); ++i) {
    const auto& [text, size] = chars[i];
    // The height counts from the common base row, so a 52-high character rises 18 rows above the
    // line's own y1, which stays at low + 34 whatever the glyphs are.
    r.Append(text, zdv::CharBox{x, x + size.first, low, low + size.second});
    // With a label 34 wide the boxes are 415..449 and 456..490 and the name begins at 571; with
    // one 28 wide it begins at 559. The wide step depends on the index alone, so the first two
    // entries must be the label.
    x += size.first + (i == 1 ? 81 : 7);  // the label ends after its second character
  }
  r.x0 = r.boxes.front().x0;
  r.x1 = r.boxes.back().x1;
  r.y0 = low;
  r.y1 = low + 34;
  return r;
}

TEST(FieldParsing, NamesCutWhereTheBoxesChange) {
  using Char = std::pair<std::string, std::pair<int, int>>;
  struct Case {
    const char* what;
    std::vector<Char> line;
    const char* name;
  };
  // Each cut is paired with a name that must survive. A fourth character 12 wide goes while one 34
  // wide stays, and a change from 34 x 34 to 40 x 52 ends the name before 男汉, the text of the sex
  // line. The 9 x 12 speck is dropped before 张, yet 宰虞 stays before 崔 because its boxes are full
  // size.
  const Case cases[] = {
      {"a narrow fourth character after a surname is dropped",
       {{"姓", {34, 34}}, {"名", {34, 34}}, {"张", {34, 34}}, {"三", {34, 34}},
        {"丰", {34, 34}}, {"一", {12, 34}}},
       "张三丰"},
      {"a full fourth character stays",
       {{"姓", {34, 34}}, {"名", {34, 34}}, {"张", {34, 34}}, {"三", {34, 34}},
        {"丰", {34, 34}}, {"宝", {34, 34}}},
       "张三丰宝"},
      {"a long name stops where taller characters begin",
       {{"姓", {34, 34}}, {"名", {34, 34}}, {"李", {34, 34}}, {"小", {34, 34}},
        {"明", {34, 34}}, {"男", {40, 52}}, {"汉", {40, 52}}},
       "李小明"},
      // The label printed smaller than the name, so that the name's first box is unlike it.
      {"a speck before a listed surname is dropped",
       {{"姓", {28, 28}}, {"名", {28, 28}}, {"卜", {9, 12}}, {"张", {34, 34}}, {"三", {34, 34}}},
       "张三"},
      {"a surname outside the lists before a listed character stays",
       {{"姓", {28, 28}}, {"名", {28, 28}}, {"宰", {34, 34}}, {"虞", {34, 34}}, {"崔", {34, 34}}},
       "宰虞崔"},
      {"a double surname stays whole",
       {{"姓", {28, 28}}, {"名", {28, 28}}, {"南", {34, 34}}, {"宫", {34, 34}}, {"磨", {34, 34}},
        {"茎", {34, 34}}},
       "南宫磨茎"},
  };
  for (const Case& c : cases) {
    const std::vector<LineRecord> lines = {
        NameLine(c.line, 510), Printed("性别", "男民族汉", 435),
        Printed("出生", "1975年3月8日", 360), Printed("住址", "北京市东城区建设路", 285),
        Printed("签发日期", "1995年6月1日", 145), Printed("", "110101197503081234", 60)};
    CardFields f;
    zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
    EXPECT_EQ(f.name, c.name) << c.what;
  }
}

// The name's first character keeps its reading through the parsing, so that a surname read
// surely survives the corrections while one read in doubt is mended; a speck dropped before the
// name lends it no reading.
TEST(FieldParsing, NameLeadCarriesItsReadingIntoTheCorrections) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::pair<int, int>>> line;
    int lead;  // index of the name's first character in the line
    // The close readings given to the name's first character. They decide the outcome for 越: with
    // 超 in the list it stays, with 赵 it is replaced.
    std::vector<std::string> close;
    const char* name;
  };
  const Case cases[] = {
      {"a well-read 越 stays",
       {{"姓", {34, 34}}, {"名", {34, 34}}, {"越", {34, 34}}, {"小", {34, 34}}, {"明", {34, 34}}},
       2, {"超"}, "越小明"},
      {"a 越 with 赵 close becomes 赵",
       {{"姓", {34, 34}}, {"名", {34, 34}}, {"越", {34, 34}}, {"小", {34, 34}}, {"明", {34, 34}}},
       2, {"赵"}, "赵小明"},
      {"a speck before the name: the reading is the name's first character's",
       {{"姓", {28, 28}}, {"名", {28, 28}}, {"卜", {9, 12}}, {"红", {34, 34}}, {"军", {34, 34}}},
       3, {}, "红军"},
  };
  for (const Case& c : cases) {
    LineRecord name = NameLine(c.line, 510);
    // The name's first character reads well; every other character poorly, with 任 close.
    for (int k = 0; k < name.chars(); ++k)
      name.readings[k] = k == c.lead ? zdv::CharReading{6, c.close} : zdv::CharReading{40, {"任"}};
    const std::vector<LineRecord> lines = {
        name, Printed("性别", "男民族汉", 435), Printed("出生", "1975年3月8日", 360),
        Printed("住址", "北京市东城区建设路", 285), Printed("签发日期", "1995年6月1日", 145),
        Printed("", "110101197503081234", 60)};
    CardFields f;
    zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
    // Checked before the corrections run, as this is what the parsing hands over. In the second
    // case the lead text is still 越 here, and the name becomes 赵小明 in the next step.
    EXPECT_EQ(f.nameLeadText, name.charAt(c.lead)) << c.what;
    zdv::CorrectCardFields(f);
    EXPECT_EQ(f.name, c.name) << c.what;
  }
}

// A line drawn character by character: each glyph with its box width and height, its low row
// above the line's base row and the columns of space before it.
struct Glyph {
  std::string text;
  int width, height, lift, space;
};

LineRecord Drawn(const std::vector<Glyph>& glyphs, int base) {
  LineRecord r;
  int x = 415;
  for (const Glyph& g : glyphs) {
    x += g.space;
    // The lift raises the box and the height is added on top, so a printed digit covers rows 5..29
    // above the base and a character 0..34. The line's own rows stay base..base + 34.
    r.Append(g.text, zdv::CharBox{x, x + g.width, base + g.lift, base + g.lift + g.height});
    x += g.width;
  }
  r.x0 = r.boxes.front().x0;
  r.x1 = r.boxes.back().x1;
  r.y0 = base;
  r.y1 = base + 34;
  return r;
}

// Printed glyphs: a character 34 x 34 on the base row, a digit 16 x 24 five rows up.
Glyph Han(const std::string& text, int space = 6) { return {text, 34, 34, 0, space}; }
Glyph Digit(char digit, int space = 4) { return {std::string(1, digit), 16, 24, 5, space}; }

// A labelled line: the two label characters from column 415, then the value from column 530.
std::vector<Glyph> Labelled(const std::string& label, const std::string& value) {
  std::vector<Glyph> glyphs = {Han(label.substr(0, 2), 0), Han(label.substr(2, 2))};
  // The label ends at column 489, so the first value glyph needs 41 columns of space to start at
  // 530. The tests that build their value glyph by glyph pass the same 41 after the label.
  int space = 530 - (415 + 34 + 6 + 34);
  for (size_t i = 0; i < value.size();) {
    const bool two = zdv::IsHigh(value[i]);
    glyphs.push_back(two ? Han(value.substr(i, 2), space) : Digit(value[i], space));
    // A glyph carries the space before it, but the space is chosen by the glyph just added: 6
    // after a character, 4 after a digit. So 年 stands 4 columns after the year's last digit.
    space = two ? 6 : 4;
    i += two ? 2 : 1;
  }
  return glyphs;
}

// The left operand is taken by value and extended, so the shared glyph lists built once in a test
// can be joined in every case without being changed.
std::vector<Glyph> operator+(std::vector<Glyph> a, const std::vector<Glyph>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first-generation lines around a drawn birth or issue line.
std::vector<LineRecord> CardWith(const std::vector<Glyph>& birth, const std::vector<Glyph>& issue) {
  // The tests reach back into this list by index: the birth line is lines[2] and the issue line
  // lines[4], so the order has to stay.
  return {Printed("姓名", "张三", 510), Printed("性别", "男民族汉", 435), Drawn(birth, 360),
          Printed("住址", "北京市东城区建设路", 285), Drawn(issue, 145),
          Printed("", "110101197503081234", 60)};
}

TEST(FieldParsing, SecondDayDigitOfTheIssueDateByItsBox) {
  const std::vector<Glyph> birth = Labelled("出生", "1975年3月8日");
  struct Case {
    const char* what;
    std::vector<Glyph> day;  // after "签发日期1995年6月"
    const char* issue;
    int last;  // the day glyph whose right column ends the issue date's box
  };
  // The second glyph is judged by its box and by what follows. A 3 of height 34 counts as a digit
  // when 日 still comes after it, but one of height 33 at the line's end is the unit misread. For a
  // 1, 8 x 24 is accepted, while 5 x 8, 16 x 5 and 6 x 34 are each rejected for a different shape.
  const Case cases[] = {
      {"two digits before the unit", {Digit('1', 6), Digit('8'), Han("日")}, "1995/6/18", 1},
      {"a 3 shaped like a digit at the line's end", {Digit('2', 6), Digit('3')}, "1995/6/23", 1},
      {"the unit read as an 8 (as tall as a character)",
       {Digit('1', 6), {"8", 22, 34, 0, 4}, Han("有")}, "1995/6/1", 0},
      {"the unit read as a 3 at the line's end", {Digit('2', 6), {"3", 22, 33, 1, 4}}, "1995/6/2",
       0},
      {"a tall 3 before the unit is a digit", {Digit('1', 6), {"3", 22, 34, 0, 4}, Han("日")},
       "1995/6/13", 1},
      {"a 1 of a digit's height", {Digit('1', 6), {"1", 8, 24, 5, 4}, Han("日")}, "1995/6/11", 1},
      {"a speck read as 1", {Digit('1', 6), {"1", 5, 8, 10, 4}, Han("日")}, "1995/6/1", 0},
      {"a bar read as 1", {Digit('2', 6), {"1", 16, 5, 5, 4}, Han("日")}, "1995/6/2", 0},
      {"the split-off side of the unit read as 1",
       {Digit('3', 6), {"1", 6, 34, 0, 4}, Han("口", 2)}, "1995/6/3", 0},
  };
  for (const Case& c : cases) {
    // The label and "1995年6月" make 11 glyphs, so the day starts at index 11 in every case.
    const std::vector<Glyph> issue = Labelled("签发", "") + std::vector<Glyph>{Han("日"), Han("期")} +
                                     std::vector<Glyph>{Digit('1', 41), Digit('9'), Digit('9'),
                                                        Digit('5'), Han("年"), Digit('6'), Han("月")} +
                                     c.day;
    const std::vector<LineRecord> lines = CardWith(birth, issue);
    CardFields f;
    zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
    EXPECT_EQ(f.issue, c.issue) << c.what;
    const zdv::LineRecord& line = lines[4];
    // Counting back from the end gives index 11, whatever the day holds. For "18日" the date's box
    // must end with glyph 12, the 8; where the second glyph is rejected it must end with glyph 11.
    const int firstDay = line.chars() - static_cast<int>(c.day.size());
    EXPECT_EQ(f.issue_pos.right, line.boxes[firstDay + c.last].x1) << c.what;
  }
}

TEST(FieldParsing, BirthDayAndYearByTheirBoxes) {
  const std::vector<Glyph> issue =
      Labelled("签发", "") + std::vector<Glyph>{Han("日"), Han("期"), Digit('1', 41), Digit('9'),
                                                Digit('9'), Digit('5'), Han("年"), Digit('6'),
                                                Han("月"), Digit('1', 6), Han("日")};
  const std::vector<Glyph> month = {Han("年"), Digit('3'), Han("月")};
  const std::vector<Glyph> year = {Digit('1'), Digit('9'), Digit('7'), Digit('5')};
  // "出生", the year from column 530, "年3月" and the day.
  auto birthLine = [&](std::vector<Glyph> yearGlyphs, const std::vector<Glyph>& day) {
    // The year list is a copy, so changing its first space leaves the shared one as it was. The
    // list must hold at least one glyph. The 41 columns set the year off from 出生 as on a printed
    // line.
    yearGlyphs[0].space = 530 - (415 + 34 + 6 + 34);
    return std::vector<Glyph>{Han("出", 0), Han("生")} + yearGlyphs + month + day;
  };
  struct Case {
    const char* what;
    std::vector<Glyph> year, day;  // the day glyphs after "月"
    const char* birth;
  };
  // A low speck: its high row is 14 below the day digit's and 19 below the "月"'s.
  const Glyph speck = {"1", 6, 10, 5, 6};
  const Glyph wideLow = {"1", 16, 6, 5, 4};
  // The cases close in on the joining distance from both sides. At 25 columns 2 and 8 join; at 28
  // they do not, while 1 and 8 do if 日 follows and not if 号 does. The low speck is skipped with
  // the 8 at 55 columns but taken as the day at 40. The same flat 1 is refused after a 3 and
  // accepted after a 2.
  const Case cases[] = {
      {"a stray 1 far before the day digit is skipped", year, {speck, Digit('8', 55), Han("日")},
       "1975/3/8"},
      {"a 1 on the digits' rows is the day", year,
       {Digit('1', 6), Digit('8', 55), Han("日")}, "1975/3/1"},
      {"a stray 1 close to the day digit is the day", year, {speck, Digit('8', 40), Han("日")},
       "1975/3/1"},
      {"1x日 joins 28 columns apart", year, {Digit('1', 6), Digit('8', 28), Han("日")},
       "1975/3/18"},
      {"2x日 does not", year, {Digit('2', 6), Digit('8', 28), Han("日")}, "1975/3/2"},
      {"1x without 日 does not", year, {Digit('1', 6), Digit('8', 28), Han("号")}, "1975/3/1"},
      {"digits 25 columns apart join", year, {Digit('2', 6), Digit('8', 25), Han("日")},
       "1975/3/28"},
      {"a wide low 1 after a 3 is no digit", year, {Digit('3', 6), wideLow, Han("日")}, "1975/3/3"},
      {"a printed 1 after a 3 is", year, {Digit('3', 6), Digit('1'), Han("日")}, "1975/3/31"},
      {"a wide low 1 after a 2 is taken", year, {Digit('2', 6), wideLow, Han("日")}, "1975/3/21"},
      {"a narrow tall 主 is a 1", {{"主", 16, 34, 0, 4}, Digit('9'), Digit('7'), Digit('5')},
       {Digit('8', 6), Han("日")}, "1975/3/8"},
  };
  for (const Case& c : cases) {
    const std::vector<LineRecord> lines = CardWith(birthLine(c.year, c.day), issue);
    CardFields f;
    zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
    EXPECT_EQ(f.birth, c.birth) << c.what;
  }
  // A square "主" is a character, not a '1': the year starts at the next digit.
  const std::vector<LineRecord> lines = CardWith(
      birthLine({Han("主"), Digit('9'), Digit('7'), Digit('5')}, {Digit('8', 6), Han("日")}),
      issue);
  CardFields f;
  zdv::ParseFirstGeneration(lines, static_cast<int>(lines.size()), f);
  // Just the first three characters are compared, so the test fixes where the year starts and
  // leaves the rest of the date open. The date itself is added to the message.
  EXPECT_EQ(f.birth.substr(0, 3), "975") << f.birth;

  // No label: the line starts in the number's column with a wide gap after "19" that the gap
  // rule would take for a label's end; the year keeps its first digits.
  const std::vector<LineRecord> bare = CardWith(
      std::vector<Glyph>{Digit('1', 0), Digit('9'), Digit('7', 22), Digit('5')} + month +
          std::vector<Glyph>{Digit('8', 6), Han("日")},
      issue);
  // A second record is needed because f, from the card with the square 主, is still used in the
  // last check.
  CardFields g;
  zdv::ParseFirstGeneration(bare, static_cast<int>(bare.size()), g);
  EXPECT_EQ(g.birth, "1975/3/8");
  // This goes back to the card with the square 主. Its birth line holds 出, 生, 主 and then 9, so box
  // 3 is the 9 at column 568: the date's position must leave out the rejected character just as
  // its text does.
  EXPECT_EQ(f.birth_pos.left, lines[2].boxes[3].x0);
}

}  // namespace
