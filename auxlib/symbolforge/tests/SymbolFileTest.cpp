// SymbolForge.dll and PdfSymMaker.dll loaded by their Windows names: the files they write, laid
// out byte for byte, and every symbol read back with ZXing-cpp to exactly the bytes encoded
// (the test scales and pads a copy of the picture; the files keep their own layout).
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Pdf417Encoder.h"
#include "picturefiles/picture.h"
#include "platform/module.h"
#include "symbolforge/PdfSymMaker.h"
#include "symbolforge/SymbolForge.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both modules and the entry points resolved from them. The pointers stay usable only while forge
// and maker hold their modules, so the two belong in one object; decltype ties each pointer to the
// signature in the library's header.
struct Libraries {
  platform::ModulePtr forge;
  platform::ModulePtr maker;
  decltype(&Make) make = nullptr;
  decltype(&SetColorDepth) setColorDepth = nullptr;
  decltype(&GetColorDepth) getColorDepth = nullptr;
  decltype(&MakePdf417Barcode) makePdf417 = nullptr;
};

// The static local is filled on the first call, so the modules are loaded once and shared by all
// the tests. Without SUITE_LIB_DIR the pointers stay null and the assertions in SetUp report it.
Libraries& Libs() {
  static Libraries libs = [] {
    Libraries l;
    const char* dir = std::getenv("SUITE_LIB_DIR");
    if (dir == nullptr) return l;
    l.forge.reset(platform::LoadModule(dir, "SymbolForge.dll"));
    l.maker.reset(platform::LoadModule(dir, "PdfSymMaker.dll"));
    l.make = platform::GetProcAs<decltype(&Make)>(l.forge.get(), "Make");
    l.setColorDepth = platform::GetProcAs<decltype(&SetColorDepth)>(l.forge.get(), "SetColorDepth");
    l.getColorDepth = platform::GetProcAs<decltype(&GetColorDepth)>(l.forge.get(), "GetColorDepth");
    l.makePdf417 =
        platform::GetProcAs<decltype(&MakePdf417Barcode)>(l.maker.get(), "MakePdf417Barcode");
    return l;
  }();
  return libs;
}

// A file that cannot be opened reads as an empty string, so tests check the size before they index
// into the result.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each char goes through uint8_t first: where char is signed, FF would otherwise widen to FFFFFFFF
// and spoil the higher bytes. The caller makes sure that at + 3 lies inside s.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// The symbol in a BMP file, scaled by sx and sy and set on white with a quiet zone, as ZXing
// reads it; nothing when no PDF417 symbol is found.
std::optional<Bytes> DecodeFile(const std::string& path, int sx, int sy) {
  picturefiles::Picture picture;
  if (!picturefiles::LoadPicture(path, picture)) return std::nullopt;
  constexpr int kQuiet = 40;
  // A 103 x 4 picture with sx 2 and sy 6 becomes 286 x 104: 206 + 80 by 24 + 80.
  const int w = picture.width * sx + 2 * kQuiet, h = picture.height * sy + 2 * kQuiet;
  std::vector<uint8_t> lum(size_t(w) * size_t(h), 255);
  for (int y = 0; y < picture.height * sy; ++y) {
    const uint8_t* row = picture.Row(y / sy);
    for (int x = 0; x < picture.width * sx; ++x) {
      // Integer division repeats each source pixel sx times across and sy times down. A row holds
      // three bytes per pixel; one of them is enough for a black and white symbol.
      lum[size_t(kQuiet + y) * size_t(w) + size_t(kQuiet + x)] = row[size_t(x / sx) * 3 + 1];
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::PDF417);
  hints.setTryHarder(true);
  const ZXing::Result result =
      ZXing::ReadBarcode(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints);
  if (!result.isValid()) return std::nullopt;
  return Bytes(result.bytes().begin(), result.bytes().end());
}

class SymbolFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests call the library pointers
  // without checking them again.
  void SetUp() override {
    ASSERT_NE(Libs().make, nullptr);
    ASSERT_NE(Libs().setColorDepth, nullptr);
    ASSERT_NE(Libs().getColorDepth, nullptr);
    ASSERT_NE(Libs().makePdf417, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "symbolforge-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, hence the writable string,
    // and folder_ takes it only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The colour depth is state inside the library and outlives a test; putting it back to 1 lets
    // a test that expects the starting depth run after any other.
    Libs().setColorDepth(1);
    std::error_code ec;
    // The error_code form does not throw when the folder cannot be removed.
    std::filesystem::remove_all(folder_, ec);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Make has no depth parameter, so the depth is set just before it. A failed assertion leaves
  // only this helper; the calling test goes on.
  void MakeAt(int depth, const Bytes& data, const std::string& path, int columns, int level,
              int moduleSize) {
    ASSERT_EQ(Libs().setColorDepth(depth), 1);
    Libs().make(data.data(), int(data.size()), path.c_str(), columns, level, moduleSize);
  }

  std::string folder_;
};

// A refused depth must leave the one in force: after the refused 16 the library still reports 8.
TEST_F(SymbolFileTest, ColourDepthTakesOnlyOneEightOrTwentyFour) {
  EXPECT_EQ(Libs().getColorDepth(), 1);
  EXPECT_EQ(Libs().setColorDepth(8), 1);
  EXPECT_EQ(Libs().setColorDepth(16), 0);
  EXPECT_EQ(Libs().getColorDepth(), 8);
  EXPECT_EQ(Libs().setColorDepth(0), 0);
  EXPECT_EQ(Libs().setColorDepth(24), 1);
  EXPECT_EQ(Libs().getColorDepth(), 24);
}

TEST_F(SymbolFileTest, OneBitFileLayout) {
  const Bytes abc = {0x41, 0x42, 0x43};  // 2 columns, level 0: 4 rows of 103 modules
  MakeAt(1, abc, Path("s1.bmp"), 2, 0, 1);
  const std::string f = ReadFile(Path("s1.bmp"));
  // 62 is the 14-byte file header, the 40-byte info header and two 4-byte palette entries. A row
  // of 103 one-bit pixels needs 13 bytes and is padded to 16, as BMP rows are multiples of four
  // bytes.
  ASSERT_EQ(f.size(), 62u + 16u * 4u);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(Le32(f, 2), 126u);
  EXPECT_EQ(Le32(f, 6), 0u);
  EXPECT_EQ(Le32(f, 10), 62u);
  EXPECT_EQ(Le32(f, 14), 40u);
  // The width is 17 modules per data column plus 69 for the start, stop and row indicator
  // patterns: 17 * 2 + 69 = 103.
  EXPECT_EQ(Le32(f, 18), 103u);
  EXPECT_EQ(Le32(f, 22), 4u);
  EXPECT_EQ(Le32(f, 26), 1u | (1u << 16));  // one plane, one bit
  EXPECT_EQ(Le32(f, 30), 0u);
  EXPECT_EQ(Le32(f, 34), 64u);
  // Offsets 38 and 42 hold the horizontal and vertical resolution in pixels per metre.
  EXPECT_EQ(Le32(f, 38), 3780u);
  EXPECT_EQ(Le32(f, 42), 3780u);
  EXPECT_EQ(Le32(f, 46), 0u);
  EXPECT_EQ(Le32(f, 50), 0u);
  // Palette entry 0 is white and entry 1 black, so a set bit is a bar and a zero byte is white.
  EXPECT_EQ(Le32(f, 54), 0x00FFFFFFu);
  EXPECT_EQ(Le32(f, 58), 0u);
  // The top row is stored last and begins with the start pattern 11111111 01010100 0...
  EXPECT_EQ(uint8_t(f[62 + 3 * 16]), 0xFF);
  EXPECT_EQ(uint8_t(f[62 + 3 * 16 + 1]), 0x54);
  // Bits past the 103rd pixel of a row are zero.
  EXPECT_EQ(uint8_t(f[62 + 12]) & 0x01, 0);
  // 103 = 12 * 8 + 7: byte 12 holds seven pixels and one spare bit, bytes 13 to 15 are padding.
  EXPECT_EQ(uint8_t(f[62 + 13]), 0);

  MakeAt(1, abc, Path("s3.bmp"), 2, 0, 3);
  const std::string g = ReadFile(Path("s3.bmp"));
  ASSERT_EQ(g.size(), 62u + 16u * 16u);
  // Module size 3 adds a margin of 8 pixels left and right, 103 + 16 = 119, and makes rows taller,
  // not bars wider. The height is 4 rows * 3 plus two margin lines at top and bottom, 16.
  EXPECT_EQ(Le32(g, 18), 119u);
  EXPECT_EQ(Le32(g, 22), 16u);
  // Stored rows 15 and 14 are the white top margin; row 13 is the first symbol row, its start
  // pattern from pixel column 8 on.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g[62 + 15 * 16 + i], 0) << i;
  EXPECT_EQ(uint8_t(g[62 + 13 * 16]), 0x00);
  EXPECT_EQ(uint8_t(g[62 + 13 * 16 + 1]), 0xFF);
  // Stored rows 13, 12 and 11 are the three lines of the first symbol row, so the last must equal
  // the first.
  EXPECT_EQ(g.substr(62 + 11 * 16, 16), g.substr(62 + 13 * 16, 16));  // rows s pixels tall
}

TEST_F(SymbolFileTest, GreyAndColourPictureGeometry) {
  const Bytes abc = {0x41, 0x42, 0x43};
  for (int depth : {8, 24}) {
    const std::string path = Path("d" + std::to_string(depth) + ".bmp");
    MakeAt(depth, abc, path, 2, 0, 2);
    const std::string f = ReadFile(path);
    ASSERT_GE(f.size(), 30u);
    // Module size 2 widens the bars here: 103 * 2 plus a 5-pixel margin on both sides is 216.
    // Symbol rows are three modules tall, so the height is 4 * 6 + 10 = 34.
    EXPECT_EQ(Le32(f, 18), 216u) << depth;
    EXPECT_EQ(Le32(f, 22), 34u) << depth;
    EXPECT_EQ(uint8_t(f[28]), depth);
    picturefiles::Picture p;
    ASSERT_TRUE(picturefiles::LoadPicture(path, p));
    auto grey = [&](int x, int y) { return p.Row(y)[size_t(x) * 3]; };
    EXPECT_EQ(grey(5, 5), 0) << depth;
    EXPECT_EQ(grey(4, 5), 255);
    EXPECT_EQ(grey(5, 4), 255);
    EXPECT_EQ(grey(5 + 15, 5 + 5), 0);    // start pattern: 8 bar modules, 16 pixels
    EXPECT_EQ(grey(5 + 16, 5 + 5), 255);  // then a space
    EXPECT_EQ(grey(215, 33), 255);
  }
}

struct Payload {
  std::string name;
  Bytes data;
  int columns;
  int level;
};

// Bytes are taken over unchanged, so the GBK escapes above 7F reach the encoder as they stand.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// The largest payload of this shape that still makes a symbol.
Bytes Largest(int columns, int level) {
  Bytes data;
  while (symbolforge::EncodeSymbol(data, columns, level)) data.push_back(uint8_t(data.size() * 7));
  // The last byte added is the one that was refused. The shape must accept at least the empty
  // payload, or there would be nothing to take off.
  data.pop_back();
  return data;
}

// The two-row symbol of one byte in 4 columns is not here: ZXing reads symbols of three rows or
// more, the least the standard allows (TwoRowSymbolIsWrittenAllTheSame checks its file).
std::vector<Payload> Payloads() {
  // Six bytes are one full group of PDF417 byte compaction, three bytes a partial one; both kinds
  // are covered.
  std::vector<Payload> p = {
      {"abc", {0x41, 0x42, 0x43}, 2, 0},
      {"abcdef", {0x41, 0x42, 0x43, 0x44, 0x45, 0x46}, 3, 1},
      {"six zeros", {0, 0, 0, 0, 0, 0}, 1, 0},
      {"text", Text("Identity photo batch 2026-12-19, sheet 17 of 40."), 5, 2},
      {"gbk text", Text("\xD0\xD5\xC3\xFB:\xD5\xC5\xC8\xFD"), 3, 3},
      {"numbers", Text("110101199003070011 000123456789 42"), 4, 4},
  };
  // The fixed seed gives the same payloads on every run, so a failure can be repeated.
  std::mt19937 rng(20261219);
  for (int level = 0; level <= symbolforge::kMaxLevel; ++level) {
    // The columns grow with the level, from 2 at level 0 to 26 at level 8, to leave room for the
    // error correction codewords, which double with each level.
    const int columns = std::min(30, 2 + 3 * level);
    Bytes data = Random(rng, 1 + rng() % 300);
    while (!symbolforge::EncodeSymbol(data, columns, level)) data.pop_back();
    p.push_back({"random level " + std::to_string(level), data, columns, level});
  }
  // The three shapes press different limits: the widest symbol, the tallest single column, and
  // level 8, whose error correction alone takes 512 codewords.
  p.push_back({"largest 30 columns", Largest(30, 2), 30, 2});
  p.push_back({"largest 1 column", Largest(1, 0), 1, 0});
  p.push_back({"largest level 8", Largest(12, 8), 12, 8});
  return p;
}

// Scales that give modules at least two pixels wide and rows six pixels tall.
struct Rendering {
  int depth;
  int moduleSize;
  int sx;
  int sy;
};

TEST_F(SymbolFileTest, EverySymbolDecodesToItsBytes) {
  const Rendering renderings[] = {
      {1, 1, 2, 6}, {1, 3, 2, 2}, {8, 1, 2, 2}, {8, 2, 1, 1}, {24, 1, 2, 2}, {24, 3, 1, 1},
  };
  for (const Payload& payload : Payloads()) {
    for (const Rendering& r : renderings) {
      const std::string path = Path("sym.bmp");
      // The path is used again for every rendering; without the removal, a call that wrote nothing
      // would leave the previous symbol to be decoded.
      std::filesystem::remove(path);
      MakeAt(r.depth, payload.data, path, payload.columns, payload.level, r.moduleSize);
      const auto decoded = DecodeFile(path, r.sx, r.sy);
      // This must be fatal, since the next statement reads the optional's value.
      ASSERT_TRUE(decoded.has_value())
          << payload.name << " depth " << r.depth << " module " << r.moduleSize;
      EXPECT_EQ(*decoded, payload.data) << payload.name << " depth " << r.depth;
    }
    const std::string path = Path("pdf.bmp");
    std::filesystem::remove(path);
    Libs().makePdf417(payload.data.data(), int(payload.data.size()), payload.columns,
                      payload.level, path.c_str());
    const std::string file = ReadFile(path);
    ASSERT_GE(file.size(), 62u) << payload.name;
    EXPECT_EQ(Le32(file, 18), uint32_t(17 * payload.columns + 69));
    // MakePdf417Barcode takes no module size and writes one pixel per module and row, so it needs
    // the same scaling as the first rendering.
    const auto decoded = DecodeFile(path, 2, 6);
    ASSERT_TRUE(decoded.has_value()) << payload.name << " PdfSymMaker";
    EXPECT_EQ(*decoded, payload.data) << payload.name << " PdfSymMaker";
  }
}

TEST_F(SymbolFileTest, BothLibrariesWriteTheSameOneBitFile) {
  const Bytes data = Text("same symbol");
  MakeAt(1, data, Path("a.bmp"), 4, 3, 1);
  Libs().makePdf417(data.data(), int(data.size()), 4, 3, Path("b.bmp").c_str());
  EXPECT_EQ(ReadFile(Path("a.bmp")), ReadFile(Path("b.bmp")));
  // Two files that were never written would both read as empty and compare equal, so the content
  // is checked as well.
  EXPECT_FALSE(ReadFile(Path("a.bmp")).empty());
}

TEST_F(SymbolFileTest, TwoRowSymbolIsWrittenAllTheSame) {
  const Bytes a = {0x41};  // 4 columns, level 0: 8 codewords, 2 rows
  MakeAt(1, a, Path("two.bmp"), 4, 0, 1);
  const std::string f = ReadFile(Path("two.bmp"));
  // 17 * 4 + 69 = 137 pixels take 18 bytes, padded to 20 per row.
  ASSERT_EQ(f.size(), 62u + 2u * 20u);
  EXPECT_EQ(Le32(f, 18), 137u);
  EXPECT_EQ(Le32(f, 22), 2u);
}

TEST_F(SymbolFileTest, EmptyPayload) {
  const std::string path = Path("kept.bmp");
  // The temporary stream is closed at the end of this statement, so the marker text is on disk
  // before Make runs.
  std::ofstream(path) << "old";
  const Bytes none;
  MakeAt(1, none, path, 2, 0, 1);
  EXPECT_EQ(ReadFile(path), "old");  // Make writes nothing for length 0
  // PdfSymMaker makes a symbol of the descriptor, latch 924 and error correction: 4 codewords.
  Libs().makePdf417(nullptr, 0, 2, 0, path.c_str());
  const std::string f = ReadFile(path);
  // Four codewords in 2 columns make 2 rows, and the marker text has been replaced.
  ASSERT_EQ(f.size(), 62u + 2u * 16u);
  EXPECT_EQ(Le32(f, 18), 103u);
  EXPECT_EQ(Le32(f, 22), 2u);
}

TEST_F(SymbolFileTest, PayloadsThatDoNotFitWriteNothing) {
  struct Refused {
    const char* what;
    int length;
    int columns;
    int level;
    int moduleSize;
    int depth;
  };
  const Refused cases[] = {
      {"no columns", 10, 0, 0, 1, 1},
      {"31 columns", 10, 31, 0, 1, 1},
      {"level 9", 10, 5, 9, 1, 1},
      {"negative level", 10, 5, -1, 1, 1},
      {"module size 0", 10, 5, 0, 0, 1},
      {"more than 928 codewords", 1200, 30, 0, 1, 1},
      {"more than 90 rows", 200, 1, 0, 1, 8},
      {"1-bit file over 40000 bytes", 3, 2, 0, 700, 1},
      {"grey picture beyond the bitmap limits", 3, 2, 0, 1 << 20, 8},
      {"colour picture with an overflowing size", 3, 30, 0, 0x7FFFFFFF, 24},
      {"negative length", -5, 2, 0, 1, 1},
  };
  const Bytes data(2000, 0x33);
  const std::string path = Path("kept.bmp");
  for (const Refused& c : cases) {
    // The marker is written anew for every case, so one case that replaced the file does not make
    // the later ones fail.
    std::ofstream(path, std::ios::trunc) << "old";
    MakeAt(c.depth, data, path, c.columns, c.level, c.moduleSize);
    EXPECT_EQ(ReadFile(path), "old") << c.what;
  }
  // The largest payload of a shape is written, one byte more is not.
  Bytes largest = Largest(6, 3);
  MakeAt(1, largest, path, 6, 3, 1);
  EXPECT_NE(ReadFile(path), "old");
  largest.push_back(0);
  for (int depth : {1, 8, 24}) {
    std::ofstream(path, std::ios::trunc) << "old";
    MakeAt(depth, largest, path, 6, 3, 1);
    EXPECT_EQ(ReadFile(path), "old") << depth;
    Libs().makePdf417(largest.data(), int(largest.size()), 6, 3, path.c_str());
    EXPECT_EQ(ReadFile(path), "old");
  }
  // The file still holds the marker from the last turn of the loop, so one read after these three
  // calls covers them all.
  Libs().makePdf417(data.data(), -1, 6, 3, path.c_str());
  Libs().makePdf417(data.data(), 10, 31, 3, path.c_str());
  // Null data is refused when the length is 10, while EmptyPayload shows that it is accepted with
  // length 0.
  Libs().makePdf417(nullptr, 10, 6, 3, path.c_str());
  EXPECT_EQ(ReadFile(path), "old");
  Libs().make(nullptr, 10, path.c_str(), 6, 3, 1);
  EXPECT_EQ(ReadFile(path), "old");
}

}  // namespace
