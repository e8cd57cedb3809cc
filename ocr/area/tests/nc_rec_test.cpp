// Tests of the connected-component boxes of colour-frame search.
#include "area/nc_rec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_pages.h"

namespace {

using namespace area;

// Bit 0 is the leftmost bit (mask 0x80). Ink parted by one or two blank bits counts as one run:
// 0x99 has ink at 0, 3, 4 and 7, so it reads 0..7. A gap of three stays open: 0x11 gives the runs
// 3..3 and 7..7.
TEST(ByteRunTable, BridgesGapsOfOneOrTwoInsideAByte) {
  struct Case {
    uint8_t v;
    int count, s1, e1, s2, e2;
  } cases[] = {
      {0x00, 0, 0, 0, 0, 0}, {0x55, 1, 1, 7, 0, 0}, {0x81, 2, 0, 0, 7, 7}, {0x99, 1, 0, 7, 0, 0},
      {0x11, 2, 3, 3, 7, 7}, {0x09, 1, 4, 7, 0, 0}, {0x50, 1, 1, 3, 0, 0}, {0xFF, 1, 0, 7, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteRuns& r = ByteRunTable()[c.v];
    EXPECT_EQ(r.count, c.count) << int(c.v);
    EXPECT_EQ(r.start1, c.s1) << int(c.v);
    EXPECT_EQ(r.end1, c.e1) << int(c.v);
    EXPECT_EQ(r.start2, c.s2) << int(c.v);
    EXPECT_EQ(r.end2, c.e2) << int(c.v);
  }
  // 0x81 inks both outer bits, so both edge flags are set; the run of 0x50 stops at bit 3.
  EXPECT_TRUE(ByteRunTable()[0x81].startsAt0);
  EXPECT_TRUE(ByteRunTable()[0x81].endsAt7);
  EXPECT_FALSE(ByteRunTable()[0x50].endsAt7);
}

// Takes a packed page through SetImage, Run and FilterMerge, in that order. It uses EXPECT because
// the ASSERT macros need a function returning void.
std::vector<NCBox> Boxes(const std::vector<uint8_t>& bits, int32_t w, int32_t h, int filter = 0, int32_t res = 300) {
  CNCRec rec;
  EXPECT_EQ(rec.SetImage(bits.data(), w, h, res), 1);
  EXPECT_EQ(rec.Run(), 1);
  EXPECT_TRUE(rec.image.empty()) << "the image copy is freed after the run";
  rec.FilterMerge(filter);
  // The count, not the vector's size, says how many boxes are valid after the merge.
  return std::vector<NCBox>(rec.boxes.begin(), rec.boxes.begin() + rec.boxCount);
}

// The bridging of small gaps stops at a byte boundary: ink at 7 and 9 stays two runs, although the
// same gap inside 0x50 is closed. Touching pixels 7 and 8 do join.
TEST(CNCRec, RunsAcrossByteBoundaries) {
  // Separate rows far apart: each row's runs are their own components.
  struct Case {
    uint8_t a, b;
    std::vector<std::pair<int, int>> runs;
  } cases[] = {
      {0x50, 0x00, {{1, 3}}},
      {0x01, 0x40, {{7, 7}, {9, 9}}},
      {0x01, 0x80, {{7, 8}}},
      {0x02, 0x80, {{6, 6}, {8, 8}}},
      {0x00, 0x01, {{15, 15}}},
  };
  for (const Case& c : cases) {
    CNCRec rec;
    const std::vector<uint8_t> bits = {c.a, c.b};
    rec.SetImage(bits.data(), 16, 1, 300);
    rec.Run();
    ASSERT_EQ(rec.boxCount, int32_t(c.runs.size())) << int(c.a) << " " << int(c.b);
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(rec.boxes[i].left, c.runs[i].first);
      EXPECT_EQ(rec.boxes[i].right, c.runs[i].second);
    }
  }
}

// Pixels that touch only at a corner are connected, so the diagonal is one component.
TEST(CNCRec, DiagonalUShapeAndEmpty) {
  const int32_t w = 40, h = 30;
  const size_t rb = 5;
  std::vector<uint8_t> diag(rb * h, 0);
  for (int y = 0; y < h; ++y) diag[size_t(y) * rb + size_t(y / 8)] |= uint8_t(0x80 >> (y % 8));
  auto d = Boxes(diag, w, h);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].left, 0);
  EXPECT_EQ(d[0].right, 29);
  EXPECT_EQ(d[0].bottom, 29);

  // U: two arms (columns 2 and 30) joined only in the bottom row; a separate dot at the top.
  std::vector<uint8_t> u(rb * h, 0);
  auto set = [&](int x, int y) { u[size_t(y) * rb + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
  // The arms begin as two components, at rows 5 and 8, and meet only in row 20. The joined box
  // must take its top from the right arm and its left from the other.
  for (int y = 5; y < 20; ++y) set(30, y);
  for (int y = 8; y < 20; ++y) set(2, y);
  for (int x = 2; x <= 30; ++x) set(x, 20);
  set(20, 0);
  auto b = Boxes(u, w, h);
  ASSERT_EQ(b.size(), 2u);
  // The U is found by its width of 28, so this check does not rest on the order of the boxes.
  const NCBox& big = b[0].right - b[0].left > 10 ? b[0] : b[1];
  EXPECT_EQ(big.left, 2);
  EXPECT_EQ(big.top, 5);
  EXPECT_EQ(big.right, 30);
  EXPECT_EQ(big.bottom, 20);

  std::vector<uint8_t> none(rb * h, 0);
  CNCRec rec;
  rec.SetImage(none.data(), w, h, 300);
  rec.Run();
  EXPECT_EQ(rec.boxCount, 0);
  EXPECT_TRUE(rec.boxes.empty());
}

// Filter 1 drops a box whose left edge is below 20, and one whose right minus left is over 1000:
// 100..1100 stays, 100..1101 goes.
TEST(CNCRec, FilterByBorderAndSize) {
  const int32_t w = 1200, h = 200;
  const size_t rb = size_t(w) / 8;
  struct Case {
    int left, right, kept;
  } cases[] = {{19, 40, 0}, {20, 40, 1}, {100, 1101, 0}, {100, 1100, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bits(rb * h, 0);
    for (int y = 50; y < 60; ++y)
      for (int x = c.left; x <= c.right; ++x) bits[size_t(y) * rb + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    EXPECT_EQ(Boxes(bits, w, h, 1).size(), size_t(c.kept)) << c.left << ".." << c.right;
    EXPECT_EQ(Boxes(bits, w, h, 0).size(), 1u) << "no filter keeps every box";
  }
}

TEST(CNCRec, OverlappingBoxesAreMerged) {
  const int32_t w = 64, h = 40;
  const size_t rb = 8;
  std::vector<uint8_t> bits(rb * h, 0);
  auto set = [&](int x, int y) { bits[size_t(y) * rb + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
  // An L whose box encloses a separate dot, and a box far away.
  for (int x = 5; x < 30; ++x) set(x, 30);
  for (int y = 5; y <= 30; ++y) set(5, y);
  set(20, 15);
  set(60, 2);
  auto b = Boxes(bits, w, h, 0);
  // There are three components, as the dot at (20, 15) touches no ink of the L. Merging goes by
  // boxes, and the dot lies inside 5..29 by 5..30.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].left, 60) << "boxes keep the order their components began in";
  EXPECT_EQ(b[1].left, 5);
  EXPECT_EQ(b[1].top, 5);
  EXPECT_EQ(b[1].right, 29);
  EXPECT_EQ(b[1].bottom, 30);
}

TEST(CNCRec, NoisyWideImageNeedsNoFixedLists) {
  // 12,000 pixels wide with 4,000 runs a row and many components: more than the old fixed lists.
  const int32_t w = 12000, h = 40;
  const size_t rb = size_t(w) / 8;
  std::vector<uint8_t> bits(rb * h, 0);
  // The blank rows between keep the components apart vertically. In 0x88 the ink is at bits 0 and
  // 4, and the gaps of three, also towards the next byte, are too wide to bridge.
  for (int y = 0; y < h; y += 2)
    for (size_t i = 0; i < rb; ++i) bits[size_t(y) * rb + i] = 0x88;  // two runs per byte
  CNCRec rec;
  ASSERT_EQ(rec.SetImage(bits.data(), w, h, 300), 1);
  ASSERT_EQ(rec.Run(), 1);
  // 2 runs x 1500 bytes x 20 inked rows = 60,000 boxes.
  EXPECT_EQ(rec.boxCount, int32_t(2 * rb * (h / 2)));
}

}  // namespace
