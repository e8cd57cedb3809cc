// Saving bitmaps: the file form by extension, row order and colour order, and refusals.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vq_dib.h"

namespace {

namespace fs = std::filesystem;

// Each test makes its own Folder, so files from one test cannot satisfy or upset another, and the
// directory goes when the test's scope ends, a failed ASSERT included.
class Folder {
 public:
  Folder() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // that ends with them.
    std::string pattern = (fs::temp_directory_path() / "vq_dib-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() {
    // With an error_code, remove_all reports a failed deletion there instead of throwing a
    // filesystem error out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty vector, so callers assert the size before they index
// into the bytes.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Decoded {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;  // top row first, RGB or grey
};

// A file that cannot be opened leaves the dimensions at 0, which the callers' size assertions
// catch before any pixel is read.
Decoded DecodeJpeg(const std::string& path) {
  Decoded out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // through it; the standard one ends the process on a fatal error.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out afresh on
    // each pass.
    JSAMPROW row = out.pixels.data() + static_cast<size_t>(info.output_scanline) * out.width *
                                           out.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return out;
}

// A bitmap of `width` x 16, stored bottom row first: the lower 8 rows `bottom`, the upper 8
// rows `top` (B, G, R or one grey byte), rows padded to 4 bytes.
std::vector<uint8_t> TwoBands(int width, int bitCount, std::vector<uint8_t> bottom,
                              std::vector<uint8_t> top) {
  const size_t bytesPerPixel = static_cast<size_t>(bitCount / 8);
  // Rounds the row up to whole 32-bit words: 13 pixels of 24 bits are 312 bits, (312 + 31) / 32 =
  // 10 words, so 40 bytes, of which 39 hold pixels.
  const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
  std::vector<uint8_t> bits(stride * 16, 0xCD);  // padding bytes must not matter
  for (size_t row = 0; row < 16; ++row) {
    const std::vector<uint8_t>& colour = row < 8 ? bottom : top;
    for (size_t x = 0; x < static_cast<size_t>(width); ++x)
      for (size_t c = 0; c < bytesPerPixel; ++c) bits[row * stride + x * bytesPerPixel + c] = colour[c];
  }
  return bits;
}

// JPEG is lossy, so a channel may differ by up to 6 levels.
void ExpectNear(const uint8_t* pixel, std::vector<int> expected) {
  for (size_t c = 0; c < expected.size(); ++c) EXPECT_NEAR(pixel[c], expected[c], 6) << "channel " << c;
}

TEST(VqDibSave, JpegKeepsRowOrderAndColours) {
  Folder folder;
  // Colour: bottom band blue (B=200), top band red (R=200); the file's top row is red.
  const std::string colour = folder.File("colour.JPG");
  // The temporary vector lives until the whole assertion expression ends, so its data() stays
  // valid during the call. The capital extension also shows that case does not matter.
  ASSERT_EQ(VQ_DibSave(colour.c_str(), TwoBands(13, 24, {200, 0, 0}, {0, 0, 200}).data(), 13, 16,
                       24, 95),
            0);
  Decoded c = DecodeJpeg(colour);
  ASSERT_EQ(c.width, 13);
  ASSERT_EQ(c.height, 16);
  ASSERT_EQ(c.components, 3);
  // Rows 2 and 13 lie well away from the band edge at row 8, where compression could mix the
  // colours.
  ExpectNear(&c.pixels[(2 * 13 + 6) * 3], {200, 0, 0});    // top rows: red, as R, G, B
  ExpectNear(&c.pixels[(13 * 13 + 6) * 3], {0, 0, 200});   // bottom rows: blue

  const std::string grey = folder.File("grey.jpeg");
  ASSERT_EQ(VQ_DibSave(grey.c_str(), TwoBands(5, 8, {30}, {220}).data(), 5, 16, 8, 100),
            VQ_DIB_SAVED);
  Decoded g = DecodeJpeg(grey);
  ASSERT_EQ(g.components, 1);
  ASSERT_EQ(g.width, 5);
  ExpectNear(&g.pixels[1 * 5 + 2], {220});
  ExpectNear(&g.pixels[14 * 5 + 2], {30});
}

TEST(VqDibSave, BmpIsTheBitmapAsStored) {
  Folder folder;
  const std::vector<uint8_t> bits = TwoBands(3, 24, {1, 2, 3}, {4, 5, 6});
  const std::string name = folder.File("card.BMP");
  ASSERT_EQ(VQ_DibSave(name.c_str(), bits.data(), 3, 16, 24, 100), VQ_DIB_SAVED);
  const std::vector<uint8_t> file = ReadAll(name);
  // The 54 bytes are a 14-byte file header and a 40-byte info header; three 24-bit pixels take a
  // 12-byte row, so the file has 54 + 16 * 12 = 246 bytes.
  ASSERT_EQ(file.size(), 54u + bits.size());
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[2] | file[3] << 8, static_cast<int>(54 + bits.size()));
  EXPECT_EQ(file[10], 54);
  EXPECT_EQ(file[18], 3);   // width
  EXPECT_EQ(file[22], 16);  // height, positive: bottom row first
  EXPECT_EQ(file[28], 24);
  // The comparison includes the 0xCD padding, so the rows must be written unchanged, fill bytes
  // too.
  EXPECT_TRUE(std::equal(bits.begin(), bits.end(), file.begin() + 54));

  const std::vector<uint8_t> grey = TwoBands(2, 8, {9}, {10});
  const std::string greyName = folder.File("grey.bmp");
  ASSERT_EQ(VQ_DibSave(greyName.c_str(), grey.data(), 2, 16, 8, 100), VQ_DIB_SAVED);
  const std::vector<uint8_t> greyFile = ReadAll(greyName);
  // An 8-bit file adds a palette of 256 four-byte entries: 54 + 1024 = 1078.
  ASSERT_EQ(greyFile.size(), 1078u + grey.size());
  EXPECT_EQ(greyFile[10] | greyFile[11] << 8, 1078);
  // Palette entry 77 starts at byte 54 + 308 = 362 and must be grey level 77 with a zero fourth
  // byte.
  EXPECT_EQ(std::vector<uint8_t>(greyFile.begin() + 54 + 4 * 77, greyFile.begin() + 54 + 4 * 78),
            (std::vector<uint8_t>{77, 77, 77, 0}));
}

TEST(VqDibSave, Refusals) {
  Folder folder;
  // These 3,072 bytes cover the 4 x 4 cases but not a row 70,000 pixels wide, so that case must be
  // refused before its pixels are read.
  const std::vector<uint8_t> bits(64 * 16 * 3, 0);
  const std::string jpg = folder.File("x.jpg");
  struct Case {
    const char* label;
    const char* name;
    const uint8_t* bits;
    int width, height, bitCount, expected;
  };
  const std::string unwritable = folder.File("missing-folder/x.jpg");
  // Each case breaks one rule and keeps the other arguments acceptable, so the expected code can
  // come only from that rule.
  const Case cases[] = {
      {"null name", nullptr, bits.data(), 4, 4, 24, VQ_DIB_NULL_NAME},
      {"null bits", jpg.c_str(), nullptr, 4, 4, 24, VQ_DIB_NULL_BITS},
      {"width 0", jpg.c_str(), bits.data(), 0, 4, 24, VQ_DIB_BAD_WIDTH},
      {"height -1", jpg.c_str(), bits.data(), 4, -1, 24, VQ_DIB_BAD_HEIGHT},
      {"16 bits", jpg.c_str(), bits.data(), 4, 4, 16, VQ_DIB_BAD_BIT_COUNT},
      {"JPEG over 65500 wide", jpg.c_str(), bits.data(), 70000, 1, 8, VQ_DIB_TOO_LARGE},
      {"no form for .png", "x.png", bits.data(), 4, 4, 24, VQ_DIB_NO_FORM},
      {"no extension", "jpg", bits.data(), 4, 4, 24, VQ_DIB_NO_FORM},
      {"folder missing", unwritable.c_str(), bits.data(), 4, 4, 24, VQ_DIB_NOT_WRITTEN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VQ_DibSave(c.name, c.bits, c.width, c.height, c.bitCount, 90), c.expected) << c.label;
  }
  EXPECT_FALSE(fs::exists(jpg)) << "nothing written by a refused call";
}

}  // namespace
