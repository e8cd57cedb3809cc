// Tests of plane rectangles, profiles and character pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "area/page_image.h"
#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

// The pattern repeats every 7 pixels, out of step with the 8 bits of a byte, so a copy shifted by
// a few bits does not match by chance.
bool Pattern(int x, int y) { return (x * 3 + y * 5) % 7 < 3; }

bool Bit(const uint8_t* rows, size_t rowBytes, int x, int y) { return (rows[size_t(y) * rowBytes + size_t(x / 8)] >> (7 - x % 8)) & 1; }

TEST(PlaneRegions, CopyRectBitsPlainAndTurned) {
  CPageImage page;
  AttachPlaneFrom(page, 40, 20, Pattern);
  struct Case {
    PlaneRect r;
  } cases[] = {{{13, 2, 30, 9}}, {{0, 0, 0, 19}}, {{7, 3, 7, 3}}, {{5, 1, 39, 19}}};
  for (const Case& c : cases) {
    // Both edges of a rectangle are inclusive: {13, 2, 30, 9} is 18 wide and 8 high, and a copied
    // row takes 3 bytes.
    const int W = c.r.right - c.r.left + 1, H = c.r.bottom - c.r.top + 1;
    // The 0xEE fill exposes tail bits that the copy fails to clear. The check below runs to the
    // end of the last byte, 24 columns for a width of 18.
    std::vector<uint8_t> out(size_t((W + 7) / 8 * H), 0xEE);
    ASSERT_EQ(page.CopyRectBits(c.r, out.data(), 1), 1);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < (W + 7) / 8 * 8; ++x) {
        const bool expected = x < W && Pattern(c.r.left + x, c.r.top + y);
        ASSERT_EQ(Bit(out.data(), size_t((W + 7) / 8), x, y), expected) << c.r.left << " " << x << "," << y;
      }
    }
    // The turned copy swaps the sides: W rows of H bits. Row k is source column right - k read
    // from the top, a quarter turn anticlockwise.
    std::vector<uint8_t> turned(size_t((H + 7) / 8 * W), 0);
    ASSERT_EQ(page.CopyRectBits(c.r, turned.data(), 0x81), 1);
    for (int k = 0; k < W; ++k)
      for (int cc = 0; cc < H; ++cc)
        ASSERT_EQ(Bit(turned.data(), size_t((H + 7) / 8), cc, k), Pattern(c.r.right - k, c.r.top + cc));
    // Pasting what was copied leaves the plane as it was.
    const std::vector<uint8_t> before = PlaneCopy(page);
    ASSERT_EQ(page.PasteRectBits(c.r, out.data()), 1);
    EXPECT_EQ(PlaneCopy(page), before);
  }
  std::vector<uint8_t> out(64);
  EXPECT_EQ(page.CopyRectBits({30, 0, 40, 3}, out.data(), 1), 1) << "right = width is accepted";
  EXPECT_EQ(page.CopyRectBits({30, 0, 41, 3}, out.data(), 1), 0);
  EXPECT_EQ(page.CopyRectBits({0, 0, 3, 3}, nullptr, 1), 0);
  // Pasting has a tighter bound than copying: a right edge equal to the width of 40 is refused.
  EXPECT_EQ(page.PasteRectBits({30, 0, 40, 3}, out.data()), 0);
}

TEST(PlaneRegions, PasteKeepsTheNeighbouringBits) {
  CPageImage page;
  AttachPlaneFrom(page, 24, 2, [](int, int) { return true; });
  const uint8_t zeros[2] = {0, 0};
  // Columns 3 to 12 cross a byte boundary, so the paste must keep the top 3 bits of the first byte
  // and the low 3 bits of the second.
  ASSERT_EQ(page.PasteRectBits({3, 0, 12, 0}, zeros), 1);
  for (int x = 0; x < 24; ++x) EXPECT_EQ(Ink(page, x, 0), x < 3 || x > 12) << x;
}

TEST(PlaneRegions, Profiles) {
  CPageImage page;
  AttachPlaneFrom(page, 30, 10, Pattern);
  int16_t rows[10], cols[3] = {0, 0, 0};
  int16_t sentinel[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(page.RowProfile(3, 0, 20, 9, rows), 0);
  for (int y = 0; y < 10; ++y) {
    int n = 0;
    for (int x = 3; x <= 20; ++x) n += Pattern(x, y);
    EXPECT_EQ(rows[y], n);
  }
  // The entries are counted from the left edge of the rectangle, so column 2 lands in entry 0 and
  // the last two entries stay at -1.
  page.ColumnProfile(2, 1, 4, 8, sentinel);
  for (int x = 2; x <= 4; ++x) {
    int n = 0;
    for (int y = 1; y <= 8; ++y) n += Pattern(x, y);
    EXPECT_EQ(sentinel[x - 2], n);
  }
  EXPECT_EQ(sentinel[3], -1) << "exactly three entries";
  int16_t zeroed[4] = {5, 5, 5, 5};
  // Left is past right, so no pixel is counted, yet the four entries for rows 2 to 5 must still be
  // written as 0.
  EXPECT_EQ(page.RowProfile(10, 2, 9, 5, zeroed), 0);
  for (int16_t v : zeroed) EXPECT_EQ(v, 0);
  (void)cols;
}

TEST(PlaneRegions, CompositeCentresVertically) {
  CPageImage page;
  AttachPlaneFrom(page, 16, 4, [](int x, int) { return x >= 2 && x < 5; });
  std::vector<uint8_t> dst(4 * 10, 0xFF);
  ASSERT_EQ(page.CompositeRectBits({2, 0, 4, 3}, dst.data(), 5, 4, 10), 1);
  // Rows (10 - 3) / 2 = 3 to 6 get the picture at bit 5: first byte keeps its 5 left bits.
  EXPECT_EQ(dst[2 * 4], 0xFF);
  for (int r = 3; r <= 6; ++r) {
    EXPECT_EQ(dst[size_t(r) * 4], 0xFF) << r;       // 11111 then pixels 111
    EXPECT_EQ(dst[size_t(r) * 4 + 1], 0xFF) << r;   // untouched past the last byte written
  }
  std::vector<uint8_t> dst2(4 * 10, 0x00);
  // The source byte is 0x38. Moved right by 5 bits it leaves 0x01 in the first byte and carries
  // 0xC0 into the second.
  ASSERT_EQ(page.CompositeRectBits({0, 0, 7, 3}, dst2.data(), 5, 4, 10), 1);
  EXPECT_EQ(dst2[3 * 4], 0x01) << "pixels 0, 1 clear, 2 set at bits 5..7";
  EXPECT_EQ(dst2[3 * 4 + 1], 0xC0) << "pixels 3, 4 set, then 0 bits";
}

TEST(PlaneRegions, ResampleAndPack) {
  std::vector<uint8_t> src(50 * 40);
  // Each byte names its source: the value modulo 100 is the column, and an added 100 marks an odd
  // row. The largest, 149, fits a byte.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) src[size_t(y * 50 + x)] = uint8_t(x + 100 * (y % 2));
  std::vector<uint8_t> dst(32 * 32);
  CPageImage::ResampleBytes(src.data(), 40, 50, dst.data(), 32, 32);
  // The last column must map to the last column; a plain 31 * 50 / 32 would stop at 48.
  EXPECT_EQ(dst[31] % 100, 49) << "column 31 samples source column 49";
  EXPECT_EQ(dst[0], 0);
  const uint8_t row[10] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 5};
  uint8_t packed[2] = {0xEE, 0xEE};
  // Any nonzero byte becomes a set bit, so the 5 at index 9 gives 0x40 in the second byte. The six
  // bits after it must be cleared of the 0xEE fill.
  CPageImage::PackBytes(row, packed, 10, 1);
  EXPECT_EQ(packed[0], 0x81);
  EXPECT_EQ(packed[1], 0x40);
}

}  // namespace
