#include <gtest/gtest.h>

#include "TestModel.h"
#include "charrec/Recogniser.h"

using namespace zdv::charrec;
using namespace charrec_test;

namespace {

CharRecord Rec(const char* text, int dist, int width = 30) {
  CharRecord r;
  r.width = width;
  r.height = 30;
  r.cand.count = 1;
  r.cand.c[0] = {text[1] ? CodeOfGlyph(text) : CodeOfAlnum(text[0]), dist};
  return r;
}

// A line of one record a character, 20 by 20, 25 columns apart.
std::vector<CharRecord> DigitLine(const std::string& text) {
  std::vector<CharRecord> chars;
  for (size_t i = 0; i < text.size(); ++i) {
    CharRecord r = Rec(std::string(1, text[i]).c_str(), 20, 20);
    r.column = int(i) * 25;
    chars.push_back(r);
  }
  return chars;
}

}  // namespace

TEST(AcceptFieldBox, ByNumberOfCharacters) {
  const struct {
    std::vector<CharRecord> chars;
    int result;
    bool clear;
  } cases[] = {
      {{}, -1, true},
      {{Rec("张", 24)}, 0, false},
      {{Rec("张", 25)}, -1, true},
      {{Rec("一", 5)}, -1, true},
      {{Rec("5", 5)}, -1, true},
      {{Rec("住", 5), Rec("址", 5)}, -1, false},  // the label: text kept
      {{Rec("5", 5), Rec("号", 5)}, 0, false},
      {{Rec("一", 5), Rec("一", 5)}, -1, false},
      {{Rec("1", 10), Rec("栋", 10)}, 0, false},
      {{Rec("1", 10), Rec("栋", 20)}, -1, true},
      {{Rec("李", 40), Rec("明", 40)}, -1, true},
      {{Rec("李", 35), Rec("明", 40)}, 0, false},
      {{Rec("李", 30, 19), Rec("明", 30)}, -1, true},
      {{Rec("一", 90), Rec("二", 90), Rec("三", 90)}, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    bool clear = false;
    EXPECT_EQ(AcceptFieldBox(cases[i].chars, clear, {}), cases[i].result) << i;
    EXPECT_EQ(clear, cases[i].clear) << i;
  }
  bool clear = false;
  auto surname = [](const std::string& s) { return s == "李"; };
  EXPECT_EQ(AcceptFieldBox({Rec("李", 40), Rec("明", 40)}, clear, surname), 0);
}

// A dictionary of templates alone (the layout without the trained model block) would read
// nothing: the recogniser refuses it, and takes the same file once it carries a model.
TEST(Dictionary, TemplatesWithoutTheModelBlockAreRefused) {
  auto recogniser = MakeCharRecogniser();
  const std::string path = TempPath("templates.dat");
  ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(kTemplateBytes, 0x40)));
  EXPECT_EQ(recogniser->LoadDictionary(path), -36);
  EXPECT_EQ(recogniser->LoadDictionary(TempPath("missing.dat")), -36);
  CharDictionary dict;
  dict.SetModel(RandomModel());
  ASSERT_TRUE(dict.Write(path));
  EXPECT_EQ(recogniser->LoadDictionary(path), 0);
}

TEST(FieldBox, RefusedBoxesLeaveTheCharactersUntouched) {
  auto recogniser = MakeCharRecogniser();
  std::vector<uint8_t> page(1200 * 300, 255);
  zdv::PageView view{page.data(), 1200, 300, 1200};
  zdv::RecogniserContext ctx;
  const zdv::PageBox refused[] = {{0, 1001, 10, 60}, {0, 18, 10, 40}, {0, 100, 10, 24},
                                  {0, 100, 10, 210}};
  for (const zdv::PageBox& b : refused) {
    std::vector<zdv::PageChar> chars(1, zdv::PageChar{"x", {}, {}});
    EXPECT_EQ(recogniser->RecogniseFieldBox(view, b, chars, ctx), -1);
    EXPECT_EQ(chars.size(), 1u);
  }
}

TEST(LineReader, NumberLineTestAndTrim) {
  CharDictionary dict;
  PairLists pairs;
  LineReader reader(dict, pairs);
  LineState last{5, 5, false};
  EXPECT_TRUE(reader.LooksLikeNumberLine(DigitLine("110101195003070012"), last));
  LineState before{3, 5, false};
  EXPECT_FALSE(reader.LooksLikeNumberLine(DigitLine("1995012345678901"), before));  // a year
  EXPECT_FALSE(reader.LooksLikeNumberLine(DigitLine("12"), last));

  std::vector<CharRecord> number = DigitLine("110101795073070012");
  reader.TrimNumberLine(number, 30);
  EXPECT_EQ(CodeText(number[6].code()), "1");
  EXPECT_EQ(CodeText(number[10].code()), "1");
  std::vector<CharRecord> longer = DigitLine("99110101195003070012");
  for (int i = 0; i < 2; ++i) longer[i].cand.c[0].dist = 200;  // noise before the number
  reader.TrimNumberLine(longer, 30);
  ASSERT_EQ(longer.size(), 18u);
  EXPECT_EQ(CodeText(longer[0].code()), "1");
}

TEST(LineReader, TrimNumberLineStartsAtANarrowOneAndDropsALowSpeck) {
  CharDictionary dict;
  PairLists pairs;
  LineReader reader(dict, pairs);
  // Noise, the number with a thin, poorly read first "1", and a mark after it.
  std::vector<CharRecord> thinOne = DigitLine("911010119500307001271");
  thinOne[0].cand.c[0].dist = 200;
  thinOne[1].cand.c[0].dist = 150;
  thinOne[1].width = 8;
  thinOne[1].column = 25 + 12;  // nearer to the next record than to the noise
  reader.TrimNumberLine(thinOne, 30);
  ASSERT_EQ(thinOne.size(), 18u);
  std::string text;
  for (const CharRecord& r : thinOne) text += CodeText(r.code());
  EXPECT_EQ(text, "110101195003070012");

  // The height that decides comes from the pass: records of 30 rows are no digits of a pass
  // whose last digit was 70 high, so nothing starts the number and the first 18 stay.
  std::vector<CharRecord> tall = DigitLine("99110101195003070012");
  for (int i = 0; i < 2; ++i) tall[i].cand.c[0].dist = 200;
  reader.TrimNumberLine(tall, 70);
  ASSERT_EQ(tall.size(), 18u);
  EXPECT_EQ(tall[0].column, 0);

  // Fourteen digits after three poor records: a low, poorly read record where the 15 would
  // start is dropped, and the record before it starts them.
  std::vector<CharRecord> speck = DigitLine("99412345678901234");
  for (int i = 0; i < 3; ++i) speck[i].cand.c[0].dist = 200;
  speck[2].height = 10;
  reader.TrimNumberLine(speck, 30);
  ASSERT_EQ(speck.size(), 15u);
  EXPECT_EQ(speck[0].column, 1 * 25);
  EXPECT_EQ(speck[1].column, 3 * 25);
}

TEST(LineReader, RerankUsesPriorsAndPairLists) {
  CharDictionary dict;
  ModelConstants model = RandomModel();
  const int da = CodeOfGlyph("大"), dao = CodeOfGlyph("道"), yu = CodeOfGlyph("逼");
  model.prior[yu] = -12;
  dict.SetModel(model);
  std::map<int, std::pair<std::set<int>, std::set<int>>> lists;
  lists[da].first = {dao};
  std::vector<uint8_t> d1, d2;
  BuildPairLists(lists, d1, d2);
  PairLists pairs;
  pairs.Set(d1, d2);
  LineReader reader(dict, pairs);
  CharRecord first = Rec("大", 20);
  CharRecord second = Rec("逼", 40);
  second.cand.count = 3;
  second.cand.c[1] = {dao, 60};
  second.cand.c[2] = {yu, 90};  // a repeated code keeps its first score
  std::vector<CharRecord> chars = {first, second};
  reader.Rerank(chars, LineState{3, 5, false});
  EXPECT_EQ(chars[0].dist(), 5);            // 20 / 4
  EXPECT_EQ(chars[1].code(), dao);          // 60 / 4 = 15, boosted by 9 -> 6
  EXPECT_EQ(chars[1].dist(), 6);
  EXPECT_EQ(chars[1].cand.code(1), yu);     // 40 / 4 + 4 = 14
  EXPECT_EQ(chars[1].cand.dist(1), 14);
  EXPECT_EQ(chars[1].cand.count, 2);
}

// A rarely printed class (negative prior) read a little better than a common look-alike
// keeps its place on the name line only; a positive prior lifts a class on every line.
TEST(LineReader, PriorsHoldNoClassBackOnTheNameLine) {
  CharDictionary dict;
  ModelConstants model = RandomModel();
  const int rare = CodeOfGlyph("逄"), common = CodeOfGlyph("逢"), liked = CodeOfGlyph("琪");
  model.prior[rare] = -12;
  model.prior[liked] = 12;
  dict.SetModel(model);
  ASSERT_EQ(dict.Prior(rare), -12);
  PairLists pairs;
  LineReader reader(dict, pairs);
  const struct {
    int first, second;  // the second reads 8 behind the first
    int lineIndex;
    int expected;
  } cases[] = {{rare, common, 0, rare},    // 28 / 4 = 7 against 36 / 4 = 9
               {rare, common, 3, common},  // 7 + 4 against 9
               {common, liked, 0, liked},  // 7 against 9 - 4
               {common, liked, 3, liked}};
  for (const auto& c : cases) {
    CharRecord r = Rec("人", 28);
    r.cand.count = 2;
    r.cand.c[0] = {c.first, 28};
    r.cand.c[1] = {c.second, 36};
    std::vector<CharRecord> chars = {r};
    reader.Rerank(chars, LineState{c.lineIndex, 6, false});
    EXPECT_EQ(chars[0].code(), c.expected) << CodeText(c.first) << " line " << c.lineIndex;
  }
}

TEST(LineReader, BuiltInWordPairsByLine) {
  CharDictionary dict;
  dict.SetModel(RandomModel());
  PairLists pairs;
  LineReader reader(dict, pairs);
  const int feng = CodeOfGlyph("凤"), zhi = CodeOfGlyph("芝"), tie = CodeOfGlyph("铁"),
            lu = CodeOfGlyph("路"), ren = CodeOfGlyph("人");
  auto line = [&](int first, int second) {
    CharRecord a = Rec("人", 80), b = Rec("人", 80);
    a.cand.count = b.cand.count = 2;
    a.cand.c[1] = {first, 84};
    b.cand.c[1] = {second, 84};
    return std::vector<CharRecord>{a, b};
  };
  const struct {
    int lineIndex, first, second;
    bool boosted;
  } cases[] = {{0, feng, zhi, true},    // name line: 凤芝 counts
               {4, feng, zhi, false},   // address line: 凤芝 ends the step
               {4, tie, lu, true},      // address line: 铁路 counts
               {1, tie, lu, false}};    // name lines: other pairs end the step
  for (const auto& c : cases) {
    std::vector<CharRecord> chars = line(c.first, c.second);
    reader.Rerank(chars, LineState{c.lineIndex, 6, false});
    EXPECT_EQ(chars[0].code() == c.first, c.boosted) << c.lineIndex;
    EXPECT_EQ(chars[1].code() == c.second, c.boosted) << c.lineIndex;
    if (!c.boosted) {
      EXPECT_EQ(chars[1].code(), ren);
    }
  }
  // A previous score of 5 boosted leaves 1.
  std::vector<CharRecord> low = line(feng, zhi);
  low[0].cand.c[0].dist = 200;
  low[0].cand.c[1].dist = 20;  // 凤 scores 5
  reader.Rerank(low, LineState{0, 6, false});
  EXPECT_EQ(low[0].code(), feng);
  EXPECT_EQ(low[0].dist(), 1);
}

namespace {

std::vector<CharRecord> Line(const std::vector<std::vector<const char*>>& cands, int width = 30) {
  std::vector<CharRecord> line;
  int x = 10;
  for (const auto& c : cands) {
    CharRecord r = Rec(c[0], 10, width);
    for (size_t k = 1; k < c.size(); ++k)
      r.cand.c[r.cand.count++] = {c[k][1] ? CodeOfGlyph(c[k]) : CodeOfAlnum(c[k][0]), 10 + int(k)};
    r.column = x;
    r.row = 5;
    x += width + 6;
    line.push_back(r);
  }
  return line;
}

std::string Text(const std::vector<CharRecord>& line) {
  std::string s;
  for (const CharRecord& r : line) s += CodeText(r.code());
  return s;
}

}  // namespace

TEST(LineReader, FixedCorrections) {
  const struct {
    std::vector<std::vector<const char*>> line;
    int lineIndex;
    const char* want;
  } cases[] = {
      {{{"二"}, {"业"}, {"路"}}, 3, "工业路"},
      {{{"光"}, {"人"}, {"街"}}, 3, "光大街"},
      {{{"("}, {"5"}}, 3, "15"},           // "(" without ")"
      {{{"("}, {"5"}, {")"}}, 3, "(5)"},
      {{{"一"}, {"5"}, {"号"}}, 3, "-5号"},  // 一 before a digit
      {{{"1", "栋"}, {"5"}}, 3, "栋5"},     // a "1" wider than 25 with a Chinese second reading
      {{{"5"}, {"习"}}, 3, "5号"},          // the last record after a digit
      {{{"姓"}, {"名"}, {"季", "李"}}, 0, "姓名李"},
      {{{"板", "根"}, {"生"}}, 0, "根生"},
  };
  CharDictionary dict;
  PairLists pairs;
  LineReader reader(dict, pairs);
  reader.SetSurnames([](const std::string& s) { return s == CodeText(CodeOfGlyph("李")); });
  LineMeasures m;
  m.runWidth = 30, m.runHeight = 30;
  for (const auto& c : cases) {
    std::vector<CharRecord> line = Line(c.line);
    reader.CorrectLine(line, LineState{c.lineIndex, 6, false}, m);
    EXPECT_EQ(Text(line), c.want) << c.want;
  }
}

TEST(LineReader, AListedSurnameLeadsOnlyWhenItReadsNearlyAsWell) {
  CharDictionary dict;
  PairLists pairs;
  LineReader reader(dict, pairs);
  reader.SetSurnames([](const std::string& s) { return s == CodeText(CodeOfGlyph("成")); });
  LineMeasures m;
  m.runWidth = 30, m.runHeight = 30;
  const struct {
    int listedDist;  // 咸 reads at 7, 威 at 16
    const char* want;
  } cases[] = {{8, "姓名成"}, {10, "姓名成"}, {11, "姓名咸"}, {22, "姓名咸"}};
  for (const auto& c : cases) {
    std::vector<CharRecord> line = Line({{"姓"}, {"名"}, {"咸", "威", "成"}});
    line[2].cand.c[0].dist = 7;
    line[2].cand.c[1].dist = std::min(16, c.listedDist);
    line[2].cand.c[2].dist = c.listedDist;
    reader.CorrectLine(line, LineState{0, 6, false}, m);
    EXPECT_EQ(Text(line), c.want) << c.listedDist;
  }
}

TEST(LineReader, FieldRulesShiftTheScores) {
  CharDictionary dict;
  PairLists pairs;
  LineReader reader(dict, pairs);
  // 室 and 宝 read equally after a digit: the unit word after a number wins.
  std::vector<CharRecord> line = Line({{"5"}, {"宝", "室"}});
  line[1].cand.c[1].dist = line[1].cand.c[0].dist;
  LineMeasures m;
  reader.Rerank(line, LineState{3, 6, false}, &m);
  EXPECT_EQ(CodeText(line[1].code()), "室");
  // Without the field rules the first reading stays.
  line = Line({{"5"}, {"宝", "室"}});
  line[1].cand.c[1].dist = line[1].cand.c[0].dist;
  reader.Rerank(line, LineState{3, 6, false});
  EXPECT_EQ(CodeText(line[1].code()), "宝");
}
