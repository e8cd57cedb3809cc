// Main paths of the page image's and the engine's smaller helpers: quarter turns, margins,
// crops and scaled copies of the plane, drop-out to grey, rectangle and profile helpers, the
// text-store walk, and the path and file helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "area/image_utils.h"
#include "area/page_image.h"
#include "platform/paths.h"
#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;
namespace fs = std::filesystem;

// One named case of the parameterised test at the end. The bodies are plain void functions, so a
// failed ASSERT leaves just that body.
struct Case {
  const char* name;
  std::function<void()> run;
};

// A new generator with a fixed seed on each call makes two pages of the same size identical, which
// the quarter-turn case uses to get its untouched original.
std::mt19937 Rng() { return std::mt19937(42); }

// A 1-bit page of pseudo-random ink.
void RandomPlane(CPageImage& page, int32_t w, int32_t h) {
  auto rng = Rng();
  std::vector<uint8_t> ink(size_t(w) * size_t(h));
  // About one pixel in three is inked.
  for (auto& v : ink) v = rng() % 3 == 0;
  AttachPlaneFrom(page, w, h, [&](int32_t x, int32_t y) { return ink[size_t(y) * size_t(w) + size_t(x)] != 0; });
}

// Copies the block under a lock that ends with the function; the handle stays with the caller.
std::vector<uint8_t> BlockBytes(HGLOBAL h) {
  LockedBlock b(h);
  return std::vector<uint8_t>(b.get(), b.get() + b.size());
}

// Neither 13 nor 5 is a multiple of 8, so both the old and the new rows end in a partly used byte.
void QuarterTurnsOfAOneBitPage() {
  CPageImage page, original;
  RandomPlane(page, 13, 5);
  RandomPlane(original, 13, 5);
  ASSERT_EQ(page.RotateRight(), 1);
  ASSERT_EQ(page.width, 5);
  ASSERT_EQ(page.height, 13);
  ASSERT_EQ(platform::GlobalSize(page.plane), page.PlaneBytes());
  // Clockwise: the new pixel (c, r) is the source pixel (r, height - 1 - c).
  for (int32_t r = 0; r < 13; ++r)
    for (int32_t c = 0; c < 5; ++c) ASSERT_EQ(Ink(page, c, r), Ink(original, r, 4 - c)) << c << "," << r;
  ASSERT_EQ(page.RotateLeft(), 1);
  // Turning back must restore the plane exactly, with the size exchanged twice.
  EXPECT_EQ(PlaneCopy(page), PlaneCopy(original));
}

// The 4 x 3 corner becomes 3 x 4 at columns 7..9 and rows 0..3, so (7, 3) is its last inked pixel
// and (9, 4) lies just below it.
void QuarterTurnOfAGreyPageTurnsItsDibAndPlane() {
  CPageImage page;
  // Black in the top-left corner only.
  ASSERT_EQ(page.LoadFromDib(MakeDib8(20, 10, [](int32_t x, int32_t y) { return x < 4 && y < 3 ? 0 : 255; })), 0);
  ASSERT_EQ(page.RotateRight(), 1);
  EXPECT_EQ(page.width, 10);
  EXPECT_EQ(page.height, 20);
  EXPECT_EQ(platform::GlobalSize(page.plane), page.PlaneBytes());
  // The corner goes to the top right.
  EXPECT_TRUE(Ink(page, 9, 0));
  EXPECT_TRUE(Ink(page, 7, 3));
  EXPECT_FALSE(Ink(page, 0, 0));
  EXPECT_FALSE(Ink(page, 9, 4));
  // The DIB is examined through a copy, so the page keeps its own block.
  DibPtr turned(DibFromHandle(CopyGlobalBlock(page.dib)));
  ASSERT_TRUE(turned);
  EXPECT_EQ(DibWidth(turned.get()), 10);
  EXPECT_EQ(DibRow(turned.get(), 0)[9], 0);
  EXPECT_EQ(DibRow(turned.get(), 0)[0], 255);
}

void MarginAddsFortyPixelsOfPaper() {
  CPageImage page;
  AttachPlaneFrom(page, 10, 3, [](int32_t x, int32_t y) { return x == 0 && y == 0; });
  {
    LockedBlock p(page.plane);
    // Pixels 8 and 9 use the top two bits of byte 1, and 0x3F fills the six unused ones. The inner
    // block releases the lock before the page is changed.
    p.get()[1] |= 0x3F;  // bits past the width carry no pixels
  }
  ASSERT_EQ(page.AddMargin(), 1);
  EXPECT_EQ(page.width, 90);
  EXPECT_EQ(page.height, 83);
  int ink = 0;
  for (int32_t y = 0; y < 83; ++y)
    for (int32_t x = 0; x < 90; ++x) ink += Ink(page, x, y);
  // Exactly one inked pixel shows that the filled padding bits did not move into the new margin as
  // ink.
  EXPECT_EQ(ink, 1);
  EXPECT_TRUE(Ink(page, 40, 40));
  CPageImage grey;
  ASSERT_EQ(grey.LoadFromDib(MakeDib8(8, 8, [](int32_t, int32_t) { return 255; })), 0);
  // A grey page is refused with 0; only the 1-bit page gets a margin here.
  EXPECT_EQ(grey.AddMargin(), 0);
}

void CropAndCompactKeepTheRectangle() {
  CPageImage page;
  RandomPlane(page, 37, 20);
  // The rectangle is 25 x 14 pixels, so each row takes 4 bytes and the whole 56.
  std::vector<uint8_t> expected((25 + 7) / 8 * 14);
  // CopyRectBits includes the right and bottom edges, while CompactRectBits and CropPlane stop
  // before theirs. That is why 29, 16 here and 30, 17 below name the same rectangle.
  ASSERT_EQ(page.CopyRectBits({5, 3, 29, 16}, expected.data(), 1), 1);
  // Between two handles and in place give the same rows.
  HGLOBAL other = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, expected.size());
  ASSERT_EQ(CompactRectBits(page.plane, 37, {5, 3, 30, 17}, other), 1);
  EXPECT_EQ(BlockBytes(other), expected);
  platform::GlobalFree(other);
  ASSERT_EQ(page.CropPlane(5, 3, 30, 17), 1);
  EXPECT_EQ(page.width, 25);
  EXPECT_EQ(page.height, 14);
  EXPECT_EQ(PlaneCopy(page), expected);
  // The page is now 25 pixels wide, so a right edge of 26 is out of range.
  EXPECT_EQ(page.CropPlane(0, 0, 26, 14), 0);
}

void ScaledCopyTakesTheNearestPixels() {
  CPageImage page, half, tiny;
  RandomPlane(page, 50, 30);
  // The scale is in 256ths, so 128 halves the inclusive 40 x 20 rectangle to 20 x 10.
  ASSERT_EQ(page.ScaledCopy({4, 2, 43, 21}, &half, 128), 1);
  ASSERT_EQ(half.width, 20);
  ASSERT_EQ(half.height, 10);
  EXPECT_EQ(half.GetBitsPerPixel(), 1);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(Ink(half, x, y), Ink(page, 4 + 2 * x, 2 + 2 * y));
  // 40 x 20 at 100/256 is 15 x 7: too small.
  EXPECT_EQ(page.ScaledCopy({4, 2, 43, 21}, &tiny, 100), 0);
}

void RectanglesAndTheArrowHead() {
  // The corners are given as top right and bottom left; each edge is sorted on its own.
  const PlaneRect r = RectFromCorners({30, 5}, {10, 20});
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 20);
  const PlaneRect whole = MakeRect(640, 480);
  // The right edge is the full width, not width - 1.
  EXPECT_EQ(whole.right, 640);
  EXPECT_EQ(whole.left, 0);
  PlanePoint head[2];
  ArrowHead({0, 0}, {100, 0}, head);
  // 16 cos 30 = 13.86, 16 sin 30 = 8, back towards p.
  EXPECT_EQ(head[0].x, 86);
  EXPECT_EQ(head[1].x, 86);
  EXPECT_EQ(std::abs(head[0].y), 8);
  // The two ends lie on opposite sides of the line; which comes first is left open.
  EXPECT_EQ(head[0].y, -head[1].y);
}

void AllocPlaneAndRecordAccessors() {
  CPageImage page;
  RandomPlane(page, 16, 4);
  ASSERT_EQ(page.AllocPlane(100), 1);
  // The plane is replaced, not extended: the old ink is gone and all 100 bytes are zero.
  EXPECT_EQ(BlockBytes(page.plane), std::vector<uint8_t>(100, 0));
  // Three records of four words; the first holds the run's length.
  const int32_t run[12] = {3, 11, 12, 13, 0, 21, 22, 23, 0, 31, 32, 33};
  // With the flag set the word is taken from the last record, found through the length in word 0:
  // (3 - 1) x 4 + 2 = index 10, which holds 32. Without it the first record is used, index 2.
  EXPECT_EQ(RunWord(run, 4, 2, true), 32);
  EXPECT_EQ(RunWord(run, 4, 2, false), 12);
  const int32_t record[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(RecordPoint(record, 2).x, 1);
  EXPECT_EQ(RecordPoint(record, 3).y, 5);
  // A number that selects no point gives a zero x instead of reading past the record.
  EXPECT_EQ(RecordPoint(record, 7).x, 0);
}

void ColourDropOutMakesTheDibGrey() {
  // Light neutral paper, red print, blue print, dark grey.
  const uint8_t colours[4][3] = {{200, 190, 180}, {200, 50, 40}, {30, 40, 150}, {20, 22, 20}};
  HGLOBAL h = MakeDib24(4, 3, [&](int32_t x, int32_t) {
    return std::array<uint8_t, 3>{colours[x][0], colours[x][1], colours[x][2]};
  });
  // The handle keeps its value while its content changes from 24 to 8 bits per pixel. The result
  // is the Otsu threshold of the new grey levels.
  const int t = ColourDropOutToGray(h);
  DibPtr grey(DibFromHandle(h));
  ASSERT_TRUE(grey);
  ASSERT_EQ(DibBitCount(grey.get()), 8);
  EXPECT_TRUE(DibPaletteIs(DibPalette(grey.get()), 2));
  const uint8_t* row = DibRow(grey.get(), 1);
  // Light, nearly neutral paper becomes white. Red print keeps its red value of 200 and so stays
  // light, blue print turns black, and dark grey takes its green value of 22.
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 200);
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[3], 22);
  // Levels 0, 22 | 200, 255: Otsu splits after 22.
  EXPECT_GE(t, 22);
  EXPECT_LT(t, 200);
  // An 8-bit DIB is read through its palette; a 1-bit one is refused.
  DibPtr pal = RandomDib(kDibPal8, 5, 2);
  // The palette colour is read first, because release() gives the DIB away in the next step.
  const RGBQUAD c = DibPalette(pal.get())[DibRow(pal.get(), 0)[0]];
  HGLOBAL h8 = DibToHandle(pal.release());
  ASSERT_GE(ColourDropOutToGray(h8), 0);
  DibPtr grey8(DibFromHandle(h8));
  // The expected level is worked out again by hand: green by default, red where it is strictly
  // strongest, 0 where blue is.
  uint8_t v = c.rgbGreen;
  if (c.rgbRed > c.rgbGreen && c.rgbRed > c.rgbBlue) v = c.rgbRed;
  else if (c.rgbBlue > c.rgbRed && c.rgbBlue > c.rgbGreen) v = 0;
  // The paper test comes last because it overrides the others: (200, 190, 180) would give 200 by
  // its red, but all three are above 165 and less than 45 apart, so it is 255.
  if (c.rgbRed > 165 && c.rgbGreen > 165 && c.rgbBlue > 165 && std::abs(c.rgbRed - c.rgbGreen) < 45 &&
      std::abs(c.rgbGreen - c.rgbBlue) < 45 && std::abs(c.rgbRed - c.rgbBlue) < 45)
    v = 255;
  EXPECT_EQ(DibRow(grey8.get(), 0)[0], v);
  HGLOBAL h1 = DibToHandle(RandomDib(kDibPal1, 9, 2).release());
  const auto before = BlockBytes(h1);
  // On refusal the block stays as it was and is still the test's to free.
  EXPECT_EQ(ColourDropOutToGray(h1), -1);
  EXPECT_EQ(BlockBytes(h1), before);
  platform::GlobalFree(h1);
}

void PixelCopiesBytesAndWhitening() {
  CPageImage page;
  RandomPlane(page, 29, 9);
  const PlaneRect r{3, 1, 20, 7};
  // Columns 3..20 are 18 pixels, or 3 bytes a row, in 7 rows.
  std::vector<uint8_t> a(3 * 7), b(3 * 7);
  ASSERT_EQ(page.CopyRectBits(r, a.data(), 1), 1);
  ASSERT_EQ(page.CopyRectPixels(r, b.data()), 1);
  EXPECT_EQ(a, b);
  // Edges are inclusive, so 28 is the last valid column of a 29-pixel page; 29 and -1 are both
  // refused.
  EXPECT_EQ(page.CopyRectPixels({3, 1, 29, 7}, b.data()), 0);
  EXPECT_EQ(page.CopyRectPixels({-1, 1, 20, 7}, b.data()), 0);
  std::vector<uint8_t> bytes(18 * 7);
  ASSERT_EQ(page.RectToBytes(r, bytes.data()), 1);
  // The output has one byte per pixel, 18 to a row without padding, and 1 stands for ink.
  for (int32_t y = 1; y <= 7; ++y)
    for (int32_t x = 3; x <= 20; ++x) ASSERT_EQ(bytes[size_t(y - 1) * 18 + size_t(x - 3)], Ink(page, x, y) ? 1 : 0);
  // On a grey page the DIB and the plane both turn to paper.
  CPageImage grey;
  ASSERT_EQ(grey.LoadFromDib(MakeDib8(16, 8, [](int32_t x, int32_t) { return x % 2 ? 0 : 255; })), 0);
  ASSERT_EQ(grey.WhitenRect({2, 2, 9, 5}), 1);
  DibPtr d(DibFromHandle(CopyGlobalBlock(grey.dib)));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // All four edges of the whitened rectangle belong to it.
      const bool inside = x >= 2 && x <= 9 && y >= 2 && y <= 5;
      const bool dark = x % 2 && !inside;
      ASSERT_EQ(DibRow(d.get(), y)[x], dark ? 0 : 255) << x << "," << y;
      ASSERT_EQ(Ink(grey, x, y), dark) << x << "," << y;
    }
}

void DensityAndBandProfiles() {
  CPageImage page;
  // Row 0: pixels 0, 1, 3 and 9 (two bytes hold black); column 3: rows 0..2 and 17 (two bands).
  AttachPlaneFrom(page, 16, 20, [](int32_t x, int32_t y) {
    return (y == 0 && (x == 0 || x == 1 || x == 9)) || (x == 3 && (y <= 2 || y == 17));
  });
  std::vector<float> rows(20), cols(16);
  // Each row's value is 1.5 x its black pixels / the bytes that hold black, so close-set ink
  // weighs more than scattered ink.
  page.RowDensityProfile(0, 0, 15, 19, rows.data());
  EXPECT_FLOAT_EQ(rows[0], 1.5f * 4 / 2);  // pixel 3 of row 0 counts too
  EXPECT_FLOAT_EQ(rows[1], 1.5f);
  // An empty row has no byte with ink and must give 0, not a division by zero.
  EXPECT_FLOAT_EQ(rows[5], 0.0f);
  // Columns are treated alike in bands of eight rows, without the factor 1.5. Column 3 has four
  // pixels in two bands, which gives 2.
  page.ColumnBandProfile(0, 0, 15, 19, cols.data());
  EXPECT_FLOAT_EQ(cols[3], 4.0f / 2);  // bands 0-7 and 16-19
  EXPECT_FLOAT_EQ(cols[9], 1.0f);
  EXPECT_FLOAT_EQ(cols[4], 0.0f);
}

void LinesInThePlaneAndInTheDib() {
  CPageImage page;
  AttachPlaneFrom(page, 20, 10, [](int32_t, int32_t) { return false; });
  // A width of 3 adds one pixel on each side and also beyond both ends, so the line covers columns
  // 1..16 and rows 4..6.
  ASSERT_EQ(page.DrawLine({2, 5}, {15, 5}, 3), 1);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(Ink(page, x, y), x >= 1 && x <= 16 && y >= 4 && y <= 6) << x << "," << y;
  CPageImage colour;
  ASSERT_EQ(colour.LoadFromDib(MakeDib24(10, 10, [](int32_t, int32_t) { return std::array<uint8_t, 3>{255, 255, 255}; })), 0);
  // On a colour page the line is drawn into the DIB, in black.
  ASSERT_EQ(colour.DrawLine({0, 0}, {9, 9}, 1), 1);
  DibPtr d(DibFromHandle(CopyGlobalBlock(colour.dib)));
  for (int32_t i = 0; i < 10; ++i) {
    uint8_t on[3], off[3];
    DibGetPixel(d.get(), on, i, i);
    // The other diagonal never meets the line, since i = 9 - i has no whole solution, so its
    // pixels must still be white.
    DibGetPixel(d.get(), off, i, 9 - i);
    EXPECT_EQ(on[0] + on[1] + on[2], 0);
    EXPECT_EQ(off[0], 255);
  }
}

void PlaneAsTiffAndSmallBlockHelpers() {
  TempDir dir;
  CPageImage page;
  RandomPlane(page, 21, 6);
  const std::string path = dir.File("plane.tif");
  ASSERT_EQ(page.SavePlaneTiff(path.c_str()), 1);
  // The file is read back with libtiff itself, independently of the code that wrote it.
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(tif);
  // TIFFGetField writes through untyped pointers, so the variable sizes must match the tags: 32
  // bits for width and length, 16 for bits per sample.
  uint32_t w = 0, h = 0;
  uint16_t bits = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFClose(tif);
  EXPECT_EQ(w, 21u);
  EXPECT_EQ(h, 6u);
  EXPECT_EQ(bits, 1);

  // The bytes are inverted in a copy, so the page's plane remains available for comparison.
  HGLOBAL block = CopyGlobalBlock(page.plane);
  EXPECT_EQ(BlockBytes(block), PlaneCopy(page));
  // The count limits the change to bytes 0 and 1; byte 2 must stay as it was.
  EXPECT_EQ(ComplementBytes(block, 2), 2u);
  EXPECT_EQ(BlockBytes(block)[0], uint8_t(~PlaneCopy(page)[0]));
  EXPECT_EQ(BlockBytes(block)[2], PlaneCopy(page)[2]);
  platform::GlobalFree(block);

  // Kind 0: below the threshold; kind 4: the byte with its low four bits inverted; kind 1 copies.
  const uint8_t in[10] = {0, 200, 10, 250, 0x0F, 100, 99, 255, 1, 120};
  uint8_t out[10] = {};
  // Each row of five starts a new output byte, so ten inputs give two bytes. The comparison is
  // strict: the 100 that opens the second row is not below 100 and leaves its bit clear.
  EXPECT_EQ(PackBytesThreshold(in, out, 10, 100, 0, 5), 2u);
  EXPECT_EQ(out[0], 0xA8);  // 0, 10 and 15
  EXPECT_EQ(out[1], 0x50);  // 99 and 1 of the second row of five
  EXPECT_EQ(PackBytesThreshold(in, out, 5, 8, 4, 5), 1u);
  EXPECT_EQ(out[0], 0x28);  // 10 ^ 0x0F = 5 and 0x0F ^ 0x0F = 0; 0 ^ 0x0F = 15 is not below 8
  EXPECT_EQ(PackBytesThreshold(in, out, 3, 0, 1, 3), 3u);
  EXPECT_EQ(out[1], 200);

  int16_t values[9] = {9, 3, 7, 1, 8, 2, 6, 4, 5};
  // Only the two requested positions are checked against sorted order: of the values 1 to 9, index
  // 2 must hold 3 and index 6 must hold 7.
  ASSERT_EQ(OrderStatistics(values, 9, 6, 2), 1);
  EXPECT_EQ(values[2], 3);
  EXPECT_EQ(values[6], 7);
  // Positions run from 0 to 8, so 9 is refused.
  EXPECT_EQ(OrderStatistics(values, 9, 9, 2), 0);
}

// The same picture is turned by two separate routines, one for the 1-bit plane and one for the
// grey DIB, and the results must agree in size and in every pixel.
void PlaneTurnedByAnAngleMatchesTheDibTurn() {
  const int32_t W = 23, H = 11;
  // An irregular pattern with a solid column 2 has no symmetry that could hide a mirrored or
  // shifted result.
  auto ink = [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 == 0 || x == 2; };
  // Plane rows padded to 16 bits.
  const size_t rowBytes = (size_t(W) + 15) / 16 * 2;
  HGLOBAL plane = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, rowBytes * H);
  {
    LockedBlock p(plane);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (ink(x, y)) p.get()[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  // The same picture as a top-down grey DIB, whose rows are stored in the plane's order.
  HGLOBAL dib = MakeDib8(W, H, [&](int32_t x, int32_t y) { return ink(x, y) ? 0 : 255; });
  {
    LockedBlock b(dib);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(b.get());
    const size_t stride = (size_t(W) + 3) / 4 * 4;
    // The pixels follow the header and the palette; a colour count of 0 stands for 256 entries.
    uint8_t* rows = b.get() + 40 + 4 * (header->biClrUsed ? header->biClrUsed : 256);
    // Exchanging the rows and making the height negative belong together: either step alone would
    // turn the picture upside down. Of the 11 rows, row 5 stays in place.
    for (int32_t i = 0, j = H - 1; i < j; ++i, --j)
      std::swap_ranges(rows + size_t(i) * stride, rows + size_t(i + 1) * stride, rows + size_t(j) * stride);
    header->biHeight = -H;
  }
  for (double angle : {0.3, -1.1}) {
    // The plane has no header, so its size travels in these variables, and the turn updates them.
    int32_t w = W, h = H;
    // Each angle starts from fresh copies, so the second turn does not build on the first.
    HGLOBAL p = CopyGlobalBlock(plane), d = CopyGlobalBlock(dib);
    ASSERT_EQ(RotatePlaneByAngle(&p, &w, &h, angle), 0);
    ASSERT_EQ(RotateDibByAngle(d, angle), 0);
    DibPtr turned(DibFromHandle(d));
    ASSERT_EQ(w, DibWidth(turned.get()));
    ASSERT_EQ(h, DibHeight(turned.get()));
    const size_t stride = (size_t(w) + 15) / 16 * 2;
    ASSERT_EQ(platform::GlobalSize(p), stride * size_t(h));
    LockedBlock q(p);
    int inked = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool bit = (q.get()[size_t(y) * stride + size_t(x / 8)] >> (7 - x % 8)) & 1;
        ASSERT_EQ(bit, DibRow(turned.get(), y)[x] == 0) << angle << " " << x << "," << y;
        inked += bit;
      }
    // Two blank results would also match, so some ink must have survived.
    EXPECT_GT(inked, 10);
    platform::GlobalFree(p);
  }
  platform::GlobalFree(plane);
  platform::GlobalFree(dib);
}

// Reaches the DIB rows by two routes, straight from the plane and through one byte per pixel, and
// expects the same bits.
void BytesBackToDibBits() {
  CPageImage page;
  RandomPlane(page, 19, 5);
  std::vector<uint8_t> bytes(19 * 5);
  const auto plane = PlaneCopy(page);
  PlaneToBytes(bytes.data(), plane.data(), 19, 5);
  HGLOBAL h = nullptr;
  ASSERT_EQ(Create1BitDib(&h, 19, 5), 1);
  BITMAPINFOHEADER* header = nullptr;
  uint8_t* bits = nullptr;
  // This call leaves the block locked, since header and bits point into it; the unlock comes after
  // their last use.
  ASSERT_EQ(GetDibParts(h, &header, &bits), 1);
  // 19 pixels need 4 bytes in a DIB row, which is padded to 32 bits.
  std::vector<uint8_t> expected(4 * 5), got(4 * 5);
  PlaneToDibBits(expected.data(), plane.data(), 19, 5, header);
  BytesToDibBits(got.data(), bytes.data(), 19, 5, header);
  EXPECT_EQ(got, expected);
  platform::GlobalUnlock(h);
  platform::GlobalFree(h);
}

void OtsuOnAGreyDib() {
  // Width 5: each row has three bytes of padding, which the histogram skips.
  HGLOBAL h = MakeDib8(5, 4, [](int32_t x, int32_t y) { return (x + y) % 3 ? 200 + x : 30 + y; });
  // Dark pixels have levels 30..33 and light ones 200..204, so any threshold from 33 to 199
  // separates them.
  const int t = ThresholdGrayDibOtsu(h);
  EXPECT_GE(t, 33);
  EXPECT_LT(t, 200);
  DibPtr d(DibFromHandle(h));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(DibRow(d.get(), y)[x], (x + y) % 3 ? 255 : 30 + y);
  uint32_t flat[256] = {};
  flat[77] = 10;
  // With a single level there is nothing to split, and the threshold is 0.
  EXPECT_EQ(OtsuThreshold(flat), 0);
  HGLOBAL colour = MakeDib24(3, 3, [](int32_t, int32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
  EXPECT_EQ(ThresholdGrayDibOtsu(colour), -1);
  platform::GlobalFree(colour);
}

void TextStoreWalk() {
  // "A", a mark, a double-byte character, CR LF.
  const uint8_t good[] = {'A', 0x80, 0, 'B', 1, 0, 0x80, 0xB0, 0xA1, '\r', '\n', 0};
  int32_t count = 0;
  EXPECT_TRUE(CheckTextStore(good, 11, &count));
  // The 11 bytes hold five items: 1 for the letter, 6 for the mark from 0x80 to 0x80, 2 for the
  // double-byte character, and CR and LF counted singly.
  EXPECT_EQ(count, 5);
  // Ten bytes end on the CR, so its LF is missing and the text is rejected.
  EXPECT_FALSE(CheckTextStore(good, 10));
  // The limit of 64 is not reached: the count stops at the closing zero byte.
  EXPECT_EQ(CheckDbcsLength(good, 64), 5);
  const uint8_t loneCr[] = {'A', '\r', 'B', 0};
  const uint8_t loneLf[] = {'A', '\n', 0};
  const uint8_t openMark[] = {0x80, 0, 'B', 1, 0, 'x', 0};
  EXPECT_FALSE(CheckTextStore(loneCr, 3));
  EXPECT_FALSE(CheckTextStore(loneLf, 2));
  // The sixth byte of a mark must be 0x80 again; here it is 'x'.
  EXPECT_FALSE(CheckTextStore(openMark, 6));
  // This count does not check line ends, so the lone CR is one of three items.
  EXPECT_EQ(CheckDbcsLength(loneCr, 64), 3);
}

void RecordArraysAndPairs() {
  RecordArray20 array;
  uint8_t record[20];
  // Eleven records take the array past ten. Each is filled with its own number, so bytes damaged
  // while it grows would show.
  for (int i = 0; i < 11; ++i) {
    std::memset(record, i, sizeof record);
    RecordArrayAppend(array, record);
  }
  EXPECT_EQ(array.count, 11);
  EXPECT_EQ(array.capacity, 20);
  EXPECT_EQ(array.bytes[10 * 20 + 19], 10);
  const int32_t pairs[6] = {3, 0, 7, 1, 7, 2};
  // Pairs are compared by their first number. The second and third tie at 7 and the earlier wins;
  // an empty list gives -1.
  EXPECT_EQ(ArgMaxPair(pairs, 3), 1);
  EXPECT_EQ(ArgMaxPair(pairs, 0), -1);
  std::vector<std::string*> list{new std::string("a"), new std::string("b")};
  // The list owns its strings here: the call deletes them and empties the list, leaving no
  // dangling pointers.
  DeleteListObjects(list);
  EXPECT_TRUE(list.empty());
}

void PathParts() {
  std::string ext;
  EXPECT_EQ(GetFileExtension("C:\\scan\\page1.tif", ext), 1);
  EXPECT_EQ(ext, "tif");
  // The only dot is in the folder name, so the file has no extension.
  EXPECT_EQ(GetFileExtension("C:\\scan.d\\page1", ext), 0);
  EXPECT_EQ(FindLastChar("a.b.c", '.'), 3);
  EXPECT_EQ(FindLastChar("abc", '.'), -1);
  std::string p = "C:\\scan\\page1.tif";
  PathReplaceExtension(p, ".PST");
  EXPECT_EQ(p, "C:\\scan\\page1.PST");
  char buf[64];
  // The char versions cut the path in place, so the buffer is filled again before each call.
  std::strcpy(buf, "C:\\scan\\page1.tif");
  EXPECT_EQ(PathToFileName(buf), 1);
  EXPECT_STREQ(buf, "page1");
  std::strcpy(buf, "C:\\scan\\page1.tif");
  EXPECT_EQ(PathToFolder(buf), 1);
  EXPECT_STREQ(buf, "C:\\scan\\");
  std::strcpy(buf, "page1.tif");
  // Without a folder the result is 0 and the buffer is emptied, not left holding the file name.
  EXPECT_EQ(PathToFolder(buf), 0);
  EXPECT_STREQ(buf, "");
  std::string s = "/home/u/a.b/page";
  // The dot of the folder "a.b" is not taken for an extension; the string ends up empty.
  EXPECT_EQ(PathToExtensionStr(s), 1);
  EXPECT_EQ(s, "");
  s = "/home/u/.tif";
  // A name that is nothing but an extension has no file name to return.
  EXPECT_EQ(PathToFileNameStr(s), 0);
  s = "/home/u/page.tif";
  EXPECT_EQ(PathToFolderStr(s), 1);
  EXPECT_EQ(s, "/home/u/");
  // The digits are cut after eight characters, the letters after nine.
  EXPECT_EQ(ShortIdFromPath("C:\\x\\1234567890.jpg"), "12345678");
  EXPECT_EQ(ShortIdFromPath("C:\\x\\ABCDEFGHIJK.jpg"), "ABCDEFGHI");
  // A name without a number gets _000; one that has a number is counted up.
  EXPECT_EQ(NextNumberedName("C:\\x\\out.txt"), "C:\\x\\out_000.txt");
  EXPECT_EQ(NextNumberedName("C:\\x\\out_041.txt"), "C:\\x\\out_042.txt");
  // The three digits wrap round from 999 to 000 and never grow to four.
  EXPECT_EQ(IncrementNumberSuffix("out_999"), "out_000");
  EXPECT_FALSE(HasNumberSuffix("out_04a"));
  // This variant needs no underscore and counts the digits at the end of the name, with carry: 009
  // becomes 010.
  EXPECT_EQ(IncrementNameDigits("/d/scan009.tif"), "/d/scan010.tif");
  EXPECT_EQ(IncrementNameDigits("/d/scan999.tif"), "/d/scan000.tif");
}

void NumberedAndWritableFiles() {
  TempDir dir;
  // A folder in the way: the next name is used.
  ASSERT_TRUE(platform::MakeDirectories(dir.File("out.txt")));
  std::string path = dir.File("out.txt");
  ASSERT_EQ(MakeWritableFileName(path, nullptr), 1);
  EXPECT_EQ(path, dir.File("out_000.txt"));
  // An existing file is emptied.
  std::ofstream(dir.File("full.txt")) << "old text";
  path = dir.File("full.txt");
  ASSERT_EQ(MakeWritableFileName(path, nullptr), 1);
  EXPECT_EQ(fs::file_size(path), 0u);
  // A folder that does not exist: every name fails, the message names the last one.
  path = dir.File("none/x.txt");
  std::string message;
  // The numbered names are tried up to _999 before the call gives up.
  EXPECT_EQ(MakeWritableFileName(path, &message), 0);
  // rfind with position 0 tests for a prefix, so the message must begin with the full path.
  EXPECT_EQ(message.rfind(dir.File("none/x_999.txt"), 0), 0u);
  EXPECT_GT(message.size(), path.size() + 10);

  std::ofstream(dir.File("scan001.tif")) << "x";
  std::ofstream(dir.File("scan002.tif")) << "x";
  path = dir.File("scan000.tif");
  // The given number is only the starting point: scan000 is free but not chosen, and 001 and 002
  // exist, so 003 is the result.
  ASSERT_EQ(FindFreeNumberedName(path), 1);
  EXPECT_EQ(path, dir.File("scan003.tif"));
}

void FoldersRemovedAndOutputPaths() {
  TempDir dir, outside;
  std::ofstream(outside.File("keep.txt")) << "x";
  ASSERT_TRUE(platform::MakeDirectories(dir.File("tree/a/b")));
  std::ofstream(dir.File("tree/a/b/f.txt")) << "x";
  // The link leads out of the tree. Deleting must remove the link itself and not follow it, or
  // keep.txt would be lost.
  fs::create_directory_symlink(outside.Path(), dir.File("tree/link"));
  EXPECT_EQ(DeleteFolder(dir.File("tree")), 1);
  EXPECT_FALSE(fs::exists(dir.File("tree")));
  EXPECT_TRUE(fs::exists(outside.File("keep.txt")));
  EXPECT_EQ(DeleteFolder(dir.File("tree")), 0);
  // The root, a path that resolves to it, the current folder and an empty path are all refused
  // before anything is removed.
  EXPECT_EQ(DeleteFolder("/"), 0);
  EXPECT_EQ(DeleteFolder("/tmp/.."), 0);
  EXPECT_EQ(DeleteFolder("."), 0);
  EXPECT_EQ(DeleteFolder(""), 0);

  platform::SetProgramFolder(dir.Path());
  EXPECT_EQ(OutputXmlPath("sheet1"), platform::ProgramFolder() + "/output/sheet1.XML");
  // The name must be a plain file name; one that climbs out of the output folder gives an empty
  // path.
  EXPECT_EQ(OutputXmlPath("../sheet1"), "");
  // The program folder is shared by the whole process, so it is reset for the cases that follow.
  platform::SetProgramFolder("");
}

const Case kCases[] = {
    {"QuarterTurnsOfAOneBitPage", QuarterTurnsOfAOneBitPage},
    {"QuarterTurnOfAGreyPageTurnsItsDibAndPlane", QuarterTurnOfAGreyPageTurnsItsDibAndPlane},
    {"MarginAddsFortyPixelsOfPaper", MarginAddsFortyPixelsOfPaper},
    {"CropAndCompactKeepTheRectangle", CropAndCompactKeepTheRectangle},
    {"ScaledCopyTakesTheNearestPixels", ScaledCopyTakesTheNearestPixels},
    {"RectanglesAndTheArrowHead", RectanglesAndTheArrowHead},
    {"AllocPlaneAndRecordAccessors", AllocPlaneAndRecordAccessors},
    {"ColourDropOutMakesTheDibGrey", ColourDropOutMakesTheDibGrey},
    {"PixelCopiesBytesAndWhitening", PixelCopiesBytesAndWhitening},
    {"DensityAndBandProfiles", DensityAndBandProfiles},
    {"LinesInThePlaneAndInTheDib", LinesInThePlaneAndInTheDib},
    {"PlaneAsTiffAndSmallBlockHelpers", PlaneAsTiffAndSmallBlockHelpers},
    {"PlaneTurnedByAnAngleMatchesTheDibTurn", PlaneTurnedByAnAngleMatchesTheDibTurn},
    {"BytesBackToDibBits", BytesBackToDibBits},
    {"OtsuOnAGreyDib", OtsuOnAGreyDib},
    {"TextStoreWalk", TextStoreWalk},
    {"RecordArraysAndPairs", RecordArraysAndPairs},
    {"PathParts", PathParts},
    {"NumberedAndWritableFiles", NumberedAndWritableFiles},
    {"FoldersRemovedAndOutputPaths", FoldersRemovedAndOutputPaths},
};

class PageHelpers : public ::testing::TestWithParam<Case> {};

// Each table entry becomes a test of its own, so one failing case does not keep the others from
// running.
TEST_P(PageHelpers, MainPath) { GetParam().run(); }

// The function's name becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PageHelpers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
