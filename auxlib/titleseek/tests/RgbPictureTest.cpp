// The picture class: its block, pixel access, resampling, the choice of reader by path and the
// BMP reader on files generated here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "RgbPicture.h"

namespace titleseek {
namespace {

// Pictures are generated as BMP bytes in memory, loaded into CRgbPicture and compared pixel by
// pixel with the formulas that produced them. MakeBmp builds a valid file from a BmpLayout, and
// the refusal cases then spoil one field of such a file or shorten it. Put stores a value low byte
// first in bytes that must already exist, since it never grows the vector. The tests count rows
// from the top, whatever order the file stores them in. Only the choice of reader by path needs
// real files, which its fixture keeps in a temporary folder.
void Put(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The cases fill this struct by position, so a member added or moved changes what their
// initialisers mean. Only the function matching the depth is called: value for 24 bits, index for
// the others, so the unused one may be null.
struct BmpLayout {
  int width = 4;
  int height = 3;  // negative: rows from the top
  int bits = 24;
  int infoSize = 40;
  int gap = 0;  // bytes between the colour table and the rows
  std::function<uint8_t(int x, int y, int channel)> value;  // 24 bits: channel 0 blue
  std::function<int(int x, int y)> index;                   // palette files
};

// A BMP file; palette entry i is (blue i, green 255 - i, red i / 2).
std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
  const int h = std::abs(s.height);
  const int rowBytes = s.bits == 24 ? s.width * 3 : (s.width * s.bits + 7) / 8;
  // Rows are padded to a multiple of 4 bytes: 33 pixels at 1 bit need 5 bytes and take 8, 5 pixels
  // at 24 bits need 15 and take 16.
  const int stride = (rowBytes + 3) / 4 * 4;
  const int entries = s.bits == 24 ? 0 : 1 << s.bits;
  // For 8 bits with a gap of 6 the rows start at 14 + 40 + 1024 + 6 = 1084.
  const size_t offset = size_t(14 + s.infoSize + 4 * entries + s.gap);
  // The zero fill matters: it supplies the row padding and the header fields not set below, and
  // the 1-bit and 4-bit rows are built by OR into these bytes.
  std::vector<uint8_t> f(offset + size_t(stride) * size_t(h), 0);
  f[0] = 'B';
  f[1] = 'M';
  Put(f, 2, uint32_t(f.size()), 4);
  Put(f, 10, uint32_t(offset), 4);
  Put(f, 14, uint32_t(s.infoSize), 4);
  Put(f, 18, uint32_t(s.width), 4);
  // A negative height goes in as two's complement: -3 becomes the bytes FD FF FF FF.
  Put(f, 22, uint32_t(s.height), 4);
  Put(f, 26, 1, 2);
  Put(f, 28, uint32_t(s.bits), 2);
  for (int i = 0; i < entries; ++i) {
    const size_t e = size_t(14 + s.infoSize + 4 * i);
    f[e] = uint8_t(i);
    f[e + 1] = uint8_t(255 - i);
    f[e + 2] = uint8_t(i / 2);
  }
  for (int y = 0; y < h; ++y) {
    // With a positive height the bottom row comes first: of 3 rows, y = 0 goes to file row 2.
    const int fileRow = s.height > 0 ? h - 1 - y : y;
    uint8_t* row = &f[offset + size_t(fileRow) * size_t(stride)];
    for (int x = 0; x < s.width; ++x) {
      if (s.bits == 24) {
        for (int c = 0; c < 3; ++c) row[3 * x + c] = s.value(x, y, c);
      } else if (s.bits == 8) {
        row[x] = uint8_t(s.index(x, y));
      } else if (s.bits == 4) {
        // Even columns take the high half. Indexes must stay below 16, or an odd column would set
        // bits of its left neighbour.
        row[x / 2] |= uint8_t(x % 2 == 0 ? s.index(x, y) << 4 : s.index(x, y));
      } else {
        // The leftmost pixel is the highest bit: x = 9 falls on bit 6 of byte 1.
        row[x / 8] |= uint8_t(s.index(x, y) << (7 - x % 8));
      }
    }
  }
  return f;
}

// Must mirror the palette written by MakeBmp, in GetPixel's order with red lowest: entry 100 has
// red 50, green 155 and blue 100, giving 0x649B32.
uint32_t PaletteColour(int i) { return uint32_t(i / 2) | uint32_t(255 - i) << 8 | uint32_t(i) << 16; }

TEST(RgbPictureTest, CreateMakesABlackBmpBlock) {
  CRgbPicture p;
  ASSERT_EQ(p.Create(5, 3), 1);
  // Has to refer to the live block, because bytes are read through it again after SetPixel.
  const std::vector<uint8_t>& b = p.Block();
  ASSERT_EQ(b.size(), 54u + 16u * 3u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(b[2] | b[3] << 8, 54 + 48);
  EXPECT_EQ(b[10], 54);
  EXPECT_EQ(b[14], 40);
  EXPECT_EQ(b[28], 24);
  EXPECT_EQ(b[34], 48);
  EXPECT_EQ(p.Width(), 5);
  EXPECT_EQ(p.Height(), 3);
  EXPECT_EQ(p.GetPixel(4, 2), 0u);
  p.SetPixel(1, 0, 0x00332211);  // red 0x11, green 0x22, blue 0x33
  EXPECT_EQ(p.GetPixel(1, 0), 0x00332211u);
  // Row 0 from the top is the last stored row; bytes blue, green, red.
  EXPECT_EQ(b[54 + 2 * 16 + 3], 0x33);
  EXPECT_EQ(b[54 + 2 * 16 + 5], 0x11);
  // Row 0 is stored last, so an unchecked write at column 5 would start at byte 101 and run past
  // the end of the 102-byte block.
  p.SetPixel(5, 0, 0xFFFFFF);
  p.SetPixel(-1, 0, 0xFFFFFF);
  EXPECT_EQ(p.GetPixel(5, 0), 0u);
  EXPECT_EQ(p.GetPixel(0, 3), 0u);
  EXPECT_EQ(CRgbPicture().GetPixel(0, 0), 0u);
  // A refused size also drops the 5 x 3 picture held until now.
  EXPECT_EQ(p.Create(0, 3), 0);
  EXPECT_TRUE(p.Empty());
  EXPECT_EQ(p.Create(kMaxSide + 1, 1), 0);
}

TEST(RgbPictureTest, ResizeInterpolatesInsideAndCopiesTheBorder) {
  CRgbPicture p;
  ASSERT_EQ(p.Create(3, 3), 1);
  for (int y = 0; y < 3; ++y) {
    // The largest value is 250, at (2, 2), so everything stays in the red byte and nothing carries
    // into green.
    for (int x = 0; x < 3; ++x) p.SetPixel(x, y, uint32_t(10 + 100 * x + 20 * y));
  }
  // An unchanged size returns 0 but must leave the pixels alone, as the next call enlarges them.
  EXPECT_EQ(p.Resize(3, 3), 0);
  ASSERT_EQ(p.Resize(6, 6), 1);
  ASSERT_EQ(p.Width(), 6);
  // Source positions 0, 0.5, 1, 1.5, 2, 2: only targets 2 and 3 (source 1 and 1.5) lie inside.
  const int source[6] = {0, 0, 1, 1, 2, 2};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Other targets copy the pixel at the truncated source position: target (1, 2) takes source
      // (0, 1), which is 30.
      const bool inside = (x == 2 || x == 3) && (y == 2 || y == 3);
      if (inside) continue;
      EXPECT_EQ(p.GetPixel(x, y), uint32_t(10 + 100 * source[x] + 20 * source[y])) << x << "," << y;
    }
  }
  EXPECT_EQ(p.GetPixel(2, 2), 130u);  // (1, 1) exactly
  EXPECT_EQ(p.GetPixel(3, 2), 180u);  // halfway to (2, 1): 130 + 50
  // The mean of the four neighbours 130, 230, 150 and 250.
  EXPECT_EQ(p.GetPixel(3, 3), 190u);  // (1.5, 1.5)
}

TEST(RgbPictureTest, BmpReaderDepthsAndLayouts) {
  auto checker = [](int x, int y) { return (x + 2 * y) % 2; };
  auto nibble = [](int x, int y) { return (3 * x + y) % 16; };
  auto byte = [](int x, int y) { return (37 * x + 11 * y) % 256; };
  auto colour = [](int x, int y, int c) { return uint8_t(40 * c + 3 * x + 7 * y); };
  struct Case {
    const char* what;
    BmpLayout layout;
  };
  // The order counts: entries 6 and 2 are picked again by index after the loop.
  const Case cases[] = {
      {"1 bit, 33 wide (rows of 8 bytes)", {33, 5, 1, 40, 0, nullptr, checker}},
      {"1 bit, 5 wide (rows of 4 bytes)", {5, 2, 1, 40, 0, nullptr, checker}},
      {"4 bits, 3 wide", {3, 2, 4, 40, 0, nullptr, nibble}},
      {"8 bits", {7, 3, 8, 40, 0, nullptr, byte}},
      {"8 bits, rows after a gap", {7, 3, 8, 40, 6, nullptr, byte}},
      {"8 bits, top-down", {7, -3, 8, 40, 0, nullptr, byte}},
      {"24 bits", {5, 4, 24, 40, 0, colour, nullptr}},
      {"24 bits, larger info header", {5, 4, 24, 124, 0, colour, nullptr}},
      {"24 bits, top-down", {5, -4, 24, 40, 0, colour, nullptr}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = MakeBmp(c.layout);
    CRgbPicture p;
    ASSERT_EQ(p.LoadBmp(file), 1) << c.what;
    ASSERT_EQ(p.Width(), c.layout.width) << c.what;
    ASSERT_EQ(p.Height(), std::abs(c.layout.height)) << c.what;
    for (int y = 0; y < p.Height(); ++y) {
      for (int x = 0; x < p.Width(); ++x) {
        const uint32_t expected =
            c.layout.bits == 24 ? uint32_t(colour(x, y, 2)) | uint32_t(colour(x, y, 1)) << 8 |
                                    uint32_t(colour(x, y, 0)) << 16
                              : PaletteColour(c.layout.index(x, y));
        ASSERT_EQ(p.GetPixel(x, y), expected) << c.what << " at " << x << "," << y;
      }
    }
  }
  // A plain 24-bit file is the picture's block unchanged.
  const std::vector<uint8_t> plain = MakeBmp(cases[6].layout);
  CRgbPicture p;
  ASSERT_EQ(p.LoadBmp(plain), 1);
  // MakeBmp leaves the image size at byte 34 zero while Create fills it in, so equality requires
  // the header to be kept as read, not rebuilt.
  EXPECT_EQ(p.Block(), plain);
  // A 4-bit 3-pixel row: pixel 2 is the high half of the second byte.
  const std::vector<uint8_t> four = MakeBmp(cases[2].layout);
  // Checks MakeBmp itself: the 16 palette entries take 64 bytes, and pixel 2 of the bottom row has
  // index 3 * 2 + 1 = 7.
  const size_t rows = 14 + 40 + 64;
  EXPECT_EQ(four[rows + 1] >> 4, nibble(2, 1));  // stored first: the bottom row
}

TEST(RgbPictureTest, BmpReaderRefusesForeignAndShortFiles) {
  const BmpLayout eight{9, 4, 8, 40, 0, nullptr, [](int x, int) { return x; }};
  const BmpLayout colour{9, 4, 24, 40, 0, [](int x, int, int) { return uint8_t(x); }, nullptr};
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  // Only one field of an otherwise valid file changes, so a refusal can be put down to that field.
  auto changed = [&](const char* what, const BmpLayout& s, size_t at, uint32_t v, int bytes) {
    std::vector<uint8_t> f = MakeBmp(s);
    Put(f, at, v, bytes);
    cases.emplace_back(what, f);
  };
  auto cut = [&](const char* what, const BmpLayout& s, size_t remove) {
    std::vector<uint8_t> f = MakeBmp(s);
    f.resize(f.size() - remove);
    cases.emplace_back(what, f);
  };
  changed("not BM", colour, 0, 'X', 1);
  changed("compressed", eight, 30, 1, 4);
  changed("16 bits", colour, 28, 16, 2);
  changed("width 0", colour, 18, 0, 4);
  changed("negative width", colour, 18, uint32_t(-9), 4);
  changed("height 0", colour, 22, 0, 4);
  changed("too wide", colour, 18, uint32_t(kMaxSide + 1), 4);
  changed("small info header", colour, 14, 12, 4);
  changed("rows before the headers end", eight, 10, 20, 4);
  changed("rows offset past the end", eight, 10, 5000, 4);
  // 400 rows of 12 bytes would need 4800 bytes where the file holds 48.
  changed("claims more rows", eight, 22, 400, 4);
  // Both cuts remove only padding of the last stored row, 28 - 27 = 1 byte here and 12 - 9 = 3
  // below, so a file must contain its final padding too.
  cut("24-bit rows cut short", colour, 1);
  cut("8-bit rows cut short", eight, 3);
  std::vector<uint8_t> headers = MakeBmp(eight);
  // Keeps the 54 header bytes and one and a half palette entries.
  headers.resize(60);
  cases.emplace_back("headers only", headers);
  cases.emplace_back("empty", std::vector<uint8_t>{});
  for (const auto& [what, file] : cases) {
    CRgbPicture p;
    EXPECT_EQ(p.LoadBmp(file), 0) << what;
    EXPECT_TRUE(p.Empty()) << what;
  }
}

class PictureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "titleseek-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and the
    // folder's name is known only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, destroyed at the end of this statement, so the file is closed
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
  }
  std::string folder_;
};

TEST_F(PictureFilesTest, ReaderIsChosenByThePath) {
  const std::vector<uint8_t> bmp =
      MakeBmp({6, 2, 24, 40, 0, [](int, int, int) { return uint8_t(9); }, nullptr});
  struct Case {
    const char* name;
    int result;
  };
  // The same valid BMP bytes go under each name, so the path alone decides the result. Letter case
  // is ignored, and ".bmp" counts in the middle of a name or in a folder's name.
  const Case cases[] = {
      {"a.bmp", 1},     {"A.BMP", 1},       {"a.bmp.old", 1}, {"x.bmp/inside.txt", 1},
      {"a.jpg", 0},     {"a.dat", 0},       {"a.jpeg", 0},
  };
  for (const Case& c : cases) {
    CRgbPicture p;
    EXPECT_EQ(p.LoadFile(Write(c.name, bmp)), c.result) << c.name;
  }
  CRgbPicture p;
  EXPECT_EQ(p.LoadFile(folder_ + "/missing.bmp"), 0);
  EXPECT_EQ(p.LoadFile(Write("empty.bmp", {})), 0);
}

}  // namespace
}  // namespace titleseek
