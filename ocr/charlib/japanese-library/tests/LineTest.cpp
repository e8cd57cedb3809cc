// Box records and line measures.
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "state.h"

namespace {

TEST(LineMeasure, BoxRecordsInTheLineFrame) {
  jgstest::Page page(400, 100);
  page.Line(10, 20, 300, 59);
  page.Box(12, 22, 41, 55, 0);
  page.Box(50, 30, 69, 59, 0x100);
  const auto* seg = page.Seg();
  std::vector<const _seg_charinfo*> boxes = {seg->lines->chars, seg->lines->chars->next};
  jglyphset::LineWork line;
  jglyphset::BuildLine(line, *seg->lines, boxes);
  ASSERT_EQ(line.boxes.size(), 2u);
  const auto& b = line.boxes[1];
  EXPECT_EQ(b.topL, 30);
  EXPECT_EQ(b.leftL, 50);
  EXPECT_EQ(b.across, 30);
  EXPECT_EQ(b.along, 20);
  EXPECT_EQ(b.cutFlag, 0x100);
  EXPECT_EQ(line.offset[1], 10);
  EXPECT_EQ(line.farOffset[1], 10 + 30 - 1) << "the last across-line pixel";
  EXPECT_EQ(line.midOffset[1], 15 + 3 + 10);
  EXPECT_EQ(line.gap[0], 2);
  EXPECT_EQ(line.gap[1], 50 - 12 - 30);
  EXPECT_EQ(line.m.lineExtent, 40);
  EXPECT_EQ(line.m.halfExtent, 20);
  EXPECT_EQ(line.m.lineEnd, 59);
}

TEST(LineMeasure, VerticalBoxesTurnIntoTheLineFrame) {
  jgstest::Page page(200, 400);
  page.Line(50, 10, 89, 300);
  page.Box(55, 12, 84, 41, 0x80);
  const auto* seg = page.Seg();
  jglyphset::LineWork line;
  jglyphset::BuildLine(line, *seg->lines, {seg->lines->chars});
  ASSERT_TRUE(line.vertical);
  const auto& b = line.boxes[0];
  EXPECT_EQ(b.topL, 84);
  EXPECT_EQ(b.leftL, 12);
  EXPECT_EQ(b.across, 30);
  EXPECT_EQ(b.lineStart, 89);
  EXPECT_EQ(line.offset[0], 5);
}

TEST(LineMeasure, TypicalSizesFromTheLargestGroup) {
  jgstest::Page page(1000, 100);
  page.Line(0, 0, 999, 49);
  // Five boxes 30 high, 28 wide, and one tall 48 x 10 mark.
  for (int i = 0; i < 5; ++i) page.Box(10 + 40 * i, 10, 37 + 40 * i, 39, 0);
  page.Box(250, 0, 259, 47, 0);
  const auto* seg = page.Seg();
  std::vector<const _seg_charinfo*> boxes;
  for (auto* c = seg->lines->chars; c; c = c->next) boxes.push_back(c);
  jglyphset::LineWork line;
  jglyphset::BuildLine(line, *seg->lines, boxes);
  jglyphset::MeasureLine(line);
  // M = 30 (group of five); avg = (30 + 5 x 30 + 48) / 7 = 32.
  EXPECT_EQ(line.m.charAcross, 11 * 32 / 12);
  EXPECT_EQ(line.m.halfAcross, 16);
  EXPECT_EQ(line.m.twoThirdsAcross, 22);
  // More than four boxes close to square: their mean width.
  EXPECT_EQ(line.m.charAlong, 28);
  EXPECT_EQ(line.m.halfAlong, 14);
}

}  // namespace
