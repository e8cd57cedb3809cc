// Box records and line measures.
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "state.h"

namespace {

// Checks how a segmented line becomes box records and typical sizes, and when a box may be cut.
// The three LineMeasure tests place boxes on a jgstest::Page, obtain the linked records through
// Seg() and pass them to BuildLine. The sizes test then runs MeasureLine, which works on the
// LineWork that BuildLine filled. The last test needs no page: it sets the Library fields by hand
// and calls SplitCandidate case by case.
TEST(LineMeasure, BoxRecordsInTheLineFrame) {
  jgstest::Page page(400, 100);
  page.Line(10, 20, 300, 59);
  page.Box(12, 22, 41, 55, 0);
  page.Box(50, 30, 69, 59, 0x100);
  // Seg() links the lines and counts them, so it comes after the last Line and Box call. The
  // pointers it gives belong to page, which must outlive them.
  const auto* seg = page.Seg();
  std::vector<const _seg_charinfo*> boxes = {seg->lines->chars, seg->lines->chars->next};
  jglyphset::LineWork line;
  jglyphset::BuildLine(line, *seg->lines, boxes);
  ASSERT_EQ(line.boxes.size(), 2u);
  const auto& b = line.boxes[1];
  // Rectangles are inclusive: rows 30..59 give across 30 and columns 50..69 give along 20.
  EXPECT_EQ(b.topL, 30);
  EXPECT_EQ(b.leftL, 50);
  EXPECT_EQ(b.across, 30);
  EXPECT_EQ(b.along, 20);
  EXPECT_EQ(b.cutFlag, 0x100);
  EXPECT_EQ(line.offset[1], 10);
  EXPECT_EQ(line.farOffset[1], 10 + 30 - 1) << "the last across-line pixel";
  EXPECT_EQ(line.midOffset[1], 15 + 3 + 10);
  EXPECT_EQ(line.gap[0], 2);
  // Columns 42..49 lie free between the boxes, hence 8. The first gap is measured from the line's
  // left edge, 12 - 10 = 2.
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
  // In the vertical frame the right edge plays the part of the top, so offset is 89 - 84 = 5 and
  // across counts the columns 55..84.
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
  // Half of the average 32, not of charAcross, which is 352 / 12 = 29 and would give 14.
  EXPECT_EQ(line.m.halfAcross, 16);
  EXPECT_EQ(line.m.twoThirdsAcross, 22);
  // More than four boxes close to square: their mean width.
  EXPECT_EQ(line.m.charAlong, 28);
  EXPECT_EQ(line.m.halfAlong, 14);
}

}  // namespace

namespace {

TEST(SplitDecision, WhichBoxesMayBeCut) {
  jglyphset::Library lib;
  lib.line.m.charAlong = lib.line.m.charAcross = 30;
  lib.stats.inkCount = 1000;
  // Neighbouring cases straddle a limit: distance 80 against 81 for a kanji, 119 against 120 for
  // 八.
  struct Case {
    const char* what;
    int cls, dist, w, h, classByte;
    bool vertical, expect;
  } cases[] = {
      {"poor kanji", 100, 81, 40, 30, 0, false, true},
      {"good kanji", 100, 80, 40, 30, 0, false, false},
      {"三 whatever its distance", 1049, 300, 40, 30, 0, false, false},
      {"川 whatever its distance", 1581, 300, 40, 30, 0, false, false},
      {"八 below 120", 2267, 119, 40, 30, 0, false, false},
      {"八 at 120", 2267, 120, 40, 30, 0, false, true},
      {"a poor letter", 6534, 71, 40, 30, 0, false, true},
      {"any class at 90", 6600, 90, 40, 30, 0, false, true},
      {"15 x 15", 100, 200, 15, 15, 0, false, false},
      {"tall and narrow", 100, 85, 14, 30, 0, false, false},
      {"tall and narrow but very poor", 100, 90, 14, 30, 0, false, true},
      {"tall and narrow with class byte 2", 100, 85, 14, 30, 2, false, true},
      {"vertical forms", 6700, 200, 40, 30, 0, false, false},
      {"？ in a vertical line", 6593, 200, 40, 30, 0, true, false},
      {"？ in a horizontal line", 6593, 200, 40, 30, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lib.w = c.w, lib.h = c.h, lib.classByte = c.classByte, lib.vertical = c.vertical;
    // Starts true so that the check below proves the call clears it; the ∞ check starts from false
    // for the opposite reason.
    bool middle = true;
    EXPECT_EQ(jglyphset::SplitCandidate(lib, c.cls, c.dist, middle), c.expect);
    EXPECT_FALSE(middle);
  }
  lib.w = 40, lib.h = 30;
  bool middle = false;
  EXPECT_TRUE(jglyphset::SplitCandidate(lib, 6655, 10, middle)) << "∞ always, with a middle cut";
  EXPECT_TRUE(middle);
  lib.stats.inkCount = 2400;  // 62 percent of the glyph
  // Distance 200 is well past the 81 that sufficed for this class and box size above, so the ink
  // count alone causes the refusal.
  EXPECT_FALSE(jglyphset::SplitCandidate(lib, 100, 200, middle)) << "a box mostly ink";
}

}  // namespace
