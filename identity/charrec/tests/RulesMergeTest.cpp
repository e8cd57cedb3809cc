// The multi-cell merge rules on drawn lines with scripted lists.
#include <gtest/gtest.h>

#include "RuleLine.h"

using namespace charrec_test;
namespace cd = zdv::charrec::code;

namespace {

// Cells of the given widths and gaps (the first gap is the left margin), rows 10..39.
RuleLine Cells(std::initializer_list<std::pair<int, int>> gapWidth, int width = 400) {
  RuleLine line(width, 50);
  int x = 0;
  for (auto [gap, w] : gapWidth) {
    x += gap;
    line.Box(x + 1, 10, x + w, 39);
    x += w;
  }
  return line;
}

}  // namespace

TEST(MergeFour, TouchingCellsMergeWhateverTheyRead) {
  struct {
    int run, lastGap;
    int answer;
  } cases[] = {{20, 6, 1},    // gaps 0, 1, 1 then 6: one character
               {20, 5, 0},    // the gap after them is not wider than 5
               {30, 6, 0}};   // 63 wide is more than 23 over a run width above 22
  for (const auto& c : cases) {
    RuleLine line = Cells({{10, 13}, {1, 15}, {1, 16}, {1, 16}, {c.lastGap, 30}, {20, 30}});
    LineCellState& st = line.Build();
    st.cell_right[0] = 24;  // the first two cells touch
    line.Regap();
    st.run_width = c.run;
    line.Script(0, 3, Read({{cd::kYi, 400}}));
    line.At(0, Read({{cd::kZhong, 300}}));
    EXPECT_EQ(line.Apply(merge_four), c.answer) << c.run << " " << c.lastGap;
    if (c.answer) {
      EXPECT_EQ(line.position, 3);
      ASSERT_EQ(st.line_char_count(), 1);
      EXPECT_EQ(st.prev()->width, 63);
    }
  }
}

TEST(MergeFour, SurnameMergesOnlyOnTheFirstLines) {
  for (int linesDone : {2, 3}) {
    RuleLine line = Cells({{10, 8}, {3, 8}, {4, 8}, {3, 8}, {30, 40}});
    LineCellState& st = line.Build();
    st.run_width = 60;
    st.lines_done = linesDone;
    line.Script(0, 3, Read({{cd::kZhong, 150}, {cd::kYu, 155}, {cd::kLiu, 160}}));
    line.At(0, Read({{cd::kWen, 120}}));
    EXPECT_EQ(line.Apply(merge_four), linesDone <= 2 ? 1 : 0) << linesDone;
  }
}

TEST(MergeFiveSix, SixCellsOfOneRunWidthIgnoreTheGapBeforeTheSixth) {
  for (int fifthGap : {1, 10}) {
    // Five cells 5 wide with gaps of 2, the sixth after fifthGap; the next cell as wide as they.
    const int span = 38 + fifthGap;
    RuleLine line = Cells({{10, 5}, {2, 5}, {2, 5}, {2, 5}, {2, 5}, {fifthGap, 5}, {20, span}});
    LineCellState& st = line.Build();
    st.run_width = span;
    line.Script(0, 5, Read({{cd::kYi, 450}}));
    line.At(0, Read({{cd::kZhong, 300}}));
    EXPECT_EQ(line.Apply(merge_five_six), 1) << fifthGap;
    EXPECT_EQ(line.position, 5);
    EXPECT_EQ(st.prev()->width, span);
  }
}

TEST(MergeThree, QuickDigitsNeverMerge) {
  for (char mark : {char(0), '5', '1'}) {
    RuleLine line = Cells({{10, 10}, {1, 10}, {1, 10}, {20, 32}});
    LineCellState& st = line.Build();
    st.run_width = 32;
    st.cell_alnum_char[1] = mark;
    line.Script(0, 1, Read({{cd::Digit(3), 150}}));
    line.Script(0, 2, Read({{cd::kZhong, 90}}));
    line.At(0, Read({{cd::kOne, 150}}));
    EXPECT_EQ(line.Apply(merge_three), mark == '5' ? 0 : 1) << int(mark);
  }
}

TEST(MergeThree, WideThirdCellIsCutAtItsDip) {
  RuleLine line(300, 70);
  line.Box(10, 10, 20, 59).Box(23, 10, 33, 59).Box(36, 10, 115, 59).Clear(56, 10, 60, 19);
  line.Box(200, 10, 230, 59);
  LineCellState& st = line.Build();
  st.run_width = 0;
  ASSERT_EQ(st.n, 4);
  line.Script(0, 2, 10, 10, 60, 59, Read({{cd::kZhong, 50}}));
  line.At(0, Read({{cd::kZhong, 300}}));
  EXPECT_EQ(line.Apply(merge_three), 1);
  EXPECT_EQ(st.prev()->width, 51);
  EXPECT_EQ(st.cell_left[2], 61);
  EXPECT_EQ(line.position, 1);  // the rest of cell 2 comes next
}
