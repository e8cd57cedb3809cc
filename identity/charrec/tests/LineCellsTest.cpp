#include <gtest/gtest.h>

#include "TestModel.h"
#include "charrec/LineCells.h"

using namespace zdv::charrec;
using charrec_test::Picture;

namespace {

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
  EXPECT_EQ(line.At(3, 3), 0);
  EXPECT_EQ(line.At(3, 11), 1);
}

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
  EXPECT_EQ(line.At(20, 1), 1);
  EXPECT_EQ(line.At(1, 21), 2);
  EXPECT_EQ(line.At(1, 41), 3);
  const Box box = RangeBox(line, Box{0, line.stride - 1, 0, line.rows - 1}, 1, 2);
  EXPECT_EQ(box.left, 21);
  EXPECT_EQ(box.right, 50);
  const Box none = RangeBox(line, Box{0, 5, 0, 5}, 1, 1);
  EXPECT_TRUE(none.Empty());
}

TEST(LineCells, ManyComponentsStopAfterTheColumnOfTheThousandth) {
  // 4 x 4 blobs in columns of five; each column of blobs holds 3.
  Picture p(6 * 400, 20);
  for (int col = 0; col < 400; ++col)
    for (int r = 0; r < 3; ++r) p.Fill(col * 6, r * 6, col * 6 + 3, r * 6 + 3);
  LineLabels line = Labelled(p);
  EXPECT_EQ(line.comps.size(), 1000u + 0u + (1000 % 3 ? 3 - 1000 % 3 : 0));
  // Nothing beyond the stop column keeps a label.
  const int lastX = line.comps.back().maxX;
  for (int y = 0; y < line.rows; ++y)
    for (int x = lastX + 2; x < line.stride; ++x) ASSERT_EQ(line.At(y, x), 0);
  int maxLabel = 0;
  for (int16_t v : line.labels) maxLabel = std::max<int>(maxLabel, v);
  EXPECT_EQ(maxLabel, static_cast<int>(line.comps.size()));
}
