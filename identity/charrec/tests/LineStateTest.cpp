#include <gtest/gtest.h>

#include "LineState.h"
#include "TestModel.h"

using namespace zdv::charrec;
using charrec_test::Picture;

namespace {

LineLabels Grouped(const Picture& p) {
  LineLabels line = CopyBand(p.px.data(), p.width, p.height, p.width);
  LabelComponents(line);
  GroupCells(line);
  return line;
}

struct Fixture {
  CharDictionary dict;
  Classifier classifier{dict};
};

Candidates ListOf(int code, int dist) {
  Candidates c;
  c.count = 1;
  c.c[0] = {code, dist};
  return c;
}

}  // namespace

TEST(LineState, MarginsAndTheirScans) {
  // A block with a deep notch from the top: the low margin steps up and back down.
  Picture p(40, 40);
  p.Fill(2, 2, 30, 35);
  for (int y = 2; y <= 20; ++y)
    for (int x = 12; x <= 19; ++x) p.px[size_t(y) * p.width + x] = 0;
  Fixture f;
  LineLabels line = Grouped(p);
  LineCellState st(line, f.classifier);
  st.column_margins(0, 0, line.stride, line.rows - 1);
  // Label columns and rows are band ones + 1: the block holds columns 3..31, rows 3..36, the
  // notch columns 13..20 down to row 21.
  EXPECT_EQ(st.L(3), 3);
  EXPECT_EQ(st.L(13), 22);
  EXPECT_EQ(st.H(13), line.rows - 1 - 36);
  EXPECT_EQ(st.L(0), line.rows);  // an empty column
  EXPECT_EQ(st.low_margin_dip(5, 30), 21 - 5 - 1);
  EXPECT_EQ(st.low_margin_dip(22, 30), 0);
  EXPECT_EQ(st.low_margin_peak(5, 29), 20 - 5);        // the last of equal values
  EXPECT_EQ(st.low_margin_peak(5, 29, true), 13 - 5);  // or the first
  EXPECT_EQ(st.low_margin_rise(5, 40), 13);
  EXPECT_EQ(st.low_margin_rise(22, 30), 28);
  EXPECT_EQ(st.find_low_margin_drop(8, 40), 21);
  EXPECT_EQ(st.find_low_margin_drop(22, 30), 22);
  EXPECT_EQ(st.flat_top_cut(20), (20 + 12) / 2);  // a flat run of eight columns: its middle
  EXPECT_EQ(st.flat_top_cut(25), 25);             // five equal columns: no move
}

TEST(LineState, RowGapsNeedAWindowOfEightRows) {
  Picture p(20, 30);
  p.Fill(3, 2, 12, 10);
  p.Fill(3, 14, 12, 25);  // separate: a second cell below? no, same columns: stacked cell
  Fixture f;
  LineLabels line = Grouped(p);
  ASSERT_EQ(line.cells.size(), 1u);
  LineCellState st(line, f.classifier);
  // Label rows 3..11 and 15..26; the gap starts at label row 12.
  EXPECT_EQ(st.find_row_gap_up(0, 0, 4, 3, 13, 26), 12 - 3);
  EXPECT_EQ(st.find_row_gap_down(0, 0, 4, 3, 13, 26), 26 - 14);
  EXPECT_EQ(st.find_row_gap_up(0, 0, 4, 6, 13, 12), 0);   // 7 rows
  EXPECT_EQ(st.find_row_gap_up(0, 0, 4, 3, 13, 11), 0);   // no ink after the gap
  EXPECT_EQ(st.find_row_gap_down(0, 0, 4, 3, 10, 26), 0);  // 7 columns
}

TEST(LineState, EmitSpanDropsSpecksAndKeepsTheRunMeasures) {
  Picture p(200, 40);
  p.Fill(2, 2, 31, 33);     // a character 30 x 32
  p.Fill(40, 2, 49, 10);    // a mark 10 x 9
  p.Fill(60, 2, 81, 33);    // a digit-sized cell 22 x 32
  p.Fill(100, 30, 105, 33); // a low speck
  Fixture f;
  LineLabels line = Grouped(p);
  ASSERT_EQ(line.cells.size(), 4u);
  LineCellState st(line, f.classifier);
  st.run_width = 30, st.run_height = 38;
  st.emit_char_span(1, 1, ListOf(100, 20));  // the first character must be 18 wide or 15 high
  EXPECT_EQ(st.line_char_count(), 0);
  st.emit_char_span(0, 0, ListOf(100, 20));
  ASSERT_EQ(st.line_char_count(), 1);
  EXPECT_EQ(st.run_width, 30);
  EXPECT_EQ(st.run_height, 32);
  st.emit_char_span(1, 1, ListOf(100, 20));  // at most 13 x 11: dropped
  EXPECT_EQ(st.line_char_count(), 1);
  st.emit_char_span(1, 1, ListOf(6757, 20));  // unless it is a comma
  EXPECT_EQ(st.line_char_count(), 2);
  st.emit_char_span(2, 2, ListOf(digit_code(7), 50));
  EXPECT_EQ(st.last_digit_width, 22);
  EXPECT_EQ(st.last_digit_height, 32);
  st.emit_char_span(2, 2, ListOf(digit_code(4), 50));  // a "4" up to 15 wide keeps nothing; 22 does
  EXPECT_EQ(st.last_digit_width, 22);
  const int before = st.line_char_count();
  st.emit_char_span(2, 2, ListOf(digit_code(1), 50));
  EXPECT_EQ(st.line_char_count(), before + 1);
  // A low piece below half the run height whose bottom is well above prev's: dropped.
  st.emit_char_rect(100, 10, 110, 20, ListOf(100, 20));
  EXPECT_EQ(st.line_chars.back().width, 11);
  st.emit_char_rect(100, 10, 105, 15, ListOf(100, 20));  // 6 x 6: nothing
  EXPECT_EQ(st.line_chars.back().width, 11);
}

TEST(LineState, TypicalWidthFallsBackToTheLineHeight) {
  // Cells too small to count: with more than five the typical width is the line height - 2.
  Picture p(200, 30);
  for (int k = 0; k < 6; ++k) p.Fill(2 + 20 * k, 5, 6 + 20 * k, 7);
  Fixture f;
  LineLabels line = Grouped(p);
  ASSERT_EQ(line.cells.size(), 6u);
  LineCellState st(line, f.classifier);
  st.estimate_typical_width(6);
  EXPECT_EQ(st.typical_width, line.rows - 2);
  st.estimate_typical_width(5);
  EXPECT_EQ(st.typical_width, 299);
}

TEST(LineState, LineSkipCheck) {
  Picture p(10, 10);
  Fixture f;
  LineLabels line = Grouped(p);
  LineCellState st(line, f.classifier);
  st.line_height = 40;
  const struct {
    std::vector<int> gaps;
    int line, enabled, want;
  } cases[] = {
      {{0, 3, 3, 3}, 1, 1, 0},          // fewer than five cells
      {{0, 3, 3, 3, 3}, 1, 0, 0},       // not enabled
      {{0, 3, 3, 3, 3}, 1, 1, 1},       // even gaps
      {{0, 12, 3, 14, 3}, 1, 1, 0},     // two wide gaps
      {{0, 3, 60, 3, 3}, 0, 1, 1},      // one very wide gap on the name line
      {{0, 3, 20, 3, 3}, 0, 1, 0},      // one gap of 20 on the name line
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.gaps.size(); ++i) st.cell_gap[i] = c.gaps[i];
    st.line_index = c.line;
    EXPECT_EQ(st.line_skip_check(static_cast<int>(c.gaps.size()), c.enabled), c.want)
        << c.gaps[2] << " line " << c.line;
  }
}
