// Card image files: the extension rule, what the readers accept and refuse, and round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>
#include <tiffio.h>

#include "CardImage.h"
#include "TestSupport.h"

namespace {

using zdv::LoadedImage;
using zdv_test::TempFolder;

// Writes the low byte first whatever the host's byte order, as BMP headers need: 1078 becomes 36
// 04 00 00 in hex. The caller must leave four bytes from `at`.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file of the given depth with a full palette and rows of `fill`.
std::vector<uint8_t> MakeBmp(int width, int height, int bits, uint8_t fill = 0x11,
                             uint32_t compression = 0) {
  // Four bytes for each palette entry: 2, 16 or 256 entries. Deeper pictures get no palette.
  const int palette = bits == 1 ? 8 : bits == 4 ? 64 : bits == 8 ? 1024 : 0;
  // Rows are padded to whole 4-byte units: 9 pixels of 1 bit take 4 bytes, 3 pixels of 24 bits
  // take 12 instead of 9.
  const int stride = ((width * bits + 31) / 32) * 4;
  // A negative height marks a top-down picture. The buffer size needs the absolute value, while
  // the header keeps the sign.
  const int h = height < 0 ? -height : height;
  std::vector<uint8_t> b(54 + palette + static_cast<size_t>(stride) * h, fill);
  // Clears headers and palette after the fill, so every header field not set below reads as zero.
  std::memset(b.data(), 0, 54 + palette);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 54 + palette);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  Put32(b, 30, compression);
  return b;
}

TEST(CardImageFiles, ExtensionChoosesTheFormat) {
  TempFolder folder;
  zdv::GreyImage image(5, 3, 128);
  struct Case {
    const char* name;
    int saved;
  };
  for (const Case& c : {Case{"card.Bmp", 0}, Case{"card.TIF", 0}, Case{"card.tiff", 0},
                        Case{"card.JPEG", 0}, Case{"card.jpg", 0}, Case{"card.png", -200},
                        Case{"card", -10}}) {
    const std::string path = folder.File(c.name);
    EXPECT_EQ(zdv::SaveImageFile(path, image), c.saved) << c.name;
    LoadedImage loaded;
    // Loading is tried even where saving failed and left no file. The same code comes back, so the
    // extension is judged before the file's absence matters.
    const int code = zdv::LoadImageFile(path, loaded);
    if (c.saved == 0) {
      EXPECT_EQ(code, 0) << c.name;
      EXPECT_EQ(loaded.width, 5);
      EXPECT_EQ(loaded.height, 3);
      EXPECT_EQ(loaded.bits, 8);
    } else {
      EXPECT_EQ(code, c.saved) << c.name;
    }
  }
  LoadedImage loaded;
  EXPECT_EQ(zdv::LoadImageFile(".bmp", loaded), -10);
  // A dot in a folder's name is no extension of the file.
  std::filesystem::create_directories(folder.File("cards.2024"));
  EXPECT_EQ(zdv::SaveImageFile(folder.File("cards.2024/card"), image), -10);
  EXPECT_EQ(zdv::LoadImageFile(folder.File("cards.2024/card"), loaded), -10);
  // The refusal of depth 24 depends on the format, and for BMP it shares its number with a missing
  // extension. The 5 by 3 grey buffer is too short for 24-bit rows, so the depth must be checked
  // before the pixels are read.
  EXPECT_EQ(zdv::SaveImageFile(folder.File("x.bmp"), image.pixels.data(), 5, 3, 24), -10);
  EXPECT_EQ(zdv::SaveImageFile(folder.File("x.jpg"), image.pixels.data(), 5, 3, 24), -20);
}

TEST(CardImageFiles, BmpRoundTripKeepsTheBuffer) {
  TempFolder folder;
  zdv::GreyImage image(7, 4);
  // Values wrap past 255 (index 31 gives 279, stored as 23), so neighbouring bytes differ and a
  // shifted or swapped row would show.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 9);
  for (int r = 0; r < 4; ++r) image.row(r)[7] = 0;  // padding is zero as the converter leaves it
  const std::string path = folder.File("grey.bmp");
  ASSERT_EQ(zdv::SaveImageFile(path, image), 0);
  const auto bytes = zdv_test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), 1078u + 8 * 4);
  EXPECT_EQ(bytes[54 + 4 * 200], 200);  // grey palette
  LoadedImage loaded;
  ASSERT_EQ(zdv::LoadImageFile(path, loaded), 0);
  EXPECT_EQ(loaded.bits, 8);
  // Compares the whole buffer, so row order and padding have to survive as well as the visible
  // pixels.
  EXPECT_EQ(loaded.pixels, image.pixels);
}

TEST(CardImageFiles, BmpHeadersAreCheckedBeforeUse) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
    int bits;
  };
  std::vector<Case> cases;
  cases.push_back({"1-bit", MakeBmp(9, 3, 1), 0, 1});
  cases.push_back({"24-bit", MakeBmp(3, 2, 24), 0, 24});
  cases.push_back({"4-bit", MakeBmp(4, 4, 4), -20, 0});
  cases.push_back({"32-bit", MakeBmp(4, 4, 32), -20, 0});
  cases.push_back({"run-length", MakeBmp(4, 4, 8, 0x11, 1), -20, 0});
  auto truncated = MakeBmp(40, 40, 8);
  // The header still promises 40 rows of 40 bytes, but the last row is 10 bytes short.
  truncated.resize(truncated.size() - 10);
  cases.push_back({"truncated", truncated, -20, 0});
  auto badSignature = MakeBmp(4, 4, 8);
  badSignature[0] = 'X';
  cases.push_back({"signature", badSignature, -20, 0});
  auto hugeHeight = MakeBmp(4, 4, 8);
  // Four bytes a row times this height exceeds 32 bits, while the file holds just 16 bytes of
  // pixels. A size computed in 32 bits could wrap and seem to fit.
  Put32(hugeHeight, 22, 0x7FFFFFFF);
  cases.push_back({"huge height", hugeHeight, -20, 0});
  auto zeroWidth = MakeBmp(4, 4, 8);
  Put32(zeroWidth, 18, 0);
  cases.push_back({"zero width", zeroWidth, -20, 0});
  auto badOffset = MakeBmp(4, 4, 8);
  Put32(badOffset, 10, 1u << 30);
  cases.push_back({"offset past the end", badOffset, -20, 0});
  cases.push_back({"header only", std::vector<uint8_t>(20, 'B'), -20, 0});
  for (const Case& c : cases) {
    const std::string path = folder.File("case.bmp");
    zdv_test::WriteBytes(path, c.bytes);
    // Declared inside the loop, so the check for empty pixels on a refused file cannot see what an
    // earlier case loaded.
    LoadedImage loaded;
    EXPECT_EQ(zdv::LoadImageFile(path, loaded), c.code) << c.what;
    if (c.code == 0) EXPECT_EQ(loaded.bits, c.bits) << c.what;
    else EXPECT_TRUE(loaded.pixels.empty()) << c.what;
  }
}

TEST(CardImageFiles, TopDownBmpRowsAreStoredBottomFirst) {
  TempFolder folder;
  // The rows hold 10, 20 and 30 from the top down. The loader has to reverse them and report the
  // height as a positive 3.
  auto bytes = MakeBmp(4, -3, 8);
  const size_t pixels = 54 + 1024;
  for (int r = 0; r < 3; ++r)  // file row r is picture row r from the top
    for (int c = 0; c < 4; ++c) bytes[pixels + r * 4 + c] = static_cast<uint8_t>(10 * (r + 1));
  const std::string path = folder.File("topdown.bmp");
  zdv_test::WriteBytes(path, bytes);
  LoadedImage loaded;
  ASSERT_EQ(zdv::LoadImageFile(path, loaded), 0);
  EXPECT_EQ(loaded.height, 3);
  EXPECT_EQ(loaded.pixels[0], 30);  // bottom row first
  EXPECT_EQ(loaded.pixels[2 * 4], 10);
}

void WriteTiff(const std::string& path, int bits, int samples) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  // A fatal assertion in a helper leaves only the helper: the calling test goes on and then fails
  // at its load.
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The extra byte covers the 1-bit case, where 4 * 1 * 1 / 8 comes to 0 although the row needs
  // one byte.
  std::vector<uint8_t> line(static_cast<size_t>(4 * samples * bits / 8 + 1), 0x40);
  for (uint32_t r = 0; r < 2; ++r) TIFFWriteScanline(t, line.data(), r, 0);
  TIFFClose(t);
}

TEST(CardImageFiles, TiffSampleForms) {
  TempFolder folder;
  struct Case {
    int bits, samples, code, loadedBits;
  };
  for (const Case& c : {Case{8, 1, 0, 8}, Case{8, 3, 0, 24}, Case{1, 1, 0, 1},
                        Case{16, 1, -80, 0}, Case{8, 2, -80, 0}}) {
    const std::string path = folder.File("t.tif");
    WriteTiff(path, c.bits, c.samples);
    LoadedImage loaded;
    EXPECT_EQ(zdv::LoadImageFile(path, loaded), c.code) << c.bits << "x" << c.samples;
    // A refused file leaves the depth at 0.
    EXPECT_EQ(loaded.bits, c.loadedBits);
  }
}

TEST(CardImageFiles, SavedTiffShowsThePictureUpright) {
  TempFolder folder;
  zdv::GreyImage image(4, 3, 200);
  for (int c = 0; c < 4; ++c) image.at(c, 2) = 7;  // top row of the picture
  const std::string path = folder.File("up.tif");
  ASSERT_EQ(zdv::SaveImageFile(path, image), 0);
  // Read back with libtiff itself: a round trip through the project's own loader would hide a flip
  // made in both directions. Images are held bottom row first, so row 2 of 3 must come out as
  // scanline 0.
  TIFF* t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(t)));
  TIFFReadScanline(t, line.data(), 0, 0);
  TIFFClose(t);
  EXPECT_EQ(line[0], 7);
}

TEST(CardImageFiles, JpegWithFourComponentsIsRefused) {
  TempFolder folder;
  const std::string path = folder.File("cmyk.jpg");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler has to be in place before the compressor is created, because creation can
  // already report errors.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults are derived from the input colour space, so that must be set first.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(32, 100);
  for (int i = 0; i < 8; ++i) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closed before loading, so that buffered output has reached the file.
  std::fclose(f);
  LoadedImage loaded;
  EXPECT_EQ(zdv::LoadImageFile(path, loaded), -20);

  const std::string broken = folder.File("broken.jpg");
  // The stream stops before any picture data. libjpeg's standard error handler ends the process on
  // a fatal error, so a loader relying on it would take the test run down instead of answering a
  // code.
  zdv_test::WriteBytes(broken, {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  EXPECT_EQ(zdv::LoadImageFile(broken, loaded), -20);
}

TEST(CardImageFiles, ColourToGreyWeightsGreenTwiceAndClearsPadding) {
  // Width 5: colour rows of 16 bytes, grey rows of 8.
  std::vector<uint8_t> colour(16 * 2, 0xEE);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) {
      // The expected grey is (10 + 2 * 20 + 31) / 4 = 81 / 4, cut to 20. Plain averaging of the
      // three would also give 20.
      colour[r * 16 + 3 * c] = 10;
      colour[r * 16 + 3 * c + 1] = 20;
      colour[r * 16 + 3 * c + 2] = 31;
    }
  // Source and target are the same buffer. This works from the first row on because grey row r
  // starts at byte 8 * r, never beyond colour row r at 16 * r.
  zdv::ColourToGrey(colour.data(), 5, 2, colour.data());
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(colour[r * 8 + c], 20);
    // These bytes held colour data or the 0xEE filler before, so zeros here mean that the
    // converter wrote them.
    for (int c = 5; c < 8; ++c) EXPECT_EQ(colour[r * 8 + c], 0);
  }
}

}  // namespace
