// Tests of binarisation: grey Otsu, the trimmed Otsu of colour pages, channel choice, polarity,
// and grainy paper with little or no ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "area/page_image.h"
#include "test_pages.h"

namespace {

using namespace area;
using namespace area_test;

TEST(Binarize, UniformGreyGivesThresholdZero) {
  for (int level : {0, 128}) {
    CPageImage page;
    ASSERT_EQ(page.LoadFromDib(MakeDib8(20, 12, [&](int, int) { return level; })), 0);
    bool any = false;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 20; ++x) any |= Ink(page, x, y);
    EXPECT_EQ(any, level == 0) << "only value 0 is at or below T = 0";
  }
}

TEST(Binarize, GreyTextBecomesInk) {
  CPageImage page;
  auto level = [](int x, int y) { return (y / 4) % 3 == 1 && x % 7 < 4 ? 30 + x % 20 : 200 + (x + y) % 50; };
  ASSERT_EQ(page.LoadFromDib(MakeDib8(64, 30, level)), 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(Ink(page, x, y), level(x, y) < 100) << x << "," << y;
}

TEST(Binarize, GreyRectangleRewritesWholeBytes) {
  CPageImage page;
  ASSERT_EQ(page.LoadFromDib(MakeDib8(24, 4, [](int, int) { return 0; })), 0);
  {
    LockedBlock p(page.GetPlane());
    std::memset(p.get(), 0, page.PlaneBytes());
  }
  page.BinarizeGrayRect(3, 0, 5, 3);
  for (int32_t x = 0; x < 24; ++x) EXPECT_EQ(Ink(page, x, 2), x < 8) << x;
}

TEST(Binarize, TrimmedOtsuThresholdAndShare) {
  uint32_t h[256] = {};
  for (int i = 0; i < 10; ++i) h[30 + i] = 100;  // 1000 dark pixels, values 30..39
  h[220] = 9000;
  const OtsuResult r = CPageImage::TrimmedOtsu(h);
  EXPECT_EQ(r.threshold, 39);
  EXPECT_NEAR(r.share, 901.0 / 10002.0, 1e-12);
}

// A 100 x 100 colour page whose channels are dark on separate runs of pixels: blue on the
// first nb pixels, green on the next ng, red on the next nr (pixel i = y * 100 + x).
HGLOBAL ChannelPage(int nb, int ng, int nr) {
  return MakeDib24(100, 100, [=](int x, int y) {
    const int i = y * 100 + x;
    const int dark = 30 + i % 10;
    std::array<int, 3> c{220, 220, 220};
    if (i < nb) c[2] = dark;
    else if (i < nb + ng) c[1] = dark;
    else if (i < nb + ng + nr) c[0] = dark;
    return c;
  });
}

TEST(Binarize, ColourChannelChoice) {
  struct Case {
    int nb, ng, nr;
    int chosen;  // 0 blue, 1 green, 2 red
  } cases[] = {
      {2500, 1000, 500, 2},   // shares about 0.25, 0.1, 0.05: red, the smallest inside the window
      {3000, 2500, 4000, 1},  // 0.3, 0.25, 0.4: none inside, the smallest overall
      {1000, 1000, 3000, 0},  // 0.1, 0.1, 0.3: blue before green on equal shares
  };
  for (const Case& c : cases) {
    CPageImage page;
    ASSERT_EQ(page.LoadFromDib(ChannelPage(c.nb, c.ng, c.nr)), 0);
    const int start[3] = {0, c.nb, c.nb + c.ng}, count[3] = {c.nb, c.ng, c.nr};
    for (int ch = 0; ch < 3; ++ch) {
      int inked = 0, tested = 0;
      for (int i = start[ch]; i < start[ch] + count[ch]; i += 10) {  // value 30 pixels
        if (i % 100 >= 96) continue;
        ++tested;
        inked += Ink(page, i % 100, i / 100);
      }
      EXPECT_EQ(inked, ch == c.chosen ? tested : 0) << "channel " << ch << " of case " << c.chosen;
    }
  }
}

TEST(Binarize, DarkColourPageIsInvertedAndOnlyWholeGroupsOfEightAreWritten) {
  CPageImage page;
  auto colour = [](int x, int y) {
    const int v = (x % 10 == 0 || y % 10 == 0) ? 230 + (x + y) % 5 : 20 + (x * y) % 7;
    return std::array<int, 3>{v, v, v};
  };
  ASSERT_EQ(page.LoadFromDib(MakeDib24(13, 30, colour)), 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      // The top value of the dark class (26, the threshold) falls on the light side.
      const int v = colour(x, y)[0];
      if (v == 26) continue;
      ASSERT_EQ(Ink(page, x, y), x < 8 && v > 100) << x << "," << y;
    }
}

TEST(Binarize, ColourRectangleNeedsMoreThanTenPixelsEachWay) {
  auto colour = [](int x, int y) {
    const int v = (x + y) % 4 == 0 ? 20 + x % 3 : 230;
    return std::array<int, 3>{v, v, v};
  };
  for (int right : {9, 10}) {
    CPageImage page;
    ASSERT_EQ(page.LoadFromDib(MakeDib24(40, 40, colour)), 0);
    {
      LockedBlock p(page.GetPlane());
      std::memset(p.get(), 0, page.PlaneBytes());
    }
    page.BinarizeColorRect(0, 0, right, 20);
    bool any = false;
    for (int32_t y = 0; y <= 20; ++y)
      for (int32_t x = 0; x <= right; ++x) any |= Ink(page, x, y);
    EXPECT_EQ(any, right == 10) << right;
    for (int32_t x = right + 1; x < 40; ++x) ASSERT_FALSE(Ink(page, x, 0)) << "pixels outside are kept";
  }
}

// Grainy paper (Gaussian grain of `sigma` about `paper`, clipped at white) with, when `strokes`,
// three short dark strokes of 3 x 20 pixels: about 0.15 % of the pixels are ink.
struct GrainyPage {
  int width = 400, height = 300;
  double sigma;
  bool strokes;
  int paper;
  bool Stroke(int x, int y) const { return strokes && y >= 100 && y < 103 && (x % 100) >= 40 && (x % 100) < 60 && x < 300; }
  template <class Put>
  void Fill(Put put) const {
    std::mt19937 rng(5);
    std::normal_distribution<double> grain(0, sigma);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) put(x, y, std::clamp(int(std::lround((Stroke(x, y) ? 40 : paper) + grain(rng))), 0, 255));
  }
};

// The paper stays white and the strokes become ink on grey pages, whole colour pages and colour
// rectangles: a threshold inside the paper's grain would make half the paper ink.
TEST(Binarize, GrainyPaperWithLittleOrNoInk) {
  for (const double sigma : {4.0, 10.0, 14.0})
    for (const bool strokes : {false, true})
      for (const int paper : {235, 255})
        for (const int kind : {0, 1, 2}) {
        const GrainyPage g{400, 300, sigma, strokes, paper};
        std::vector<int> level(size_t(g.width * g.height));
        g.Fill([&](int x, int y, int v) { level[size_t(y * g.width + x)] = v; });
        auto at = [&](int x, int y) { return level[size_t(y * g.width + x)]; };
        CPageImage page;
        if (kind == 0) {
          ASSERT_EQ(page.LoadFromDib(MakeDib8(g.width, g.height, at)), 0);
        } else {
          ASSERT_EQ(page.LoadFromDib(MakeDib24(g.width, g.height, [&](int x, int y) {
                      const int v = at(x, y);
                      return std::array<int, 3>{v, v, v};
                    })), 0);
          if (kind == 2) page.BinarizeColorRect(0, 0, g.width - 1, g.height - 1);
        }
        int paperInk = 0, strokeInk = 0, strokePixels = 0;
        for (int32_t y = 0; y < g.height; ++y)
          for (int32_t x = 0; x < g.width; ++x) {
            if (g.Stroke(x, y)) ++strokePixels, strokeInk += Ink(page, x, y);
            else paperInk += Ink(page, x, y);
          }
        const std::string what = "sigma " + std::to_string(sigma) + (strokes ? " strokes" : " blank") + " paper " +
                                 std::to_string(paper) + " kind " +
                                 std::to_string(kind);
        EXPECT_EQ(paperInk, 0) << what;
        EXPECT_EQ(strokeInk, strokePixels) << what;
      }
}

}  // namespace
