// Tests of page geometry: deskewing 1-bit planes by shears and grey/colour pages by rotation,
// and rectangles cut out as DIBs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "area/page_image.h"
#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

constexpr int32_t kW = 1200, kH = 900;
const double kTilt = 1.0 * M_PI / 180;  // lines fall to the right by one degree

// Print-like ink: lines 24 pixels high every 70 rows, broken into words and strokes, falling
// to the right by the angle.
bool Text(int x, int y, double tilt) {
  const double yy = y - (x - kW / 2) * std::tan(tilt);
  if (yy < 60 || yy > kH - 80 || x < 60 || x > kW - 60) return false;
  const int line = int(yy) % 70;
  if (line >= 24) return false;
  const int word = x % 150;
  return word < 120 && (x * 7 + int(yy) * 3) % 11 < 5;
}
bool TiltedText(int x, int y) { return Text(x, y, kTilt); }
bool LevelText(int x, int y) { return Text(x, y, 0); }

// How sharply the ink gathers into rows: the sum of squared row counts.
double RowSharpness(const CPageImage& page) {
  std::vector<int16_t> profile(size_t(page.height));
  page.RowProfile(0, 0, page.width - 1, page.height - 1, profile.data());
  double s = 0;
  for (int16_t v : profile) s += double(v) * v;
  return s;
}

HGLOBAL Destination(size_t bytes, uint8_t fill) {
  HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable, bytes);
  std::memset(platform::GlobalLock(h), fill, bytes);
  platform::GlobalUnlock(h);
  return h;
}

// ApplySkew with the slope of one degree (a = +-1000, b = 17) into a new plane.
void Deskew1Bit(CPageImage& page, int a, CPageImage& out) {
  HGLOBAL dst = Destination(page.PlaneBytes(), 0);
  page.ApplySkew(a, 17, 0, 0, page.width, page.height, dst);
  out.AttachPlane(dst, page.width, page.height);
}

TEST(Deskew, OneBitPageShearedByOneDegreeIsStraightened) {
  CPageImage page;
  AttachPlaneFrom(page, kW, kH, TiltedText);
  const double before = RowSharpness(page);
  CPageImage straight, worse;
  Deskew1Bit(page, -1000, straight);  // counter-clockwise on the screen
  Deskew1Bit(page, 1000, worse);
  CPageImage level;
  AttachPlaneFrom(level, kW, kH, LevelText);
  EXPECT_GT(RowSharpness(straight), 1.25 * before);
  EXPECT_GT(RowSharpness(straight), 0.95 * RowSharpness(level)) << "as sharp as a page printed level";
  EXPECT_LT(RowSharpness(worse), before);
  // The shears keep the ink: nothing of the text lies near the border.
  std::vector<int16_t> a(kH), b(kH);
  page.RowProfile(0, 0, kW - 1, kH - 1, a.data());
  straight.RowProfile(0, 0, kW - 1, kH - 1, b.data());
  long sa = 0, sb = 0;
  for (int i = 0; i < kH; ++i) sa += a[size_t(i)], sb += b[size_t(i)];
  EXPECT_EQ(sa, sb);
}

TEST(Deskew, GreyAndColourPagesAreTurnedByTheSameSlope) {
  for (int depth : {8, 24}) {
    // Ink and paper with a little noise, as a scanner gives them.
    auto noise = [](int x, int y) { return (x * 13 + y * 7) % 9; };
    HGLOBAL dib = depth == 8 ? MakeDib8(kW, kH, [&](int x, int y) { return TiltedText(x, y) ? 10 + noise(x, y) : 240 + noise(x, y); })
                             : MakeDib24(kW, kH, [&](int x, int y) {
                                 const int n = noise(x, y);
                                 return TiltedText(x, y) ? std::array<int, 3>{20 + n, 20 + n, 90 + n}
                                                         : std::array<int, 3>{245 + n, 240 + n, 235 + n};
                               });
    CPageImage page;
    ASSERT_EQ(page.LoadFromDib(dib), 0);
    const double before = RowSharpness(page);
    HGLOBAL dst = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 16);
    page.ApplySkew(-1000, 17, 0, 0, kW, kH, dst);
    CPageImage turned;
    ASSERT_EQ(turned.LoadFromDib(dst), 0) << depth;
    EXPECT_GT(turned.width, kW) << "the turned picture grows";
    EXPECT_GT(RowSharpness(turned), 1.25 * before) << depth;
  }
}

TEST(Deskew, SlopesFlatterThanOneInFiveAndTheBottomRows) {
  CPageImage page;
  AttachPlaneFrom(page, 100, 60, [](int, int) { return true; });
  HGLOBAL dst = Destination(page.PlaneBytes(), 0xAA);
  page.ApplySkew(40, 10, 0, 0, 100, 60, dst);
  {
    LockedBlock d(dst);
    for (size_t i = 0; i < page.PlaneBytes(); ++i) ASSERT_EQ(d.get()[i], 0xAA) << "a 1:4 slope is not applied";
  }
  page.ApplySkew(100, 10, 0, 0, 100, 60, dst);
  CPageImage out;
  out.AttachPlane(dst, 100, 60);
  for (int32_t y = 52; y < 60; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_FALSE(Ink(out, x, y)) << "the last 8 rows are white";
  // A slope of 1:10: column x moves down by about x / 10 rows, so the top-right corner is white
  // while the top-left is kept.
  EXPECT_TRUE(Ink(out, 2, 0));
  EXPECT_FALSE(Ink(out, 90, 3));
  EXPECT_TRUE(Ink(out, 90, 20));
}

TEST(CropDib, GreyPageWithAFullPaletteAndOneBitRefused) {
  CPageImage page;
  HGLOBAL dib = MakeDib8(30, 20, [](int x, int y) { return x * 8 + y; });
  {
    auto* h = static_cast<BITMAPINFOHEADER*>(platform::GlobalLock(dib));
    h->biClrUsed = 0;
    platform::GlobalUnlock(dib);
  }
  ASSERT_EQ(page.LoadFromDib(dib), 0);
  uint8_t* whole = page.CropDib(0, 0, 29, 19);
  ASSERT_NE(whole, nullptr);
  BITMAPINFOHEADER h;
  std::memcpy(&h, whole, 40);
  EXPECT_EQ(h.biWidth, 30);
  EXPECT_EQ(h.biHeight, 20);
  EXPECT_EQ(h.biSizeImage, 32u * 20);
  const uint8_t* rows = whole + 40 + 1024;
  EXPECT_EQ(rows[0], 0 * 8 + 19) << "first stored row is the bottom row";
  EXPECT_EQ(rows[19 * 32 + 5], 5 * 8 + 0);
  delete[] whole;
  uint8_t* part = page.CropDib(10, 5, 12, 6);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part[40 + 1024], 10 * 8 + 6);
  delete[] part;

  CPageImage colour;
  ASSERT_EQ(colour.LoadFromDib(MakeDib24(9, 9, [](int x, int y) { return std::array<int, 3>{x, y, 7}; })), 0);
  uint8_t* c = colour.CropDib(2, 3, 4, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[40 + 0], 7);
  EXPECT_EQ(c[40 + 1], 3);
  EXPECT_EQ(c[40 + 2], 2);
  delete[] c;

  CPageImage one;
  AttachPlaneFrom(one, 16, 16, [](int, int) { return false; });
  EXPECT_EQ(one.CropDib(0, 0, 15, 15), nullptr);
  EXPECT_EQ(page.CropDib(0, 0, 30, 19), nullptr) << "outside the page";
}

}  // namespace
