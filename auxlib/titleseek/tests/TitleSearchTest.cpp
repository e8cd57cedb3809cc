// The title search: its threshold, its preconditions, the tilt fit, the choice among equal
// bands, the bounds of its boxes, and a title tilted 0.05 rad found within one working pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/TitlePage.h"
#include "TitleSearch.h"

namespace titleseek {
namespace {

using testkit::GreyBuffer;
using testkit::TitleLayout;
using testkit::TitlePage;
using testkit::TitleTemplate;

TEST(SplitLevelTest, FirstLevelOfTheBestSplit) {
  std::array<int, 256> h{};
  EXPECT_EQ(SplitLevel(h), 0);  // nothing to split
  h[100] = 500;
  EXPECT_EQ(SplitLevel(h), 0);  // one level: no split has two classes
  std::array<int, 256> two{};
  two[50] = 1000;
  two[60] = 1000;
  EXPECT_EQ(SplitLevel(two), 51);  // 51 .. 59 score alike; level 50 or 60 itself is in no class
  std::array<int, 256> low{};
  low[0] = 10;
  low[1] = 10;
  EXPECT_EQ(SplitLevel(low), 0);  // class B is empty at every level from 2
}

struct Page {
  std::vector<uint8_t> grey;
  std::vector<uint8_t> templ;
  int tw = 0;
  int th = 0;
};

Page MakePage(const TitleLayout& layout, int side = 512) {
  Page p;
  p.grey = GreyBuffer(TitlePage(side, side, layout));
  const picturefiles::Picture t = TitleTemplate(layout);
  p.templ = GreyBuffer(t);
  p.tw = t.width;
  p.th = t.height;
  return p;
}

TEST(TitleSearchTest, Preconditions) {
  const Page page = MakePage(TitleLayout{});
  struct Case {
    const char* what;
    int n;
    int tw;
    int th;
    int result;
    int usedCount;
  };
  const Case cases[] = {
      {"count derived: 126 / 21", 0, 126, 21, 1, 6},
      {"count 4 searches", 4, 126, 21, 1, 4},
      {"count 3 stops", 3, 126, 21, 0, 0},
      {"derived count 3 stops", 0, 63, 21, 0, 0},
      {"count above 100", 101, 126, 21, 0, 0},
      {"count 100", 100, 126, 21, 1, 100},
      {"template wider than the picture", 4, 513, 21, 0, 0},
      {"template taller than the picture", 4, 126, 513, 0, 0},
      {"template leaving no band", 4, 126, 511, 0, 0},
      {"empty template", 4, 0, 21, 0, 0},
  };
  for (const Case& c : cases) {
    // A template of the asked size: the title's template repeated as far as it reaches.
    std::vector<uint8_t> templ(size_t(std::max(c.tw, 0)) * size_t(std::max(c.th, 0)), 255);
    for (int y = 0; y < c.th; ++y) {
      for (int x = 0; x < c.tw; ++x) {
        templ[size_t(y) * size_t(c.tw) + size_t(x)] = page.templ[size_t(y % page.th) * size_t(page.tw) + size_t(x % page.tw)];
      }
    }
    TitleSearchRecord record;
    record.n = c.n;
    EXPECT_EQ(SearchTitle(page.grey, 512, 512, record, templ, c.tw, c.th), c.result) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(record.n, c.usedCount) << c.what;
      EXPECT_EQ(record.tw, c.tw);
      EXPECT_EQ(record.th, c.th);
    }
  }
}

TEST(TitleSearchTest, SkewFit) {
  auto boxes = [](double slope) {
    std::vector<TitleBox> b;
    for (int i = 0; i < 6; ++i) {
      TitleBox box;
      box.x0 = 100 + 20 * i;
      box.x1 = box.x0 + 20;
      box.yLow = 200 + int(std::lround(slope * 20 * i));
      b.push_back(box);
    }
    return b;
  };
  EXPECT_FLOAT_EQ(FitSkew(boxes(0.1)), float(-std::atan(0.1)));  // about -0.0997: rising
  EXPECT_NEAR(FitSkew(boxes(0.1)), -0.0997, 1e-4);
  // Lowest rows falling 2131 rows over 10000 columns: a skew of 0.20999, beyond 0.2.
  std::vector<TitleBox> steep = {{0, 0, 0, 0}, {10000, 10000, 0, -2131}};
  EXPECT_EQ(FitSkew(steep), 0.0f);
  // Rising 1923 rows over 10000 columns: -0.18998, kept.
  std::vector<TitleBox> rising = {{0, 0, 0, 0}, {10000, 10000, 0, 1923}};
  EXPECT_NEAR(FitSkew(rising), -0.19f, 1e-3);
  std::vector<TitleBox> same = {{10, 30, 0, 5}, {10, 30, 0, 9}, {10, 30, 0, 1}};
  EXPECT_EQ(FitSkew(same), 0.0f);  // no slope
  EXPECT_EQ(FitSkew(std::vector<TitleBox>{{0, 10, 0, 3}}), 0.0f);
}

TEST(TitleSearchTest, LevelTitleIsFoundAtItsPlace) {
  TitleLayout layout;
  const Page page = MakePage(layout);
  TitleSearchRecord record;
  ASSERT_EQ(SearchTitle(page.grey, 512, 512, record, page.templ, page.tw, page.th), 1);
  EXPECT_EQ(record.skew, 0.0f);
  EXPECT_NEAR(record.box.x0, layout.left, 1);
  // The frame's bottom edge: page row top + cell, buffer row 512 - (top + cell).
  EXPECT_NEAR(record.box.yLow, 512 - (layout.top + layout.cell), 1);
  EXPECT_EQ(record.box.x1 - record.box.x0 + 1, page.tw + 1);
}

TEST(TitleSearchTest, TiltedTitleIsFoundWithinOneWorkingPixel) {
  for (double angle : {0.05, -0.05}) {
    TitleLayout layout;
    layout.angle = angle;
    const Page page = MakePage(layout);
    TitleSearchRecord record;
    ASSERT_EQ(SearchTitle(page.grey, 512, 512, record, page.templ, page.tw, page.th), 1);
    EXPECT_NEAR(record.skew, angle, 0.01) << angle;
    // The bottom-left corner of the title's frame on the page, in buffer coordinates, turned
    // as the search turns the picture: where the levelled title's box starts.
    const double cornerX = layout.left - layout.cell * std::sin(angle);
    const double cornerY = layout.top + layout.cell * std::cos(angle);
    int x = 0, y = 0;
    TurnPoint(int(std::lround(cornerX)), int(std::lround(512 - cornerY)), 512, 512,
              std::cos(double(record.skew)), std::sin(double(record.skew)), x, y);
    EXPECT_NEAR(record.box.x0, x, 1) << angle;
    EXPECT_NEAR(record.box.yLow, y, 1) << angle;
  }
}

TEST(TitleSearchTest, OfTwoEqualTitlesTheLowerIsChosen) {
  TitleLayout upper;
  upper.top = 100;
  TitleLayout lower = upper;
  lower.top = 300;
  picturefiles::Picture a = TitlePage(512, 512, upper);
  const picturefiles::Picture b = TitlePage(512, 512, lower);
  for (size_t i = 0; i < a.bgr.size(); ++i) a.bgr[i] = std::min(a.bgr[i], b.bgr[i]);
  const std::vector<uint8_t> grey = GreyBuffer(a);
  const picturefiles::Picture t = TitleTemplate(upper);
  TitleSearchRecord record;
  ASSERT_EQ(SearchTitle(grey, 512, 512, record, GreyBuffer(t), t.width, t.height), 1);
  EXPECT_NEAR(record.box.yLow, 512 - (lower.top + lower.cell), 1);
}

TEST(TitleSearchTest, BoxesStayInsideThePicture) {
  // A blank picture: every band scores alike, no character matches, the lower edge moves up
  // by th rows at most.
  const std::vector<uint8_t> blank(512 * 512, 255);
  const Page page = MakePage(TitleLayout{});
  TitleSearchRecord record;
  ASSERT_EQ(SearchTitle(blank, 512, 512, record, page.templ, page.tw, page.th), 1);
  EXPECT_EQ(record.skew, 0.0f);
  // The lowest band starts at row 2; the levelling turn by 0 moves it to row 3 (rounding is
  // trunc(v + 0.5), and row 2 lies below the centre), and the blank rows above it move the lower
  // edge up th rows.
  EXPECT_EQ(record.box.yLow, 3 + page.th);
  // Templates as wide as the picture and one column narrower, and as tall as leaves one band.
  struct Case {
    int tw;
    int th;
  };
  for (const Case c : {Case{512, 21}, Case{511, 21}, Case{508, 100}, Case{126, 510}}) {
    std::vector<uint8_t> templ(size_t(c.tw) * size_t(c.th), 255);
    for (int y = 2; y < c.th - 2; ++y) {
      for (int x = 0; x < c.tw; x += 5) templ[size_t(y) * size_t(c.tw) + size_t(x)] = 0;
    }
    for (const auto& picture : {blank, page.grey}) {
      TitleSearchRecord r;
      r.n = 4;
      ASSERT_EQ(SearchTitle(picture, 512, 512, r, templ, c.tw, c.th), 1) << c.tw << "x" << c.th;
      EXPECT_GE(r.box.x0, 0);
      EXPECT_GE(r.box.yLow, 0);
      EXPECT_LE(r.box.yLow, 511);
      if (c.tw == 511) {
        EXPECT_EQ(r.box.score, kNoMatchScore);
      }
    }
  }
}

TEST(TitleSearchTest, SameInputSameBox) {
  TitleLayout layout;
  layout.angle = 0.03;
  const Page page = MakePage(layout);
  TitleSearchRecord a, b;
  ASSERT_EQ(SearchTitle(page.grey, 512, 512, a, page.templ, page.tw, page.th), 1);
  ASSERT_EQ(SearchTitle(page.grey, 512, 512, b, page.templ, page.tw, page.th), 1);
  EXPECT_EQ(a.box.x0, b.box.x0);
  EXPECT_EQ(a.box.yLow, b.box.yLow);
  EXPECT_EQ(a.skew, b.skew);
}

}  // namespace
}  // namespace titleseek
