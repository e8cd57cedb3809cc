// The shared image operations on small synthetic images, and a skew recovered from a rendered
// card.
#include <gtest/gtest.h>

#include <cmath>

#include "FirstLayout.h"
#include "Primitives.h"
#include "testkit/IdCard.h"

namespace {

using zdv::ComponentBox;
using zdv::GreyImage;

void Fill(GreyImage& image, int x0, int x1, int y0, int y1, uint8_t v) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) image.at(x, y) = v;
}

TEST(CardPrimitives, HistogramThresholds) {
  int h[256] = {};
  h[77] = 500;
  EXPECT_EQ(zdv::HistogramThreshold(h), 0);  // one bin: no candidate below 70 % of the mass
  int two[256] = {};
  two[20] = 300;
  two[200] = 700;
  EXPECT_EQ(zdv::HistogramThreshold(two), 20);
  GreyImage image(40, 20, 230);
  Fill(image, 5, 14, 5, 14, 30);
  int t = -1;
  zdv::RectThreshold(image, zdv::Rect{0, 39, 0, 19}, t);
  EXPECT_GE(t, 30);
  EXPECT_LT(t, 230);
  int unchanged = 99;
  zdv::RectThreshold(image, zdv::Rect{0, 40, 0, 19}, unchanged);  // reaches past the image
  EXPECT_EQ(unchanged, 99);
}

TEST(CardPrimitives, ComponentsAreEightConnectedInLabelOrder) {
  GreyImage image(20, 10, 255);
  image.at(3, 2) = 0;  // two pixels touching only at a corner: one component
  image.at(4, 3) = 0;
  Fill(image, 10, 12, 0, 9, 0);  // a bar
  Fill(image, 15, 18, 5, 5, 0);  // a dash, apart
  std::vector<ComponentBox> comps;
  ASSERT_TRUE(zdv::FindComponents(image, 128, comps));
  ASSERT_EQ(comps.size(), 3u);
  EXPECT_EQ(comps[0].x0, 10);  // the bar starts in row 0 and takes the first label
  EXPECT_EQ(comps[0].count, 30);
  EXPECT_EQ(comps[1].x0, 3);
  EXPECT_EQ(comps[1].x1, 4);
  EXPECT_EQ(comps[1].y1, 3);
  EXPECT_EQ(comps[1].count, 2);
  EXPECT_EQ(comps[2].count, 4);

  // A U shape whose arms meet only at the bottom row is one component.
  GreyImage u(10, 10, 255);
  Fill(u, 1, 2, 0, 9, 0);
  Fill(u, 7, 8, 0, 9, 0);
  Fill(u, 1, 8, 0, 0, 0);
  ASSERT_TRUE(zdv::FindComponents(u, 128, comps));
  ASSERT_EQ(comps.size(), 1u);
  EXPECT_EQ(comps[0].count, 2 * 20 + 4);

  // More runs in one row than the finder keeps: no result rather than a cut list.
  GreyImage comb(2100, 2, 255);
  for (int x = 0; x < 2100; x += 2) comb.at(x, 0) = 0;
  EXPECT_FALSE(zdv::FindComponents(comb, 128, comps));
}

TEST(CardPrimitives, RotationDecisionAndSize) {
  GreyImage image(1000, 600, 100);
  struct Case {
    double angle;
    int mode;
    int width, height;
  };
  for (const Case& c : {Case{0.003, 2, 1000, 600}, Case{-0.045, 1, 1000, 600},
                        Case{-0.045, 2, 1026, 644}, Case{0.02, 2, 1012, 620},
                        Case{0.09, 2, 1000, 600}}) {
    const GreyImage out = zdv::RotateImage(image, c.angle, c.mode);
    EXPECT_EQ(out.width, c.width) << c.angle << " mode " << c.mode;
    EXPECT_EQ(out.height, c.height) << c.angle << " mode " << c.mode;
  }
  const GreyImage turned = zdv::RotateImage(image, 0.02, 2);
  EXPECT_EQ(turned.at(0, 0), 255);
  EXPECT_EQ(turned.at(1011, 619), 255);
  EXPECT_EQ(turned.at(506, 310), 100);
}

TEST(CardPrimitives, TurnAndSmooth) {
  GreyImage image(5, 3, 10);
  image.at(0, 0) = 200;
  const GreyImage turned = zdv::Turn180(image);
  EXPECT_EQ(turned.at(4, 2), 200);
  EXPECT_EQ(turned.row(2)[5], 0);  // padding stays at the end of the row
  GreyImage again = turned;
  zdv::Turn180InPlace(again);
  EXPECT_EQ(again.at(0, 0), 200);
  GreyImage dot(3, 3, 0);
  dot.at(1, 1) = 90;
  dot.at(0, 0) = 4;
  zdv::Smooth3x3(dot);
  EXPECT_EQ(dot.at(1, 1), (94 + 5) / 9);
  EXPECT_EQ(dot.at(0, 0), 4);  // the border stays
}

TEST(CardPrimitives, WindowBinarisationAndLineImage) {
  GreyImage image(1600, 40, 240);
  Fill(image, 100, 130, 10, 30, 20);
  std::vector<uint8_t> out;
  zdv::BinariseWindow(image, 0, 0, 1599, 39, out);  // wider than 1500 columns
  EXPECT_EQ(std::count(out.begin(), out.end(), 1), 0);
  zdv::BinariseWindow(image, 90, 5, 140, 35, out);
  ASSERT_EQ(out.size(), 51u * 31u);
  EXPECT_EQ(out[(35 - 20) * 51 + (115 - 90)], 1);  // rows from the window's top
  EXPECT_EQ(out[0], 0);
  zdv::LineImageBuffer line = zdv::CutLineImage(image, 90, 5, 140, 35);
  EXPECT_EQ(line.width, 53);
  EXPECT_EQ(line.height, 33);
  for (int x = 0; x < line.width; ++x) {
    EXPECT_EQ(line.at(x, 0), 0);
    EXPECT_EQ(line.at(x, line.height - 1), 0);
  }
  EXPECT_EQ(line.at(115 - 90 + 1, 35 - 20 + 1), 1);
}

TEST(CardPrimitives, LineImageLabels) {
  zdv::LineImageBuffer line;
  line.width = 14;
  line.height = 8;
  line.pixels.assign(14 * 8, 0);
  for (int r = 1; r < 7; ++r) {
    line.at(2, r) = 1;  // a U: two arms joined at the bottom row
    line.at(5, r) = 1;
  }
  for (int x = 2; x <= 5; ++x) line.at(x, 6) = 1;
  for (int x = 9; x <= 12; ++x) line.at(x, 3) = 1;  // a dash apart
  const int highest = zdv::LabelLineImage(line);
  EXPECT_GE(highest, 3);
  EXPECT_EQ(line.at(2, 1), line.at(5, 1));
  EXPECT_GT(line.at(2, 1), 1);
  EXPECT_GT(line.at(9, 3), 1);
  EXPECT_NE(line.at(9, 3), line.at(2, 1));
}

// Dark rows of ink at two grey levels, as anti-aliased print has them.
void Ink(GreyImage& image, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) image.at(x, y) = (x % 2) ? 10 : 12;
}

TEST(CardPrimitives, TwoLineTestAndFirstMaximum) {
  GreyImage image(200, 150, 250);
  Ink(image, 10, 60, 10, 50);
  EXPECT_EQ(zdv::TwoLineTest(image, 0, 0, 149), 0);
  Ink(image, 10, 60, 80, 120);
  EXPECT_EQ(zdv::TwoLineTest(image, 0, 0, 149), 1);
  GreyImage tall(200, 260, 250);
  EXPECT_EQ(zdv::TwoLineTest(tall, 0, 0, 259), 0);  // more than 200 rows
  const int values[] = {3, 9, 2, 9, 1};
  EXPECT_EQ(zdv::FirstMaximum(values, 5), 1);
}

TEST(CardPrimitives, SkewOfARenderedCardIsRecovered) {
  const testkit::IdPerson person = testkit::MakePerson(5, 2);
  for (double degrees : {2.0, -2.0}) {
    testkit::IdCardEffects effects;
    effects.angleDegrees = degrees;
    const testkit::IdCardImage card =
        testkit::RenderIdCard(person, 2, testkit::CardSide::kFront, effects, 5);
    GreyImage grey(card.image.width(), card.image.height());
    for (int y = 0; y < grey.height; ++y) {
      const uchar* p = card.image.constScanLine(card.image.height() - 1 - y);
      for (int x = 0; x < grey.width; ++x)
        grey.at(x, y) = static_cast<uint8_t>((p[3 * x] + 2 * p[3 * x + 1] + p[3 * x + 2]) / 4);
    }
    int t = 0;
    zdv::RectThreshold(grey, zdv::Rect{grey.width / 4, 3 * grey.width / 4, grey.height / 8,
                                       grey.height / 3},
                       t);
    std::vector<ComponentBox> comps, kept;
    ASSERT_TRUE(zdv::FindComponents(grey, t, comps));
    for (const ComponentBox& c : comps)
      if (c.height() >= 26 && c.height() <= 39) kept.push_back(c);
    double coarse = 0, fine = 0;
    ASSERT_EQ(zdv::EstimateSkew(kept, -0.34906585, 0.34906585, 0.0174532925, 2, coarse), 0);
    fine = coarse;
    ASSERT_EQ(zdv::EstimateSkew(kept, coarse - 0.034906585, coarse + 0.034906585, 0.000872664625,
                                2, fine),
              0);
    // The card was turned counter-clockwise on the page by `degrees`; rows count upwards, so the
    // text lines rise at that slope.
    EXPECT_NEAR(fine * 180 / M_PI, degrees, 0.15) << degrees;
  }
}

}  // namespace

TEST(FirstLayoutThresholds, MapIsFilledDownTheSidesThenAcrossByHalving) {
  // Two rows of two blocks: 100 | 200 over 60 | 60, a 32 x 48 text area.
  const std::vector<int> centre = {100, 200, 60, 60};
  const int w = 32, h = 48;
  const std::vector<int> map = zdv::ThresholdMapFromCentres(centre, 2, 2, w, h);
  auto at = [&](int x, int y) { return map[static_cast<size_t>(y) * w + x]; };
  // The top row of centres (y = 8): halving with rounding up from 100 to 200.
  const int expected[17] = {100, 107, 113, 119, 125, 132, 138, 144, 150,
                            157, 163, 169, 175, 182, 188, 194, 200};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(at(8 + c, 8), expected[c]) << "column " << c;
  EXPECT_EQ(at(24, 8), 200) << "the last centre of the row";
  // Down the left side: ((16 - r) * 100 + r * 60 + 8) / 16.
  EXPECT_EQ(at(8, 8 + 4), (12 * 100 + 4 * 60 + 8) / 16);
  EXPECT_EQ(at(8, 24), 60);
  // Outside the centres nothing is written.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(8, 40), 255);
  EXPECT_EQ(at(25, 8), 255);
  // Fewer than 32 rows: only the centres.
  const std::vector<int> low = zdv::ThresholdMapFromCentres({100, 200}, 2, 1, 32, 16);
  EXPECT_EQ(low[8 * 32 + 8], 100);
  EXPECT_EQ(low[8 * 32 + 24], 200);
  EXPECT_EQ(low[8 * 32 + 9], 255);
}
