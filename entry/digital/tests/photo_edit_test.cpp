// Tests of the similar-colour selection, background replacement and contrast and brightness.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "digital/photo_edit.h"
#include "test_support.h"

namespace {

using testsupport::Bgr;
using testsupport::Fill;
using testsupport::TempDir;

constexpr Bgr kBackground{200, 180, 160};
constexpr Bgr kSubject{40, 90, 150};
constexpr int kColour = 0x00FF8080;  // blue 0xFF, green 0x80, red 0x80
constexpr Bgr kPainted{0xFF, 0x80, 0x80};

bool Is(const C24BitMap& bmp, int x, int y, Bgr c) {
  const uint8_t* p = bmp.PixelAt(x, y);
  return p[0] == c.b && p[1] == c.g && p[2] == c.r;
}

// A rectangle subject [x0, x1) x [y0, y1) on a uniform background.
void Subject(C24BitMap& bmp, int w, int h, int x0, int y0, int x1, int y1) {
  Fill(bmp, w, h, [&](int x, int y) {
    return x >= x0 && x < x1 && y >= y0 && y < y1 ? kSubject : kBackground;
  });
}

// Depth of a subject pixel from the subject's border (0 = on it), Chebyshev.
int Depth(int x, int y, int x0, int y0, int x1, int y1) {
  return std::min(std::min(x - x0, x1 - 1 - x), std::min(y - y0, y1 - 1 - y));
}

TEST(ReplaceBackground, PaintsTheBackgroundAndABandOfSoftnessPlusOne) {
  TempDir dir;
  const int w = 80, h = 100, x0 = 25, y0 = 40, x1 = 60, y1 = 90;
  C24BitMap src;
  Subject(src, w, h, x0, y0, x1, y1);
  const std::string in = dir.File("in.bmp"), out = dir.File("out.bmp");
  ASSERT_TRUE(src.SaveToFile(in));
  struct Case {
    bool soften;
    int softness;
  };
  for (const Case c : {Case{false, 4}, Case{true, 0}, Case{true, 3}, Case{true, 6}, Case{true, 12}}) {
    SCOPED_TRACE(c.softness);
    ASSERT_TRUE(ReplaceBackground(in, out, kColour, c.soften, false, c.softness, 8, 20));
    C24BitMap res;
    ASSERT_TRUE(res.LoadFromFile(out));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool subject = x >= x0 && x < x1 && y >= y0 && y < y1;
        if (!subject) {
          ASSERT_TRUE(Is(res, x, y, kPainted)) << x << "," << y;
          continue;
        }
        const bool band = c.soften && Depth(x, y, x0, y0, x1, y1) <= c.softness;
        ASSERT_TRUE(Is(res, x, y, band ? kPainted : kSubject)) << x << "," << y;
      }
  }
  // The picture was written beside out and took its name: nothing else is left in the folder.
  std::vector<std::string> left;
  for (const auto& entry : testsupport::fs::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

TEST(ReplaceBackground, BorderMarginSeedRegionAndGradient) {
  TempDir dir;
  const std::string in = dir.File("in.bmp"), out = dir.File("out.bmp");
  C24BitMap src, res;

  // A subject reaching to 4 pixels from the left border: its left side starts no band.
  Subject(src, 60, 80, 4, 40, 40, 70);
  ASSERT_TRUE(src.SaveToFile(in));
  ASSERT_TRUE(ReplaceBackground(in, out, kColour, true, false, 0, 8, 20));
  ASSERT_TRUE(res.LoadFromFile(out));
  EXPECT_TRUE(Is(res, 4, 55, kSubject));   // on the border, but inside the 7-pixel margin
  EXPECT_TRUE(Is(res, 39, 55, kPainted));  // the right side is an edge: distance 0 painted
  EXPECT_TRUE(Is(res, 38, 55, kSubject));

  // The start pixel (10, 30) lies on the subject: the subject is what gets painted.
  Subject(src, 60, 80, 0, 0, 30, 50);
  ASSERT_TRUE(src.SaveToFile(in));
  ASSERT_TRUE(ReplaceBackground(in, out, kColour, false, false, 0, 8, 20));
  ASSERT_TRUE(res.LoadFromFile(out));
  EXPECT_TRUE(Is(res, 5, 5, kPainted));
  EXPECT_TRUE(Is(res, 50, 70, kBackground));

  // A background drifting by one step per column: the neighbour comparison takes all of it,
  // the comparison with the start colour only the part near it.
  Fill(src, 120, 60, [](int x, int y) {
    if (x >= 50 && x < 70 && y >= 40) return kSubject;
    return Bgr{uint8_t(250 - x), uint8_t(200 - x / 2), 100};
  });
  ASSERT_TRUE(src.SaveToFile(in));
  for (bool gradient : {true, false}) {
    ASSERT_TRUE(ReplaceBackground(in, out, kColour, false, gradient, 0, 8, 20));
    ASSERT_TRUE(res.LoadFromFile(out));
    EXPECT_EQ(Is(res, 115, 5, kPainted), gradient);
    EXPECT_TRUE(Is(res, 10, 30, kPainted));
    EXPECT_TRUE(Is(res, 60, 50, kSubject));
  }
}

TEST(ReplaceBackground, SmallPicturesAndWideSoftnessStayInside) {
  TempDir dir;
  const std::string in = dir.File("in.bmp"), out = dir.File("out.bmp");
  struct Case {
    int w, h, softness;
    bool painted;  // does the start pixel lie inside
  };
  for (const Case c : {Case{10, 31, 3, false}, Case{11, 30, 3, false}, Case{3, 2, 9, false},
                       Case{11, 31, 3, true}, Case{30, 40, 25, true}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    C24BitMap src, res;
    Subject(src, c.w, c.h, c.w / 2, c.h / 2, c.w, c.h);
    ASSERT_TRUE(src.SaveToFile(in));
    ASSERT_TRUE(ReplaceBackground(in, out, kColour, true, false, c.softness, 8, 20));
    ASSERT_TRUE(res.LoadFromFile(out));
    EXPECT_EQ(Is(res, c.w - 1, c.h - 1, kPainted), c.painted);
    EXPECT_EQ(testsupport::ReadBytes(out) == testsupport::ReadBytes(in), !c.painted);
  }
}

TEST(ReplaceBackground, InPlaceAndUnwritableTarget) {
  TempDir dir;
  const std::string photo = dir.File("photo.bmp");
  C24BitMap src, res;
  Subject(src, 60, 80, 20, 40, 50, 80);
  ASSERT_TRUE(src.SaveToFile(photo));
  const std::string before = testsupport::ReadBytes(photo);
  EXPECT_FALSE(ReplaceBackground(photo, dir.File("missing/out.bmp"), kColour, true, false, 3, 8, 20));
  EXPECT_EQ(testsupport::ReadBytes(photo), before);
  EXPECT_FALSE(ReplaceBackground(dir.File("none.bmp"), photo, kColour, true, false, 3, 8, 20));
  EXPECT_EQ(testsupport::ReadBytes(photo), before);
  ASSERT_TRUE(ReplaceBackground(photo, photo, kColour, true, false, 3, 8, 20));
  ASSERT_TRUE(res.LoadFromFile(photo));
  EXPECT_TRUE(Is(res, 5, 5, kPainted));
  EXPECT_TRUE(Is(res, 35, 60, kSubject));
}

TEST(AdjustContrastBrightness, StretchesAboutTheMiddleAndShifts) {
  struct Case {
    std::vector<int> values;  // one channel's values, laid along a row (all three channels)
    int contrast, brightness;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {{10, 77, 200}, 0, 0, {10, 77, 200}},
      // min 50, max 150: factor (100 + 100) / 100 = 2 about mid 100.
      {{50, 100, 150}, 50, 0, {0, 100, 200}},
      {{50, 100, 150}, 50, -10, {0, 90, 190}},
      {{50, 100, 150}, 100, 10, {0, 110, 255}},
      // Narrowing: factor (101 - 50) / 101 about mid (50 + 151) / 2 = 100 in integers:
      // 74.75 and 125.75, truncated.
      {{50, 151}, -25, 0, {74, 125}},
      // A flat channel keeps factor 1: only the brightness moves it.
      {{100, 100, 100}, 30, 5, {105, 105, 105}},
      {{0, 0}, -10, -3, {0, 0}},
  };
  for (const Case& c : cases) {
    C24BitMap pic;
    Fill(pic, int(c.values.size()), 1, [&](int x, int) {
      const uint8_t v = uint8_t(c.values[size_t(x)]);
      return Bgr{v, v, v};
    });
    AdjustContrastBrightness(pic, c.contrast, c.brightness);
    for (size_t x = 0; x < c.values.size(); ++x)
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(pic.PixelAt(int(x), 0)[ch], c.want[x]) << c.contrast << " " << x;
  }
}

}  // namespace
