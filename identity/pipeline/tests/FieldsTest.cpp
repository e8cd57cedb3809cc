// Second-generation front fields from recognised lines, and the address corrections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardRecords.h"
#include "Fields.h"
#include "GbkText.h"
#include "Pipelines.h"

namespace {

using zdv::CardFields;
using zdv::LineRecord;

// A line of characters 30 wide and 35 high, `gap` columns apart (gaps[k] before character k
// when given), bottom row `low`.
LineRecord Line(const std::string& text, int low = 100, std::vector<int> gaps = {},
                std::vector<int> heights = {}) {
  LineRecord r;
  int x = 200;
  size_t i = 0;
  int k = 0;
  while (i < text.size()) {
    const size_t n = zdv::IsHigh(text[i]) && i + 1 < text.size() ? 2 : 1;
    if (k > 0) x += k < static_cast<int>(gaps.size()) ? gaps[k] : 6;
    const int h = k < static_cast<int>(heights.size()) ? heights[k] : 35;
    r.Append(text.substr(i, n), zdv::CharBox{x, x + 30, low, low + h});
    x += 30;
    i += n;
    ++k;
  }
  if (!r.boxes.empty()) {
    r.x0 = r.boxes.front().x0;
    r.x1 = r.boxes.back().x1;
    r.y0 = low;
    r.y1 = low + 35;
  }
  return r;
}

CardFields Assign(const std::vector<LineRecord>& records) {
  CardFields f;
  zdv::AssignFrontFields(records, static_cast<int>(records.size()), f);
  return f;
}

TEST(FrontFields, LineBoxesTallerThanTheNumberLineAreHalved) {
  using zdv::Rect;
  auto rows = [](const std::vector<Rect>& boxes) {
    std::vector<std::pair<int, int>> out;
    for (const Rect& r : boxes) out.emplace_back(r.y0, r.y1);
    return out;
  };
  using Rows = std::vector<std::pair<int, int>>;
  // The number line is 30 rows high: boxes of more than 50 rows hold two lines.
  const struct {
    std::vector<Rect> boxes;
    Rows expected;
  } cases[] = {
      // A low box is dropped; the others stay.
      {{{0, 400, 100, 130}, {0, 200, 600, 640}, {0, 200, 560, 575}, {0, 400, 300, 340}},
       {{100, 130}, {600, 640}, {300, 340}}},
      // The first line above the number keeps its lower half.
      {{{0, 400, 100, 130}, {0, 200, 580, 640}, {0, 400, 300, 340}},
       {{100, 130}, {580, 609}, {300, 340}}},
      // The last box is split in two, the lower half becoming the last.
      {{{0, 400, 100, 130}, {0, 200, 600, 640}, {0, 400, 300, 360}},
       {{100, 130}, {600, 640}, {330, 360}, {300, 329}}},
      // The box before the last is halved even when the last needs no split.
      {{{0, 400, 100, 130}, {0, 200, 600, 640}, {0, 400, 400, 460}, {0, 400, 300, 340}},
       {{100, 130}, {600, 640}, {400, 429}, {300, 340}}},
  };
  for (const auto& c : cases) {
    std::vector<Rect> boxes = c.boxes;
    zdv::FitFrontLineBoxes(boxes);
    EXPECT_EQ(rows(boxes), c.expected);
  }
}

TEST(FrontFields, ACardFrontGivesEveryField) {
  const CardFields f = Assign({Line("110101198001267728", 50), Line("张三丰", 500),
                               Line("男民族汉", 430), Line("1980年1月26日", 360),
                               Line("北京市东城区建设路", 290), Line("12号", 230)});
  EXPECT_EQ(f.number, "110101198001267728");
  EXPECT_EQ(f.name, "张三丰");
  EXPECT_EQ(f.sex, "男");
  EXPECT_EQ(f.nation, "汉族");
  EXPECT_EQ(f.birth, "1980/01/26");
  EXPECT_EQ(f.address, "北京市东城区建设路12号");
  EXPECT_EQ(f.nameColumn, 200);
}

TEST(FrontFields, NumberBirthAndSexRules) {
  struct Case {
    const char* number;
    const char* wantNumber;
    const char* birth;
    const char* sex;
  };
  for (const Case& c : {Case{"11010119800126772", "11010119800126772", "1980/01/26", ""},
                        Case{"99110101198001267728", "110101198001267728", "1980/01/26", "女"},
                        Case{"110101198001267758", "110101198001267758", "1980/01/26", "男"},
                        // Too short for a number: the birth date comes from its own line.
                        Case{"123456789012345", "", "1980/01/26", ""}}) {
    const CardFields f = Assign({Line(c.number, 50), Line("张三", 500), Line("民族汉", 430),
                                 Line("1980年1月26日", 360), Line("北京市东城区", 290)});
    EXPECT_EQ(f.number, c.wantNumber) << c.number;
    EXPECT_EQ(f.birth, c.birth) << c.number;
    EXPECT_EQ(f.sex, c.sex) << c.number;
  }
}

TEST(FrontFields, BirthFromTheBirthLineWithoutANumber) {
  const CardFields f = Assign({Line("", 50), Line("张三", 500), Line("女民族回", 430),
                               Line("1975年3月8日", 360), Line("上海市徐汇区", 290)});
  EXPECT_EQ(f.birth, "1975/03/08");
  EXPECT_EQ(f.sex, "女");
  EXPECT_EQ(f.nation, "回族");
}

TEST(FrontFields, NameRules) {
  struct Case {
    const char* what;
    LineRecord line;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"one character", Line("王"), ""},
      {"eleven characters", Line("甲乙丙丁戊己庚辛壬癸子"), ""},
      {"six with a wide gap before the fourth", Line("阿不都热合曼", 100, {0, 5, 5, 40, 5, 5}),
       "阿不都·热合曼"},
      {"five never get a dot", Line("阿不都热合", 100, {0, 5, 5, 40, 5}), "阿不都热合"},
      // A short mark before the name: the name starts at the first full-height character and
      // keeps all its characters.
      {"start after a short mark", Line("一李小龙", 100, {}, {10, 35, 35, 35}), "李小龙"},
      {"a far last character is dropped", Line("李小龙甲", 100, {0, 6, 6, 160}), "李小龙"},
  };
  for (const Case& c : cases) {
    const CardFields f = Assign({Line("110101198001267728", 50), c.line, Line("男民族汉", 430),
                                 Line("1980年1月26日", 360), Line("北京市东城区", 290)});
    EXPECT_EQ(f.name, c.name) << c.what;
  }
}

TEST(FrontFields, NationRules) {
  struct Case {
    const char* line;
    const char* nation;
  };
  for (const Case& c : {Case{"男民族维吾尔", "维吾尔族"}, Case{"男民族满洲", "满族"},
                        Case{"男民族哈萨", "哈萨克"}, Case{"男民族甲乙", "汉族"}}) {
    const CardFields f = Assign({Line("110101198001267728", 50), Line("张三", 500), Line(c.line, 430),
                                 Line("1980年1月26日", 360), Line("北京市东城区", 290)});
    EXPECT_EQ(f.nation, c.nation) << c.line;
  }
}

TEST(FrontFields, AddressLineStartingWithXinjiangDropsTheLinesBefore) {
  const CardFields f = Assign({Line("650102198001267728", 50), Line("张三", 500),
                               Line("男民族汉", 430), Line("1980年1月26日", 360),
                               Line("某某路", 290), Line("新疆乌鲁木齐市", 230), Line("1号", 170)});
  EXPECT_EQ(f.address, "新疆乌鲁木齐市1号");
}

TEST(FrontFields, LongAddressesStayInTheirField) {
  std::vector<LineRecord> records = {Line("110101198001267728", 50), Line("张三", 600),
                                     Line("男民族汉", 560), Line("1980年1月26日", 520)};
  for (int i = 0; i < 6; ++i) records.push_back(Line(std::string(60, 'A') + "路路", 480 - 40 * i));
  const CardFields f = Assign(records);
  EXPECT_LE(f.address.size(), 255u);
}

TEST(FrontFields, RecordsHoldAtMost127Characters) {
  LineRecord r;
  for (int i = 0; i < 199; ++i) r.Append("汉", zdv::CharBox{i, i + 1, 0, 10});
  EXPECT_EQ(r.chars(), 127);
  EXPECT_EQ(r.boxes.size(), 127u);
  EXPECT_EQ(r.text.size(), 254u);
}

TEST(AddressCorrections, KnownMisreadingsAndProvinces) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"北束市东城区", "北京市东城区"},
           Case{"a北京", ""},
           Case{"湖北省武汉市胡网路", "湖北省武汉市胡同路"},
           Case{"北京市宜武区", "北京市宣武区"},
           Case{"安微省合肥市长江路", "安徽省合肥市长江路"},
           Case{"安省合肥市长江路", "安徽省合肥市长江路"},
           Case{"1河南省郑州市", "河南省郑州市"},
           Case{"尔滨市道里区", "哈尔滨市道里区"},
           Case{"上海市扬浦区", "上海市杨浦区"},          // 杨 read as 扬
           Case{"江苏省扬州市广陵区", "江苏省扬州市广陵区"},  // places written with 扬
           Case{"江苏省扬中市", "江苏省扬中市"},
           Case{"吉林省珲眷市", "吉林省珲春市"},          // a county of the province's pairs
           Case{"吉林省浑春市", "吉林省珲春市"},
           Case{"吉林省长春市朝阳区", "吉林省长春市朝阳区"},  // a place that ends like one
       }) {
    CardFields f;
    f.address = c.in;
    zdv::CorrectAddress(f);
    EXPECT_EQ(f.address, c.out) << c.in;
  }
}

TEST(AddressCorrections, LengtheningEditsStayInTheField) {
  CardFields f;
  f.address = "安省合肥市" + std::string(244, 'A') + "路";  // 256 bytes before the edit
  zdv::CorrectAddress(f);
  EXPECT_LE(f.address.size(), 255u);
  EXPECT_EQ(f.address.substr(0, 6), "安徽省");
}

}  // namespace
