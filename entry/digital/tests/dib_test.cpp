// Tests of the device-independent bitmaps and the scaling of the photo-editing classes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "digital/dib.h"
#include "digital/image_process.h"
#include "platform/prompt.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

// A BMP file written byte by byte: w x h at bpp with the given palette and a pixel function
// giving the stored value (index, or 0xRRGGBB for 24 bits) of (x, y), y from the top.
std::string MakeBmp(int w, int h, int bpp, const std::vector<BmpPaletteEntry>& palette,
                    uint32_t (*value)(int, int), int32_t heightField = 0, size_t cut = 0) {
  // The buffer starts as zeros, so the padding at each row's end stays zero and the 4-bit and
  // 1-bit branches can OR their bits in.
  const int stride = int(picturefiles::BmpStride(w, bpp));
  std::string pixels(size_t(stride) * h, '\0');
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom-up: y = 0 goes to the last stored row, h - 1. A heightField changes
    // the header alone, so the -4 of the top-down case still has its rows in this order.
    uint8_t* row = reinterpret_cast<uint8_t*>(&pixels[size_t(h - 1 - y) * stride]);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = value(x, y);
      if (bpp == 24) {
        row[x * 3] = uint8_t(v);
        row[x * 3 + 1] = uint8_t(v >> 8);
        row[x * 3 + 2] = uint8_t(v >> 16);
      } else if (bpp == 8) {
        row[x] = uint8_t(v);
      } else if (bpp == 4) {
        // Two pixels share a byte, the even x in the high half: x = 4 fills bits 7 to 4 of byte 2,
        // x = 5 bits 3 to 0.
        row[x / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v);
      } else {
        // The leftmost pixel takes the highest bit: x = 9 lands in byte 1, shifted left by 6.
        row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
      }
    }
  }
  BmpFileHeader fh;
  BmpInfoHeader ih;
  fh.bfType = 0x4D42;
  // The two headers take 14 + 40 = 54 bytes and a palette entry 4, so a 256-entry palette puts the
  // pixels at 1078.
  fh.bfOffBits = uint32_t(54 + palette.size() * 4);
  fh.bfSize = uint32_t(fh.bfOffBits + pixels.size());
  ih.biSize = 40;
  ih.biWidth = w;
  ih.biHeight = heightField ? heightField : h;
  ih.biPlanes = 1;
  ih.biBitCount = uint16_t(bpp);
  ih.biClrUsed = uint32_t(palette.size());
  std::string file(reinterpret_cast<const char*>(&fh), sizeof fh);
  file.append(reinterpret_cast<const char*>(&ih), sizeof ih);
  file.append(reinterpret_cast<const char*>(palette.data()), palette.size() * 4);
  file += pixels;
  // The bytes go from the end while bfSize and the info header still describe the full picture,
  // which is how a truncated file looks to the loader.
  if (cut) file.resize(file.size() - cut);
  return file;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<BmpPaletteEntry> Ramp(int n, bool darkFirst = true) {
  std::vector<BmpPaletteEntry> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 makes the last entry exactly 255 and needs n of at least 2; with n = 16
    // the values rise by 17. The first and third bytes add up to 255, an odd number, so they are
    // never equal and a swap of the two shows.
    const uint8_t v = uint8_t(darkFirst ? i * 255 / (n - 1) : 255 - i * 255 / (n - 1));
    p[size_t(i)] = {v, uint8_t(v / 2), uint8_t(255 - v), 0};
  }
  return p;
}

uint32_t Checker(int x, int y) { return uint32_t((x + y) % 2); }
// Neighbours in a row differ by 3 modulo 16, so swapped halves of a byte would be noticed.
uint32_t Nibble(int x, int y) { return uint32_t((x * 3 + y) % 16); }
uint32_t Byte(int x, int y) { return uint32_t((x * 37 + y * 11) % 256); }
// Red and green stay within their own bytes up to x = 12 and y = 8. The 40 x 40 truncated picture
// goes beyond that, but its pixels are never compared.
uint32_t Colour(int x, int y) { return uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 77u; }

// The colour GetPixel should give: R | G << 8 | B << 16.
uint32_t FromEntry(const BmpPaletteEntry& e) {
  return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16;
}

TEST(Dib, LoadsEveryDepthAndReadsColoursFromTheTop) {
  TempDir dir;
  struct Case {
    int bpp;
    std::vector<BmpPaletteEntry> palette;
    uint32_t (*value)(int, int);
  };
  const std::vector<Case> cases = {
      {1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, Checker},
      {4, Ramp(16), Nibble},
      {8, Ramp(256), Byte},
      {24, {}, Colour},
  };
  // Nine pixels fill no depth's row evenly: at 1 bit one pixel spills into a second byte, at 4
  // bits the last byte is half used, and at 24 bits 27 bytes are padded to 28.
  const int w = 9, h = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    const std::string path = dir.File("d" + std::to_string(c.bpp) + ".bmp");
    Write(path, MakeBmp(w, h, c.bpp, c.palette, c.value));
    CBMPicP dib;
    ASSERT_TRUE(dib.LoadFromFile(path));
    EXPECT_EQ(dib.Width(), w);
    EXPECT_EQ(dib.Height(), h);
    std::vector<uint8_t> px(size_t(w * h * 4), 0xAB);
    EXPECT_EQ(dib.ToPixels32(px.data()), w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = c.value(x, y);
        uint32_t want;
        uint32_t bgr;  // what the 32-bit array holds, as R | G << 8 | B << 16
        if (c.bpp == 24) {
          // Red and blue change places: (2, 1) is stored as 0x281E4D and has to be read as
          // 0x4D1E28.
          want = (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
          bgr = want;
        } else {
          bgr = FromEntry(c.palette[v]);
          // A 1-bit pixel: white when set and the first palette byte is 0, else black.
          want = c.bpp == 1 ? (v ? 0xFFFFFFu : 0u) : bgr;
        }
        EXPECT_EQ(dib.GetPixel(x, y), want) << x << "," << y;
        const uint8_t* q = &px[size_t(y * w + x) * 4];
        EXPECT_EQ(uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16, bgr);
        EXPECT_EQ(q[3], 0xAB);  // the fourth byte is left alone
      }
    // One step outside on each of the four sides gives white instead of a read beyond the pixels.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {w, 0}, {0, h}})
      EXPECT_EQ(dib.GetPixel(x, y), 0xFFFFFFu);
  }
}

TEST(Dib, RefusesForeignTruncatedAndUnsupportedFiles) {
  TempDir dir;
  platform::ScriptedPrompter prompter;
  // The prompter is a local object behind a global pointer, so the pointer is set back to null
  // before the test ends.
  platform::SetPrompter(&prompter);
  struct Case {
    const char* name;
    std::string bytes;
    // A wrong signature is the one refusal that tells the user; the other four cases fail
    // silently.
    bool prompt;
  };
  std::string notBmp = MakeBmp(4, 4, 24, {}, Colour);
  notBmp[0] = 'X';
  const std::vector<Case> cases = {
      {"foreign", notBmp, true},
      {"truncated", MakeBmp(40, 40, 24, {}, Colour, 0, 100), false},
      {"top-down", MakeBmp(4, 4, 24, {}, Colour, -4), false},
      {"sixteen", [] {
         std::string s = MakeBmp(4, 4, 24, {}, Colour);
         // Byte 28 is the low byte of biBitCount: 14 bytes of file header plus 14 bytes into the
         // info header.
         s[28] = 16;
         return s;
       }(), false},
      {"short header", std::string("BM\0\0", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.Clear();
    const std::string path = dir.File(std::string(c.name) + ".bmp");
    Write(path, c.bytes);
    CExtDib dib;
    EXPECT_FALSE(dib.LoadFromFile(path));
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFFFFFFu);
    const auto shown = prompter.Shown();
    ASSERT_EQ(shown.size(), c.prompt ? 1u : 0u);
    if (c.prompt) {
      EXPECT_EQ(shown[0].text, "This is not a bitmap file!");
      EXPECT_EQ(shown[0].caption, "");
      EXPECT_EQ(shown[0].buttons, platform::PromptButtons::kOkCancel);
    }
  }
  platform::SetPrompter(nullptr);
}

TEST(Dib, CreateFillsTheHeadersAndPixelsRoundTrip) {
  CBMPicP pic;
  ASSERT_TRUE(pic.Create(5, 3));
  EXPECT_EQ(+pic.FileHeader().bfType, 0x4D42);
  EXPECT_EQ(+pic.FileHeader().bfOffBits, 54u);
  // A row of 5 pixels takes 15 bytes, padded to 16, and there are 3 rows.
  EXPECT_EQ(+pic.FileHeader().bfSize, 54u + 16u * 3u);
  EXPECT_EQ(+pic.InfoHeader()->biSizeImage, 48u);
  EXPECT_EQ(+pic.InfoHeader()->biXPelsPerMeter, 3780);
  EXPECT_EQ(+pic.InfoHeader()->biYPelsPerMeter, 3780);

  TempDir dir;
  const std::string path = dir.File("p8.bmp");
  Write(path, MakeBmp(6, 2, 8, Ramp(256), Byte));
  CBMPicP indexed;
  ASSERT_TRUE(indexed.LoadFromFile(path));
  // The cast selects the constructor taking the base class rather than the copy constructor;
  // headers, palette size and pixels must come out the same.
  CBMPicP same(static_cast<const CDib&>(indexed));
  EXPECT_EQ(same.BitsPerPixel(), 8);
  EXPECT_EQ(+same.FileHeader().bfOffBits, 54u + 1024u);
  EXPECT_EQ(std::memcmp(same.Bits(), indexed.Bits(), size_t(indexed.Stride()) * 2), 0);

  std::vector<uint8_t> px(7 * 4 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  // The fourth bytes are cleared because ToPixels32 leaves them alone: back starts as zeros, so
  // the whole arrays can be compared.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
  CBMPicP made;
  ASSERT_TRUE(made.FromPixels32(px.data(), 7, 4));
  std::vector<uint8_t> back(px.size(), 0);
  made.ToPixels32(back.data());
  EXPECT_EQ(back, px);
  EXPECT_EQ(made.GetPixel(0, 0), uint32_t(px[2]) | uint32_t(px[1]) << 8 | uint32_t(px[0]) << 16);

  EXPECT_FALSE(CBMPicP().Create(0, 3));
}

TEST(ImageGeometry, ScalesWithEachInterpolation) {
  // A 4 x 2 picture of greys 0, 40, 80, 120 (top row) and 200 (bottom row).
  std::vector<uint8_t> src(4 * 2 * 4, 0);
  auto set = [&](int x, int y, uint8_t v) {
    for (int c = 0; c < 3; ++c) src[size_t(y * 4 + x) * 4 + c] = v;
  };
  for (int x = 0; x < 4; ++x) {
    set(x, 0, uint8_t(x * 40));
    set(x, 1, 200);
  }
  struct Case {
    int mode, dw, dh;
    std::vector<int> want;  // first channel, rows from the top
  };
  // With 4 columns scaled to 8 the source position moves by 0.5. Bilinear gives (0 + 40) / 2 = 20
  // at 0.5, and 120 at 3.5, where the right neighbour is clamped to the last column. Bicubic at
  // 0.5 gives -0.125 * 0 + 0.625 * 0 + 0.625 * 40 - 0.125 * 80 = 15.
  const std::vector<Case> cases = {
      {digital::kInterpolateNearest, 2, 1, {0, 80}},
      {digital::kInterpolateBilinear, 8, 1, {0, 20, 40, 60, 80, 100, 120, 120}},
      {digital::kInterpolateBilinear, 4, 4, {0, 40, 80, 120, 100, 120, 140, 160, 200, 200, 200, 200, 200, 200, 200, 200}},
      // Whole steps put every weight on the pixel itself: a copy.
      {digital::kInterpolateBicubic, 4, 2, {0, 40, 80, 120, 200, 200, 200, 200}},
      // Half steps: w(0.5) = 0.625, w(1.5) = -0.125; clamped neighbours at the edges.
      {digital::kInterpolateBicubic, 8, 1, {0, 15, 40, 60, 80, 105, 120, 125}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CImageGeometry g;
    g.SetInterpolation(c.mode);
    std::vector<uint8_t> dst(size_t(c.dw * c.dh * 4), 7);
    g.Scale(src.data(), 0, 0, 4, 2, 4, 2, dst.data(), c.dw, c.dh);
    std::vector<int> got;
    for (int i = 0; i < c.dw * c.dh; ++i) got.push_back(dst[size_t(i) * 4]);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(g.ProcessType(), digital::kGeometryType);
  }
  CImageGeometry g;
  std::vector<uint8_t> dst(16, 7);
  g.Scale(src.data(), 4, 0, 4, 2, 4, 2, dst.data(), 2, 2);  // region starts outside
  // A refused region leaves the target as it was, so the fill value 7 must survive in all 16
  // bytes.
  EXPECT_EQ(dst, std::vector<uint8_t>(16, 7));
}

}  // namespace
