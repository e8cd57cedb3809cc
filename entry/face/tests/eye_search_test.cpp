// The eye search on grey pictures with drawn dark spots.
#include "face/eye_search.h"
#include "test_support.h"

namespace {

using face_test::Uniform;

// Face centre (150, 200) and size 100: the strip starts at (90, 163) and one strip pixel is one
// picture pixel.
constexpr int kX = 150, kY = 200, kS = 100;
constexpr int kStripLeft = 90, kStripTop = 163;

void DarkSpot(C256BitMap& picture, int cx, int cy, uint8_t value) {
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx)
      if (dx * dx + dy * dy <= 6) picture.SetPixel(cx + dx, cy + dy, value);
}

TEST(EyeSearch, UniformStripGivesTheOuterDefaultColumns) {
  const C256BitMap grey = Uniform(300, 400, 180);
  EyePoint left, right;
  ASSERT_TRUE(LocateEyes(grey, kX, kY, kS, left, right));
  // Columns 20 and 180 of the map, row 0: (x - 0.6 s + s / 15, y - 0.37 s) and (x, y - 0.37 s).
  EXPECT_NEAR(left.x, kX - 60 + 100.0 / 15, 1);
  EXPECT_NEAR(right.x, kX, 1);
  EXPECT_NEAR(left.y, kY - 37, 1);
  EXPECT_NEAR(right.y, kY - 37, 1);
}

TEST(EyeSearch, FindsOneDarkSpotPerHalf) {
  struct Case {
    int leftCol, leftRow, rightCol, rightRow;  // spot centres in strip pixels
  };
  const Case cases[] = {{30, 15, 90, 15}, {25, 10, 100, 20}, {50, 18, 70, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftCol);
    C256BitMap grey = Uniform(300, 400, 200);
    DarkSpot(grey, kStripLeft + c.leftCol, kStripTop + c.leftRow, 40);
    DarkSpot(grey, kStripLeft + c.rightCol, kStripTop + c.rightRow, 40);
    EyePoint left, right;
    ASSERT_TRUE(LocateEyes(grey, kX, kY, kS, left, right));
    EXPECT_NEAR(left.x, kStripLeft + c.leftCol, 1.5);
    EXPECT_NEAR(left.y, kStripTop + c.leftRow, 1.5);
    EXPECT_NEAR(right.x, kStripLeft + c.rightCol, 1.5);
    EXPECT_NEAR(right.y, kStripTop + c.rightRow, 1.5);
  }
}

TEST(EyeSearch, SpotAtTheOuterEdgeIsNotAnEye) {
  // A spot in the 20 outermost map columns of the right half: the right eye stays at column 180.
  C256BitMap grey = Uniform(300, 400, 200);
  DarkSpot(grey, kStripLeft + 117, kStripTop + 15, 40);
  EyePoint left, right;
  ASSERT_TRUE(LocateEyes(grey, kX, kY, kS, left, right));
  EXPECT_NEAR(right.x, kX, 1);
  EXPECT_NEAR(right.y, kY - 37, 1);
}

TEST(EyeSearch, ResponseIsTheDarknessAgainstTheRing) {
  C256BitMap strip = Uniform(120, 30, 100);
  strip.SetPixel(60, 15, 30);   // darker than its ring by 70
  strip.SetPixel(20, 15, 250);  // lighter than its ring: no response, never a wrapped value
  C256BitMap response;
  DarkSpotResponse(strip, response);
  ASSERT_EQ(response.width, 120);
  EXPECT_EQ(response.GetPixel(60, 15), 70);
  EXPECT_EQ(response.GetPixel(20, 15), 0);
  EXPECT_EQ(response.GetPixel(90, 5), 0);
}

TEST(EyeSearch, StripsOutsideThePictureAndBadInput) {
  const C256BitMap grey = Uniform(120, 160, 150);
  EyePoint left{-7, -7}, right{-7, -7};
  EXPECT_TRUE(LocateEyes(grey, 5, 5, 100, left, right));  // strip far left of and above the picture
  EXPECT_FALSE(LocateEyes(grey, 60, 80, 0, left, right));
  EXPECT_FALSE(LocateEyes(C256BitMap(), 60, 80, 50, left, right));
}

}  // namespace
