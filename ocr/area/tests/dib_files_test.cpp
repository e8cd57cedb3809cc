// Tests of the DIB file writers, read back through the convert.dll reader.
#include "area/dib_writers.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "convert/convert.h"
#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

// Gives null both when the reader returns no handle and when the handle can't be turned into a
// DIB. In the second case the memory still belongs to this function and is freed here; otherwise
// the returned DibPtr owns it.
DibPtr ReadBack(const std::string& path) {
  HGLOBAL h = Bmp2HDIB(0, path.c_str(), 0);
  if (!h) return nullptr;
  DibObject* d = DibFromHandle(h);
  if (!d) platform::GlobalFree(h);
  return DibPtr(d);
}

// One way of deriving a picture from a const source. The result of apply belongs to the caller,
// which wraps it in a DibPtr, so an entry must return a new object and not the source itself.
struct Transform {
  const char* name;
  std::function<DibObject*(const DibObject*)> apply;
};

// The first entry makes a full copy instead of handing back its argument, because the test deletes
// each result while the source is still needed for the next entry.
const Transform kTransforms[] = {
    {"as made", [](const DibObject* d) { return DibCopyRect(d, nullptr, kDibMemMoveable); }},
    {"clockwise", [](const DibObject* d) { return DibRotate90(d, 0); }},
    {"counter-clockwise", [](const DibObject* d) { return DibRotate90(d, 1); }},
    {"mirrored", [](const DibObject* d) { return DibFlip(d, 0); }},
    {"upside down", [](const DibObject* d) { return DibFlip(d, 1); }},
    {"half turn", [](const DibObject* d) { return DibFlip(d, 2); }},
    {"grey", [](const DibObject* d) { return DibToGray8(d); }},
    {"colour", [](const DibObject* d) { return DibToRgb24(d); }},
};

// The picture read back is compared with the transformed one, not with the source, so this checks
// the writers on the row layouts the transforms produce, not whether a turn or mirror is itself
// right.
TEST(DibFiles, EveryDepthConvertedTurnedMirroredWrittenAndReadBackEqual) {
  TempDir dir;
  const uint32_t kinds[] = {kDibPal1, kDibPal4, kDibGray4, kDibPal8, kDibGray8, kDib555, kDib565, kDibRgb24, kDibRgb32};
  const struct {
    int format;
    const char* ext;
  } formats[] = {{kDibFormatBmp, "bmp"}, {kDibFormatTiff, "tif"}, {kDibFormatPng, "png"}, {kDibFormatPnm, "ppm"}};
  for (uint32_t kind : kinds) {
    // 29 pixels end inside a byte at 1 bit (3 bytes and 5 bits) and at 4 bits (14 and a half
    // bytes), and a 24-bit row is 87 bytes, one short of the DIB's 4-byte alignment. The quarter
    // turns make rows of 13 pixels, again uneven.
    DibPtr source = RandomDib(kind, 29, 13, kind);
    for (const Transform& t : kTransforms) {
      DibPtr d(t.apply(source.get()));
      ASSERT_TRUE(d) << kind << " " << t.name;
      for (const auto& f : formats) {
        const std::string path = dir.File("pic." + std::string(f.ext));
        // The depth is taken from the transformed picture, not from kind: a 555 or 565 source that
        // was converted to grey or colour is no longer 16-bit and must be accepted by TIFF and
        // PNG.
        const bool sixteen = DibBitCount(d.get()) == 16;
        const int written = DibSave(d.get(), path.c_str(), f.format, nullptr);
        if (sixteen && (f.format == kDibFormatTiff || f.format == kDibFormatPng)) {
          EXPECT_EQ(written, 0) << "16-bit pictures are refused by " << f.ext;
          continue;
        }
        ASSERT_EQ(written, 1) << kind << " " << t.name << " " << f.ext;
        DibPtr back = ReadBack(path);
        ASSERT_TRUE(back) << kind << " " << t.name << " " << f.ext;
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << t.name << ", " << f.ext);
        ExpectSamePixels(d.get(), back.get());
      }
    }
  }
}

TEST(DibFiles, JpegKeepsThePictureWithinCodingLoss) {
  TempDir dir;
  // The factors keep the ramps inside a byte: x * 4 ends at 252 and y * 5 at 235. A wrap would
  // make a hard edge, where JPEG loss could exceed the tolerance of 12 used below.
  HGLOBAL h = MakeDib24(64, 48, [](int x, int y) { return std::array<int, 3>{x * 4, y * 5, 128}; }, 11811);
  DibPtr colour(DibFromHandle(h));
  DibPtr grey(DibToGray8(colour.get()));
  for (const DibObject* d : {colour.get(), grey.get()}) {
    const std::string path = dir.File("pic.jpg");
    ASSERT_EQ(DibSave(d, path.c_str(), kDibFormatJpeg, nullptr), 1);
    DibPtr back = ReadBack(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, d->kind) << "grey stays grey, colour stays colour";
    ExpectSamePixels(d, back.get(), 12);
    EXPECT_EQ(back->memory->info->biXPelsPerMeter, 11811) << "300 dpi kept";
  }
}

TEST(DibFiles, JpegOptions) {
  TempDir dir;
  const std::string path = dir.File("pic.jpg");
  DibPtr one = RandomDib(kDibPal1, 16, 16);
  ASSERT_EQ(DibSave(one.get(), path.c_str(), kDibFormatJpeg, nullptr), 1);
  EXPECT_EQ(ReadBack(path)->kind, kDibGray8) << "a 1-bit picture becomes a grey JPEG";
  const DibJpegOptions odd{7, 150};
  // The 1-bit picture that became grey without options becomes 24-bit here, so given options
  // override the choice made from the picture's depth.
  ASSERT_EQ(DibSave(one.get(), path.c_str(), kDibFormatJpeg, &odd), 1);
  EXPECT_EQ(ReadBack(path)->kind, kDibRgb24) << "an unknown mode means colour";
  const DibJpegOptions grey{2, 90};
  DibPtr colour = RandomDib(kDibRgb24, 16, 16);
  ASSERT_EQ(DibSave(colour.get(), path.c_str(), kDibFormatJpeg, &grey), 1);
  EXPECT_EQ(ReadBack(path)->kind, kDibGray8);
}

// The zero defaults are also what ReadTags returns for a file that won't open. No expected
// compression is 0, so such a file fails the comparison.
struct TiffTags {
  uint16_t compression = 0, photometric = 0, bps = 0, spp = 0;
  bool colormap = false;
};

TiffTags ReadTags(const std::string& path) {
  TiffTags t;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return t;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bps);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
  uint16_t *r, *g, *b;
  // The three pointers refer to libtiff's own tables, which are gone after TIFFClose, so just the
  // presence of the tag is kept.
  t.colormap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1;
  TIFFClose(tif);
  return t;
}

TEST(DibFiles, TiffTagsByDepth) {
  TempDir dir;
  const std::string path = dir.File("pic.tif");
  struct Case {
    uint32_t kind;
    uint16_t compression, photometric, bps, spp;
    bool colormap;
  } cases[] = {
      {kDibPal1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1, false},
      {kDibGray4, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 4, 1, false},
      {kDibPal4, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 4, 1, true},
      {kDibGray8, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 8, 1, false},
      {kDibPal8, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 8, 1, true},
      {kDibRgb24, COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3, false},
      {kDibRgb32, COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3, false},
  };
  for (const Case& c : cases) {
    DibPtr d = RandomDib(c.kind, 20, 10);
    ASSERT_EQ(DibSaveTiff(d.get(), path.c_str(), nullptr), 1) << c.kind;
    const TiffTags t = ReadTags(path);
    EXPECT_EQ(t.compression, c.compression) << c.kind;
    EXPECT_EQ(t.photometric, c.photometric) << c.kind;
    EXPECT_EQ(t.bps, c.bps) << c.kind;
    EXPECT_EQ(t.spp, c.spp) << c.kind;
    EXPECT_EQ(t.colormap, c.colormap) << c.kind;
  }
  // The last case left a file at this path; without removing it the existence check below would
  // fail even if the refused save wrote nothing.
  std::filesystem::remove(path);
  DibPtr sixteen = RandomDib(kDib565, 8, 8);
  EXPECT_EQ(DibSaveTiff(sixteen.get(), path.c_str(), nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "no file for a refused depth";
}

// LZW strips long enough to pass every code width and to fill the string table several times,
// in strips of a few rows and in one strip for the whole picture, read back by libtiff.
TEST(DibFiles, LzwStripsOfEveryCodeWidthReadBackExact) {
  TempDir dir;
  const std::string path = dir.File("pic.tif");
  // Both random lambdas draw from this one generator, so a second call for the same pixel gives
  // another value. That is harmless because levels are drawn once, while a picture is built, and
  // the finished picture is what gets compared.
  std::mt19937 random(5);
  std::normal_distribution<double> grain(0.0, 4.0);
  const struct {
    const char* name;
    std::function<int(int, int)> level;
  } pictures[] = {
      {"noise", [&](int, int) { return int(random() & 255); }},
      {"paper grain", [&](int x, int y) { return std::clamp(int(std::lround(220 + grain(random))), 0, 255) - ((x / 7 + y / 5) % 9 == 0 ? 150 : 0); }},
      {"flat", [](int, int) { return 255; }},
      {"gradient", [](int x, int y) { return (x + y) & 255; }},
  };
  // 100000 exceeds the pictures' 40 and 17 rows as well as their 99,400 and 61,353 bytes of
  // pixels. Noise needs nearly one code per byte, so a single strip of the grey picture fills the
  // 12-bit table about 25 times.
  const DibTiffOptions wholeStrip{100000};
  for (const auto& p : pictures) {
    DibPtr grey(DibFromHandle(MakeDib8(2485, 40, p.level)));
    DibPtr colour(DibFromHandle(MakeDib24(1203, 17, [&](int x, int y) {
      // The channels differ so that a mix-up of samples shows: the second swaps x and y and the
      // third is one pixel ahead. For the gradient at (255, 0) this gives 255, 255, 0.
      return std::array<int, 3>{p.level(x, y), p.level(y, x), p.level(x + 1, y)};
    })));
    for (const DibObject* d : {grey.get(), colour.get()})
      for (const DibTiffOptions* options : {static_cast<const DibTiffOptions*>(nullptr), &wholeStrip}) {
        SCOPED_TRACE(testing::Message() << p.name << ", " << DibBitCount(d) << " bits, "
                                        << (options ? "one strip" : "default strips"));
        ASSERT_EQ(DibSaveTiff(d, path.c_str(), options), 1);
        EXPECT_EQ(ReadTags(path).compression, COMPRESSION_LZW);
        DibPtr back = ReadBack(path);
        ASSERT_TRUE(back);
        ExpectSamePixels(d, back.get());
      }
  }
  // The smallest strip: a single data byte, so the encoder has to finish right after its first
  // code.
  DibPtr dot(DibFromHandle(MakeDib8(1, 1, [](int, int) { return 77; })));
  ASSERT_EQ(DibSaveTiff(dot.get(), path.c_str(), nullptr), 1);
  DibPtr back = ReadBack(path);
  ASSERT_TRUE(back);
  ExpectSamePixels(dot.get(), back.get());
}

TEST(DibFiles, OneBitTiffSetBitIsTheDarkerColour) {
  TempDir dir;
  const std::string path = dir.File("pic.tif");
  // The same picture, once with {black, white} and once with {white, black}.
  const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const RGBQUAD whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  for (const RGBQUAD* pal : {blackWhite, whiteBlack}) {
    BITMAPINFOHEADER h{40, 16, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    DibPtr d(DibCreateFromHeader(&h, pal, kDibMemMoveable));
    const bool dark0 = pal == blackWhite;
    DibRow(d.get(), 0)[0] = dark0 ? 0x0F : 0xF0;  // pixels 0..3 black either way
    DibRow(d.get(), 0)[1] = dark0 ? 0xFF : 0x00;  // pixels 8..15 white
    ASSERT_EQ(DibSaveTiff(d.get(), path.c_str(), nullptr), 1);
    // The stored bits are read directly with libtiff. ReadBack would give the right colours for
    // either polarity as long as the tag agreed with the bits, and so could not tell which one was
    // written.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint8_t line[8] = {};
    ASSERT_EQ(TIFFReadScanline(tif, line, 0, 0), 1);
    TIFFClose(tif);
    EXPECT_EQ(line[0], 0xF0) << "MinIsWhite: set bits are black";
    EXPECT_EQ(line[1], 0x00);
  }
}

TEST(DibFiles, PnmAsciiLineBreaksAndDispatch) {
  TempDir dir;
  const std::string path = dir.File("pic.ppm");
  DibPtr d = RandomDib(kDibRgb24, 13, 2);
  const DibPnmOptions ascii{3, "made by a test"};
  ASSERT_EQ(DibSavePnm(d.get(), path.c_str(), &ascii), 1);
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // rfind with start position 0 can match at the very beginning or not at all, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("P3\n# made by a test\n13 2\n255\n", 0), 0u);
  // Per row: breaks after pixels 6 and 12; the 13th pixel ends without one.
  int breaks = 0;
  for (char c : text) breaks += c == '\n';
  // Four line ends belong to the header (P3, comment, size, 255) and two to each of the 2 rows, 8
  // in all.
  EXPECT_EQ(breaks, 4 + 2 * 2);
  for (int format : {0, 3, 6, 8}) EXPECT_EQ(DibSave(d.get(), dir.File("x").c_str(), format, nullptr), 0);
  EXPECT_EQ(DibSave(nullptr, path.c_str(), kDibFormatBmp, nullptr), 0);
  EXPECT_EQ(DibSave(d.get(), nullptr, kDibFormatBmp, nullptr), 0);
}

TEST(DibFiles, WritersFailCleanlyOnAPathThatCannotBeCreated) {
  // 24-bit colour is a depth that all five writers accept, so a result of 0 comes from the missing
  // folder and not from a refused picture.
  DibPtr d = RandomDib(kDibRgb24, 8, 8);
  for (int format : {kDibFormatBmp, kDibFormatJpeg, kDibFormatTiff, kDibFormatPng, kDibFormatPnm})
    EXPECT_EQ(DibSave(d.get(), "/nonexistent-folder/pic", format, nullptr), 0) << format;
}

}  // namespace
