// Tests of red frames and seals on colour pages.
#include <gtest/gtest.h>

#include <cstring>

#include "area/page_image.h"
#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

using Rgb = std::array<int, 3>;

constexpr int32_t kW = 1504, kH = 1200;
// The red frame: 600 x 500 pixels, 6 pixels thick, in the lower two thirds of the page.
constexpr int kFrameL = 500, kFrameT = 560, kFrameR = 1099, kFrameB = 1059;

bool InFrame(int x, int y) {
  const bool inside = x >= kFrameL && x <= kFrameR && y >= kFrameT && y <= kFrameB;
  const bool hole = x >= kFrameL + 6 && x <= kFrameR - 6 && y >= kFrameT + 6 && y <= kFrameB - 6;
  return inside && !hole;
}
bool InRedMark(int x, int y) { return x >= 200 && x < 240 && y >= 300 && y < 330; }  // a tick, far below an inch
bool InText(int x, int y) { return y >= 100 && y < 124 && x >= 100 && x < 1300 && (x * 7 + y * 3) % 11 < 5; }

Rgb FramePage(int x, int y) {
  const int n = (x * 13 + y * 7) % 9;
  if (InFrame(x, y) || InRedMark(x, y)) return {210 + n, 30 + n, 35 + n};
  if (InText(x, y)) return {20 + n, 20 + n, 25 + n};
  return {245 + n, 243 + n, 240 + n};
}

TEST(ColourFrame, ARedFrameIsReportedAndOtherRedMarksBecomeInk) {
  for (int32_t ppm : {11811, 2835, 0}) {  // 300 dpi, 72 dpi and none are all taken as 300 dpi
    CPageImage page;
    ASSERT_EQ(page.LoadFromDib(MakeDib24(kW, kH, FramePage, ppm)), 0);
    PlaneRect frame{-1, -1, -1, -1};
    ASSERT_EQ(page.BinarizeWithFrame(&frame), 1);
    // Found in a mask spread over whole bytes and a few rows.
    EXPECT_NEAR(frame.left, kFrameL, 8) << ppm;
    EXPECT_NEAR(frame.right, kFrameR, 8) << ppm;
    EXPECT_NEAR(frame.top, kFrameT, 4) << ppm;
    EXPECT_NEAR(frame.bottom, kFrameB, 4) << ppm;
    EXPECT_TRUE(Ink(page, 220, 315)) << "the small red mark is ink";
    EXPECT_FALSE(Ink(page, kFrameL + 2, 800)) << "the frame itself is not";
    EXPECT_FALSE(Ink(page, 800, 800)) << "paper";
    int text = 0;
    for (int x = 100; x < 1300; ++x) text += Ink(page, x, 110);
    EXPECT_GT(text, 400) << "black print is ink";
  }
}

TEST(ColourFrame, NoFrameOnAPageWithoutLargeRedShapes) {
  CPageImage page;
  ASSERT_EQ(page.LoadFromDib(MakeDib24(kW, kH, [](int x, int y) {
              return InFrame(x, y) ? Rgb{245, 243, 240} : FramePage(x, y);
            }, 11811)),
            0);
  PlaneRect frame{-1, -1, -1, -1};
  page.BinarizeWithFrame(&frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.right, 0);
  EXPECT_TRUE(Ink(page, 220, 315));
}

// A mask of packed rows with filled rectangles.
std::vector<uint8_t> Mask(int32_t w, int32_t h, const std::vector<PlaneRect>& rects) {
  const size_t rb = (size_t(w) + 7) / 8;
  std::vector<uint8_t> m(rb * size_t(h), 0);
  for (const PlaneRect& r : rects)
    for (int y = r.top; y <= r.bottom; ++y)
      for (int x = r.left; x <= r.right; ++x) m[size_t(y) * rb + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  return m;
}

TEST(ColourFrame, FindFramesSizeRules) {
  const int32_t w = 1600, h = 1500;  // the upper third ends at row 500
  struct Case {
    PlaneRect item;
    bool kept;
  } cases[] = {
      {{100, 700, 499, 1099}, true},    // 400 x 400, lower two thirds
      {{100, 700, 399, 1099}, false},   // 300 x 400: 300 is not above 300
      {{100, 100, 480, 480}, true},     // 381 x 381 in the upper third
      {{100, 100, 479, 479}, false},    // 380 x 380 there
      {{104, 700, 504, 1100}, true},    // edges on byte boundaries: the last byte is cleared too
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bits = Mask(w, h, {c.item});
    std::vector<uint8_t> mask = bits;
    PlaneRect frame{-1, -1, -1, -1};
    ASSERT_EQ(CPageImage::FindFrames(bits.data(), w, h, &frame, 300, mask.data(), 0), 1);
    if (c.kept) {
      EXPECT_EQ(frame.left, c.item.left);
      EXPECT_EQ(frame.bottom, c.item.bottom);
      EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), ptrdiff_t(mask.size())) << "cleared from the mask";
    } else {
      EXPECT_EQ(frame.left, 0);
      EXPECT_EQ(frame.right, 0);
      EXPECT_EQ(mask, bits);
    }
  }
}

TEST(ColourFrame, SpreadRowsAndMorphology) {
  const int32_t w = 32, h = 20;
  std::vector<uint8_t> src = Mask(w, h, {{10, 10, 10, 10}}), dst(src.size(), 0);
  CPageImage::SpreadRows(dst.data(), src.data(), w, h);
  for (int y = 0; y < h; ++y) EXPECT_EQ(dst[size_t(y) * 4 + 1], (y >= 7 && y <= 12) ? 0xFF : 0) << y;

  std::vector<uint8_t> d(src.size()), e(src.size());
  CPageImage::Dilate(d.data(), src.data(), w, h);
  EXPECT_EQ(d, Mask(w, h, {{9, 9, 11, 11}})) << "a pixel grows into its 8 neighbours";
  CPageImage::Erode(e.data(), d.data(), w, h);
  EXPECT_EQ(e, src) << "and erodes back";
  // Across a byte boundary.
  std::vector<uint8_t> edge = Mask(w, h, {{7, 5, 7, 5}});
  CPageImage::Dilate(d.data(), edge.data(), w, h);
  EXPECT_EQ(d, Mask(w, h, {{6, 4, 8, 6}}));
}

TEST(ColourFrame, RedChannelThresholdCeiling) {
  // Red levels 250 and 190..199: Otsu lands at 199, above 196, so 144 is used and nothing is ink.
  // With the darker class at 100..109 the threshold stays and that class is ink.
  for (int base : {190, 100}) {
    HGLOBAL dib = MakeDib24(40, 40, [&](int x, int y) {
      const int i = y * 40 + x;
      return i % 10 == 0 ? Rgb{base + (i / 10) % 10, 250, 250} : Rgb{250, 250, 250};
    });
    HGLOBAL bits = nullptr;
    ASSERT_EQ(CPageImage::BinarizeRed(dib, &bits), 1);
    LockedBlock b(bits);
    int ink = 0;
    for (size_t i = 0; i < b.size(); ++i) ink += __builtin_popcount(b.get()[i]);
    if (base == 190) EXPECT_EQ(ink, 0);
    else EXPECT_GT(ink, 100);
    platform::GlobalFree(bits);
    platform::GlobalFree(dib);
  }
  HGLOBAL grey = MakeDib8(8, 8, [](int, int) { return 0; });
  HGLOBAL bits = nullptr;
  EXPECT_EQ(CPageImage::BinarizeRed(grey, &bits), 0);
  EXPECT_EQ(CPageImage::RedMask(grey, &bits), 0);
  platform::GlobalFree(grey);
}

TEST(ColourFrame, RedMaskTakesRedOverGreenAndBlue) {
  HGLOBAL dib = MakeDib24(64, 64, [](int x, int y) {
    if (y < 8) return Rgb{200, 100, 90};   // clearly red
    if (y < 16) return Rgb{100, 120, 90};  // red below green
    if (y < 24) return Rgb{240, 240, 240};
    return Rgb{250, 250, 250 - (x + y) % 3};
  });
  HGLOBAL bits = nullptr;
  ASSERT_EQ(CPageImage::RedMask(dib, &bits), 1);
  LockedBlock b(bits);
  EXPECT_EQ(b.get()[0], 0xFF);
  EXPECT_EQ(b.get()[8 * 8], 0);
  EXPECT_EQ(b.get()[20 * 8], 0);
  platform::GlobalFree(bits);
  platform::GlobalFree(dib);
}

// A 200 x 200 picture: a red ring (a seal), black print crossing it, print and a blue line
// outside it.
bool InRing(int x, int y) {
  const int dx = x - 100, dy = y - 100, d2 = dx * dx + dy * dy;
  return d2 >= 60 * 60 && d2 <= 70 * 70;
}
Rgb SealPicture(int x, int y) {
  const int n = (x + 3 * y) % 5;
  if (y >= 98 && y < 102 && x >= 10 && x < 190) return {15 + n, 15 + n, 20 + n};  // print across
  if (InRing(x, y)) return {200 + n, 40 + n, 50 + n};
  if (x == 5) return {20, 20, 220};
  return {248 - n, 246 - n, 244 - n};
}

TEST(IsolateSeal, TheSealIsCutOutAsAColourPicture) {
  HGLOBAL dib = MakeDib24(200, 200, SealPicture);
  ASSERT_EQ(CPageImage::IsolateSeal(dib), 1);
  DibPtr out(DibFromHandle(dib));
  ASSERT_TRUE(out);
  uint8_t rgb[3];
  auto at = [&](int x, int y) {
    DibGetPixel(out.get(), rgb, x, y);
    return Rgb{rgb[0], rgb[1], rgb[2]};
  };
  EXPECT_EQ(at(100, 100), (Rgb{255, 255, 255})) << "print inside the ring but off the seal is white";
  EXPECT_EQ(at(5, 50), (Rgb{255, 255, 255})) << "the blue line is white";
  EXPECT_EQ(at(15, 100), (Rgb{255, 255, 255})) << "print outside the seal is white";
  const Rgb seal = at(100, 35);  // on the ring, above the print
  EXPECT_GT(seal[0], seal[1] + 100) << "the seal keeps its red";
  // Print crossing the ring (x 30..40 and 160..170 on rows 98..101) takes the seal's colour.
  const Rgb crossing = at(36, 100);
  EXPECT_GT(crossing[0], 150);
  EXPECT_LT(crossing[1], 100);
}

TEST(IsolateSeal, APictureWithoutRedTurnsWhite) {
  HGLOBAL dib = MakeDib24(50, 30, [](int x, int) { return x < 25 ? Rgb{10, 10, 10} : Rgb{30, 60, 200}; });
  ASSERT_EQ(CPageImage::IsolateSeal(dib), 1);
  DibPtr out(DibFromHandle(dib));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) {
      uint8_t rgb[3];
      DibGetPixel(out.get(), rgb, x, y);
      ASSERT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255) << x << "," << y;
    }
}

}  // namespace
