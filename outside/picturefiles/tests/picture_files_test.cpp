// Picture files: BMP layouts of every depth, hostile files, and format told by content.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <Magick++.h>
#include <jpeglib.h>

#include "picturefiles/jpeg_guard.h"
#include "picturefiles/picture.h"
#include "testkit/HostileFiles.h"

namespace {

namespace fs = std::filesystem;

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("picture-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  fs::path dir_;
};

void Put16(std::string& b, size_t at, uint32_t v) { b[at] = char(v); b[at + 1] = char(v >> 8); }
void Put32(std::string& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i)); }

// A BMP of w x h pixels: bits per pixel, compression, extra bytes after the info header (palette
// or masks) and the stored rows (bottom row first unless topDown).
std::string Bmp(int w, int h, int bits, uint32_t compression, const std::string& extra,
                const std::function<std::string(int storedRow)>& row, bool topDown = false) {
  const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
  std::string b(54, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, uint32_t(54 + extra.size()));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(w));
  Put32(b, 22, uint32_t(topDown ? -h : h));
  Put16(b, 26, 1);
  Put16(b, 28, uint32_t(bits));
  Put32(b, 30, compression);
  b += extra;
  for (int r = 0; r < h; ++r) {
    std::string bytes = row(r);
    bytes.resize(stride, '\0');
    b += bytes;
  }
  Put32(b, 2, uint32_t(b.size()));
  return b;
}

std::string Palette(std::initializer_list<uint32_t> rgbs) {
  std::string p;
  for (uint32_t rgb : rgbs) {
    p += char(rgb & 0xFF);          // blue
    p += char((rgb >> 8) & 0xFF);   // green
    p += char((rgb >> 16) & 0xFF);  // red
    p += '\0';
  }
  return p;
}

// Each case stores a 2 x 2 picture whose top-left pixel is red (R 255) and whose
// bottom-right pixel is blue (B 255); the other two are black.
TEST_F(PictureFiles, BmpDepthsAndLayouts) {
  const std::string red1 = Palette({0x000000, 0xFF0000, 0x0000FF});
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"1 bit", Bmp(2, 2, 1, 0, Palette({0x000000, 0xFF0000}), [](int r) {
         return std::string(1, char(r == 1 ? 0x80 : 0x00));
       })},
      {"4 bits", Bmp(2, 2, 4, 0, red1, [](int r) { return std::string(1, char(r == 1 ? 0x10 : 0x02)); })},
      {"8 bits", Bmp(2, 2, 8, 0, red1, [](int r) { return r == 1 ? std::string("\1\0", 2) : std::string("\0\2", 2); })},
      {"8 bits top-down", Bmp(2, 2, 8, 0, red1, [](int r) { return r == 0 ? std::string("\1\0", 2) : std::string("\0\2", 2); }, true)},
      {"16 bits 555", Bmp(2, 2, 16, 0, "", [](int r) {
         return r == 1 ? std::string("\x00\x7C\0\0", 4) : std::string("\0\0\x1F\x00", 4);
       })},
      {"16 bits 565 masks", Bmp(2, 2, 16, 3, std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12), [](int r) {
         return r == 1 ? std::string("\x00\xF8\0\0", 4) : std::string("\0\0\x1F\x00", 4);
       })},
      {"24 bits", Bmp(2, 2, 24, 0, "", [](int r) {
         return r == 1 ? std::string("\0\0\xFF\0\0\0", 6) : std::string("\0\0\0\xFF\0\0", 6);
       })},
      {"32 bits", Bmp(2, 2, 32, 0, "", [](int r) {
         return r == 1 ? std::string("\0\0\xFF\0\0\0\0\0", 8) : std::string("\0\0\0\0\xFF\0\0\0", 8);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("p.jpg", c.file);  // the name does not matter
    picturefiles::Picture p;
    ASSERT_TRUE(picturefiles::LoadPicture(File("p.jpg"), p));
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.Row(0)[2], 255);  // top-left red
    EXPECT_EQ(p.Row(0)[0], 0);
    if (std::string(c.name) != "1 bit") {  // two colours only: black and red
      EXPECT_EQ(p.Row(1)[3 + 0], 255);     // bottom-right blue
    }
  }
}

TEST_F(PictureFiles, HostileFilesFailWithoutTouchingThePicture) {
  const std::string good = Bmp(4, 4, 24, 0, "", [](int) { return std::string(12, '\x7F'); });
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    Put32(b, at, v);
    return b;
  };
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"pixel data cut short", good.substr(0, good.size() - 5)},
      {"header only", good.substr(0, 30)},
      {"huge width", patched(18, 0x7FFFFFFF)},
      {"zero height", patched(22, 0)},
      {"pixel offset past the end", patched(10, 0x10000)},
      {"unknown compression", patched(30, 1)},
      {"bad info header size", patched(14, 1000)},
      {"not a picture", "hello, world"},
      {"empty", ""},
      {"jpeg signature only", "\xFF\xD8\xFF\xE0 garbage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.bmp", c.file);
    picturefiles::Picture p;
    p.Resize(3, 3);
    EXPECT_FALSE(picturefiles::LoadPicture(File("bad.bmp"), p));
    EXPECT_EQ(p.width, 3);
  }
}

TEST_F(PictureFiles, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  Write("keep.bmp", "old content");
  picturefiles::Picture empty;
  EXPECT_FALSE(picturefiles::SaveBmp24(File("keep.bmp"), empty));
  EXPECT_FALSE(picturefiles::ReplaceFile(File("keep.bmp"), [](const std::string& tmp) {
    std::ofstream(tmp) << "half written";
    return false;
  }));
  std::ifstream in(File("keep.bmp"));
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the header of an in-memory JPEG and runs the guard on it.
bool GuardAccepts(const std::vector<uint8_t>& jpeg, int64_t* bytes = nullptr) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  picturefiles::JpegGuard guard;
  const bool ok = guard.Check(&info, 3, picturefiles::kMaxSide, picturefiles::kMaxPixels);
  if (bytes) *bytes = picturefiles::JpegDecodeBytes(&info, 3);
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace

// Files that declare a huge picture in a few hundred bytes are refused before libjpeg allocates
// the picture or, for a progressive file, its whole-image coefficient buffers.
TEST_F(PictureFiles, JpegDecompressionBombsAreRefusedBeforeAllocation) {
  const struct {
    const char* name;
    uint16_t width, height;
    bool progressive;
  } cases[] = {
      {"progressive 65500 x 65500 (beyond the side limit)", 65500, 65500, true},
      {"progressive 30000 x 30000 (beyond the pixel limit)", 30000, 30000, true},
      {"progressive 16000 x 16000 (beyond the memory budget)", 16000, 16000, true},
      {"baseline 65500 x 65500", 65500, 65500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bomb = testkit::hostile::JpegDeclaring(c.width, c.height, c.progressive);
    EXPECT_LT(bomb.size(), 2000u);
    WriteBytes(File("bomb.jpg"), bomb);
    const int64_t before = testkit::hostile::PeakMemoryBytes();
    picturefiles::Picture p;
    p.Resize(3, 3);
    EXPECT_FALSE(picturefiles::LoadPicture(File("bomb.jpg"), p));
    EXPECT_EQ(p.width, 3);
    EXPECT_LT(testkit::hostile::PeakMemoryBytes() - before, int64_t(64) << 20);
  }
}

// The budget lets the largest office scan through: A3 at 600 dpi, progressive, full-size colour.
TEST_F(PictureFiles, JpegBudgetAdmitsAnA3ScanAt600Dpi) {
  int64_t bytes = 0;
  EXPECT_TRUE(GuardAccepts(testkit::hostile::JpegDeclaring(7016, 9921, true, true), &bytes));
  EXPECT_GT(bytes, int64_t(600000000));  // 209 MB of pixels and 418 MB of coefficients
  EXPECT_LE(bytes, picturefiles::kDecodeMemoryBudget);
  EXPECT_TRUE(GuardAccepts(testkit::hostile::JpegDeclaring(7016, 9921, false)));
  EXPECT_FALSE(GuardAccepts(testkit::hostile::JpegDeclaring(16000, 16000, true)));

  // Real progressive and baseline files still read.
  for (bool progressive : {false, true}) {
    WriteBytes(File("small.jpg"), testkit::hostile::SmallJpeg(40, 30, progressive));
    picturefiles::Picture p;
    ASSERT_TRUE(picturefiles::LoadPicture(File("small.jpg"), p)) << progressive;
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.height, 30);
  }
}

// A named pipe or a folder called like a picture is no picture, and nothing waits for a writer.
TEST_F(PictureFiles, PipesAndFoldersNamedLikePicturesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo(File("m_fifo.jpg").c_str(), 0600), 0);
  ASSERT_TRUE(fs::create_directory(File("folder.png")));
  for (const std::string name : {"m_fifo.jpg", "folder.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(picturefiles::SniffFile(File(name)), picturefiles::FileFormat::kUnknown);
    picturefiles::Picture p;
    EXPECT_FALSE(picturefiles::LoadPicture(File(name), p));
  }
}

// Once Magick++'s TIFF coder has been used it owns libtiff's global error handlers; a damaged
// TIFF read by our own codec afterwards must fail, not abort inside Magick++.
TEST_F(PictureFiles, ADamagedTiffAfterMagickUsedItsTiffCoderFails) {
  picturefiles::Picture small;
  ASSERT_TRUE(small.Resize(5, 4));
  ASSERT_TRUE(picturefiles::SaveTiff(File("good.tif"), small, 5));
  {
    Magick::Image image;
    image.read("TIFF:" + File("good.tif"));
  }
  picturefiles::Picture p;
  for (const std::string& damaged : {std::string("MM\0*", 4), std::string("II*\0\x08\0\0\0\xFF\xFF", 10)}) {
    Write("bad.tif", damaged);
    EXPECT_FALSE(picturefiles::LoadPicture(File("bad.tif"), p));
  }
  EXPECT_TRUE(picturefiles::LoadPicture(File("good.tif"), p));
}

// Content that none of the readers knows is refused without Magick++ guessing a coder for it:
// an IFF picture would be handed to an outside program (here a stand-in on PATH that leaves a
// mark when it runs).
TEST_F(PictureFiles, UnknownContentIsRefusedWithoutOutsidePrograms) {
  const std::string bin = File("bin");
  fs::create_directories(bin);
  const std::string mark = File("ran");
  for (const char* program : {"ilbmtoppm", "ppmtoilbm", "gs", "ffmpeg"}) {
    std::ofstream(bin + "/" + program) << "#!/bin/sh\ntouch '" << mark << "'\n";
    fs::permissions(bin + "/" + program, fs::perms::owner_all);
  }
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  const std::string iff = std::string("FORM\0\0\0\x30ILBMBMHD\0\0\0\x14", 20) + std::string(40, '\0');
  const std::string postscript = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n";
  for (const std::string& content : {iff, postscript}) {
    Write("sheet.jpg", content);
    picturefiles::Picture p;
    EXPECT_FALSE(picturefiles::LoadPicture(File("sheet.jpg"), p));
  }
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_FALSE(fs::exists(mark)) << "an outside program ran on the file";
}
