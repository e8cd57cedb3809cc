// Tests of the page image: loading packed DIBs, resolution, and the polarity of 1-bit pages.
#include "area/page_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

// A packed 1-bit DIB w x h with the palette given and one pixel pattern (ink = the darker colour).
HGLOBAL OneBitDib(int32_t w, int32_t h, bool blackFirst, int32_t xppm = 0, int32_t yppm = 0) {
  // Each pixel is an index into this two-entry palette, so swapping the entries swaps which bit
  // value means ink.
  const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const RGBQUAD whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  BITMAPINFOHEADER hd{40, w, h, 1, 1, BI_RGB, 0, xppm, yppm, 2, 0};
  // The loop below only sets bits, so it counts on the pixel memory of the new DIB starting at
  // zero.
  DibObject* d = DibCreateFromHeader(&hd, blackFirst ? blackWhite : whiteBlack, kDibMemMoveable);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool ink = (x + 2 * y) % 5 == 0;
      // With black first, index 0 is black and ink is a clear bit; with white first, ink is a set
      // bit. The picture is the same either way.
      const bool bit = blackFirst ? !ink : ink;
      // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 with mask 0x80 >>
      // 2 = 0x20.
      if (bit) DibRow(d, y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  return DibToHandle(d);
}

TEST(PageImage, OneBitPagesLoadToTheSamePlaneWhateverThePalette) {
  CPageImage a, b;
  ASSERT_EQ(a.LoadFromDib(OneBitDib(21, 6, true)), 0);
  ASSERT_EQ(b.LoadFromDib(OneBitDib(21, 6, false)), 0);
  EXPECT_EQ(a.GetBitsPerPixel(), 1);
  EXPECT_EQ(a.GetDib(), nullptr);
  // Rows of 21 pixels fill 3 bytes and leave 3 bits over. In the black-first DIB those bits are 0,
  // the index of black, so inverting without masking the tail would turn them into ink and the
  // planes would differ.
  EXPECT_EQ(PlaneCopy(a), PlaneCopy(b)) << "the bits past the width are clear as well";
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 21; ++x) ASSERT_EQ(Ink(a, x, y), (x + 2 * y) % 5 == 0) << x << "," << y;
}

TEST(PageImage, PlaneRowsHaveNoPadding) {
  for (int32_t w : {1, 8, 9, 17}) {
    CPageImage page;
    ASSERT_EQ(page.LoadFromDib(OneBitDib(w, 3, false)), 0);
    EXPECT_EQ(page.PlaneRowBytes(), size_t((w + 7) / 8));
    // DIB rows are padded to 4 bytes, plane rows are not: at w = 9 the three rows take 6 bytes
    // here against 12 in the DIB.
    EXPECT_EQ(platform::GlobalSize(page.GetPlane()), size_t((w + 7) / 8) * 3);
  }
}

TEST(PageImage, ResolutionFromTheDib) {
  struct Case {
    int32_t xppm, yppm, before, after;
  } cases[] = {
      {0, 0, 300, 300},
      {23622, 11811, 300, 600},  // 600 x 300 dpi
      {2835, 2835, 300, 300},    // 72 dpi leaves the value the page had
      {2835, 2835, 200, 200},
      {3937, 0, 300, 100},
  };
  for (const Case& c : cases) {
    CPageImage page;
    page.resolution = c.before;
    ASSERT_EQ(page.LoadFromDib(OneBitDib(8, 2, false, c.xppm, c.yppm)), 0);
    // Pixels per metre times 0.0254 gives dpi. 23622 comes to 599.9988, so the expected 600 needs
    // rounding; truncation would give 599.
    EXPECT_EQ(page.GetResolution(), c.after) << c.xppm << " " << c.yppm;
  }
}

TEST(PageImage, RefusedDibsAreFreedAndLeaveAnEmptyPage) {
  std::vector<HGLOBAL> refused;
  {
    BITMAPINFOHEADER rle{40, 4, 4, 1, 8, BI_RLE8, 16, 0, 0, 0, 0};
    refused.push_back(DibToHandle(DibCreateFromHeader(&rle, nullptr, kDibMemMoveable)));
  }
  for (uint32_t kind : {kDib555, kDibRgb32, kDibPal4}) refused.push_back(DibToHandle(RandomDib(kind, 4, 4).release()));
  {
    HGLOBAL topDown = MakeDib8(4, 4, [](int, int) { return 0; });
    auto* h = static_cast<BITMAPINFOHEADER*>(platform::GlobalLock(topDown));
    // The DIB is built bottom-up first and then relabelled in place, since a negative height marks
    // the rows as top-down.
    h->biHeight = -4;
    platform::GlobalUnlock(topDown);
    refused.push_back(topDown);
  }
  {
    // 20 bytes cannot hold even the 40-byte BITMAPINFOHEADER.
    HGLOBAL tiny = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 20);
    refused.push_back(tiny);
  }
  for (HGLOBAL h : refused) {
    CPageImage page;
    EXPECT_EQ(page.LoadFromDib(h), 1);
    EXPECT_EQ(page.GetBitsPerPixel(), 0);
    EXPECT_EQ(page.GetPlane(), nullptr);
    EXPECT_EQ(page.GetDib(), nullptr);
    // The load takes ownership of the handle even when it refuses it, so a caller must not free it
    // again.
    EXPECT_EQ(platform::GlobalSize(h), 0u) << "the handle was freed";
  }
}

TEST(PageImage, GreyAndColourPagesKeepTheirDibAndGetAPlane) {
  CPageImage grey, colour;
  ASSERT_EQ(grey.LoadFromDib(MakeDib8(30, 10, [](int x, int) { return x < 15 ? 0 : 255; })), 0);
  EXPECT_EQ(grey.GetBitsPerPixel(), 8);
  EXPECT_NE(grey.GetDib(), nullptr);
  EXPECT_TRUE(Ink(grey, 3, 3));
  EXPECT_FALSE(Ink(grey, 20, 3));
  // The values spread over 20 to 24 and 240 to 244, so the plane has to come from a threshold
  // between the groups, not from exact black and white.
  ASSERT_EQ(colour.LoadFromDib(MakeDib24(32, 10, [](int x, int y) {
              const int v = x < 4 ? 20 + y % 5 : 240 + x % 5;
              return std::array<int, 3>{v, v, v};
            })),
            0);
  EXPECT_EQ(colour.GetBitsPerPixel(), 24);
  EXPECT_TRUE(Ink(colour, 1, 0));
  EXPECT_FALSE(Ink(colour, 20, 1));
}

TEST(PageImage, NormalizePolarityByMode) {
  struct Case {
    int mode;
    const char* page;
    bool inverted;
  } cases[] = {
      {0, "black", true}, {0, "white", false}, {0, "text", false},
      {-1, "white", true}, {-1, "text", true}, {1, "black", false},
  };
  for (const Case& c : cases) {
    // The mode is static and shared by all pages, so it is set for each case and put back to 0 at
    // the end for the tests that follow.
    CPageImage::SetColorInvertMode(c.mode);
    CPageImage page;
    const std::string kind = c.page;
    AttachPlaneFrom(page, 64, 40, [&](int x, int y) {
      if (kind == "black") return true;
      if (kind == "white") return false;
      // Ink covers 4 rows of 42 pixels, 168 of 2560 or under 7 percent, so mode 0 has to take this
      // as a normal page.
      return y % 10 == 3 && x % 3 != 0;  // thin lines of print
    });
    const std::vector<uint8_t> before = PlaneCopy(page);
    page.NormalizePolarity();
    const std::vector<uint8_t> after = PlaneCopy(page);
    EXPECT_EQ(after != before, c.inverted) << c.mode << " " << c.page;
    if (c.inverted) {
      // At a width of 64 the rows have no spare bits, so the whole first byte must be the
      // complement.
      EXPECT_EQ(uint8_t(~before[0]), after[0]);
    }
  }
  // Mode -1 inverted both the white and the text page above, so a grey page that stays unchanged
  // under it was spared for its depth.
  CPageImage::SetColorInvertMode(-1);
  CPageImage grey;
  ASSERT_EQ(grey.LoadFromDib(MakeDib8(16, 4, [](int, int) { return 0; })), 0);
  const std::vector<uint8_t> before = PlaneCopy(grey);
  grey.NormalizePolarity();
  EXPECT_EQ(PlaneCopy(grey), before) << "grey pages are left to binarisation";
  CPageImage::SetColorInvertMode(0);
}

TEST(PageImage, HandleBytes) {
  HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 8);
  const uint8_t data[3] = {1, 2, 3};
  // Offset 5 plus 3 bytes ends exactly at the 8-byte block's end and is accepted; offset 6 would
  // reach 9, and nothing is read.
  EXPECT_EQ(CPageImage::WriteHandleBytes(h, 5, data, 3), 3);
  uint8_t out[3] = {};
  EXPECT_EQ(CPageImage::ReadHandleBytes(h, 5, out, 3), 3);
  EXPECT_EQ(std::memcmp(out, data, 3), 0);
  EXPECT_EQ(CPageImage::ReadHandleBytes(h, 6, out, 3), 0) << "past the block";
  platform::GlobalFree(h);
}

}  // namespace
