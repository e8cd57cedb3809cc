// The conversion bindings running the real JpegBmpKit.dll from a program folder.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bindings/jpegbmpkit_binding.h"
#include "held_picture.h"
#include "picturefiles/picture.h"
#include "program_folder.h"
#include "symbol_fixtures.h"
#include "testkit/HostileFiles.h"

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// next call reads them.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes shorter than the magic compare unequal. An empty magic matches anything, which lets
// formats without a signature pass.
bool StartsWith(const std::string& bytes, const std::string& magic) {
  return bytes.compare(0, magic.size(), magic) == 0;
}

// A small colour picture: a red, a green, a blue and a white band.
picturefiles::Picture Bands(int w = 64, int h = 48) {
  picturefiles::Picture p;
  p.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.Row(y) + 3 * x;
      // Integer division gives four equal bands: at a width of 64, x = 15 gives 60 / 64 = 0 and x
      // = 48 gives 192 / 64 = 3, the white one.
      const int band = x * 4 / w;
      // Pixels are stored blue, green, red, so band 0 sets only px[2] and comes out red, while
      // band 3 sets all three.
      px[0] = band == 2 || band == 3 ? 255 : 0;
      px[1] = band == 1 || band == 3 ? 255 : 0;
      px[2] = band == 0 || band == 3 ? 255 : 0;
    }
  return p;
}

// An 8-bit paletted BMP with a grey ramp palette: pixel (x, y) has index (x + y) & 255.
std::string PalettedBmp(int w, int h) {
  // BMP rows are padded to a multiple of four bytes: a width of 37 gives 40 / 4 * 4 = 40.
  const int stride = (w + 3) / 4 * 4;
  // 54 bytes of headers, 256 palette entries of four bytes, then the rows. For 37 x 5 that is 54 +
  // 1024 + 200 = 1278 bytes, and whatever is not set below stays zero.
  std::string b(54 + 1024 + size_t(stride) * size_t(h), '\0');
  // Writes the low byte first, as BMP requires, whatever the byte order of the machine.
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i)); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  // The pixel data starts after the palette, at byte 1078.
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  // One plane and, at byte 28, eight bits per pixel. Both fields are two bytes wide; their high
  // bytes are already zero.
  b[26] = 1;
  b[28] = 8;
  for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = char(i);
  // A positive height means that rows are stored bottom up. With h = 5 the first stored row is y =
  // 4, so its first pixel gets index 4.
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) b[54 + 1024 + size_t(row) * stride + x] = char((x + (h - 1 - row)) & 255);
  return b;
}

// Each test gets its own folder with the same small picture as photo.jpg and photo.bmp. The
// library binding is process-wide, so TearDown has to undo it before another test binds its own
// folder.
class JpegBmpKitBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddLibrary("JpegBmpKit.dll");
    // A fatal failure here keeps the test body from running, while TearDown still runs; unbinding
    // with nothing bound only clears null pointers.
    ASSERT_TRUE(bindings::BindJpegBmpKit(folder_.Path()));
    ASSERT_TRUE(picturefiles::SaveJpeg(File("photo.jpg"), Bands(), 95));
    ASSERT_TRUE(picturefiles::SaveBmp24(File("photo.bmp"), Bands()));
  }
  void TearDown() override { bindings::UnbindJpegBmpKit(); }
  std::string File(const std::string& name) const { return folder_.File(name); }

  fixtures::ProgramFolder folder_;
};

TEST_F(JpegBmpKitBinding, ConversionsReadByContentAndWriteInPlace) {
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* target;
    const char* magic;
  };
  WriteBytes(File("disguised.jpg"), ReadBytes(File("photo.bmp")));  // BMP data under a JPEG name
  // The calls run later, in the loop, and their order matters. The second case leaves BMP data in
  // photo.jpg, which the third reads as its BMP source and turns back into a JPEG; the first needs
  // the original JPEG.
  const Case cases[] = {
      {"JPEG to the work file", [&] { return bindings::CallJpgToBmp(File("photo.jpg"), File("tt.dat")); }, "tt.dat", "BM"},
      {"JPEG to BMP in place", [&] { return bindings::CallJpgToBmp(File("photo.jpg"), File("photo.jpg")); }, "photo.jpg", "BM"},
      {"BMP to JPEG in place", [&] { return bindings::CallBmpToJpg(File("photo.jpg"), File("photo.jpg"), 100); }, "photo.jpg", "\xFF\xD8\xFF"},
      {"a BMP named .jpg to BMP", [&] { return bindings::CallJpgToBmp(File("disguised.jpg"), File("d.bmp")); }, "d.bmp", "BM"},
      {"24 bits in place", [&] { return bindings::CallIncreaseBpp(File("photo.bmp"), File("photo.bmp"), 24); }, "photo.bmp", "BM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 1);
    const std::string bytes = ReadBytes(File(c.target));
    EXPECT_TRUE(StartsWith(bytes, c.magic));
    picturefiles::Picture back;
    // The signature alone would not show a damaged body, so the target is also decoded and its
    // size compared with that of the source.
    ASSERT_TRUE(picturefiles::LoadPicture(File(c.target), back));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
  }
  // No temporary file is left beside the targets.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
}

// Paths cross the library boundary as GBK bytes; files on disk carry UTF-8 names.
TEST_F(JpegBmpKitBinding, GbkPathsReachTheirUtf8Files) {
  const std::string folderUtf8 = File("空白或非脸照片");
  std::filesystem::create_directory(folderUtf8);
  // The same folder and file as the UTF-8 names used for checking, spelled in GBK for the library.
  const std::string targetGbk = folder_.Path() + "/" + fixtures::Gbk("空白或非脸照片") + "/" +
                                fixtures::Gbk("张三") + ".jpg";
  EXPECT_EQ(bindings::CallBmpToJpg(File("photo.bmp"), targetGbk, 100), 1);
  EXPECT_EQ(picturefiles::SniffFile(folderUtf8 + "/张三.jpg"), picturefiles::FileFormat::kJpeg);
  // Converts in place under the .jpg name, so only the content tells that the file is now a BMP.
  EXPECT_EQ(bindings::CallJpgToBmp(targetGbk, targetGbk), 1);
  EXPECT_EQ(picturefiles::SniffFile(folderUtf8 + "/张三.jpg"), picturefiles::FileFormat::kBmp);
}

TEST_F(JpegBmpKitBinding, IncreaseBppMakesA24BitCopyOfAPalettedBmp) {
  // A width of 37 makes padding matter on both sides: 37 bytes padded to 40 in the source, 111
  // padded to 112 in the 24-bit copy. Mishandled padding would shift the later rows.
  WriteBytes(File("grey8.bmp"), PalettedBmp(37, 5));
  ASSERT_EQ(bindings::CallIncreaseBpp(File("grey8.bmp"), File("grey24.bmp"), 24), 1);
  const std::string bytes = ReadBytes(File("grey24.bmp"));
  ASSERT_GE(bytes.size(), 54u);
  // Byte 28 of a BMP holds the low byte of the bits per pixel; the size check above keeps the
  // index in range.
  EXPECT_EQ(uint8_t(bytes[28]), 24);
  picturefiles::Picture p;
  ASSERT_TRUE(picturefiles::LoadPicture(File("grey24.bmp"), p));
  ASSERT_EQ(p.width, 37);
  // The palette is a grey ramp, so the green byte equals the index x + y. The largest is 36 + 4 =
  // 40, so nothing wraps at 256.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) ASSERT_EQ(p.Row(y)[3 * x + 1], uint8_t(x + y)) << x << "," << y;
  // A depth of 16 is refused, and no target file may appear.
  EXPECT_EQ(bindings::CallIncreaseBpp(File("grey8.bmp"), File("other.bmp"), 16), 0);
  EXPECT_FALSE(std::filesystem::exists(File("other.bmp")));
}

TEST_F(JpegBmpKitBinding, FailedConversionLeavesTheTargetAsItWas) {
  // The length of 15 takes the 14 characters and the closing NUL. The data starts with a JPEG
  // signature but has no usable content after it, so the failure comes in decoding and not in
  // recognising the format.
  WriteBytes(File("broken.jpg"), std::string("\xFF\xD8\xFF\xE0 truncated", 15));
  const std::string before = ReadBytes(File("photo.bmp"));
  // A damaged source, a missing one and an empty path all aim at a file that exists. A conversion
  // that opened its target before reading the source would show up in the comparison at the end.
  EXPECT_EQ(bindings::CallJpgToBmp(File("broken.jpg"), File("photo.bmp")), 0);
  EXPECT_EQ(bindings::CallBmpToJpg(File("missing.bmp"), File("photo.bmp"), 100), 0);
  EXPECT_EQ(bindings::CallBmpToJpg("", File("photo.bmp"), 100), 0);
  EXPECT_EQ(ReadBytes(File("photo.bmp")), before);
}

// Hostile sheets: the progressive bomb declaring 65500 x 65500, a BMP of headers only whose width
// is 0x7fffffff, and a named pipe called like a photo. Each conversion fails at once without
// allocating the picture, and the target is left as it was.
TEST_F(JpegBmpKitBinding, HostileSheetsFailQuicklyAndLeaveTheTarget) {
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(File(name), std::string(bytes.begin(), bytes.end()));
  };
  write("bomb.jpg", testkit::hostile::JpegDeclaring(65500, 65500, true));
  // At three bytes a pixel this size would take 768 MB, so it must be refused well before the
  // largest dimensions JPEG can declare.
  write("bomb16k.jpg", testkit::hostile::JpegDeclaring(16000, 16000, true));
  // Three bytes for each pixel of this width do not fit in 32 bits, so a row size computed in int
  // would overflow.
  write("wide.bmp", testkit::hostile::BmpHeadersOnly(0x7FFFFFFF, 1));
  // Opening a pipe for reading normally waits for a writer, and there is none here; a conversion
  // that did so would hang the test.
  ASSERT_EQ(mkfifo(File("m_fifo.jpg").c_str(), 0600), 0);
  const std::string before = ReadBytes(File("photo.bmp"));
  for (const char* source : {"bomb.jpg", "bomb16k.jpg", "wide.bmp", "m_fifo.jpg"}) {
    // Taken anew for each source, so the limit of 64 MB applies to the growth caused by its two
    // calls.
    const int64_t peak = testkit::hostile::PeakMemoryBytes();
    EXPECT_EQ(bindings::CallJpgToBmp(File(source), File("photo.bmp")), 0) << source;
    EXPECT_EQ(bindings::CallIncreaseBpp(File(source), File("photo.bmp"), 24), 0) << source;
    EXPECT_LT(testkit::hostile::PeakMemoryBytes() - peak, int64_t(64) << 20) << source;
    EXPECT_EQ(ReadBytes(File("photo.bmp")), before) << source;
  }
}

TEST_F(JpegBmpKitBinding, ExportFormats) {
  struct Case {
    int format;
    const char* extension;
    const char* magic;  // empty: the format has no signature
  };
  const Case written[] = {
      {1, ".bmp", "BM"},
      {2, ".gif", "GIF8"},
      {3, ".jpg", "\xFF\xD8\xFF"},
      {4, ".png", "\x89PNG"},
      {5, ".ico", std::string("\0\0\1\0", 4).c_str()},
      {6, ".tif", "II*"},
      {7, ".tga", ""},
      {8, ".pcx", "\x0A"},
      {9, ".wbmp", ""},
      {11, ".jp2", "\0\0\0\x0CjP"},
      {12, ".jpc", "\xFF\x4F\xFF\x51"},
      {13, ".pgx", "PG"},
      {14, ".pnm", "P"},
      {15, ".ras", "\x59\xA6\x6A\x95"},
  };
  for (const Case& c : written) {
    SCOPED_TRACE(c.format);
    const std::string target = File(std::string("out") + c.extension);
    EXPECT_EQ(bindings::CallBmpToImg(File("photo.bmp"), target, c.format, 1), 1);
    const std::string bytes = ReadBytes(target);
    // For the formats with an empty magic this is the only check that something was written.
    EXPECT_GT(bytes.size(), 16u);
    // The signatures of formats 5 and 11 begin with a NUL byte, so they are built with an explicit
    // length. Built from a plain C string they would be empty and match any file.
    const std::string magic = c.format == 5 ? std::string("\0\0\1\0", 4)
                            : c.format == 11 ? std::string("\0\0\0\x0CjP", 6)
                                             : std::string(c.magic);
    EXPECT_TRUE(StartsWith(bytes, magic));
  }
  // WMF has no writer here; unknown numbers are refused; nothing is written.
  for (int format : {10, 0, 16}) {
    // The format number in the name gives each refused format its own file, so a wrongly written
    // one is reported against the right number.
    const std::string target = File("refused" + std::to_string(format));
    EXPECT_EQ(bindings::CallBmpToImg(File("photo.bmp"), target, format, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST_F(JpegBmpKitBinding, TiffOptionChoosesTheCompression) {
  // The low 16 bits of the option carry the TIFF compression number, the bits above them a JPEG
  // quality: 50 * 65536 + 7 is compression 7 at quality 50. The number 32773 still fits in the low
  // half and so carries no quality. Fax compression stores black and white only, hence its one bit
  // per sample.
  struct Case {
    int option;
    uint16_t compression;
    uint16_t bits;
  };
  for (const Case c : {Case{1, COMPRESSION_NONE, 8}, Case{4, COMPRESSION_CCITTFAX4, 1},
                       Case{50 * 65536 + 7, COMPRESSION_JPEG, 8}, Case{32773, COMPRESSION_PACKBITS, 8}}) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(bindings::CallBmpToImg(File("photo.bmp"), File("out.tif"), 6, c.option), 1);
    TIFF* tif = TIFFOpen(File("out.tif").c_str(), "r");
    ASSERT_TRUE(tif);
    uint16_t compression = 0, bits = 0;
    uint32_t width = 0;
    // TIFFGetField takes untyped pointers, so the variables must have exactly the width of each
    // tag: 16 bits for these two, 32 for the image width.
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFClose(tif);
    EXPECT_EQ(compression, c.compression);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(width, 64u);
  }
  // The quality above the compression number reaches the JPEG codec.
  ASSERT_EQ(bindings::CallBmpToImg(File("photo.bmp"), File("q10.tif"), 6, 10 * 65536 + 7), 1);
  ASSERT_EQ(bindings::CallBmpToImg(File("photo.bmp"), File("q100.tif"), 6, 100 * 65536 + 7), 1);
  // The pictures are the same, so a smaller file at quality 10 than at 100 shows that the quality
  // was used and not replaced by a default.
  EXPECT_LT(ReadBytes(File("q10.tif")).size(), ReadBytes(File("q100.tif")).size());
}

TEST_F(JpegBmpKitBinding, PngWithTransparentWhite) {
  // The source is a BMP although the entry is named for JPEG. Being lossless, it keeps the white
  // band exactly white and its edge sharp at x = 48.
  ASSERT_EQ(bindings::JpgToPngOnce(File("photo.bmp"), File("t.png"), folder_.Path()), 1);
  png_image image;
  // The simplified libpng interface requires a zeroed structure with its version set before
  // reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, File("t.png").c_str()));
  // The output format is chosen between begin and finish. It has four bytes a pixel with alpha
  // last, which is what the buffer size and p[3] below rely on.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(size_t(image.width) * image.height * 4);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  ASSERT_EQ(image.width, 64u);
  for (int x = 0; x < 64; ++x) {
    // One row inside the picture is enough, since the bands run from top to bottom.
    const uint8_t* p = &pixels[size_t(10 * 64 + x) * 4];
    // The white band starts where x * 4 / 64 reaches 3, at x = 48.
    const bool white = x >= 48;
    EXPECT_EQ(p[3], white ? 0 : 255) << x;
  }
}

TEST_F(JpegBmpKitBinding, Mix2RewritesInTheSameFormat) {
  // Mix2 has no process-wide wrapper, so the test loads a library object of its own beside the one
  // bound in SetUp.
  bindings::JpegBmpKitLibrary kit;
  ASSERT_TRUE(kit.Load(folder_.Path()));
  for (const char* name : {"photo.bmp", "photo.jpg"}) {
    SCOPED_TRACE(name);
    picturefiles::Picture before, after;
    ASSERT_TRUE(picturefiles::LoadPicture(File(name), before));
    const auto formatBefore = picturefiles::SniffFile(File(name));
    EXPECT_EQ(kit.Mix2(File(name), File(name)), 1);
    EXPECT_EQ(picturefiles::SniffFile(File(name)), formatBefore);
    ASSERT_TRUE(picturefiles::LoadPicture(File(name), after));
    ASSERT_EQ(after.bgr.size(), before.bgr.size());
    int worst = 0;
    // Finds the largest difference of any colour byte; the bytes are widened to int first so that
    // the subtraction can go negative.
    for (size_t i = 0; i < before.bgr.size(); ++i) worst = std::max(worst, std::abs(int(before.bgr[i]) - int(after.bgr[i])));
    // A BMP must come back unchanged. A JPEG is compressed again, so each byte may differ by up to
    // 8.
    EXPECT_LE(worst, std::string(name) == "photo.bmp" ? 0 : 8);
  }
}

// The in-memory rewrite leaves in a BMP's pixel array what Mix2 leaves in its file; a null
// array or an impossible size is refused with nothing touched.
TEST_F(JpegBmpKitBinding, Mix2BitmapLeavesThePixelsMix2LeavesInTheBitmapFile) {
  bindings::JpegBmpKitLibrary kit;
  ASSERT_TRUE(kit.Load(folder_.Path()));
  ASSERT_NE(kit.mix2Bitmap, nullptr);
  const int w = 61, h = 7;  // rows of 183 bytes, padded to 184
  ASSERT_TRUE(picturefiles::SaveBmp24(File("odd.bmp"), Bands(w, h)));
  const std::string file = ReadBytes(File("odd.bmp"));
  // Skipping the 54 header bytes leaves the pixel array just as the file holds it, with rows
  // bottom up and padded, so the comparison with the file covers the padding as well.
  std::string pixels = file.substr(54);
  ASSERT_EQ(pixels.size(), size_t(184 * h));
  // The array was copied before either call, so both rewrites start from the same bytes.
  EXPECT_EQ(kit.Mix2Bitmap(reinterpret_cast<unsigned char*>(pixels.data()), w, h), 1);
  EXPECT_EQ(kit.Mix2(File("odd.bmp"), File("odd.bmp")), 1);
  EXPECT_EQ(pixels, ReadBytes(File("odd.bmp")).substr(54));
  // Taken after the successful rewrite, as the reference for the refused calls that follow.
  const std::string kept = pixels;
  EXPECT_EQ(kit.Mix2Bitmap(nullptr, w, h), 0);
  EXPECT_EQ(kit.Mix2Bitmap(reinterpret_cast<unsigned char*>(pixels.data()), 0, h), 0);
  EXPECT_EQ(kit.Mix2Bitmap(reinterpret_cast<unsigned char*>(pixels.data()), w, -1), 0);
  EXPECT_EQ(pixels, kept);
}

// Where the kit lacks Mix2Bitmap, Mix2Picture rewrites the picture through its work file, in a
// folder of a Chinese name: the picture the entry in memory leaves, and the work file as Mix2
// writes it. A kit without Mix2 as well, or a work file that cannot be written, rewrites
// nothing and leaves the picture as it was; the entry in memory writes no file.
TEST_F(JpegBmpKitBinding, Mix2PictureThroughTheWorkFileIsTheRewriteInMemory) {
  bindings::JpegBmpKitLibrary inMemory, byFile, neither;
  for (bindings::JpegBmpKitLibrary* kit : {&inMemory, &byFile, &neither})
    ASSERT_TRUE(kit->Load(folder_.Path()));
  // Clearing the public pointers after Load makes a loaded kit behave like one whose library lacks
  // those entries. Each object holds its own pointers, so the other kits are unaffected.
  byFile.mix2Bitmap = nullptr;
  neither.mix2Bitmap = nullptr;
  neither.mix2 = nullptr;
  const picturefiles::Picture bands = Bands(61, 7);
  // The rows before any rewrite; both the rewritten picture and the ones whose rewrite fails are
  // compared with them.
  const std::vector<uint8_t> made = fixtures::Rows(fixtures::Held(bands));
  const std::string work = File("照片");
  std::filesystem::create_directory(work);

  C24BitMap held = fixtures::Held(bands);
  EXPECT_EQ(inMemory.Mix2Picture(held, work + "/inmemory.jpg"), 1);
  EXPECT_EQ(fixtures::Rows(held), made);
  EXPECT_FALSE(std::filesystem::exists(work + "/inmemory.jpg"));

  C24BitMap rewritten = fixtures::Held(bands);
  EXPECT_EQ(byFile.Mix2Picture(rewritten, work + "/mixcell3.jpg"), 1);
  EXPECT_EQ(fixtures::Rows(rewritten), fixtures::Rows(held));
  ASSERT_TRUE(picturefiles::SaveBmp24(File("bands.bmp"), bands));
  // The work file is a BMP in spite of its .jpg name, byte for byte what saving the same bands
  // gives.
  EXPECT_EQ(ReadBytes(work + "/mixcell3.jpg"), ReadBytes(File("bands.bmp")));

  struct Case {
    const char* name;
    // A reference, so that the cases use the kits prepared above, with their cleared pointers,
    // instead of copying an object that owns a library.
    const bindings::JpegBmpKitLibrary& kit;
    std::string workFile;
  };
  // The first kit is stopped by its missing entries before it saves anything. The second has Mix2,
  // but the folder in its path does not exist, so the save fails.
  for (const Case& c : {Case{"no Mix2", neither, work + "/neither.jpg"},
                        Case{"no work file", byFile, File("no folder/mixcell3.jpg")}}) {
    SCOPED_TRACE(c.name);
    C24BitMap asMade = fixtures::Held(bands);
    EXPECT_EQ(c.kit.Mix2Picture(asMade, c.workFile), 0);
    EXPECT_EQ(fixtures::Rows(asMade), made);
    EXPECT_FALSE(std::filesystem::exists(c.workFile));
  }
}

TEST_F(JpegBmpKitBinding, ColorDegreeSeparatesGreyFromColourPhotos) {
  picturefiles::Picture portrait;
  ASSERT_TRUE(picturefiles::LoadPicture(
      fixtures::TestPicture("astronaut.jpg"), portrait));
  picturefiles::Picture grey = portrait;
  for (size_t i = 0; i < grey.bgr.size(); i += 3) {
    // The weights for blue, green and red add up to 100, so white stays 25500 / 100 = 255 and no
    // value exceeds a byte.
    const uint8_t v = uint8_t((grey.bgr[i] * 11 + grey.bgr[i + 1] * 59 + grey.bgr[i + 2] * 30) / 100);
    // Three equal bytes make the pixel a pure grey, which leaves the portrait its brightness
    // pattern but no colour.
    grey.bgr[i] = grey.bgr[i + 1] = grey.bgr[i + 2] = v;
  }
  ASSERT_TRUE(picturefiles::SaveJpeg(File("colour.jpg"), portrait, 90));
  ASSERT_TRUE(picturefiles::SaveJpeg(File("grey.jpg"), grey, 75));
  ASSERT_TRUE(picturefiles::SaveBmp24(File("grey.bmp"), grey));
  struct Case {
    const char* file;
    bool colour;
  };
  for (const Case c : {Case{"colour.jpg", true}, Case{"grey.jpg", false}, Case{"grey.bmp", false},
                       Case{"missing.jpg", false}}) {
    SCOPED_TRACE(c.file);
    const auto degree = bindings::ColorDegreeOnce(File(c.file), folder_.Path());
    // Even the missing file must give a value, one not above the limit below. An empty optional is
    // kept for a library or entry that is not there.
    ASSERT_TRUE(degree);
    EXPECT_EQ(*degree > 160.0, c.colour) << *degree;
  }
}

// Without the library, or with a library that lacks the entries, every wrapper is a no-op that
// reports nothing converted.
TEST(JpegBmpKitUnbound, MissingLibraryOrEntries) {
  struct Case {
    const char* name;
    const char* standIn;  // library put in place of JpegBmpKit.dll, or none
  };
  // The second case puts another library under the expected name: it loads, but none of the
  // looked-up entries is found in it.
  for (const Case c : {Case{"no library", nullptr}, Case{"library without the entries", "dd.dll"}}) {
    SCOPED_TRACE(c.name);
    fixtures::ProgramFolder folder;
    if (c.standIn) folder.AddLibraryAs(c.standIn, "JpegBmpKit.dll");
    ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("a.bmp"), Bands()));
    // Binding succeeds as soon as a library loads, so it is true for the second case although
    // every call after it fails.
    EXPECT_EQ(bindings::BindJpegBmpKit(folder.Path()), c.standIn != nullptr);
    EXPECT_EQ(bindings::CallJpgToBmp(folder.File("a.bmp"), folder.File("b.bmp")), 0);
    EXPECT_EQ(bindings::CallBmpToJpg(folder.File("a.bmp"), folder.File("b.jpg"), 100), 0);
    EXPECT_EQ(bindings::CallBmpToImg(folder.File("a.bmp"), folder.File("b.png"), 4, 1), 0);
    EXPECT_EQ(bindings::CallIncreaseBpp(folder.File("a.bmp"), folder.File("c.bmp"), 24), 0);
    // Empty in both cases: either the load fails or the entry's pointer stays null.
    EXPECT_FALSE(bindings::ColorDegreeOnce(folder.File("a.bmp"), folder.Path()));
    EXPECT_EQ(bindings::JpgToPngOnce(folder.File("a.bmp"), folder.File("b.png"), folder.Path()), 0);
    for (const char* name : {"b.bmp", "b.jpg", "b.png", "c.bmp"}) EXPECT_FALSE(std::filesystem::exists(folder.File(name)));
    // There is no fixture to clean up here, and the folder lasts only for one pass of the loop, so
    // the library is unbound before its folder goes.
    bindings::UnbindJpegBmpKit();
  }
}

}  // namespace
