// Tests of the shared picture, path and text helpers.
#include "area/image_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

// The function returns 0 on success and changes the DIB behind the handle, so the same handle is
// read again after each turn. The copy taken beforehand is the reference.
TEST(RotateDibByAngle, ZeroKeepsAndQuarterTurnSwapsTheSize) {
  for (const uint32_t kind : {kDibRgb24, kDibGray8}) {
    DibPtr d = RandomDib(kind, 100, 40);
    DibPtr copy(DibCopyRect(d.get(), nullptr, kDibMemMoveable));
    HGLOBAL h = DibToHandle(d.release());
    ASSERT_EQ(RotateDibByAngle(h, 0.0), 0);
    {
      DibPtr same(DibFromHandle(h));
      ExpectSamePixels(copy.get(), same.get());
      // Ownership goes back to the handle here; otherwise the end of the scope would free the
      // block that the next turn works on.
      h = DibToHandle(same.release());
    }
    ASSERT_EQ(RotateDibByAngle(h, M_PI / 2), 0);
    DibPtr turned(DibFromHandle(h));
    ASSERT_TRUE(turned);
    EXPECT_EQ(DibWidth(turned.get()), 40);
    EXPECT_EQ(DibHeight(turned.get()), 100);
    // A positive angle turns a bottom-up DIB clockwise on the screen: source row 0 becomes the
    // right-hand column. The centres are (50, 20) and (20, 50), so the turn maps the destination
    // pixel (x, y) to the source pixel (y + 1, 39 - x).
    for (int32_t y = 0; y < 99; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        // Rows stop at y = 98 because y = 99 would need source column 100, one past the last.
        // Destination (39, 0) takes source (1, 0), and (0, 0) takes (1, 39).
        uint8_t a[3], b[3];
        DibGetPixel(copy.get(), a, y + 1, 39 - x);
        DibGetPixel(turned.get(), b, x, y);
        ASSERT_EQ(std::memcmp(a, b, 3), 0) << kind << ": " << x << "," << y;
      }
  }
}

TEST(RotateDibByAngle, RefusesOtherDepthsAndKeepsThemUnchanged) {
  for (uint32_t kind : {kDibPal1, kDibPal4, kDib565}) {
    DibPtr d = RandomDib(kind, 10, 10);
    HGLOBAL h = DibToHandle(d.release());
    const size_t size = platform::GlobalSize(h);
    // A refusal returns 1 and leaves the handle with the caller, who still has to free it. The
    // block size is what is compared afterwards.
    EXPECT_EQ(RotateDibByAngle(h, 0.3), 1);
    EXPECT_EQ(platform::GlobalSize(h), size);
    platform::GlobalFree(h);
  }
  EXPECT_EQ(RotateDibByAngle(nullptr, 0.3), 1);
}

TEST(RotateDibByAngle, AShortPaletteKeepsTheRowsInPlace) {
  // 8-bit DIB with a 4-entry palette: after the turn the rows follow a full palette.
  const RGBQUAD pal[4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
  DibPtr d(DibCreate(kDibPal8, 8, 4, pal, 4, 0, 0, kDibMemMoveable));
  // The indices stay within 0 to 3, the entries that the short palette has. The pixels start at
  // byte 40 + 16 = 56, whereas behind a full palette they start at 40 + 1024 = 1064.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) DibRow(d.get(), y)[x] = uint8_t((x + y) % 4);
  DibPtr copy(DibCopyRect(d.get(), nullptr, kDibMemMoveable));
  HGLOBAL h = DibToHandle(d.release());
  ASSERT_EQ(RotateDibByAngle(h, 0.0), 0);
  DibPtr back(DibFromHandle(h));
  ASSERT_TRUE(back);
  ExpectSamePixels(copy.get(), back.get());
}

TEST(OneBitDib, PlaneToDibBitsInvertsOnlyForADarkFirstEntry) {
  const int32_t w = 10, h = 3;
  // Ten pixels take 2 bytes per plane row: row 0 has only pixels 0 and 9 set, row 1 is empty and
  // row 2 is full. The DIB rows are padded to 4 bytes.
  const uint8_t plane[] = {0x80, 0x40, 0x00, 0x00, 0xFF, 0xC0};
  HGLOBAL dib = nullptr;
  ASSERT_EQ(Create1BitDib(&dib, w, h), 1);
  BITMAPINFOHEADER* header;
  uint8_t* bits;
  ASSERT_EQ(GetDibParts(dib, &header, &bits), 1);
  // The pixels follow the 40-byte header and two palette entries of 4 bytes each.
  EXPECT_EQ(bits, reinterpret_cast<uint8_t*>(header) + 48);
  PlaneToDibBits(bits, plane, w, h, header);
  EXPECT_EQ(bits[2 * 4], 0x80) << "plane row 0 is the last DIB row, not inverted";
  BITMAPINFOHEADER dark = *header;
  std::vector<uint8_t> withPalette(48);
  std::memcpy(withPalette.data(), &dark, 40);  // palette entry 0 black (zeros)
  // Only the header argument changes; the pixels still go to the same DIB. With a black first
  // entry, 0x80 is stored inverted as 0x7F.
  PlaneToDibBits(bits, plane, w, h, reinterpret_cast<BITMAPINFOHEADER*>(withPalette.data()));
  EXPECT_EQ(bits[2 * 4], 0x7F);
  platform::GlobalUnlock(dib);
  platform::GlobalFree(dib);
  uint8_t bytes[10 * 3];
  // Each pixel becomes one byte without row padding, a set bit giving 0 and a clear bit 255.
  PlaneToBytes(bytes, plane, w, h);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 255);
  EXPECT_EQ(bytes[9], 0) << "pixel 9 of row 0 is the second bit of byte 1";
}

TEST(PathParts, ExtensionAndStripping) {
  struct Case {
    const char* path;
    const char* extension;
    const char* stripped;
  } cases[] = {
      {"C:\\scan\\page1.tif", ".tif", "C:\\scan\\page1"},
      {"C:\\scan.d\\page", "", "C:\\scan.d\\page"},
      {"/tmp/a.b/c.jpeg", ".jpeg", "/tmp/a.b/c"},
      {"name.", ".", "name"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The char versions edit the buffer in place, so the path is copied in again before the second
    // call. A dot in a folder name does not count as the start of an extension.
    char buf[300];
    std::strcpy(buf, c.path);
    EXPECT_EQ(PathToExtension(buf), 1);
    EXPECT_STREQ(buf, c.extension) << c.path;
    std::strcpy(buf, c.path);
    PathStripExtension(buf);
    EXPECT_STREQ(buf, c.stripped) << c.path;
    std::string s = c.path;
    PathStripExtensionStr(s);
    EXPECT_EQ(s, c.stripped);
  }
}

TEST(TextConversion, WideWithBomAndPerUnitUtf8) {
  // The literal is split because "\xA1A" would be read as one longer hex escape. In code page 936
  // the bytes B0 A1 are the single character U+554A.
  char16_t* wide = MultiByteToWideAlloc("\xB0\xA1" "A", 936, 1);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0xFEFF);
  EXPECT_EQ(wide[1], 0x554A);
  EXPECT_EQ(wide[2], u'A');
  EXPECT_EQ(wide[3], 0);
  delete[] wide;
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"\u00E9", "\xC3\xA9"},
      {u"\u4E2D", "\xE4\xB8\xAD"},
      {u"A", "A"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},  // each half of a surrogate pair by itself
  };
  // The surrogate pair D83D DE00 gives two sequences of 3 bytes, where standard UTF-8 would have
  // one of 4 bytes.
  for (const auto& c : cases) {
    char* utf8 = WideToUtf8Alloc(c.in.c_str());
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8), c.out);
    delete[] utf8;
  }
  // Empty text gives null just as a null pointer does, so callers cannot tell the two apart.
  EXPECT_EQ(WideToUtf8Alloc(u""), nullptr);
  EXPECT_EQ(WideToUtf8Alloc(nullptr), nullptr);
  std::string big(size_t(kMaxWideChars), 'a');
  EXPECT_EQ(MultiByteToWideAlloc(big.c_str(), 936, 0), nullptr) << "over the limit with its terminator";
}

}  // namespace
