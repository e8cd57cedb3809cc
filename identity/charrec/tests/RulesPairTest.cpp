// The cell pair merge rules and the pair re-cut rules on drawn lines with scripted lists.
#include <gtest/gtest.h>

#include "RuleLine.h"

using namespace charrec_test;
namespace cd = zdv::charrec::code;

TEST(MergePair, QuickDigitSecondCellMergesOnlyOnAnAddressLine) {
  struct {
    int line, singleDist, pairDist;
    char mark;
    int answer;
  } cases[] = {{3, 100, 70, '7', 1},   // address line, first cell poor, pair a good hanzi
               {3, 90, 70, '7', 0},    // the first cell alone reads too well
               {3, 100, 90, '7', 0},   // the pair reads too poorly
               {0, 100, 70, '7', 0},   // the name line
               {3, 120, 70, '8', 0},   // "8" needs a first cell worse than 129
               {3, 130, 70, '8', 1}};
  for (const auto& c : cases) {
    RuleLine line(200, 60);
    line.Box(10, 10, 30, 45).Box(32, 20, 41, 45).Box(60, 10, 90, 45);
    LineCellState& st = line.Build();
    st.line_index = c.line;
    st.last_line_index = 7;
    st.run_width = 32;
    st.run_height = 45;
    st.cell_alnum_char[1] = c.mark;
    line.Script(0, 1, Read({{cd::kCun, c.pairDist}}));
    line.At(0, Read({{cd::kLin, c.singleDist}}));
    EXPECT_EQ(line.Apply(merge_pair), c.answer) << c.line << " " << c.singleDist << " " << c.pairDist << c.mark;
    if (c.answer) {
      EXPECT_EQ(line.position, 1);
    }
  }
}

TEST(MergePair, TwoOnesThatReadWellAsDigitsStayTwoDigits) {
  // Two "1"s of a proportional face, 17 columns wide and 5 apart, and what the pair reads as.
  struct {
    int firstOne, secondOne, pairDist;  // distances of the two digit marks, of the pair as hanzi
    int answer;
  } cases[] = {{26, 23, 47, 0},   // both read well as "1" and the pair worse: two digits
               {26, 23, 20, 1},   // the pair reads better than either digit: one character
               {60, 23, 47, 1},   // the first mark is poor: the pair may be one character
               {26, 55, 47, 1}};  // so is the second
  for (const int height : {35, 24}) {  // a tall pair and one of a smaller face
    for (const auto& c : cases) {
      RuleLine line(200, 45);
      line.Box(10, 40 - height, 26, 39).Box(32, 40 - height, 48, 39).Box(80, 3, 115, 41);
      LineCellState& st = line.Build();
      st.line_index = 3;
      st.last_line_index = 7;
      st.run_width = 36;
      st.run_height = 39;
      st.cell_alnum_char[0] = st.cell_alnum_char[1] = '1';
      st.cell_alnum_dist[0] = c.firstOne;
      st.cell_alnum_dist[1] = c.secondOne;
      line.Script(0, 1, Read({{cd::kCun, c.pairDist}}));
      line.At(0, Read({{cd::kOne, c.firstOne}}));
      EXPECT_EQ(line.Apply(merge_pair), c.answer)
          << height << ": " << c.firstOne << " " << c.secondOne << " " << c.pairDist;
    }
  }
}

TEST(MergePair, TwoOnesBesideADigitStayDigitsUnlessThePairReadsClearlyBetter) {
  // 1011 and 1155 in an address: "11" read as 且 about as well as the "1"s read as digits.
  enum Beside { kNone, kBefore, kAfter };
  struct {
    Beside beside;
    int firstOne, secondOne, pairDist;
    int answer;
  } cases[] = {{kNone, 52, 45, 42, 1},    // no digit near: the first "1" reads too poorly to hold
               {kAfter, 52, 45, 42, 0},   // a digit after the pair: two digits
               {kBefore, 52, 45, 42, 0},  // a digit before it
               {kBefore, 40, 45, 35, 0},  // the pair reads a little better: still digits
               {kAfter, 40, 45, 20, 1},   // the pair reads clearly better: one character
               {kAfter, 65, 45, 42, 1}};  // the first "1" reads poorly even beside a digit
  for (const auto& c : cases) {
    RuleLine line(200, 45);
    line.Box(10, 5, 26, 39).Box(32, 5, 48, 39).Box(55, 5, 71, 39);
    LineCellState& st = line.Build();
    st.line_index = 3;
    st.last_line_index = 7;
    st.run_width = 36;
    st.run_height = 39;
    st.cell_alnum_char[0] = st.cell_alnum_char[1] = '1';
    st.cell_alnum_dist[0] = c.firstOne;
    st.cell_alnum_dist[1] = c.secondOne;
    if (c.beside == kAfter) st.cell_alnum_char[2] = '5';
    if (c.beside == kBefore) line.Prev(cd::Digit(0), 30, 1, 5, 7, 35);
    line.Script(0, 1, Read({{cd::kCun, c.pairDist}}));
    line.At(0, Read({{cd::kOne, c.firstOne}}));
    EXPECT_EQ(line.Apply(merge_pair), c.answer)
        << c.beside << ": " << c.firstOne << " " << c.secondOne << " " << c.pairDist;
  }
}

TEST(MergePair, DigitTouchingMonthIsCutBetweenThem) {
  RuleLine line(200, 60);
  line.Box(10, 10, 17, 45).Box(19, 10, 38, 45).Box(70, 10, 100, 45);
  LineCellState& st = line.Build();
  st.cell_right[0] = 18;  // the 1 touches 月
  line.Regap();
  const int c = (10 + 38) / 2;
  line.Script(0, 1, 10, 10, c, 45, Read({{cd::Digit(2), 80}}));
  line.Script(1, 1, c + 1, 10, 38, 45, Read({{cd::Digit(9), 75}, {cd::kYue, 80}}));
  line.At(0, Read({{cd::kOne, 120}}));
  EXPECT_EQ(line.Apply(merge_pair), 1);
  ASSERT_EQ(st.line_char_count(), 2);
  EXPECT_EQ(st.line_chars[0].code(), cd::Digit(2));
  EXPECT_EQ(st.line_chars[1].code(), cd::Digit(9));
  EXPECT_EQ(st.line_chars[1].column, c);  // the right part starts at the cut column itself
  EXPECT_EQ(line.position, 1);
}

TEST(MergePairLast, AWeakSpeckBesideAGoodHanziDisappears) {
  struct {
    int run;
    int answer, emitted;
  } cases[] = {{48, 1, 0},   // the hanzi is a run width wide: the speck is dropped
               {60, 1, 1}};  // narrower than four fifths of the run: the pair merges
  for (const auto& c : cases) {
    RuleLine line(300, 60);
    line.Box(11, 30, 15, 34).Box(19, 10, 58, 39).Box(120, 10, 150, 39);
    LineCellState& st = line.Build();
    st.run_width = c.run;
    st.typical_width = 48;
    line.At(0, Read({{cd::kOne, 200}}));
    st.set_span_list(1, Read({{cd::kZhong, 150}}));
    line.Script(1, 1, Read({{cd::kZhong, 60}}));
    EXPECT_EQ(line.Apply(merge_pair_last), c.answer) << c.run;
    EXPECT_EQ(st.line_char_count(), c.emitted) << c.run;
  }
}

TEST(MergePairLast, DateRepairMakesMonthOfThePairAfterYearAndTwoDigits) {
  RuleLine line(400, 60);
  line.Box(200, 10, 215, 45).Box(218, 10, 235, 45).Box(300, 10, 330, 45);
  line.Build();
  line.Prev(cd::kNian, 60, 100, 10, 36, 36);
  line.Prev(cd::Digit(1), 60, 140, 10, 18, 36);
  line.Prev(cd::Digit(2), 60, 170, 10, 18, 36);
  line.Script(0, 1, Read({{cd::kHai, 150}, {cd::kYi, 160}, {cd::kYue, 170}}));
  line.At(0, Read({{cd::kOne, 200}}));
  EXPECT_EQ(line.Apply(merge_pair_last), 1);
  EXPECT_EQ(line.LastCode(), cd::kYue);
}

TEST(SevenOneCut, ActsOnlyWhenHalfThePairIsATypicalWidth) {
  for (int typical : {30, 41}) {
    RuleLine line(300, 60);
    line.Box(10, 10, 14, 45).Box(17, 10, 80, 45).Box(120, 10, 150, 45);
    LineCellState& st = line.Build();
    st.run_width = 30;
    st.typical_width = typical;
    line.At(0, Read({{cd::Digit(7), 150}, {cd::kYi, 160}}));
    const int c = 10 + 71 / 2;
    line.Script(0, 1, 10, 10, c, 45, Read({{cd::kBa, 50}}));
    line.Script(1, 1, c + 1, 10, 80, 45, Read({{cd::kZhong, 70}}));
    EXPECT_EQ(line.Apply(seven_one_cut), typical == 30 ? 1 : 0) << typical;
    if (typical == 30) {
      EXPECT_EQ(line.LastCode(), cd::kBa);
      EXPECT_EQ(st.cell_left[1], c + 1);
    }
  }
}

TEST(RecutPair, DayDigitTouchingRiAfterMonthBecomesTwoCharacters) {
  // 1 and the left stroke of 日 joined by a foot; the right stroke of 日 a cell of its own.
  RuleLine line(200, 50);
  line.Box(10, 10, 12, 39).Box(10, 38, 25, 39).Box(19, 20, 25, 39).Box(27, 20, 29, 39);
  line.Box(80, 10, 110, 39);
  LineCellState& st = line.Build();
  ASSERT_EQ(st.n, 3);
  line.Prev(cd::kYue, 60, 0, 10, 8, 30);
  // The low margin peaks over the foot; the later of equal columns in 15..17.
  const int c = 17;
  line.Script(0, 0, 10, 10, c, 39, Read({{cd::kOne, 60}}));
  line.Script(0, 1, c + 1, 10, 29, 39, Read({{cd::kRi, 70}}));
  line.At(0, Read({{cd::kSao, 150}}));
  EXPECT_EQ(line.Apply(recut_pair), 1);
  ASSERT_EQ(st.line_char_count(), 3);
  EXPECT_EQ(st.line_chars[1].code(), cd::kOne);
  EXPECT_EQ(st.line_chars[2].code(), cd::kRi);
  EXPECT_EQ(st.line_chars[2].column, c);
  EXPECT_EQ(line.position, 1);
}

TEST(MergePairLate, SquareTightPairMergesWhenItReadsBetterThanItsFirstCell) {
  struct {
    int pairDist;
    char firstMark, secondMark;
    int answer;
  } cases[] = {{100, 0, 0, 1},        // better than the first cell alone (120)
               {130, 0, 0, 0},        // worse
               {100, '5', '6', 0}};   // two quick digits never merge here
  for (const auto& c : cases) {
    RuleLine line(200, 50);
    line.Box(20, 10, 33, 39).Box(35, 10, 49, 39).Box(60, 10, 89, 39);
    LineCellState& st = line.Build();
    st.typical_width = 30;
    st.cell_alnum_char[0] = c.firstMark;
    st.cell_alnum_char[1] = c.secondMark;
    line.Script(0, 1, Read({{cd::kZhong, c.pairDist}}));
    line.At(0, Read({{cd::kLin, 120}}));
    EXPECT_EQ(line.Apply(merge_pair_late), c.answer) << c.pairDist << " " << int(c.firstMark);
    if (c.answer) {
      EXPECT_EQ(line.position, 1);
      EXPECT_EQ(line.LastCode(), cd::kZhong);
    }
  }
}
