// The single-cell rules on drawn lines with scripted lists.
#include <gtest/gtest.h>

#include "RuleLine.h"

using namespace charrec_test;
namespace cd = zdv::charrec::code;

TEST(SingleCellRules, ConfidentHanziStandsAlone) {
  struct {
    int secondLeft, d0;
    bool accepted;
  } cases[] = {{50, 50, true},    // gap 10 after it
               {41, 50, true},    // next cell as wide as this one
               {41, 60, false}};  // not confident
  for (const auto& c : cases) {
    RuleLine line(140, 50);
    line.Box(10, 10, 39, 39).Box(c.secondLeft, 10, c.secondLeft + 29, 39);
    line.Build();
    line.At(0, Read({{cd::kZhong, c.d0}}));
    EXPECT_EQ(line.Apply(single_cell_rules), c.accepted ? 1 : 0) << c.secondLeft << " " << c.d0;
    EXPECT_EQ(line.st().line_char_count(), c.accepted ? 1 : 0);
  }
}

TEST(SingleCellRules, DotBetweenDigitsBecomesACommaOnlyWhenItsGapsMatch) {
  for (int nextGap : {13, 25}) {
    RuleLine line(300, 50);
    // Four digits read before; a dot at their bottom 13 columns after the last; then a digit
    // and another dot of the same height.
    const int dotLeft = 100;
    line.Box(dotLeft, 32, dotLeft + 5, 39);
    const int nextLeft = dotLeft + 6 + nextGap;
    line.Box(nextLeft, 10, nextLeft + 17, 39).Box(nextLeft + 40, 32, nextLeft + 45, 39);
    LineCellState& st = line.Build();
    for (int k = 0; k < 4; ++k) line.Prev(cd::Digit(4), 50, 10 + 20 * k, 10, 18, 30);
    // The dot stands 13 columns after the last digit.
    st.cell_gap[0] = 13;
    st.cell_alnum_char[1] = '5';
    line.At(0, Read({{cd::kOne, 150}, {cd::Digit(7), 160}}));
    line.Apply(single_cell_rules);
    if (nextGap == 13) {
      ASSERT_EQ(st.line_char_count(), 5);
      EXPECT_EQ(line.LastCode(), kComma);
      EXPECT_EQ(st.prev()->dist(), 10);
      EXPECT_EQ(st.prev()->cand.dist(9), 500);
    } else {
      EXPECT_NE(line.LastCode(), kComma);
    }
  }
}

TEST(SingleCellRules, MarksAfterADigitAreDropped) {
  struct {
    bool quickDigit;
    int answer;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    RuleLine line(200, 50);
    line.Box(40, 18, 44, 23).Box(50, 10, 67, 39);  // a mark in the upper half, then a digit
    LineCellState& st = line.Build();
    line.Prev(cd::Digit(4), 50, 10, 10, 18, 30);
    if (c.quickDigit) st.cell_alnum_char[1] = '3';
    line.At(0, Read({{cd::kOne, 150}}));
    EXPECT_EQ(line.Apply(single_cell_rules), c.answer) << c.quickDigit;
    EXPECT_EQ(st.line_char_count(), 1);  // nothing emitted either way
  }
}

TEST(SingleCellRules, SevenWithAFootBecomesTwoOnlyBetween81And89) {
  for (int d0 : {85, 92}) {
    RuleLine line(200, 50);
    line.Box(10, 10, 29, 39).Box(40, 37, 43, 39).Box(60, 10, 79, 39);
    LineCellState& st = line.Build();
    // The foot starts inside the 7's columns.
    st.cell_left[1] = 22, st.cell_right[1] = 25;
    line.Regap();
    st.cell_alnum_char[2] = '2';
    st.last_digit_width = 20;
    line.At(0, Read({{cd::Digit(7), d0}, {cd::Digit(2), 95}}));
    const int answer = line.Apply(single_cell_rules);
    if (d0 == 85) {
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(line.LastCode(), cd::Digit(2));
    } else {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(st.single_list().code(0), cd::Digit(7));
    }
  }
}

TEST(SingleCellRules, DateWordPushesAnOverlappingNextCellAside) {
  RuleLine line(200, 60);
  line.Box(30, 5, 69, 44).Box(80, 10, 99, 44);
  LineCellState& st = line.Build();
  line.Prev(cd::Digit(9), 40, 5, 10, 18, 35);
  st.cell_left[1] = 66;  // overlaps 年 by four columns
  line.Regap();
  line.At(0, Read({{cd::kNian, 90}}));
  EXPECT_EQ(line.Apply(single_cell_rules), 1);
  EXPECT_EQ(line.LastCode(), cd::kNian);
  EXPECT_EQ(st.cell_left[1], 70);
  EXPECT_EQ(st.cell_width[1], 30);
}

TEST(SingleCellRules, DigitsAmongDigitsAreAccepted) {
  struct {
    char nextMark;
    int d0;
    int answer;
  } cases[] = {{'5', 120, 1}, {'1', 120, 0}, {0, 120, 0}, {'5', 160, 0}};
  for (const auto& c : cases) {
    RuleLine line(200, 50);
    line.Box(10, 10, 27, 39).Box(40, 10, 57, 39);
    LineCellState& st = line.Build();
    st.cell_alnum_char[1] = c.nextMark;
    line.At(0, Read({{cd::Digit(6), c.d0}}));
    EXPECT_EQ(line.Apply(single_cell_rules), c.answer) << c.nextMark << " " << c.d0;
  }
}

// A thin left piece (亻) before a cell the quick reader takes for a digit (二 as "2"): where the
// two read as one character far better than the piece alone, the piece is not made a "1" nor
// accepted as a digit, and the pair is read as the character (仁); else the piece is a "1".
TEST(SingleCellRules, APieceBeforeADigitLikeCellJoinsItWhenThePairReadsFarBetter) {
  const int ren = CodeOfText("\xC8\xCA");  // 仁
  struct {
    int pieceCode, pieceDist, pairDist;
    int read;
  } cases[] = {{cd::kOne, 138, 11, ren},          // read as a poor "1": the pair wins
               {cd::Digit(7), 148, 11, ren},      // read as a poor "7": likewise
               {cd::kOne, 138, 90, cd::kOne},     // the pair reads poorly: a digit stays
               {cd::Digit(7), 148, 90, cd::kOne},  // and a thin cell before a digit is "1"
               {cd::kOne, 40, 11, cd::kOne}};      // a "1" that reads well stays one
  for (const auto& c : cases) {
    RuleLine line(200, 45);
    line.Box(10, 2, 21, 39).Box(23, 8, 47, 35).Box(53, 2, 87, 39);
    LineCellState& st = line.Build();
    st.line_index = 3;
    st.last_line_index = 7;
    st.run_width = 35;
    st.run_height = 38;
    st.cell_alnum_char[1] = '2';
    line.Script(0, 1, Read({{ren, c.pairDist}}));
    line.At(0, Read({{c.pieceCode, c.pieceDist}, {cd::Digit(4), 214}}));
    if (!line.Apply(single_cell_rules)) line.Apply(merge_pair);
    ASSERT_EQ(st.line_char_count(), 1) << c.pieceCode << " " << c.pairDist;
    EXPECT_EQ(line.LastCode(), c.read) << c.pieceCode << " " << c.pieceDist << " " << c.pairDist;
    EXPECT_EQ(line.position, c.read == ren ? 1 : 0);
  }
}

TEST(SeparatedCellAccept, ConfidentHanziApartFromItsNeighbour) {
  struct {
    int secondLeft, d0;
    bool pairKnown;
    int answer;
  } cases[] = {{46, 65, false, 1},   // gap 6
               {42, 65, false, 1},   // close, confident enough
               {42, 68, true, 0},    // the pair read well
               {42, 68, false, 1},   // starts right of the cell's edge minus 3
               {30, 68, false, 0},   // overlaps: starts 10 left of the right edge
               {46, 70, false, 0}};  // not confident
  for (const auto& c : cases) {
    RuleLine line(200, 50);
    const int drawn = std::max(c.secondLeft, 42);
    line.Box(10, 10, 39, 39).Box(drawn, 10, drawn + 29, 39);
    LineCellState& st = line.Build();
    if (drawn != c.secondLeft) {
      st.cell_left[1] = c.secondLeft;
      line.Regap();
    }
    line.At(0, Read({{cd::kZhong, c.d0}}));
    if (c.pairKnown) st.set_span_list(1, Read({{cd::kZhong, 100}}));
    EXPECT_EQ(line.Apply(separated_cell_accept), c.answer) << c.secondLeft << " " << c.d0;
  }
}
