// The kit's portraits: the same seed gives the same bytes, and every portrait is framed as the kit
// promises, its true face lying where the framing put it.
#include "testkit/KitPortrait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "testkit/TestSupport.h"

namespace {

const std::vector<testkit::PortraitSource>& Sources() {
  static const std::vector<testkit::PortraitSource> sources =
      testkit::KitPortraitSources(testkit::SourceRoot() + "/testkit/pictures");
  return sources;
}

TEST(KitPortrait, SourcesAreTheShippedFacesAndTheDrawnOne) {
  ASSERT_EQ(Sources().size(), 22u);
  for (const testkit::PortraitSource& s : Sources()) {
    SCOPED_TRACE(s.name);
    if (s.name == "drawn") {
      EXPECT_TRUE(s.rgb.empty());
      continue;
    }
    ASSERT_EQ(s.rgb.size(), size_t(s.width) * s.height * 3);
    const testkit::PortraitFace& f = s.face;
    EXPECT_LT(f.leftEyeX, f.rightEyeX);
    EXPECT_TRUE(f.left <= f.leftEyeX && f.rightEyeX <= f.right && f.top < f.leftEyeY && f.leftEyeY < f.bottom);
    EXPECT_TRUE(f.left >= 0 && f.top >= 0 && f.right <= s.width && f.bottom <= s.height);
  }
}

TEST(KitPortrait, TheSameSeedGivesTheSameBytes) {
  const testkit::KitPortrait a = testkit::MakeKitPortrait(Sources(), 295, 413, 7);
  const testkit::KitPortrait b = testkit::MakeKitPortrait(Sources(), 295, 413, 7);
  const testkit::KitPortrait c = testkit::MakeKitPortrait(Sources(), 295, 413, 8);
  EXPECT_EQ(a.rgb, b.rgb);
  EXPECT_EQ(a.description, b.description);
  EXPECT_NE(a.rgb, c.rgb);
  EXPECT_EQ(testkit::MakeKitCell(Sources(), 5).rgb, testkit::MakeKitCell(Sources(), 5).rgb);
}

TEST(KitPortrait, FramingStaysInTheKitsRanges) {
  constexpr int kWidth = 295, kHeight = 413;
  std::set<std::string> sources;
  int glasses = 0, tinted = 0, lowContrast = 0, mirrored = 0;
  for (uint64_t seed = 1; seed <= 80; ++seed) {
    const testkit::KitPortrait p = testkit::MakeKitPortrait(Sources(), kWidth, kHeight, seed);
    SCOPED_TRACE(p.description);
    ASSERT_EQ(p.rgb.size(), size_t(kWidth) * kHeight * 3);
    const testkit::PortraitFace& f = p.face;
    // The head box inside the photo, its width (a tilt widens it a little) a quarter to two
    // thirds of the photo's, its centre in the upper two thirds.
    EXPECT_GE(f.left, 0);
    EXPECT_GE(f.top, 0);
    EXPECT_LE(f.right, kWidth);
    EXPECT_LE(f.bottom, kHeight);
    EXPECT_GE(f.right - f.left, 0.25 * kWidth);
    EXPECT_LE(f.right - f.left, 0.70 * kWidth);
    EXPECT_LE((f.top + f.bottom) / 2, kHeight * 2.0 / 3 + 1);
    // The eyes inside the head, above seven tenths of its height, the first on the left.
    EXPECT_LT(f.leftEyeX, f.rightEyeX);
    for (double x : {f.leftEyeX, f.rightEyeX}) EXPECT_TRUE(x > f.left && x < f.right);
    for (double y : {f.leftEyeY, f.rightEyeY}) EXPECT_TRUE(y > f.top && y < f.top + 0.7 * (f.bottom - f.top));
    sources.insert(p.description.substr(0, p.description.find(' ')));
    glasses += p.description.find("glasses") != std::string::npos;
    tinted += p.description.find("sepia") != std::string::npos || p.description.find("cool") != std::string::npos;
    lowContrast += p.description.find("low-contrast") != std::string::npos;
    mirrored += p.description.find("mirrored") != std::string::npos;
  }
  EXPECT_GE(sources.size(), 15u);
  for (int n : {glasses, tinted, lowContrast, mirrored}) EXPECT_GE(n, 10);
}

TEST(KitPortrait, CellsAreTheFramesTheCutGives) {
  bool oneInch = false, twoInch = false;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    const testkit::KitPortrait c = testkit::MakeKitCell(Sources(), seed);
    SCOPED_TRACE(c.description);
    const bool one = c.width == 353 && c.height == 494, two = c.width == 431 && c.height == 644;
    EXPECT_TRUE(one || two);
    oneInch |= one;
    twoInch |= two;
    EXPECT_EQ(c.rgb.size(), size_t(c.width) * c.height * 3);
    EXPECT_TRUE(c.face.left > 0 && c.face.top > 0 && c.face.right < c.width && c.face.bottom < c.height);
    // The cell's corner is card paper or the frame's border, never the photo.
    const uint8_t* corner = c.rgb.data();
    EXPECT_TRUE(corner[0] > 200 || corner[0] < 80);
  }
  EXPECT_TRUE(oneInch && twoInch);
}

}  // namespace
