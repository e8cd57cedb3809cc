// The first-character, digit-run and date split rules on drawn cells with scripted lists.
#include <gtest/gtest.h>

#include "RuleLine.h"

using namespace charrec_test;
namespace cd = zdv::charrec::code;

// The cell spans columns 20 to 121, 102 wide and 30 high. A third is 34 columns, and 20 + 34 = 54
// is the inclusive end of the scripted left part, so that part is 35 wide and the rest starts at
// 55.
TEST(SplitFirstChar, ThreeSquareCharactersAreCutAtAThird) {
  struct {
    int single, singleDist, thirdDist;
    int answer;
  } cases[] = {{cd::kZhong, 150, 70, 1},   // 3.4 heights wide: k = 3
               {cd::kZhong, 150, 90, 0},   // below 100 only pays on cells over 130 wide
               {cd::kZhong, 70, 70, 0}};   // the cell was read confidently
  for (const auto& c : cases) {
    RuleLine line(300, 50);
    line.Box(20, 10, 121, 39).Box(160, 10, 189, 39);
    LineCellState& st = line.Build();
    st.run_width = 0;  // no run width yet: only the equal cut applies
    line.Script(0, 0, 20, 10, 54, 39, Read({{cd::kZhong, c.thirdDist}}));
    line.At(0, Read({{c.single, c.singleDist}}));
    EXPECT_EQ(line.Apply(split_first_char), c.answer) << c.singleDist << " " << c.thirdDist;
    if (c.answer) {
      EXPECT_EQ(st.prev()->width, 35);
      EXPECT_EQ(st.cell_left[0], 55);
      // The remainder stays in cell 0, so the position steps back to make the driver visit the
      // same cell again.
      EXPECT_EQ(line.position, -1);
    }
  }
}

// Both cells are 102 wide. The left third is scripted at 50 against 90 for the whole cell, so a
// better reading is on offer and is still not taken.
TEST(SplitFirstChar, NeighbourOfTheSameWidthIsNeverSplit) {
  RuleLine line(300, 50);
  line.Box(20, 10, 121, 39).Box(130, 10, 231, 39);
  line.Build();
  line.Script(0, 0, 20, 10, 54, 39, Read({{cd::kZhong, 50}}));
  line.At(0, Read({{cd::kZhong, 90}}));
  EXPECT_EQ(line.Apply(split_first_char), 0);
}

// The 33-column cell is halved at 20 + 33 / 2 = 36, with the same good left reading in both runs.
// The code of the whole cell is the one difference, so kQu alone holds the cut back.
TEST(SplitFirstChar, ShortLastCellReadAsQuIsLeftToTheLateMembers) {
  for (int single : {cd::kQu, cd::kZhong}) {
    RuleLine line(200, 40);
    line.Box(20, 10, 52, 29);
    LineCellState& st = line.Build();
    st.run_width = 40;
    st.line_index = 2;
    line.Script(0, 0, 20, 10, 36, 29, Read({{cd::kZhong, 50}}));
    line.At(0, Read({{single, 150}}));
    EXPECT_EQ(line.Apply(split_first_char), single == cd::kQu ? 0 : 1) << single;
  }
}

// The left part ends at 20 + 40 / 2 = 40. Both halves have a scripted reading, yet one digit is
// emitted and the right half stays in the cell from column 41.
TEST(SplitDigits, TwoTouchingDigitsAreCutInTheMiddle) {
  struct {
    int rightDist, single;
    int answer;
  } cases[] = {{60, 120, 1}, {85, 95, 0}};
  for (const auto& c : cases) {
    RuleLine line(200, 50);
    line.Box(20, 10, 59, 39);
    LineCellState& st = line.Build();
    st.last_digit_width = 18;
    line.Script(0, 0, 20, 10, 40, 39, Read({{cd::Digit(3), 70}}));
    line.Script(0, 0, 41, 10, 59, 39, Read({{cd::Digit(5), c.rightDist}}));
    line.At(0, Read({{cd::kZhong, c.single}}));
    EXPECT_EQ(line.Apply(split_digits), c.answer) << c.rightDist;
    if (c.answer) {
      EXPECT_EQ(line.LastCode(), cd::Digit(3));
      EXPECT_EQ(st.cell_left[0], 41);
    }
  }
}

// Sixty columns are three times the last digit width of 20. All three parts are emitted in one
// call, so nothing is left to revisit and the position stays at 0 instead of going back to -1.
TEST(SplitDigits, ThreeDigitsAtOnceLeaveThePositionAlone) {
  RuleLine line(300, 50);
  line.Box(100, 10, 159, 39);
  LineCellState& st = line.Build();
  st.last_digit_width = 20;
  line.Prev(cd::Digit(4), 50, 60, 10, 20, 30);
  // A 1 leads this list, but the 21-column part must come out as the 9 ranked second, so simply
  // taking the first candidate would fail below.
  line.Script(0, 0, 100, 10, 120, 39, Read({{cd::kOne, 100}, {cd::Digit(9), 105}}));
  line.Script(0, 0, 121, 10, 141, 39, Read({{cd::Digit(2), 90}}));
  line.Script(0, 0, 142, 10, 159, 39, Read({{cd::Digit(5), 70}}));
  line.At(0, Read({{cd::kZhong, 150}}));
  EXPECT_EQ(line.Apply(split_digits), 1);
  ASSERT_EQ(st.line_char_count(), 4);
  EXPECT_EQ(st.line_chars[1].code(), cd::Digit(9));
  EXPECT_EQ(st.line_chars[2].code(), cd::Digit(2));
  EXPECT_EQ(st.line_chars[2].column, 121);
  EXPECT_EQ(st.line_chars[2].width, 21);
  EXPECT_EQ(st.line_chars[3].code(), cd::Digit(5));
  EXPECT_EQ(line.position, 0);
}

TEST(SplitDates, OneTouchingRiAfterThreeIsCutWhereTheInkLeavesTheBottom) {
  // "1" reaching the line bottom, 日 ending seven rows above it, joined.
  RuleLine line(200, 41);
  line.Box(100, 10, 102, 39).Box(103, 10, 120, 32);
  LineCellState& st = line.Build();
  ASSERT_EQ(st.n, 1);
  line.Prev(cd::Digit(3), 50, 70, 10, 18, 30);
  line.Script(0, 0, 100, 10, 103, 39, Read({{cd::kOne, 60}}));
  line.Script(0, 0, 104, 10, 120, 39, Read({{cd::kLv, 80}, {cd::kRi, 85}}));
  line.At(0, Read({{cd::kSao, 130}}));
  EXPECT_EQ(line.Apply(split_dates), 1);
  ASSERT_EQ(st.line_char_count(), 3);
  EXPECT_EQ(st.line_chars[1].code(), cd::kOne);
  EXPECT_EQ(st.line_chars[2].code(), cd::kLv);
  // The emitted box begins at 103 although its reading begins at 104: column 103 is read with the
  // left part.
  EXPECT_EQ(st.line_chars[2].column, 103);
}

// The cell is 80 columns, two run widths of 40. A left part at 130 beats the cell's 150 by 20 and
// is cut off; one at 145 gains 5, which is not enough.
TEST(SplitDates, HalfOfTwoRunWidthsTakesAnyCodeThatBeatsTheCell) {
  for (int leftDist : {130, 145}) {
    RuleLine line(200, 50);
    line.Box(20, 10, 99, 39);
    LineCellState& st = line.Build();
    st.run_width = 40;
    // A flat high margin moves the cut three columns left: the left part ends at 56.
    line.Script(0, 0, 20, 10, 56, 39, Read({{cd::kZhong, leftDist}}));
    line.At(0, Read({{cd::Digit(8), 150}}));
    EXPECT_EQ(line.Apply(split_half_two_run), leftDist == 130 ? 1 : 0) << leftDist;
    if (leftDist == 130) {
      // Column 57 is the cut itself and goes to neither side: the left part ends at 56, the
      // remainder starts at 58.
      EXPECT_EQ(st.cell_left[0], 58);
    }
  }
}

TEST(SplitDates, MonthAfterYearReadsTheDigitOnlyDownToTheDigitHeight) {
  RuleLine line(300, 50);
  line.Box(100, 10, 140, 45);
  LineCellState& st = line.Build();
  st.last_digit_width = 18;
  st.last_digit_height = 25;
  line.Prev(cd::Digit(1), 60, 20, 10, 18, 36);
  line.Prev(cd::kNian, 60, 50, 20, 36, 26);
  // The last digit's size sets this rectangle: 100 + 18 = 118 and 10 + 25 = 35, so rows 36 to 45
  // stay out of the reading.
  line.Script(0, 0, 100, 10, 118, 35, Read({{cd::Digit(0), 60}}));
  line.At(0, Read({{cd::kZhong, 200}}));
  EXPECT_EQ(line.Apply(split_month_after_year), 1);
  EXPECT_EQ(line.LastCode(), cd::Digit(0));
  EXPECT_EQ(st.prev()->height, 36);  // emitted with the cell's top and bottom
  EXPECT_EQ(st.cell_left[0], 119);
}

// A notch at 40 gives a left part of 21 columns, close to the last digit width of 20. At 50 it
// would be 31 columns, so the cut is refused although the 4 reads equally well.
TEST(SplitFirstChar, LowMarginPeakADigitWideCutsTheDigitOff) {
  struct {
    int notch;  // column of the two-column notch from the top
    int answer;
  } cases[] = {{40, 1}, {50, 0}};
  for (const auto& c : cases) {
    RuleLine line(200, 50);
    line.Box(20, 10, 69, 39).Clear(c.notch, 10, c.notch + 1, 25);
    LineCellState& st = line.Build();
    st.last_digit_width = 20;
    // The first of the two deepest columns is the cut.
    line.Script(0, 0, 20, 10, c.notch, 39, Read({{cd::Digit(4), 60}}));
    line.At(0, Read({{cd::kZhong, 150}}));
    EXPECT_EQ(line.Apply(split_low_peak_digit), c.answer) << c.notch;
    if (c.answer) {
      EXPECT_EQ(st.cell_left[0], c.notch + 1);
    }
  }
}
