// Bitmaps, BMP files, grey conversions, turns, automatic levels and record blocks.
#include <cstring>

#include "imaging/bitmap.h"
#include "platform/fp.h"
#include "test_support.h"

using namespace imaging_test;

namespace {

// Copying with memcpy lets T be read at offsets that aren't aligned for it, such as 2 or 10. The
// bytes are taken in the machine's own order, so the expected values hold on a little-endian
// machine, and offset + sizeof(T) must lie inside bytes.
template <typename T>
T Field(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Rows are rounded up to a multiple of 4 bytes: width 5 needs 15 bytes in colour and gets 16, and
// needs 5 in grey and gets 8. Create returns the byte count of the whole picture, hence stride * 3
// for three rows.
TEST(Bitmap, StridesOfBothDepths) {
  struct Case {
    int width, stride24, stride8;
  } cases[] = {{1, 4, 4}, {2, 8, 4}, {3, 12, 4}, {4, 12, 4}, {5, 16, 8}, {7000, 21000, 7000}};
  for (const Case& c : cases) {
    C24BitMap colour;
    C256BitMap grey;
    EXPECT_EQ(colour.Create(c.width, 3), c.stride24 * 3) << c.width;
    EXPECT_EQ(colour.stride, c.stride24) << c.width;
    EXPECT_EQ(grey.Create(c.width, 3), c.stride8 * 3) << c.width;
    EXPECT_EQ(grey.stride, c.stride8) << c.width;
  }
}

TEST(Bitmap, CreateRefusesEmptyAndOversizedPictures) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {imaging::kMaxSide + 1, 1}}) {
    C24BitMap colour;
    // A valid 2 x 2 picture comes first, so that the checks below show a refused size also drops
    // the old picture instead of leaving it in place.
    colour.Create(2, 2);
    EXPECT_EQ(colour.Create(w, h), 0);
    EXPECT_TRUE(colour.Empty());
    EXPECT_EQ(colour.width, 0);
  }
}

TEST(Bitmap, SavedFilesHaveTheFixedHeaders) {
  TempDir dir;
  C24BitMap colour = MakePattern(5, 3);
  ASSERT_TRUE(colour.SaveToFile(dir.File("c.bmp")));
  const auto c = ReadBytes(dir.File("c.bmp"));
  // 54 is the 14-byte file header plus the 40-byte info header; a row of 5 pixels is 15 bytes
  // padded to 16. The size is asserted because the field reads below don't check bounds.
  ASSERT_EQ(c.size(), 54u + 16 * 3);
  EXPECT_EQ(c[0], 'B');
  EXPECT_EQ(c[1], 'M');
  EXPECT_EQ(Field<uint32_t>(c, 2), 54u + 48);   // bfSize
  EXPECT_EQ(Field<uint32_t>(c, 6), 0u);         // reserved
  EXPECT_EQ(Field<uint32_t>(c, 10), 54u);       // bfOffBits
  EXPECT_EQ(Field<uint32_t>(c, 14), 40u);       // biSize
  EXPECT_EQ(Field<int32_t>(c, 18), 5);
  EXPECT_EQ(Field<int32_t>(c, 22), 3);
  EXPECT_EQ(Field<uint16_t>(c, 26), 1);         // planes
  EXPECT_EQ(Field<uint16_t>(c, 28), 24);
  EXPECT_EQ(Field<uint32_t>(c, 30), 0u);        // compression
  EXPECT_EQ(Field<uint32_t>(c, 34), 0u);        // biSizeImage
  // Offsets 38 and 42 are the horizontal and vertical resolution in pixels per metre. The two
  // depths differ here: the colour file carries 2834, the grey file below 0.
  EXPECT_EQ(Field<int32_t>(c, 38), 2834);
  EXPECT_EQ(Field<int32_t>(c, 42), 2834);
  EXPECT_EQ(Field<uint32_t>(c, 46), 0u);
  EXPECT_EQ(Field<uint32_t>(c, 50), 0u);
  // The first stored row is the bottom row of the picture.
  EXPECT_EQ(std::memcmp(c.data() + 54, colour.PixelAt(0, 2), 15), 0);

  C256BitMap grey;
  GrayWeighted(colour, grey);
  ASSERT_TRUE(grey.SaveToFile(dir.File("g.bmp")));
  const auto g = ReadBytes(dir.File("g.bmp"));
  // The grey file has 256 palette entries of 4 bytes between headers and pixels, 54 + 1024 = 1078,
  // and its rows of 5 bytes are padded to 8.
  ASSERT_EQ(g.size(), 1078u + 8 * 3);
  EXPECT_EQ(Field<uint32_t>(g, 2), 1078u + 24);
  EXPECT_EQ(Field<uint32_t>(g, 10), 1078u);
  EXPECT_EQ(Field<uint16_t>(g, 28), 8);
  EXPECT_EQ(Field<int32_t>(g, 38), 0);
  EXPECT_EQ(Field<int32_t>(g, 42), 0);
  // Offsets 46 and 50 are the numbers of colours used and of important colours; with a full
  // palette both are 256, while the colour file has 0 in both.
  EXPECT_EQ(Field<uint32_t>(g, 46), 256u);
  EXPECT_EQ(Field<uint32_t>(g, 50), 256u);
  // Palette entry i must be the grey i with a zero fourth byte: entry 200 reads as 0x00C8C8C8.
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(Field<uint32_t>(g, 54 + 4 * i), uint32_t(i) * 0x010101u) << i;
}

TEST(Bitmap, SaveAndLoadGiveBackThePixels) {
  TempDir dir;
  // The widths leave different row padding: 1, 3, 0 and 1 bytes. The sizes also grow from one pass
  // to the next, so saving over a longer file isn't exercised here but in the next case.
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {4, 5}, {13, 7}}) {
    C24BitMap source = MakePattern(w, h);
    const std::string path = dir.File("p.bmp");
    ASSERT_TRUE(source.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path).size(), 54 + picturefiles::BmpStride(w, 24) * size_t(h));
    C24BitMap loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_TRUE(SamePixels(source, loaded)) << w << "x" << h;
  }
}

TEST(Bitmap, SavingOverALongerFileCutsIt) {
  TempDir dir;
  const std::string path = dir.File("p.bmp");
  // The old content is far longer than either picture, so a writer that didn't truncate would
  // leave 5000 bytes instead of 102 for the colour file or 1094 for the grey one.
  WriteBytes(path, std::vector<uint8_t>(5000, 0xAB));
  ASSERT_TRUE(MakePattern(4, 4).SaveToFile(path));
  EXPECT_EQ(ReadBytes(path).size(), 54u + 12 * 4);
  C256BitMap grey;
  grey.Create(4, 4);
  // Only the file length is checked afterwards, so the pixel value is arbitrary.
  std::memset(grey.pixels.get(), 7, grey.ByteSize());
  WriteBytes(path, std::vector<uint8_t>(5000, 0xAB));
  ASSERT_TRUE(grey.SaveToFile(path));
  EXPECT_EQ(ReadBytes(path).size(), 1078u + 16);
}

TEST(Bitmap, LoadFailsCleanlyOnShortForeignOrHostileFiles) {
  TempDir dir;
  const std::string goodPath = dir.File("good.bmp");
  // Every bad file derives from this valid one or is empty. It has 6 x 4 pixels: rows of 18 bytes
  // padded to 20, so 54 + 80 = 134 bytes.
  ASSERT_TRUE(MakePattern(6, 4).SaveToFile(goodPath));
  const std::vector<uint8_t> good = ReadBytes(goodPath);

  // Returns a changed copy and leaves good intact, so each patched case differs from a loadable
  // file in one field only. The length stays the same; offset plus the number of new bytes must
  // fit in it.
  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + std::ptrdiff_t(offset));
    return f;
  };
  // Writes the bytes in file order whatever the machine's order is. A negative height goes through
  // uint32_t: -4 becomes FC FF FF FF, which the format reads as rows stored top-down.
  auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 53)},
      {"one pixel byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"foreign signature", patched(0, {'P', 'K'})},
      {"8 bits per pixel", patched(28, {8, 0})},
      {"32 bits per pixel", patched(28, {32, 0})},
      {"run-length compressed", patched(30, le32(1))},
      {"bit fields", patched(30, le32(3))},
      {"top-down rows", patched(22, le32(uint32_t(-4)))},
      {"zero width", patched(18, le32(0))},
      {"huge width", patched(18, le32(1000000000))},
      {"huge height", patched(22, le32(0x7FFFFFFF))},
      {"width beyond the data", patched(18, le32(50000))},
      {"pixel data inside the headers", patched(10, le32(20))},
      {"pixel data beyond the end", patched(10, le32(0xFFFFFF00))},
      {"no planes", patched(26, {0, 0})},
      {"short info header", patched(14, le32(12))},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.bmp");
    WriteBytes(path, c.bytes);
    // A new 2 x 2 picture for each case: its width differs from the 6 in the files, so a loader
    // that stored the header's size before finding the error would be noticed.
    C24BitMap bmp = MakePattern(2, 2);
    EXPECT_FALSE(bmp.LoadFromFile(path)) << c.what;
    EXPECT_EQ(bmp.width, 2) << c.what << ": a failed load leaves the bitmap as it was";
  }
  C24BitMap bmp;
  EXPECT_FALSE(bmp.LoadFromFile(dir.File("missing.bmp")));
  EXPECT_FALSE(bmp.LoadFromFile(dir.path()));  // a folder
}

TEST(Bitmap, LoadReadsPixelDataWhereTheHeaderPutsIt) {
  TempDir dir;
  C24BitMap source = MakePattern(3, 2);
  ASSERT_TRUE(source.SaveToFile(dir.File("p.bmp")));
  std::vector<uint8_t> f = ReadBytes(dir.File("p.bmp"));
  // After the insertion the pixels start at 54 + 16 = 70. The filler isn't picture data, so a
  // loader that assumed 54 would return wrong pixels.
  f.insert(f.begin() + 54, 16, 0xEE);  // a gap before the pixels
  const uint32_t offset = 70;
  // Only the pixel offset is corrected. The size field at offset 2 still says 78 although the file
  // now has 94 bytes, so loading has to succeed in spite of that difference.
  std::memcpy(f.data() + 10, &offset, 4);
  WriteBytes(dir.File("gap.bmp"), f);
  C24BitMap loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir.File("gap.bmp")));
  EXPECT_TRUE(SamePixels(source, loaded));
  // Saved again, the file is an ordinary one with its pixels at 54.
  ASSERT_TRUE(loaded.SaveToFile(dir.File("again.bmp")));
  const auto again = ReadBytes(dir.File("again.bmp"));
  EXPECT_EQ(again.size(), 54u + 12 * 2);
  EXPECT_EQ(Field<uint32_t>(again, 10), 54u);
}

TEST(Bitmap, PixelAccessClampsIntoThePicture) {
  C24BitMap bmp = MakePattern(4, 3);
  // Each position (x, y) is paired with the one it must be clamped to, each axis on its own: (4,
  // 1) in a picture 4 wide gives (3, 1). PixelAt returns a pointer, so the comparison is of
  // addresses and an equal colour elsewhere wouldn't pass.
  struct Case {
    int x, y, ex, ey;
  } cases[] = {{-1, 0, 0, 0}, {-100, -100, 0, 0}, {4, 1, 3, 1}, {2, 3, 2, 2}, {99, 99, 3, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(bmp.PixelAt(c.x, c.y), bmp.PixelAt(c.ex, c.ey)) << c.x << "," << c.y;
  C24BitMap copy;
  copy.Assign(bmp);
  copy.SetPixel(10, -10, 1, 2, 3);  // lands on the top-right pixel
  EXPECT_EQ(copy.PixelAt(3, 0)[2], 3);
}

// The weighted grey as the system defines it: double weights, extended sum, truncation.
int ReferenceGray(int blue, int green, int red) {
  // volatile makes the compiler load the values at run time, so the sum is really evaluated in
  // extended precision and not folded beforehand.
  volatile platform::extended b = blue, g = green, r = red;
  // Blue has the weight 0.30 and red 0.11. As doubles the three weights add up to slightly less
  // than 1, and extended precision keeps that shortfall, so a grey colour v sums to just under v
  // and truncates to v - 1.
  const platform::extended sum = 0.30 * b + 0.59 * g + 0.11 * r;
  return platform::TruncInt(sum);
}

TEST(Gray, WeightedGreyOfTheWorkedColours) {
  // Worked sums: blue 255 * 0.30 = 76.5 gives 76, red 255 * 0.11 = 28.05 gives 28, green 255 *
  // 0.59 = 150.45 gives 150. White lands just below 255 and gives 254.
  struct Case {
    uint8_t b, g, r;
    int grey;
  } cases[] = {{255, 0, 0, 76}, {0, 0, 255, 28}, {0, 255, 0, 150}, {255, 255, 255, 254},
               {0, 0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(GrayWeightedPixel(c.b, c.g, c.r), c.grey);
  // Starts at 1 because black stays 0 and doesn't follow the v - 1 rule.
  for (int v = 1; v < 256; ++v)
    ASSERT_EQ(GrayWeightedPixel(uint8_t(v), uint8_t(v), uint8_t(v)), v - 1) << v;
}

TEST(Gray, WeightedGreyEqualsTheExtendedSumForEveryColour) {
  // All 16,777,216 colours are compared with a plain if, so an assertion is only raised on a
  // mismatch; FAIL then leaves at the first one.
  for (int b = 0; b < 256; ++b)
    for (int g = 0; g < 256; ++g)
      for (int r = 0; r < 256; ++r)
        if (GrayWeightedPixel(uint8_t(b), uint8_t(g), uint8_t(r)) != ReferenceGray(b, g, r))
          FAIL() << b << "," << g << "," << r;
}

TEST(Gray, ConversionsOfAPicture) {
  // Row fill bytes must not take part: width 3 leaves fill in both depths.
  C24BitMap colour = MakePicture(3, 2, [](int x, int y) {
    // Colours are listed blue, green, red. The pixel {91, 90, 92} has channels so close together
    // that the largest, the smallest and the weighted value (90.52, so 90) are easily mixed up.
    const Bgr p[2][3] = {{{255, 0, 0}, {10, 200, 30}, {91, 90, 92}},
                         {{0, 0, 255}, {255, 255, 255}, {5, 5, 5}}};
    return p[y][x];
  });
  C256BitMap weighted, maxGrey, minGrey, dark;
  GrayWeighted(colour, weighted);
  GrayByMaxChannel(colour, maxGrey);
  GrayByMinChannel(colour, minGrey);
  const int expectWeighted[2][3] = {{76, ReferenceGray(10, 200, 30), ReferenceGray(91, 90, 92)},
                                    {28, 254, 4}};
  const int expectMax[2][3] = {{255, 200, 92}, {255, 255, 5}};
  const int expectMin[2][3] = {{0, 10, 90}, {0, 255, 5}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(weighted.GetPixel(x, y), expectWeighted[y][x]);
      EXPECT_EQ(maxGrey.GetPixel(x, y), expectMax[y][x]);
      EXPECT_EQ(minGrey.GetPixel(x, y), expectMin[y][x]);
    }
  // This leaves a 3 x 2 result in dark, so the second call, whose values are checked, writes a 4 x
  // 1 picture into a destination of another size.
  BinarizeDark(maxGrey, 90, dark);
  // 90 and below become 1, 91 and above 0 (values 0 and 1, not 255).
  C256BitMap edge;
  edge.Create(4, 1);
  const uint8_t values[4] = {0, 90, 91, 255};
  for (int x = 0; x < 4; ++x) edge.SetPixel(x, 0, values[x]);
  BinarizeDark(edge, 90, dark);
  const int expectDark[4] = {1, 1, 0, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dark.GetPixel(x, 0), expectDark[x]) << int(values[x]);
}

TEST(Gray, MeanGrayOverThePixelsOnly) {
  C256BitMap grey;
  EXPECT_EQ(grey.MeanGray(), 0.0);  // empty: no division
  grey.Create(3, 2);
  // Width 3 leaves one fill byte per row, set to 250 here while the six pixels are overwritten
  // below. The right mean is 150 / 6 = 25; counting the fill would give 650 / 8 = 81.25.
  std::memset(grey.pixels.get(), 250, grey.ByteSize());  // fill bytes too
  const uint8_t values[6] = {0, 10, 20, 30, 40, 50};
  for (int i = 0; i < 6; ++i) grey.SetPixel(i % 3, i / 3, values[i]);
  EXPECT_DOUBLE_EQ(grey.MeanGray(), 25.0);
}

TEST(Turns, QuarterAndHalfTurnsMoveEveryPixel) {
  // The sides differ, so a turn that failed to swap width and height would be caught.
  const C24BitMap src = MakePattern(3, 2);
  C24BitMap right, left, half;
  src.RotateRight90(right);
  src.RotateLeft90(left);
  src.Rotate180(half);
  // Sizes are asserted first because PixelAt clamps: with a wrong size the checks below would
  // quietly compare other pixels.
  ASSERT_EQ(right.width, 2);
  ASSERT_EQ(right.height, 3);
  ASSERT_EQ(left.width, 2);
  ASSERT_EQ(half.width, 3);
  // The source's top-left pixel: top right after a right turn, bottom left after a left turn.
  EXPECT_EQ(std::memcmp(right.PixelAt(1, 0), src.PixelAt(0, 0), 3), 0);
  EXPECT_EQ(std::memcmp(left.PixelAt(0, 2), src.PixelAt(0, 0), 3), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // In these formulas 2 is the source height and 3 its width. The source pixel (2, 1) goes to
      // (0, 2) after a right turn, to (1, 0) after a left turn and to (0, 0) after a half turn.
      EXPECT_EQ(std::memcmp(right.PixelAt(2 - 1 - y, x), src.PixelAt(x, y), 3), 0);
      EXPECT_EQ(std::memcmp(left.PixelAt(y, 3 - 1 - x), src.PixelAt(x, y), 3), 0);
      EXPECT_EQ(std::memcmp(half.PixelAt(3 - 1 - x, 2 - 1 - y), src.PixelAt(x, y), 3), 0);
    }
}

TEST(Turns, FourRightTurnsGiveTheSourceBack) {
  const C24BitMap src = MakePattern(7, 5);
  // The two bitmaps take turns as source and destination, so no call turns a picture into itself;
  // a is 5 x 7 after each turn and b is 7 x 5.
  C24BitMap a, b;
  src.RotateRight90(a);
  a.RotateRight90(b);
  b.RotateRight90(a);
  a.RotateRight90(b);
  EXPECT_TRUE(SamePixels(src, b));
  // A left turn followed by a right turn must cancel out, which ties the two directions to each
  // other.
  src.RotateLeft90(a);
  a.RotateRight90(b);
  EXPECT_TRUE(SamePixels(src, b));
}

// A 300 x 10 picture (limit 10): 5 dark outliers, 100 pixels at grey 20 (low), 100 at grey 200
// (high), 5 bright outliers, and a few probe pixels whose bytes are checked after the levels.
struct LevelsPicture {
  static constexpr int kW = 300, kH = 10;
  // Must be filled before bmp is made, since the lambda in the constructor reads it for each
  // pixel.
  std::vector<Bgr> probes;
  C24BitMap bmp;
  explicit LevelsPicture(std::vector<Bgr> probeColours) : probes(std::move(probeColours)) {
    bmp = MakePicture(kW, kH, [this](int x, int y) -> Bgr {
      const int i = y * kW + x;
      // Probes take the first positions and displace what would stand there. Up to five replace
      // dark outliers only; further ones would eat into the 100 pixels of grey 20.
      if (i < int(probes.size())) return probes[size_t(i)];
      if (i < 5) return {0, 0, 0};
      if (i < 105) return {21, 21, 21};      // grey 20
      if (i < 205) return {201, 201, 201};   // grey 200
      if (i < 210) return {255, 255, 255};   // grey 254
      return {100, 100, 100};                // grey 99
    });
  }
};

TEST(AutoLevels, StretchesLowToZeroAndHighToTop) {
  TempDir dir;
  // Probes replace the first dark outliers: grey 19 and 0 keep the counts below the limit.
  LevelsPicture pic({{20, 20, 20}, {0, 0, 0}, {20, 200, 20}});
  // The probe at index 2 has grey 0.30*20 + 0.59*200 + 0.11*20 = 126: it sits in the middle.
  ASSERT_TRUE(pic.bmp.SaveToFile(dir.File("in.bmp")));
  // The expected values map 20 to margin and 200 to 255 - margin, subtract shift and limit the
  // result to 0..255. With shift 5 and margin 10, the value 100 gives 10 + 80 * 235 / 180 - 5 =
  // 109 in integer division; shift -300 pushes everything to 255.
  struct Case {
    int shift, margin;
    int at20, at0, at200, at100;
  } cases[] = {
      {0, 0, 0, 0, 255, (100 - 20) * 255 / 180},
      {5, 10, 10 - 5, 0, 10 + 180 * 235 / 180 - 5, 10 + 80 * 235 / 180 - 5},
      {-300, 0, 255, 255, 255, 255},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(AutoLevelBmpFile(dir.File("in.bmp"), dir.File("out.bmp"), c.shift, c.margin));
    C24BitMap out;
    ASSERT_TRUE(out.LoadFromFile(dir.File("out.bmp")));
    EXPECT_EQ(out.PixelAt(0, 0)[0], c.at20) << c.shift << "/" << c.margin;
    EXPECT_EQ(out.PixelAt(1, 0)[0], c.at0) << c.shift << "/" << c.margin;
    EXPECT_EQ(out.PixelAt(2, 0)[1], c.at200) << c.shift << "/" << c.margin;
    // This pixel's own grey is 126, yet its blue byte must come out like the 20 of the first
    // probe: the mapping goes by channel value, not by the pixel's grey.
    EXPECT_EQ(out.PixelAt(2, 0)[0], c.at20) << "blue, green and red share one mapping";
    EXPECT_EQ(out.PixelAt(LevelsPicture::kW - 1, LevelsPicture::kH - 1)[2], c.at100);
  }
}

// With a single grey the low and high levels coincide and there is no range to stretch. The
// nonzero shift and margin must then have no effect either, and whole files are compared, headers
// included.
TEST(AutoLevels, AUniformPictureIsWrittenUnchanged) {
  TempDir dir;
  for (uint8_t v : {uint8_t(0), uint8_t(128), uint8_t(255)}) {
    C24BitMap flat = MakePicture(31, 17, [v](int, int) { return Bgr{v, v, v}; });
    ASSERT_TRUE(flat.SaveToFile(dir.File("flat.bmp")));
    ASSERT_TRUE(AutoLevelBmpFile(dir.File("flat.bmp"), dir.File("out.bmp"), 3, 4));
    EXPECT_EQ(ReadBytes(dir.File("flat.bmp")), ReadBytes(dir.File("out.bmp"))) << int(v);
  }
  // A source that can't be loaded must not leave an output file behind.
  EXPECT_FALSE(AutoLevelBmpFile(dir.File("missing.bmp"), dir.File("out2.bmp"), 0, 0));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out2.bmp")));
}

TEST(Blocks, WriteReplacesTheFileAndReadKeepsUnsuppliedBytes) {
  TempDir dir;
  const std::string path = dir.File("setting.dat");
  WriteBytes(path, std::vector<uint8_t>(1000, 0x55));
  const uint8_t record[5] = {1, 2, 3, 4, 5};
  // The result is the number of bytes written, and the 995 old bytes beyond the record must be
  // gone.
  EXPECT_EQ(WriteBlockToFile(record, sizeof record, path), 5);
  EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(record, record + 5));

  uint8_t buffer[8];
  // The filler marks bytes the read doesn't touch: 8 are asked for, the file supplies 5, and the
  // last 3 must keep 0xEE.
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(ReadBlockFromFile(buffer, sizeof buffer, path), 5);
  const uint8_t expect[8] = {1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(buffer, expect, 8), 0);

  std::memset(buffer, 0xEE, sizeof buffer);
  // A missing file is reported as -1, distinct from a byte count, and the buffer stays as it was.
  EXPECT_EQ(ReadBlockFromFile(buffer, sizeof buffer, dir.File("missing.dat")), -1);
  EXPECT_EQ(buffer[0], 0xEE);
  // Missing folders aren't created on the way; the write reports -1.
  EXPECT_EQ(WriteBlockToFile(record, 5, dir.File("no/such/folder/x.dat")), -1);
}

}  // namespace
