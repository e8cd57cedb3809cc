// The shared BMP reader under each reader's rules, the writers read back, and the JPEG codec.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"

namespace {

namespace fs = std::filesystem;
using namespace picturefiles;

// Tests the BMP header parser, the BMP writers and reader, and the JPEG codec on data made in
// memory or in a temporary folder. The BMP rule cases start from a small valid file, patch single
// fields or cut its end, and parse it under different sets of rules. Written BMP files must come
// back byte for byte, while JPEG pixels are compared within a tolerance because the coding is
// lossy.
void Put16(std::string& b, size_t at, uint32_t v) { b[at] = char(v); b[at + 1] = char(v >> 8); }
void Put32(std::string& b, size_t at, uint32_t v) {
  // The low byte goes first, as BMP stores its fields: 300 is 0x012C and becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// A 4 x 3 file of the given depth with `paletteEntries` 4-byte entries after the info header,
// `gap` bytes between them and the pixels, bfOffBits pointing at the pixels.
struct Bmp {
  int bits = 24;
  int paletteEntries = 0;
  int gap = 0;
  int32_t height = 3;
  uint32_t headerSize = 40;
  std::string bytes;

  // Call this after setting the fields and before Set32, Set16 or Cut: it lays out all the bytes
  // afresh and would wipe out their changes.
  Bmp& Build() {
    const int w = 4, h = height < 0 ? -height : height;
    const size_t stride = BmpStride(w, bits);
    const size_t headerEnd = 14 + headerSize;
    // An 8-bit file with a full palette has its pixels at 14 + 40 + 256 * 4 = 1078, the offset the
    // cases below expect.
    const size_t pixels = headerEnd + size_t(paletteEntries) * 4 + size_t(gap);
    bytes.assign(pixels + stride * size_t(h), '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, uint32_t(bytes.size()));
    Put32(bytes, 10, uint32_t(pixels));
    Put32(bytes, 14, headerSize);
    if (headerSize == 12) {  // the core header: 16-bit fields
      Put16(bytes, 18, uint32_t(w));
      Put16(bytes, 20, uint32_t(h));
      Put16(bytes, 22, 1);
      Put16(bytes, 24, uint32_t(bits));
    } else {
      Put32(bytes, 18, uint32_t(w));
      // The signed height is stored, so -3 marks a top-down file, while h keeps the magnitude for
      // computing sizes.
      Put32(bytes, 22, uint32_t(height));
      Put16(bytes, 26, 1);
      Put16(bytes, 28, uint32_t(bits));
    }
    for (size_t i = pixels; i < bytes.size(); ++i) bytes[i] = char(i);
    return *this;
  }
  Bmp& Set32(size_t at, uint32_t v) { Put32(bytes, at, v); return *this; }
  Bmp& Set16(size_t at, uint32_t v) { Put16(bytes, at, v); return *this; }
  // The header keeps the sizes written by Build, so the file ends before the pixels it promises. n
  // must not exceed the current length.
  Bmp& Cut(size_t n) { bytes.resize(bytes.size() - n); return *this; }
};

// The string is viewed in place, so no copy is made; its length is passed twice, as the size of
// the view and as an argument of its own.
BmpCheck Parse(const std::string& bytes, const BmpRules& rules, BmpLayout& layout) {
  return ParseBmpHeaders(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                         bytes.size(), rules, layout);
}

BmpRules Sheet24() {  // as the image library reads sheets
  BmpRules r;
  r.depths = BmpDepths({24});
  r.coreHeader = false;
  r.bitFields = false;
  r.rowOrder = BmpRowOrder::kRefuseTopDown;
  return r;
}
BmpRules Dib() {  // as the photo-editing classes read pictures
  BmpRules r;
  r.depths = BmpDepths({1, 4, 8, 24});
  r.coreHeader = false;
  // Lifts the limit on the info header: a 200-byte one is accepted with pixels at 14 + 200 = 214,
  // where the default rules refuse it.
  r.largestHeader = UINT32_MAX;
  r.bitFields = false;
  r.rowOrder = BmpRowOrder::kRefuseTopDown;
  // The palette's end is a lower bound, not a fixed place: an offset of 62 after an 8-byte gap is
  // honoured, but 20, inside the headers, gives way to 1078.
  r.pixelStart = BmpPixelStart::kAfterPalette;
  // The palette length comes from biClrUsed: 2 gives two entries and pixels at 54 + 2 * 4 = 62. At
  // 8 bits a count of 300 is refused here, whereas the default rules settle for 256.
  r.paletteSize = BmpPaletteSize::kColoursUsed;
  return r;
}
BmpRules Fitting() {  // as the mark fitting reads sheets
  BmpRules r;
  r.depths = BmpDepths({24});
  r.checkHeaderSize = false;
  r.checkPlanes = false;
  // A height of -3 is read as 3 with topDown left false, so the rows are taken as if the bottom
  // one came first.
  r.rowOrder = BmpRowOrder::kTopDownAsBottomUp;
  // Pixels are taken from 54 whatever bfOffBits says, so in the file with an 8-byte gap they start
  // at 54 and not at 62.
  r.pixelStart = BmpPixelStart::kAfterInfoHeader;
  return r;
}

TEST(BmpRules, EachReaderKeepsItsOwnRules) {
  struct Case {
    const char* what;
    Bmp file;
    BmpRules rules;
    BmpCheck check;
    uint64_t pixelOffset = 0;  // when accepted
    int paletteEntries = 0;
    bool topDown = false;
  };
  auto file = [](int bits, int entries, int gap) {
    Bmp b;
    b.bits = bits;
    b.paletteEntries = entries;
    b.gap = gap;
    // Build returns a reference to the local b, but the lambda's deduced return type is plain Bmp,
    // so a copy leaves and nothing dangles.
    return b.Build();
  };
  Bmp topDown;
  topDown.height = -3;
  topDown.Build();
  Bmp core;
  core.headerSize = 12;
  core.Build();
  Bmp longHeader;
  longHeader.headerSize = 200;
  longHeader.Build();
  Case cases[] = {
      {"plain 24 bits", file(24, 0, 0), BmpRules{}, BmpCheck::kOk, 54},
      {"plain 24 bits, sheet", file(24, 0, 0), Sheet24(), BmpCheck::kOk, 54},
      {"8 bits, sheet", file(8, 256, 0), Sheet24(), BmpCheck::kRefused},
      {"8 bits, any", file(8, 256, 0), BmpRules{}, BmpCheck::kOk, 1078, 256},
      {"8 bits, dib", file(8, 256, 0), Dib(), BmpCheck::kOk, 1078, 256},
      {"16 bits, dib", file(16, 0, 0), Dib(), BmpCheck::kRefused},
      {"gap before the pixels", file(24, 0, 8), BmpRules{}, BmpCheck::kOk, 62},
      {"gap, dib honours bfOffBits", file(24, 0, 8), Dib(), BmpCheck::kOk, 62},
      {"gap, fitting reads at 54", file(24, 0, 8), Fitting(), BmpCheck::kOk, 54},
      {"bfOffBits inside the headers", file(24, 0, 0).Set32(10, 20), BmpRules{}, BmpCheck::kRefused},
      {"bfOffBits inside, dib reads after the palette", file(8, 256, 0).Set32(10, 20), Dib(),
       BmpCheck::kOk, 1078, 256},
      {"biClrUsed 300, any", file(8, 256, 0).Set32(46, 300), BmpRules{}, BmpCheck::kOk, 1078, 256},
      {"biClrUsed 300, dib", file(8, 256, 0).Set32(46, 300), Dib(), BmpCheck::kRefused},
      {"biClrUsed 2, dib", file(8, 2, 0).Set32(46, 2), Dib(), BmpCheck::kOk, 62, 2},
      {"short palette told by bfOffBits", file(8, 2, 0), BmpRules{}, BmpCheck::kOk, 62, 2},
      {"24 bits with biClrUsed, dib", file(24, 0, 0).Set32(46, 5), Dib(), BmpCheck::kRefused},
      {"top-down, any", topDown, BmpRules{}, BmpCheck::kOk, 54, 0, true},
      {"top-down, sheet", topDown, Sheet24(), BmpCheck::kRefused},
      {"top-down, fitting as bottom-up", topDown, Fitting(), BmpCheck::kOk, 54, 0, false},
      {"core header, any", core, BmpRules{}, BmpCheck::kOk, 26},
      {"core header, sheet", core, Sheet24(), BmpCheck::kRefused},
      {"200-byte header, any", longHeader, BmpRules{}, BmpCheck::kRefused},
      {"200-byte header, dib", longHeader, Dib(), BmpCheck::kOk, 214},
      {"two planes", file(24, 0, 0).Set16(26, 2), BmpRules{}, BmpCheck::kRefused},
      {"two planes, fitting", file(24, 0, 0).Set16(26, 2), Fitting(), BmpCheck::kOk, 54},
      {"run-length compression", file(8, 256, 0).Set32(30, 1), BmpRules{}, BmpCheck::kRefused},
      {"one byte short", file(24, 0, 0).Cut(1), BmpRules{}, BmpCheck::kRefused},
      {"one byte short, fitting", file(24, 0, 0).Cut(1), Fitting(), BmpCheck::kRefused},
      {"width 0", file(24, 0, 0).Set32(18, 0), BmpRules{}, BmpCheck::kRefused},
      {"beyond the side limit", file(24, 0, 0).Set32(18, 70000), BmpRules{}, BmpCheck::kRefused},
      {"not a BMP", file(24, 0, 0).Set16(0, 0x5050), BmpRules{}, BmpCheck::kNotBmp},
  };
  for (const Case& c : cases) {
    BmpLayout layout;
    ASSERT_EQ(Parse(c.file.bytes, c.rules, layout), c.check) << c.what;
    // The layout is compared only for accepted files; after a refusal its content is not part of
    // what is tested.
    if (c.check != BmpCheck::kOk) continue;
    EXPECT_EQ(layout.pixelOffset, c.pixelOffset) << c.what;
    EXPECT_EQ(layout.paletteEntries, c.paletteEntries) << c.what;
    EXPECT_EQ(layout.topDown, c.topDown) << c.what;
    // The size is the same for every accepted case, top-down ones included: the sign of the height
    // shows up only in topDown.
    EXPECT_EQ(layout.width, 4) << c.what;
    EXPECT_EQ(layout.height, 3) << c.what;
  }
  BmpLayout layout;
  // The two bytes do carry the signature, so the expected answer is kRefused and not kNotBmp.
  EXPECT_EQ(Parse("BM", BmpRules{}, layout), BmpCheck::kRefused) << "shorter than a file header";
}

class BmpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("bmp-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(BmpFiles, OnlyRegularFilesAreOpened) {
  const std::string fifo = File("fifo.bmp");
  // A plain blocking open of a pipe for reading waits for a writer. None ever comes here, so a
  // reader that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  BmpFileReader reader;
  EXPECT_EQ(reader.Open(fifo, BmpRules{}), BmpCheck::kCannotOpen) << "refused, without blocking";
  EXPECT_EQ(reader.Open(dir_.string(), BmpRules{}), BmpCheck::kCannotOpen);
  EXPECT_EQ(reader.Open(File("missing.bmp"), BmpRules{}), BmpCheck::kCannotOpen);
  std::vector<uint8_t> rows(100);
  // With no file open after the three refusals, reading rows must fail and not touch a stale
  // handle.
  EXPECT_FALSE(reader.ReadRows(0, 1, rows.data()));
  bool decoded = false;
  // The size callback sets the flag and returns true in one expression, so decoded shows whether
  // the reader ever got as far as announcing a size.
  EXPECT_FALSE(ReadJpegFile(fifo, {}, [&](int, int) { return decoded = true; },
                            [&](int) { return rows.data(); }));
  EXPECT_FALSE(decoded);
}

TEST_F(BmpFiles, WrittenFilesReadBackAtEveryDepth) {
  for (int bits : {1, 4, 8, 24, 32}) {
    // A width of 13 makes most depths need padding: at 1 bit a row has 2 bytes of pixels in a
    // stride of 4, at 24 bits 39 in 40. Only 32 bits, with 52, comes out even.
    const int w = 13, h = 5;
    BmpNewFile spec;
    spec.width = w;
    spec.height = h;
    spec.bits = bits;
    // Depths up to 8 get a full palette of 2, 16 or 256 entries; 24 and 32 bits have none.
    spec.paletteEntries = bits <= 8 ? 1 << bits : 0;
    spec.pixelsPerMetre = 11811;
    spec.coloursCounted = true;
    BmpFileHeader fh;
    BmpInfoHeader ih;
    MakeBmpHeaders(spec, fh, ih);
    const size_t stride = BmpStride(w, bits);
    std::vector<uint8_t> pixels(stride * h);
    // The padding bytes are filled too, so the comparisons below also show whether they are
    // written and read unchanged. Adding bits makes the data differ between depths.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + bits);
    std::vector<BmpPaletteEntry> palette(size_t(spec.paletteEntries));
    // Blue rises while green falls and red stays at 7, so exchanged channels or shifted entries
    // would show in the comparison.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), 7, 0};
    // Row r is the r-th stride of the buffer, and ReadRows must return the same order, so neither
    // side may flip the picture.
    auto row = [&](int r) { return pixels.data() + size_t(r) * stride; };
    const std::string path = File("w" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(WriteBmpFile(path, fh, ih, palette, row)) << bits;
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(EncodeBmp(fh, ih, palette, row, encoded)) << bits;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, encoded) << bits << ": file and memory hold the same bytes";
    EXPECT_EQ(written.size(), uint32_t{fh.bfSize}) << bits;  // a copy: the header is packed

    BmpFileReader reader;
    ASSERT_EQ(reader.Open(path, BmpRules{}), BmpCheck::kOk) << bits;
    const BmpLayout& l = reader.layout();
    EXPECT_EQ(l.pixelOffset, uint32_t{fh.bfOffBits}) << bits;
    EXPECT_EQ(int32_t{l.info.biXPelsPerMeter}, 11811) << bits;
    EXPECT_EQ(uint32_t{l.info.biSizeImage}, stride * h) << bits;
    EXPECT_EQ(uint32_t{l.info.biClrUsed}, uint32_t(spec.paletteEntries)) << bits;
    std::vector<uint8_t> back(stride * h);
    ASSERT_TRUE(reader.ReadRows(0, h, back.data())) << bits;
    EXPECT_EQ(back, pixels) << bits;
    // Two rows from row 4 would need row 5, but the last of the five is row 4.
    EXPECT_FALSE(reader.ReadRows(h - 1, 2, back.data())) << "rows beyond the picture";
    std::vector<BmpPaletteEntry> readPalette;
    ASSERT_TRUE(reader.ReadPalette(readPalette));
    ASSERT_EQ(readPalette.size(), palette.size()) << bits;
    // The palette is empty at 24 and 32 bits, where data() may be null; memcmp must not be given a
    // null pointer even for zero bytes.
    EXPECT_TRUE(palette.empty() || std::memcmp(readPalette.data(), palette.data(), palette.size() * 4) == 0) << bits;
  }
}

// A w x h picture with a colour that changes along both axes, top row first.
std::vector<uint8_t> Pattern(int w, int h, int channels) {
  // At the 32 x 24 used below the values reach 31 * 8 = 248 and 23 * 8 = 184, so none wraps. A
  // jump from 255 to 0 would be a hard edge that JPEG blurs well past the tolerance.
  std::vector<uint8_t> p(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        p[(size_t(y) * w + x) * channels + c] = uint8_t(c == 0 ? x * 8 : c == 1 ? y * 8 : 128);
  return p;
}

TEST(JpegCodec, RoundTripsInEveryByteOrder) {
  const int w = 32, h = 24;
  struct Case {
    JpegPixels in, out;
    int inChannels, outChannels;
    bool swapped;  // first and third channel exchanged between in and out
  } cases[] = {{JpegPixels::kBgr, JpegPixels::kBgr, 3, 3, false},
               {JpegPixels::kRgb, JpegPixels::kBgr, 3, 3, true},
               {JpegPixels::kRgb, JpegPixels::kRgb, 3, 3, false},
               {JpegPixels::kGrey, JpegPixels::kGrey, 1, 1, false},
               {JpegPixels::kGrey, JpegPixels::kBgr, 1, 3, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> picture = Pattern(w, h, c.inChannels);
    std::vector<uint8_t> bytes;
    JpegEncoding encoding;
    encoding.quality = 95;
    // Full chroma together with quality 95 keeps the loss small enough for the tolerance of 6 used
    // below.
    encoding.fullChroma = true;
    ASSERT_TRUE(EncodeJpeg(w, h, c.in,
                           [&](int y) { return &picture[size_t(y) * w * c.inChannels]; }, encoding,
                           bytes));
    std::vector<uint8_t> back;
    JpegDecoding decoding;
    decoding.pixels = c.out;
    ASSERT_TRUE(DecodeJpeg(
        bytes, decoding,
        [&](int dw, int dh) {
          // The buffer gets its size here, before the row callback hands out pointers into it.
          // Returning false for an unexpected size makes the decoding fail.
          back.resize(size_t(dw) * dh * c.outChannels);
          return dw == w && dh == h;
        },
        [&](int y) { return &back[size_t(y) * w * c.outChannels]; }));
    for (int y = 0; y < h; y += 5)
      for (int x = 0; x < w; x += 5)
        for (int k = 0; k < c.outChannels; ++k) {
          // A grey source has one channel, which all output channels must match. For swapped
          // orders 2 - k pairs 0 with 2 and leaves 1, green, in place.
          const int from = c.inChannels == 1 ? 0 : c.swapped ? 2 - k : k;
          EXPECT_NEAR(back[(size_t(y) * w + x) * c.outChannels + k],
                      picture[(size_t(y) * w + x) * c.inChannels + from], 6)
              << int(c.in) << "->" << int(c.out) << " at " << x << "," << y;
        }
  }
}

TEST(JpegCodec, LimitsAndDamage) {
  const int w = 64, h = 48;
  std::vector<uint8_t> picture(size_t(w) * h * 3);  // busy, so that the scan data is long
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 13);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeJpeg(w, h, JpegPixels::kBgr, [&](int y) { return &picture[size_t(y) * w * 3]; },
                         {}, bytes));
  std::vector<uint8_t> out(size_t(w) * h * 3);
  auto row = [&](int y) { return &out[size_t(y) * w * 3]; };
  int sized = 0;
  // The comma expression counts the call and then returns true, so sized tells how often a decode
  // reached the point of asking for room.
  auto size = [&](int, int) { return ++sized, true; };

  JpegDecoding small;
  // The limit is 3071, one below the picture's 64 * 48 = 3072 pixels.
  small.maxPixels = int64_t(w) * h - 1;
  EXPECT_FALSE(DecodeJpeg(bytes, small, size, row)) << "beyond the pixel limit";
  // Resetting restores the default pixel limit, so that the next refusal can come only from the
  // side limit, one below the width of 64.
  small = {};
  small.maxSide = 63;
  EXPECT_FALSE(DecodeJpeg(bytes, small, size, row)) << "beyond the side limit";
  EXPECT_EQ(sized, 0) << "refused from the header, before any pixel";

  EXPECT_FALSE(DecodeJpeg(bytes, {}, [](int, int) { return false; }, row)) << "refused by the sink";
  // Two thirds of the bytes keep the headers whole and end within the scan data; the decoder can
  // still announce a size and deliver rows.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3);
  EXPECT_TRUE(DecodeJpeg(cut, {}, size, row)) << "damaged data is filled in, not an error";
  // Without a JPEG signature there is no header to recover a size from, so this fails, unlike the
  // cut file above; so does the empty input that follows.
  EXPECT_FALSE(DecodeJpeg(std::vector<uint8_t>(200, 0x55), {}, size, row));
  EXPECT_FALSE(DecodeJpeg({}, {}, size, row));
  EXPECT_FALSE(EncodeJpeg(0, 5, JpegPixels::kBgr, [&](int) { return out.data(); }, {}, bytes));
}

}  // namespace
