/*
 * Exercises the early steps on a text line: copying a band of pixels into a label image, labelling
 * its connected ink, grouping the components into cells and clearing stray rows. Drawn rectangles
 * serve as input, with both corners inclusive. The label image has a one-pixel margin, so band
 * column x and row y are found at x + 1 and y + 1. The steps work in place on one LineLabels, and
 * labelling comes before grouping; the row clean-ups are run on a freshly copied band.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "TestModel.h"
#include "charrec/LineCells.h"

using namespace zdv::charrec;
using charrec_test::Picture;

namespace {

// Stops before grouping, so a test can look at the components first or call GroupCells itself and
// check its return value.
LineLabels Labelled(const Picture& p) {
  LineLabels line = CopyBand(p.px.data(), p.width, p.height, p.width);
  LabelComponents(line);
  return line;
}

}  // namespace

TEST(LineCells, SmallSpecksAreErased) {
  Picture p(40, 20);
  p.Fill(2, 2, 4, 4);     // 3 x 3: erased
  p.Fill(10, 2, 13, 4);   // 4 x 3: kept
  p.Fill(20, 5, 20, 5);   // one pixel: erased
  LineLabels line = Labelled(p);
  ASSERT_EQ(line.comps.size(), 1u);
  EXPECT_EQ(line.comps[0].minX, 11);  // one-pixel margin
  // At takes the row first: this is band pixel (2, 2), the corner of the erased 3 x 3 speck.
  EXPECT_EQ(line.At(3, 3), 0);
  EXPECT_EQ(line.At(3, 11), 1);
}

// The first block fills columns 0 to 10 and rows 0 to 12. In the second and third cases row 13
// stays blank, so the blocks are separate components and only their columns decide; in the last
// the two fills share pixels.
TEST(LineCells, GapsAndTouchingComponentsStartCells) {
  const struct {
    int secondLeft, top, bottom;
    int cells;
  } cases[] = {{12, 5, 20, 2},    // one empty column between
               {11, 14, 29, 2},   // starts in the column right after the first ends
               {8, 14, 29, 1},    // overlaps by three columns, wholly below the first: stacked
               {6, 3, 9, 1}};     // overlaps, rows inside the first: merged
  for (const auto& c : cases) {
    Picture p(40, 30);
    p.Fill(0, 0, 10, 12);
    p.Fill(c.secondLeft, c.top, c.secondLeft + 10, c.bottom);
    LineLabels line = Labelled(p);
    EXPECT_EQ(GroupCells(line), c.cells) << c.secondLeft;
  }
}

TEST(LineCells, GroupingRelabelsByCellAndKeepsReadingOrder) {
  Picture p(60, 30);
  p.Fill(0, 0, 9, 9), p.Fill(0, 15, 9, 29);  // two stacked parts: one cell
  p.Fill(20, 0, 29, 29);
  p.Fill(40, 0, 49, 29);
  LineLabels line = Labelled(p);
  ASSERT_EQ(GroupCells(line), 3);
  EXPECT_EQ(line.cells[0].Height(), 30);
  // Band row 19 lies in the lower part, which carries the label of the cell, not one of its own.
  EXPECT_EQ(line.At(20, 1), 1);
  EXPECT_EQ(line.At(1, 21), 2);
  EXPECT_EQ(line.At(1, 41), 3);
  // The cell range counts from 0 while labels count from 1: cells 1 and 2 are the blobs labelled 2
  // and 3, in label columns 21 to 30 and 41 to 50.
  const Box box = RangeBox(line, Box{0, line.stride - 1, 0, line.rows - 1}, 1, 2);
  EXPECT_EQ(box.left, 21);
  EXPECT_EQ(box.right, 50);
  // Cell 1 starts at column 21, outside this window, so the box comes back empty.
  const Box none = RangeBox(line, Box{0, 5, 0, 5}, 1, 1);
  EXPECT_TRUE(none.Empty());
}

TEST(LineCells, ManyComponentsStopAfterTheColumnOfTheThousandth) {
  // 4 x 4 blobs in columns of five; each column of blobs holds 3.
  Picture p(6 * 400, 20);
  for (int col = 0; col < 400; ++col)
    for (int r = 0; r < 3; ++r) p.Fill(col * 6, r * 6, col * 6 + 3, r * 6 + 3);
  LineLabels line = Labelled(p);
  // 333 full columns give 999 components; the thousandth opens the next column, which is still
  // finished: 1000 + 2 = 1002.
  EXPECT_EQ(line.comps.size(), 1000u + 0u + (1000 % 3 ? 3 - 1000 % 3 : 0));
  // Nothing beyond the stop column keeps a label.
  const int lastX = line.comps.back().maxX;
  for (int y = 0; y < line.rows; ++y)
    for (int x = lastX + 2; x < line.stride; ++x) ASSERT_EQ(line.At(y, x), 0);
  int maxLabel = 0;
  for (int16_t v : line.labels) maxLabel = std::max<int>(maxLabel, v);
  // The highest label equals the component count, so no pixel points past the end of comps.
  EXPECT_EQ(maxLabel, static_cast<int>(line.comps.size()));
}

namespace {

// The label-image rows (band row + 1) that hold ink.
std::vector<int> InkRows(const LineLabels& line) {
  std::vector<int> rows;
  for (int y = 0; y < line.rows; ++y)
    for (int x = 0; x < line.stride; ++x)
      if (line.At(y, x)) {
        rows.push_back(y);
        // One inked pixel is enough, and leaving here lists each row once.
        break;
      }
  return rows;
}

// The rows of the given runs of label rows.
std::vector<int> Rows(std::vector<std::pair<int, int>> runs) {
  // Runs are inclusive and must be given in ascending order, as the result is compared element by
  // element with InkRows.
  std::vector<int> v;
  for (const auto& [first, last] : runs)
    for (int y = first; y <= last; ++y) v.push_back(y);
  return v;
}

}  // namespace

TEST(LineCells, BandCleanUps) {
  const struct {
    const char* what;
    int width, height;
    std::vector<std::array<int, 4>> ink;  // left, top, right, bottom in band pixels
    // A plain function pointer: the lambdas capture nothing, so they convert to it and can fix the
    // start column at 90.
    void (*clean)(LineLabels&);
    std::vector<int> kept;  // label rows that keep ink
  } cases[] = {
      {"ink touching the far edge goes", 400, 40, {{10, 5, 300, 30}, {100, 36, 390, 39}},
       [](LineLabels& l) { ClearFarRows(l, 90); }, Rows({{6, 31}})},
      {"ink left of the start column stays", 400, 40, {{10, 5, 300, 30}, {10, 36, 80, 39}},
       [](LineLabels& l) { ClearFarRows(l, 90); }, Rows({{6, 31}, {37, 40}})},
      {"ink short of the far edge stays", 400, 40, {{10, 5, 300, 30}, {100, 35, 390, 37}},
       [](LineLabels& l) { ClearFarRows(l, 90); }, Rows({{6, 31}, {36, 38}})},
      {"twelve rows at the edge are a line", 400, 60, {{10, 5, 300, 30}, {100, 48, 390, 59}},
       [](LineLabels& l) { ClearFarRows(l, 90); }, Rows({{6, 31}, {49, 60}})},
      {"a narrow line is left alone", 300, 40, {{10, 5, 290, 30}, {100, 36, 290, 39}},
       [](LineLabels& l) { ClearFarRows(l, 90); }, Rows({{6, 31}, {37, 40}})},
      {"the foot of the line above a wide band goes", 600, 60, {{120, 0, 580, 9}, {10, 14, 580, 55}},
       ClearLowBand, Rows({{15, 56}})},
      {"a foot too near the top stays", 600, 60, {{120, 0, 580, 4}, {10, 7, 580, 55}},
       ClearLowBand, Rows({{1, 5}, {8, 56}})},
      {"a rule and the rows above it go", 400, 50, {{20, 1, 40, 2}, {20, 4, 300, 4}, {20, 12, 300, 45}},
       ClearRuleRows, Rows({{13, 46}})},
      {"a rule in the first row stays", 400, 50, {{20, 0, 300, 0}, {20, 12, 300, 45}},
       ClearRuleRows, Rows({{1, 1}, {13, 46}})},
      {"a short run is no rule", 400, 50, {{20, 1, 40, 2}, {20, 4, 110, 4}, {20, 12, 300, 45}},
       ClearRuleRows, Rows({{2, 3}, {5, 5}, {13, 46}})},
  };
  for (const auto& c : cases) {
    Picture p(c.width, c.height);
    for (const auto& [l, t, r, b] : c.ink) p.Fill(l, t, r, b);
    // No labelling here: InkRows asks only whether a pixel is nonzero.
    LineLabels line = CopyBand(p.px.data(), p.width, p.height, p.width);
    c.clean(line);
    EXPECT_EQ(InkRows(line), c.kept) << c.what;
  }
}
