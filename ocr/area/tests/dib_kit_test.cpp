// Tests of the DIB kit: header rules, handles, copies, conversions, turns and mirrors.
#include "area/dib_kit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

// Loops over this table run once per pixel layout, and a failure prints the kind as a number. A
// kind added here also goes through the turn, mirror and conversion tests, so RandomDib and
// DibGetPixel must handle it.
const uint32_t kEveryKind[] = {kDibPal1, kDibPal4, kDibGray4, kDibPal8, kDibGray8, kDib555, kDib565, kDibRgb24, kDibRgb32};

TEST(DibKit, CreateGivesTheKindAskedForWithItsPalette) {
  for (uint32_t kind : kEveryKind) {
    // At 13 pixels most layouts need padding: a 24-bit row holds 39 bytes and rounds up to 40, a
    // 1-bit row holds 2 and rounds up to 4.
    DibPtr d = RandomDib(kind, 13, 5);
    ASSERT_TRUE(d) << kind;
    EXPECT_EQ(d->kind, kind);
    EXPECT_EQ(d->stride % 4, 0u);
    // Key colours are packed into the low 24 bits (see InvertAndKeyColour), so -1 can't match a
    // real colour.
    EXPECT_EQ(d->keyColor, -1);
  }
  DibPtr one(DibCreate(kDibPal1, 4, 4, nullptr, 0, 0, 0, 0));
  EXPECT_TRUE(DibPaletteIs(DibPalette(one.get()), 0));
  // The size is valid and the missing palette is acceptable, as the call above shows, which leaves
  // the kind as the only ground for refusal.
  for (uint32_t refused : {0u, 4u, 7u, 12u}) EXPECT_EQ(DibCreate(refused, 4, 4, nullptr, 0, 0, 0, 0), nullptr);
}

TEST(DibKit, NormalizeHeaderRules) {
  // Each row lists the input fields, then the answer, then the expected header. The expected
  // fields of refused rows are zeros that are not compared.
  struct Case {
    int32_t w, h;
    uint16_t planes, bits;
    uint32_t compression, sizeImage, clrUsed;
    int32_t xppm, yppm;
    int ok;
    // Planes are folded into the depth: 2 planes of 4 bits become 1 plane of 8 bits.
    uint16_t outBits;
    // A palette count of 0 at 8 bits becomes 256, a count of 3 stays, and 24-bit headers get 0.
    // For BI_RGB the size is recomputed even when given: 10 pixels of 8 bits pad to 12 bytes,
    // times 4 rows is 48, replacing 999. An RLE size such as 77 can't be computed, so it is kept.
    uint32_t outClrUsed, outSizeImage;
    // A resolution missing on one axis is taken from the other, so 0 and 3780 become 3780 twice;
    // when both are missing they stay 0.
    int32_t outX, outY;
  } cases[] = {
      {10, -4, 1, 8, BI_RGB, 0, 0, 0, 3780, 1, 8, 256, 48, 3780, 3780},  // height made positive, size computed
      {10, 4, 2, 4, BI_RGB, 999, 3, 100, 0, 1, 8, 3, 48, 100, 100},       // planes multiply the bit count
      {10, 4, 1, 24, BI_RGB, 0, 5, 0, 0, 1, 24, 0, 128, 0, 0},
      {10, 4, 1, 8, BI_RLE8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // RLE needs a size
      {10, 4, 1, 8, BI_RLE8, 77, 0, 0, 0, 1, 8, 256, 77, 0, 0},
      {10, 4, 1, 24, BI_BITFIELDS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {10, 4, 1, 3, BI_RGB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {10, INT32_MIN, 1, 8, BI_RGB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},      // no positive height
      {10, 4, 65534, 16, BI_RGB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          // planes beyond any depth
  };
  for (const Case& c : cases) {
    // The Windows header puts the colour count after the two resolutions, while Case has it before
    // them, so the order of the arguments differs from the order of the table.
    BITMAPINFOHEADER h{40, c.w, c.h, c.planes, c.bits, c.compression, c.sizeImage, c.xppm, c.yppm, c.clrUsed, 0};
    ASSERT_EQ(DibNormalizeHeader(&h), c.ok) << c.w << "x" << c.h << " " << c.bits;
    if (!c.ok) continue;
    EXPECT_GT(h.biHeight, 0);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.outBits);
    EXPECT_EQ(h.biClrUsed, c.outClrUsed);
    EXPECT_EQ(h.biSizeImage, c.outSizeImage);
    EXPECT_EQ(h.biXPelsPerMeter, c.outX);
    EXPECT_EQ(h.biYPelsPerMeter, c.outY);
  }
}

TEST(DibKit, AutomaticMemoryChoiceBySize) {
  // 1,048,576 pixel bytes and more go to process memory, less to a movable block.
  DibPtr small(DibCreate(kDibGray8, 1024, 1023, nullptr, 0, 0, 0, kDibMemAuto));
  // A row of 1024 grey pixels needs no padding, so this DIB has exactly 1,048,576 bytes and the
  // one above 1,047,552: one row decides the kind of memory.
  DibPtr large(DibCreate(kDibGray8, 1024, 1024, nullptr, 0, 0, 0, kDibMemAuto));
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->memory->memKind, kDibMemSmall);
  EXPECT_EQ(large->memory->memKind, kDibMemVirtual);
  // The block is written from end to end to show that it is usable memory, then freed with the
  // same kind it was allocated with.
  void* mapped = DibMemAlloc(4096, kDibMemMapped);
  ASSERT_NE(mapped, nullptr);
  std::memset(mapped, 1, 4096);
  DibMemFree(mapped, kDibMemMapped);
  // Automatic choice belongs to DibCreate, which records the kind it picked. DibMemAlloc needs a
  // concrete kind, the one that DibMemFree must be told later.
  EXPECT_EQ(DibMemAlloc(16, kDibMemAuto), nullptr);
}

TEST(DibKit, HandleRoundTripKeepsTheVeryHandle) {
  DibPtr d = RandomDib(kDibRgb24, 9, 7);
  // From here on the pixels belong to the handle, so the smart pointer has to let go or they would
  // be freed twice.
  HGLOBAL h = DibToHandle(d.release());
  ASSERT_NE(h, nullptr);
  DibObject* wrapped = DibFromHandle(h);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->kind, kDibRgb24);
  // Converting back uses up the wrapper as well, which is why no DibFree follows.
  EXPECT_EQ(DibToHandle(wrapped), h);
  EXPECT_EQ(platform::GlobalUnlock(h), false) << "handed back unlocked";
  platform::GlobalFree(h);
}

TEST(DibKit, FromHandleRepairsLongHeadersAndTopDownRowsAndRefusesShortBlocks) {
  // A 3 x 2 8-bit grey DIB with a 108-byte header, rows top-down.
  const uint32_t biSize = 108, stride = 4;
  std::vector<uint8_t> block(biSize + 1024 + stride * 2, 0);
  BITMAPINFOHEADER h{biSize, 3, -2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  // The header claims 108 bytes but only the first 40 are filled in; the other 68 stay zero, and
  // the palette starts at offset 108.
  std::memcpy(block.data(), &h, 40);
  // Entry i is grey level i, which makes the result kDibGray8 rather than kDibPal8 and lets pixel
  // values be read back as colours.
  for (int i = 0; i < 256; ++i) block[biSize + 4 * i] = block[biSize + 4 * i + 1] = block[biSize + 4 * i + 2] = uint8_t(i);
  const uint8_t top[3] = {10, 20, 30}, bottom[3] = {40, 50, 60};
  std::memcpy(block.data() + biSize + 1024, top, 3);
  std::memcpy(block.data() + biSize + 1024 + stride, bottom, 3);
  HGLOBAL handle = platform::GlobalAlloc(platform::kGmemMoveable, block.size());
  std::memcpy(platform::GlobalLock(handle), block.data(), block.size());
  platform::GlobalUnlock(handle);
  DibObject* d = DibFromHandle(handle);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->memory->info->biSize, 40u);
  EXPECT_EQ(d->kind, kDibGray8);
  uint8_t rgb[3];
  // Row 0 is the top row for DibGetPixel. If the negative height were dropped without reordering
  // the rows, this would read 50 instead of 20.
  DibGetPixel(d, rgb, 1, 0);
  EXPECT_EQ(rgb[0], 20) << "top row stays on top";
  DibGetPixel(d, rgb, 2, 1);
  EXPECT_EQ(rgb[0], 60);
  DibFree(d);

  // Two rows of 4 bytes need 40 + 1024 + 8 = 1072 bytes; the block asks for 1068, one row too few.
  HGLOBAL shortBlock = platform::GlobalAlloc(platform::kGmemMoveable, 40 + 1024 + 4);
  BITMAPINFOHEADER s{40, 3, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(platform::GlobalLock(shortBlock), &s, 40);
  platform::GlobalUnlock(shortBlock);
  EXPECT_EQ(DibFromHandle(shortBlock), nullptr);
  EXPECT_NE(platform::GlobalSize(shortBlock), 0u) << "a refused handle stays the caller's";
  platform::GlobalFree(shortBlock);
}

TEST(DibKit, CopyRectClampsAndKeepsOrientation) {
  DibPtr d = RandomDib(kDibRgb24, 100, 100);
  // Right and bottom are exclusive. Clamping the negative corner to 0 gives 10 x 10 pixels, not 15
  // x 15, so copy and source coordinates agree in the loop below.
  const DibRect corner{-5, -5, 10, 10};
  DibPtr c(DibCopyRect(d.get(), &corner, kDibMemMoveable));
  ASSERT_TRUE(c);
  EXPECT_EQ(DibWidth(c.get()), 10);
  EXPECT_EQ(DibHeight(c.get()), 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      uint8_t p[3], q[3];
      DibGetPixel(d.get(), p, x, y);
      DibGetPixel(c.get(), q, x, y);
      ASSERT_EQ(std::memcmp(p, q, 3), 0);
    }
  const DibRect empty{50, 0, 50, 100};
  EXPECT_EQ(DibCopyRect(d.get(), &empty, kDibMemMoveable), nullptr);
  // Odd offsets of packed pixels.
  for (uint32_t kind : {kDibPal1, kDibPal4}) {
    DibPtr p = RandomDib(kind, 37, 9);
    // Column 3 falls inside a byte in both layouts: bit 3 of the first byte at 1 bit, the low half
    // of the second byte at 4 bits. The copy must shift pixels, not just move bytes. It is 27 x 6.
    const DibRect r{3, 2, 30, 8};
    DibPtr q(DibCopyRect(p.get(), &r, kDibMemMoveable));
    ASSERT_TRUE(q);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 27; ++x) {
        uint8_t a[3], b[3];
        DibGetPixel(p.get(), a, x + 3, y + 2);
        DibGetPixel(q.get(), b, x, y);
        ASSERT_EQ(std::memcmp(a, b, 3), 0) << kind << " at " << x << "," << y;
      }
  }
}

TEST(DibKit, TurnsAndMirrorsOfEveryDepth) {
  for (uint32_t kind : kEveryKind) {
    // Unequal sides expose swapped dimensions, and 11 pixels don't fill whole bytes at 1 or 4
    // bits.
    DibPtr d = RandomDib(kind, 11, 6);
    DibPtr cw(DibRotate90(d.get(), 0)), ccw(DibRotate90(d.get(), 1));
    DibPtr mirror(DibFlip(d.get(), 0)), upside(DibFlip(d.get(), 1)), half(DibFlip(d.get(), 2));
    ASSERT_TRUE(cw && ccw && mirror && upside && half) << kind;
    EXPECT_EQ(DibWidth(cw.get()), 6);
    EXPECT_EQ(DibHeight(cw.get()), 11);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 11; ++x) {
        uint8_t p[3], a[3], b[3], m[3], u[3], hh[3];
        DibGetPixel(d.get(), p, x, y);
        // A clockwise turn sends (x, y) to (5 - y, x), so the top left pixel lands at (5, 0), the
        // top right. The counter-clockwise turn sends it to (0, 10), the bottom left.
        DibGetPixel(cw.get(), a, 6 - 1 - y, x);
        DibGetPixel(ccw.get(), b, y, 11 - 1 - x);
        DibGetPixel(mirror.get(), m, 11 - 1 - x, y);
        DibGetPixel(upside.get(), u, x, 6 - 1 - y);
        DibGetPixel(half.get(), hh, 11 - 1 - x, 6 - 1 - y);
        ASSERT_EQ(std::memcmp(p, a, 3), 0) << kind << " clockwise";
        ASSERT_EQ(std::memcmp(p, b, 3), 0) << kind << " counter-clockwise";
        ASSERT_EQ(std::memcmp(p, m, 3), 0) << kind << " mirrored";
        ASSERT_EQ(std::memcmp(p, u, 3), 0) << kind << " upside down";
        ASSERT_EQ(std::memcmp(p, hh, 3), 0) << kind << " half turn";
      }
  }
}

TEST(DibKit, ConversionsOfEveryDepth) {
  for (uint32_t kind : kEveryKind) {
    DibPtr d = RandomDib(kind, 10, 3);
    DibPtr rgb(DibToRgb24(d.get())), grey(DibToGray8(d.get()));
    ASSERT_TRUE(rgb && grey) << kind;
    EXPECT_EQ(rgb->kind, kDibRgb24);
    EXPECT_EQ(grey->kind, kDibGray8);
    // 11811 pixels per metre is 300 dpi; the converted header has to carry it.
    EXPECT_EQ(rgb->memory->info->biXPelsPerMeter, 11811);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        uint8_t p[3], q[3], g[3];
        DibGetPixel(d.get(), p, x, y);
        DibGetPixel(rgb.get(), q, x, y);
        DibGetPixel(grey.get(), g, x, y);
        ASSERT_EQ(std::memcmp(p, q, 3), 0) << kind;
        if (kind == kDibPal1) continue;
        // DibGetPixel gives red, green, blue. The weights add up to 256, so white stays 255, and
        // pure red 200 gives 15400 >> 8 = 60.
        const int luma = (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
        // The 16-bit formulas work on the packed fields and may differ by a level or two.
        ASSERT_NEAR(g[0], luma, (kind == kDib555 || kind == kDib565) ? 3 : 0) << kind;
      }
  }
  // 1-bit with palette {white, black}: clear pixels white, set pixels black.
  const RGBQUAD whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  BITMAPINFOHEADER h{40, 8, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  DibPtr one(DibCreateFromHeader(&h, whiteBlack, kDibMemMoveable));
  // Only the leftmost pixel is set, and it takes palette entry 1, black. Grey 0 there and 255
  // beside it show that the palette decides, not the bit.
  DibRow(one.get(), 0)[0] = 0x80;
  DibPtr g(DibToGray8(one.get()));
  EXPECT_EQ(DibRow(g.get(), 0)[0], 0);
  EXPECT_EQ(DibRow(g.get(), 0)[1], 255);
}

TEST(DibKit, InvertAndKeyColour) {
  DibPtr d = RandomDib(kDibRgb24, 4, 1);
  uint8_t* p = DibRow(d.get(), 0);
  p[0] = 10, p[1] = 20, p[2] = 30;  // pixel 0: red 30, green 20, blue 10
  p[3] = 1, p[4] = 2, p[5] = 3;
  // The key has red in the low byte, while the pixel bytes start with blue: 30 + 5120 + 655360 =
  // 660510.
  d->keyColor = 30 | 20 << 8 | 10 << 16;
  DibPtr inv(DibInvert(d.get(), 1));
  ASSERT_TRUE(inv);
  EXPECT_EQ(DibRow(inv.get(), 0)[0], 10) << "the key colour is left alone";
  EXPECT_EQ(DibRow(inv.get(), 0)[3], 254);
  EXPECT_EQ(p[3], 1) << "a copy was inverted";
  DibPtr one = RandomDib(kDibPal1, 5, 2);
  // Five 1-bit pixels fill part of byte 0 of a 4-byte row, so byte 3 is pure padding.
  const uint8_t before = DibRow(one.get(), 1)[3];
  // With 0 the DIB is inverted in place, so the result needs no owner; with 1, as above, a new DIB
  // comes back.
  DibInvert(one.get(), 0);
  EXPECT_EQ(DibRow(one.get(), 1)[3], uint8_t(~before)) << "padding bytes included";
}

TEST(DibKit, CropHandleLeavesTheHandleAlone) {
  DibPtr d = RandomDib(kDibGray8, 20, 10);
  HGLOBAL h = DibToHandle(d.release());
  const DibRect r{5, 5, 15, 8};
  // The crop is a DIB of its own, freed by its pointer, and the handle remains the test's to free.
  DibPtr c(DibCropHandle(h, &r, 0, kDibMemMoveable));
  ASSERT_TRUE(c);
  EXPECT_EQ(DibWidth(c.get()), 10);
  EXPECT_EQ(DibHeight(c.get()), 3);
  EXPECT_FALSE(platform::GlobalUnlock(h)) << "left unlocked";
  platform::GlobalFree(h);
}

}  // namespace
