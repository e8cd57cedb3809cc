// The code readers hand ZXing one luminance picture, made with ZXing's own formula, for all its
// passes; ZXing reading the colour picture itself must find the same: the same symbols, texts and
// positions, and the same failures, on colour noise, low contrast and turned symbols.
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/ImageView.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Colour {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
};

// A DataMatrix of `text` at `module` pixels a module, turned by `degrees` about its centre, ink
// and paper of the given levels, each channel with its own noise; a dark shaded patch beside it.
Colour Sheet(const std::string& text, int module, double degrees, int ink, int paper, int noise,
             uint32_t seed) {
  const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::DataMatrix).encode(
      std::wstring(text.begin(), text.end()), 0, 0);
  Colour c;
  c.width = m.width() * module + 160;
  c.height = m.height() * module + 80;
  c.bgr.resize(size_t(c.width) * c.height * 3);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  const double a = degrees * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
  const double cx = 40 + m.width() * module / 2.0, cy = c.height / 2.0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const double u = cs * (x - cx) + sn * (y - cy) + m.width() * module / 2.0;
      const double v = -sn * (x - cx) + cs * (y - cy) + m.height() * module / 2.0;
      const int mx = int(std::floor(u / module)), my = int(std::floor(v / module));
      int level = paper;
      if (mx >= 0 && my >= 0 && mx < m.width() && my < m.height() && m.get(mx, my)) level = ink;
      if (x > c.width - 100) level = 40 + (x * 7 + y * 3) % 90;  // the photo's corner
      uint8_t* p = &c.bgr[(size_t(y) * c.width + x) * 3];
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(level + jitter(random) + 9 * k, 0, 255));
    }
  return c;
}

TEST(Luminance, ZxingReadsTheSameFromItAsFromTheColours) {
  struct Case {
    int module;
    double degrees;
    int ink, paper, noise;
  } cases[] = {{4, 0, 20, 230, 6}, {3, 7, 60, 200, 25}, {5, -12, 110, 150, 12},
               {3, 2, 125, 140, 8}, {4, 30, 90, 120, 40}, {2, 0, 30, 220, 60}};
  int found = 0;
  uint32_t seed = 1;
  for (const Case& k : cases)
    for (const char* text : {"000000000101", "DEMO1-017"}) {
      const Colour c = Sheet(text, k.module, k.degrees, k.ink, k.paper, k.noise, seed++);
      std::vector<uint8_t> lum(size_t(c.width) * c.height);
      for (size_t i = 0; i < lum.size(); ++i)
        lum[i] = ZXing::RGBToLum(c.bgr[3 * i + 2], c.bgr[3 * i + 1], c.bgr[3 * i]);
      const ZXing::ImageView colour(c.bgr.data(), c.width, c.height, ZXing::ImageFormat::BGR);
      const ZXing::ImageView grey(lum.data(), c.width, c.height, ZXing::ImageFormat::Lum);
      for (auto binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram})
        for (int window = 0; window < 2; ++window) {
          SCOPED_TRACE(std::string(text) + " module " + std::to_string(k.module) + " window " +
                       std::to_string(window));
          ZXing::DecodeHints hints;
          hints.setFormats(ZXing::BarcodeFormat::DataMatrix).setTryHarder(true).setTryRotate(true);
          hints.setBinarizer(binarizer);
          const int side = std::min(c.width, c.height) * 3 / 4;
          const auto a = ZXing::ReadBarcode(window ? colour.cropped(9, 5, side, side) : colour, hints);
          const auto b = ZXing::ReadBarcode(window ? grey.cropped(9, 5, side, side) : grey, hints);
          ASSERT_EQ(a.isValid(), b.isValid());
          if (!a.isValid()) continue;
          ++found;
          EXPECT_EQ(a.bytes(), b.bytes());
          EXPECT_EQ(a.text(), b.text());
          for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(a.position()[corner].x, b.position()[corner].x);
            EXPECT_EQ(a.position()[corner].y, b.position()[corner].y);
          }
        }
    }
  // Most of them are read, some are not: both outcomes were compared.
  EXPECT_GT(found, 8);
  EXPECT_LT(found, 48);
}

}  // namespace
