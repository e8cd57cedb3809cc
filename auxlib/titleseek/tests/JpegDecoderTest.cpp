// TitleSeek's own JPEG decoder: its arithmetic (inverse DCT with pi = 3.1415925, samples
// repeated, colours truncated) reproduced from libjpeg's coefficients in extended precision, its
// pictures within 2 grey levels of libjpeg-turbo on photos of several sizes and samplings, and
// damaged or unsupported files refused without a read or write out of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "JpegFixtures.h"
#include "RgbPicture.h"

namespace titleseek {
namespace {

using titleseek_test::CoefficientPlane;
using titleseek_test::DecodeLibjpeg;
using titleseek_test::EncodeJpeg;
using titleseek_test::JpegOptions;
using titleseek_test::Rgb;

// The photo of the suite's test pictures, decoded by libjpeg.
const Rgb& Photo() {
  static const Rgb photo = [] {
    Rgb p;
    std::vector<uint8_t> bytes;
    const char* root = std::getenv("SUITE_TEST_DATA");
    if (root != nullptr &&
        titleseek_test::ReadJpegFile(std::string(root) + "/testkit/pictures/astronaut_portrait.jpg", bytes)) {
      DecodeLibjpeg(bytes, p);
    }
    return p;
  }();
  return photo;
}

// A w x h part of the photo from (x0, y0), wrapping around its edges.
Rgb Crop(int x0, int y0, int w, int h) {
  const Rgb& photo = Photo();
  Rgb out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = photo.at((x0 + x) % photo.width, (y0 + y) % photo.height);
      std::memcpy(&out.pixels[(size_t(y) * size_t(w) + size_t(x)) * 3], p, 3);
    }
  }
  return out;
}

struct Sampling {
  const char* name;
  JpegOptions options;
};

const Sampling kSamplings[] = {
    {"4:4:4", {90, 3, 1, 1}}, {"4:2:0", {85, 3, 2, 2}}, {"4:2:2", {75, 3, 2, 1}},
    {"4:4:0", {90, 3, 1, 2}}, {"grey", {90, 1, 1, 1}},  {"4:1:1", {95, 3, 4, 1}},
};

struct Size {
  int x0, y0, w, h;
};
const Size kSizes[] = {{0, 0, 210, 280}, {30, 40, 64, 48}, {5, 7, 17, 9}, {0, 100, 333, 41}};

// The decoder's arithmetic in extended precision from libjpeg's dequantised coefficients:
// samples of every pixel per component (inverse DCT with pi = 3.1415925 plus 128, unclamped,
// each sample repeated over the pixels it covers).
struct ReferenceSamples {
  int width = 0, height = 0;
  std::vector<std::vector<long double>> planes;  // per component, width x height
  long double at(size_t k, int x, int y) const { return planes[k][size_t(y) * size_t(width) + size_t(x)]; }
};

ReferenceSamples Reference(const std::vector<uint8_t>& bytes, int width, int height) {
  std::vector<CoefficientPlane> planes;
  int hMax = 0, vMax = 0;
  EXPECT_TRUE(titleseek_test::ReadCoefficients(bytes, planes, hMax, vMax));
  const long double pi = 3.1415925L;
  long double basis[8][8];
  for (int u = 0; u < 8; ++u) {
    for (int k = 0; k < 8; ++k) basis[u][k] = u == 0 ? std::sqrt(2.0L) / 4 : std::cos((2 * k + 1) * u * pi / 16) / 2;
  }
  ReferenceSamples r;
  r.width = width;
  r.height = height;
  for (const CoefficientPlane& p : planes) {
    // Every block's 64 samples, blocks in raster order.
    std::vector<long double> blocks(size_t(p.blocksWide) * size_t(p.blocksHigh) * 64);
    for (int by = 0; by < p.blocksHigh; ++by) {
      for (int bx = 0; bx < p.blocksWide; ++bx) {
        const double* f = p.block(bx, by);
        long double* out = &blocks[(size_t(by) * size_t(p.blocksWide) + size_t(bx)) * 64];
        for (int row = 0; row < 8; ++row) {
          for (int column = 0; column < 8; ++column) {
            long double sum = 0;
            for (int v = 0; v < 8; ++v) {
              for (int u = 0; u < 8; ++u) sum += basis[v][row] * basis[u][column] * f[v * 8 + u];
            }
            out[row * 8 + column] = sum + 128;
          }
        }
      }
    }
    std::vector<long double> plane(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int mcuX = x / (8 * hMax), mcuY = y / (8 * vMax);
        const int sx = (x % (8 * hMax)) / (hMax / p.h), sy = (y % (8 * vMax)) / (vMax / p.v);
        const int bx = mcuX * p.h + sx / 8, by = mcuY * p.v + sy / 8;
        plane[size_t(y) * size_t(width) + size_t(x)] =
            blocks[(size_t(by) * size_t(p.blocksWide) + size_t(bx)) * 64 + size_t(sy % 8) * 8 + size_t(sx % 8)];
      }
    }
    r.planes.push_back(std::move(plane));
  }
  return r;
}

TEST(JpegDecoderTest, FollowsItsOwnArithmeticExactly) {
  ASSERT_GT(Photo().width, 0);
  for (const Sampling& s : kSamplings) {
    for (const Size& size : kSizes) {
      const std::vector<uint8_t> bytes = EncodeJpeg(Crop(size.x0, size.y0, size.w, size.h), s.options);
      const ReferenceSamples ref = Reference(bytes, size.w, size.h);
      CRgbPicture picture;
      ASSERT_EQ(picture.DecodeJpeg(bytes.data(), bytes.size()), 1) << s.name;
      ASSERT_EQ(picture.Width(), size.w);
      ASSERT_EQ(picture.Height(), size.h);
      int compared = 0;
      for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x) {
          const long double Y = ref.at(0, x, y);
          const long double cb = ref.planes.size() > 1 ? ref.at(1, x, y) - 128 : 0;
          const long double cr = ref.planes.size() > 2 ? ref.at(2, x, y) - 128 : 0;
          const long double channel[3] = {Y + 1.402L * cr, Y - 0.34414L * cb - 0.71414L * cr,
                                          Y + 1.772L * cb};
          const uint32_t got = picture.GetPixel(x, y);
          for (int c = 0; c < 3; ++c) {
            const long double v = channel[c];
            if (std::fabs(v - std::round(v)) < 1e-6L) continue;  // on an integer: either side
            const int expected = v < 0 ? 0 : v > 255 ? 255 : int(v);
            ASSERT_EQ(int((got >> (8 * c)) & 0xFF), expected)
                << s.name << " " << size.w << "x" << size.h << " at " << x << "," << y << " c" << c;
            ++compared;
          }
        }
      }
      EXPECT_GT(compared, size.w * size.h * 3 * 9 / 10);
    }
  }
}

TEST(JpegDecoderTest, StaysWithinTwoGreyLevelsOfLibjpeg) {
  for (const Sampling& s : kSamplings) {
    for (const Size& size : kSizes) {
      const std::vector<uint8_t> bytes = EncodeJpeg(Crop(size.x0, size.y0, size.w, size.h), s.options);
      Rgb reference;
      ASSERT_TRUE(DecodeLibjpeg(bytes, reference));
      const ReferenceSamples samples = Reference(bytes, size.w, size.h);
      CRgbPicture picture;
      ASSERT_EQ(picture.DecodeJpeg(bytes.data(), bytes.size()), 1) << s.name;
      int worst = 0, clamped = 0;
      for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x) {
          // libjpeg limits samples to 0..255 before the colour step; this decoder does not, so
          // pixels with a sample outside that range may differ by more.
          bool inRange = true;
          for (size_t k = 0; k < samples.planes.size(); ++k) {
            inRange = inRange && samples.at(k, x, y) >= 0 && samples.at(k, x, y) <= 255;
          }
          if (!inRange) {
            ++clamped;
            continue;
          }
          const uint32_t c = picture.GetPixel(x, y);
          const int grey = int(((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
          const uint8_t* r = reference.at(x, y);
          const int expected = (r[0] + r[1] + r[2]) / 3;
          worst = std::max(worst, std::abs(grey - expected));
        }
      }
      EXPECT_LE(worst, 2) << s.name << " " << size.w << "x" << size.h;
      EXPECT_LT(clamped, size.w * size.h / 20) << s.name;
    }
  }
}

std::vector<uint8_t> SmallJpeg(const JpegOptions& options = {}) {
  return EncodeJpeg(Crop(10, 20, 40, 24), options);
}

// Offset of the first marker FF code in a file, or npos.
size_t FindMarker(const std::vector<uint8_t>& f, uint8_t code, size_t from = 2) {
  for (size_t i = from; i + 1 < f.size(); ++i) {
    if (f[i] == 0xFF && f[i + 1] == code) return i;
  }
  return std::string::npos;
}

std::vector<uint8_t> WithoutSegments(std::vector<uint8_t> f, uint8_t code) {
  for (size_t at = FindMarker(f, code); at != std::string::npos; at = FindMarker(f, code, at)) {
    const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
    f.erase(f.begin() + ptrdiff_t(at), f.begin() + ptrdiff_t(at + 2 + length));
  }
  return f;
}

int Decode(const std::vector<uint8_t>& f) {
  CRgbPicture picture;
  const int result = picture.DecodeJpeg(f.data(), f.size());
  if (result == 0) {
    EXPECT_TRUE(picture.Empty());
  }
  return result;
}

TEST(JpegDecoderTest, RefusesWhatItDoesNotDecode) {
  const std::vector<uint8_t> good = SmallJpeg();
  ASSERT_EQ(Decode(good), 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"progressive", SmallJpeg({90, 3, 2, 2, true})});
  cases.push_back({"restart markers", SmallJpeg({90, 3, 2, 2, false, 1})});
  cases.push_back({"no start marker", std::vector<uint8_t>(good.begin() + 2, good.end())});
  cases.push_back({"no frame", WithoutSegments(good, 0xC0)});
  cases.push_back({"no Huffman tables", WithoutSegments(good, 0xC4)});
  cases.push_back({"no quantisation tables", WithoutSegments(good, 0xDB)});
  auto mutate = [&](const char* what, uint8_t code, size_t offset, uint8_t value) {
    std::vector<uint8_t> f = good;
    const size_t at = FindMarker(f, code);
    EXPECT_NE(at, std::string::npos) << what;
    f[at + offset] = value;
    cases.push_back({what, f});
  };
  const size_t sof = FindMarker(good, 0xC0);
  mutate("precision 12", 0xC0, 4, 12);
  mutate("height 0", 0xC0, 5, 0);  // with the next byte
  cases.back().file[sof + 6] = 0;
  mutate("no component", 0xC0, 9, 0);
  mutate("sampling 4 x 4 (16 blocks)", 0xC0, 11, 0x44);
  mutate("sampling factor 0", 0xC0, 11, 0x10);
  mutate("sampling not a whole multiple", 0xC0, 14, 0x21);  // first 3 x 1, second 2 x 1
  cases.back().file[sof + 11] = 0x31;
  mutate("quantisation table 4", 0xC0, 12, 4);
  mutate("16-bit quantisation entries", 0xDB, 4, 0x10);
  mutate("quantisation table number 5", 0xDB, 4, 0x05);
  mutate("Huffman table number 2", 0xC4, 4, 0x02);
  mutate("Huffman codes over-full", 0xC4, 5, 0xFF);
  const size_t sos = FindMarker(good, 0xDA);
  mutate("scan of two components", 0xDA, 4, 2);
  mutate("selector naming no component", 0xDA, 5, 9);
  mutate("scan table number 3", 0xDA, 6, 0x33);
  mutate("application segment of foreign letters", 0xE0, 4, 'A');
  cases.back().file[FindMarker(good, 0xE0) + 5] = 'B';
  cases.back().file[FindMarker(good, 0xE0) + 6] = 'C';
  cases.back().file[FindMarker(good, 0xE0) + 7] = 'D';
  {
    std::vector<uint8_t> f = good;  // end of image before the scan
    f.insert(f.begin() + ptrdiff_t(sos), {0xFF, 0xD9});
    cases.push_back({"end before the scan", f});
  }
  {
    std::vector<uint8_t> f = good;  // a marker inside the entropy-coded data
    const size_t data = sos + 2 + (size_t(f[sos + 2]) << 8 | f[sos + 3]);
    f[data + 20] = 0xFF;
    f[data + 21] = 0xD0;
    cases.push_back({"marker in the scan data", f});
  }
  {
    // No frame; a number-of-lines segment gives a height and the scan names no component.
    std::vector<uint8_t> f = WithoutSegments(good, 0xC0);
    const size_t scan = FindMarker(f, 0xDA);
    f[scan + 4] = 0;
    f.insert(f.begin() + ptrdiff_t(scan), {0xFF, 0xDC, 0x00, 0x04, 0x00, 0x10});
    cases.push_back({"scan without a frame", f});
  }
  for (const Case& c : cases) EXPECT_EQ(Decode(c.file), 0) << c.what;

  // JFXX is accepted: its first letter matches.
  std::vector<uint8_t> jfxx = good;
  const size_t app0 = FindMarker(jfxx, 0xE0);
  std::memcpy(&jfxx[app0 + 4], "JFXX", 4);
  EXPECT_EQ(Decode(jfxx), 1);
}

TEST(JpegDecoderTest, TruncatedAndDamagedFilesFailCleanly) {
  const std::vector<uint8_t> good = SmallJpeg({80, 3, 2, 2});
  for (size_t n = 0; n < good.size() - 2; n += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(n));
    EXPECT_EQ(Decode(cut), 0) << n;
  }
  // Random damage: any result, never a read or write out of bounds (the sanitizer builds check).
  std::mt19937 rng(15);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> f = good;
    const int flips = 1 + int(rng() % 4);
    for (int k = 0; k < flips; ++k) f[2 + rng() % (f.size() - 2)] = uint8_t(rng());
    CRgbPicture picture;
    const int result = picture.DecodeJpeg(f.data(), f.size());
    EXPECT_TRUE(result == 0 || result == 1);
  }
}

TEST(JpegDecoderTest, TablesOfAnEarlierDecodeAreNotUsed) {
  const std::vector<uint8_t> good = SmallJpeg();
  CRgbPicture picture;
  ASSERT_EQ(picture.DecodeJpeg(good.data(), good.size()), 1);
  const std::vector<uint8_t> noHuffman = WithoutSegments(good, 0xC4);
  EXPECT_EQ(picture.DecodeJpeg(noHuffman.data(), noHuffman.size()), 0);
  const std::vector<uint8_t> noQuant = WithoutSegments(good, 0xDB);
  ASSERT_EQ(picture.DecodeJpeg(good.data(), good.size()), 1);
  EXPECT_EQ(picture.DecodeJpeg(noQuant.data(), noQuant.size()), 0);
}

// One 8 x 8 grey block made by hand: DC of size 0 and AC runs of 16 zeros (ZRL, code 0) ended by
// the end-of-block code 10.
std::vector<uint8_t> HandMadeBlock(uint8_t entropyByte) {
  std::vector<uint8_t> f = {0xFF, 0xD8,
                            0xFF, 0xDB, 0x00, 0x43, 0x00};
  f.insert(f.end(), 64, 1);
  const uint8_t frame[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
  f.insert(f.end(), std::begin(frame), std::end(frame));
  // DC table 0: one code of length 1, symbol 0 (size 0).
  const uint8_t dc[] = {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  // AC table 0: 0xF0 (code 0) and 0x00 (code 10).
  const uint8_t ac[] = {0xFF, 0xC4, 0x00, 0x15, 0x10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x00};
  static_assert(sizeof dc == 22 && sizeof ac == 23);
  f.insert(f.end(), std::begin(dc), std::end(dc));
  f.insert(f.end(), std::begin(ac), std::end(ac));
  const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  f.insert(f.end(), std::begin(scan), std::end(scan));
  f.push_back(entropyByte);
  f.insert(f.end(), {0xFF, 0xD9});
  return f;
}

TEST(JpegDecoderTest, ZeroRunsStopAtTheLastCoefficient) {
  // 0 (DC), 000 (three runs: coefficients 1 to 48), 10 (end of block), 11 padding.
  CRgbPicture picture;
  const std::vector<uint8_t> three = HandMadeBlock(0b00001011);
  ASSERT_EQ(picture.DecodeJpeg(three.data(), three.size()), 1);
  EXPECT_EQ(picture.GetPixel(0, 0), 0x808080u);  // a grey picture: colour differences 128
  EXPECT_EQ(picture.GetPixel(7, 7), 0x808080u);
  // 0 (DC), 0000: the fourth run would reach past the 64th coefficient.
  const std::vector<uint8_t> four = HandMadeBlock(0b00000111);
  EXPECT_EQ(picture.DecodeJpeg(four.data(), four.size()), 0);
}

TEST(JpegDecoderTest, OnlyTheFirstTableOfASegmentIsRead) {
  // Both Huffman tables of the hand-made file in one segment: the AC table is lost.
  std::vector<uint8_t> f = HandMadeBlock(0b00001011);
  const size_t first = FindMarker(f, 0xC4);
  const size_t second = FindMarker(f, 0xC4, first + 2);
  f.erase(f.begin() + ptrdiff_t(second), f.begin() + ptrdiff_t(second + 4));
  f[first + 3] = uint8_t(f[first + 3] + 0x13);
  EXPECT_EQ(Decode(f), 0);
}

}  // namespace
}  // namespace titleseek
