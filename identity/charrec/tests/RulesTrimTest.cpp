// The trim and re-recognition rules on drawn cells with scripted lists.
#include <gtest/gtest.h>

#include "RuleLine.h"

using namespace charrec_test;
namespace cd = zdv::charrec::code;

// The neighbour's top at row 12 lies seven rows below this cell's top at 5, and the second reading
// starts two rows down, at 7. Against 90 for the whole cell, 45 is good enough and 55 is not.
TEST(TrimRules, NameLineCellIsReadTwoRowsLowerBelowAStrayDot) {
  struct {
    int lowerDist;
    int answer;
  } cases[] = {{45, 1}, {55, 0}};
  for (const auto& c : cases) {
    RuleLine line(200, 60);
    line.Box(10, 5, 49, 44).Box(60, 12, 99, 44);
    LineCellState& st = line.Build();
    st.line_index = 0;
    st.direct_pass = true;
    line.Script(0, 0, 10, 7, 49, 44, Read({{cd::kZhong, c.lowerDist}}));
    line.At(0, Read({{cd::kZhong, 90}}));
    EXPECT_EQ(line.Apply(trim_rules), c.answer) << c.lowerDist;
    if (c.answer) {
      ASSERT_EQ(st.line_char_count(), 1);
      EXPECT_EQ(st.prev()->row, 7);
      // The trimmed box is the one emitted: rows 7 to 44 make 38.
      EXPECT_EQ(st.prev()->height, 38);
    }
  }
  // Without the direct pass the rule does not look.
  RuleLine line(200, 60);
  line.Box(10, 5, 49, 44).Box(60, 12, 99, 44);
  line.Build();
  // The lower rows are scripted at 45, the distance accepted above, so a good reading is there to
  // be found if the rule looked.
  line.Script(0, 0, 10, 7, 49, 44, Read({{cd::kZhong, 45}}));
  line.At(0, Read({{cd::kZhong, 90}}));
  EXPECT_EQ(line.Apply(trim_rules), 0);
}

TEST(TrimRules, PoorFourOrZeroBecomesAHanziInAShrunkenBox) {
  struct {
    int single, singleDist, shrunkDist;
    int answer;
  } cases[] = {{cd::Digit(4), 160, 120, 1},   // 40 better
               {cd::Digit(4), 160, 135, 0},   // only 25 better
               {cd::Digit(0), 151, 100, 1},
               {cd::Digit(0), 150, 100, 0},   // not poor enough
               {cd::Digit(5), 160, 100, 0}};  // neither 4 nor 0
  for (const auto& c : cases) {
    RuleLine line(100, 50);
    line.Box(10, 10, 39, 39);
    LineCellState& st = line.Build();
    st.line_index = 2;
    // Two rows come off each end for this reading, 10 to 39 becoming 12 to 37, while the columns
    // stay as they are.
    line.Script(0, 0, 10, 12, 39, 37, Read({{cd::kZhong, c.shrunkDist}}));
    line.At(0, Read({{c.single, c.singleDist}}));
    EXPECT_EQ(line.Apply(trim_rules), c.answer) << c.single << " " << c.singleDist << " " << c.shrunkDist;
    if (c.answer) {
      EXPECT_EQ(line.LastCode(), cd::kZhong);
      EXPECT_EQ(st.prev()->height, 30);  // the whole cell is emitted
    }
  }
}

TEST(TrimRules, LeadingTwoOfALateLineIsCutOffAndTheRestRevisited) {
  RuleLine line(200, 50);
  line.Box(10, 10, 89, 39);
  LineCellState& st = line.Build();
  st.line_index = 6;
  st.last_line_index = 7;
  line.Script(0, 0, 10, 10, 30, 39, Read({{cd::Digit(2), 90}}));
  line.At(0, Read({{cd::kZhong, 200}}));
  EXPECT_EQ(line.Apply(trim_rules), 1);
  EXPECT_EQ(line.LastCode(), cd::Digit(2));
  EXPECT_EQ(st.cell_left[0], 31);
  // Left edge and width have to move together: columns 31 to 89 are 59 wide.
  EXPECT_EQ(st.cell_width[0], 59);
  EXPECT_EQ(line.position, -1);  // the driver looks at cell 0 again
}

// The gaps set the edge that is read: 10 + 4 = 14 at the top, 39 - 5 = 34 or 39 - 9 = 30 at the
// bottom. A narrow code passes with a gain of 40 where kZhong fails with 50. The two ends differ:
// a 3 may replace kZhong after a top trim, but after a bottom trim the cell itself must have read
// as a narrow code.
TEST(TrimRules, DriversRowGapsTrimTopAndBottom) {
  struct {
    int gapUp, gapDown, single, singleDist;
    int top, bottom;  // the rectangle read
    int code, dist;
    int answer;
  } cases[] = {{4, 0, cd::kZhong, 200, 14, 39, cd::kZhong, 130, 1},    // 70 better below the top gap
               {4, 0, cd::kZhong, 200, 14, 39, cd::kZhong, 150, 0},    // 50 better, not narrow
               {4, 0, cd::kZhong, 200, 14, 39, cd::Digit(3), 160, 1},  // narrow and 40 better
               {0, 5, cd::Digit(3), 200, 10, 34, cd::Digit(5), 160, 1},
               {0, 5, cd::kZhong, 200, 10, 34, cd::Digit(5), 160, 0},  // the cell read no narrow code
               {0, 9, cd::Digit(3), 200, 10, 30, cd::Digit(5), 100, 0}};  // gap not under a quarter
  for (const auto& c : cases) {
    RuleLine line(100, 50);
    line.Box(10, 10, 39, 39);
    LineCellState& st = line.Build();
    st.line_index = 2;
    st.row_gap_up = c.gapUp, st.row_gap_down = c.gapDown;
    // Just the trimmed rectangle is scripted, which ties an accepted case to the exact edges the
    // rule works out from the gaps.
    line.Script(0, 0, 10, c.top, 39, c.bottom, Read({{c.code, c.dist}}));
    line.At(0, Read({{c.single, c.singleDist}}));
    EXPECT_EQ(line.Apply(trim_rules), c.answer) << c.gapUp << " " << c.gapDown << " " << c.code << " " << c.dist;
  }
}
