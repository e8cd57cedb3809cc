// The head crop by the eyes checked by ff.dll's face finder, on cut cells of the test kit.
#include <gtest/gtest.h>

#include <tuple>

#include "face/face.h"
#include "headcut/ff.h"
#include "testkit/KitPortrait.h"
#include "testkit/TestSupport.h"

namespace {

bool Detect(const uint8_t* rows, int width, int height, int stride, int& left, int& top, int& side) {
  return FindFaceGrey(rows, width, height, stride, HEADCUT_MODEL, &left, &top, &side) == 0;
}

struct Cell {
  C24BitMap block;  // the fixed pre-crop of the cut cell
  testkit::PortraitFace face;
};

Cell KitCell(uint64_t seed) {
  static const std::vector<testkit::PortraitSource> sources =
      testkit::KitPortraitSources(testkit::SourceRoot() + "/testkit/pictures");
  const testkit::KitPortrait p = testkit::MakeKitCell(sources, seed);
  C24BitMap cell;
  cell.Create(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
      cell.SetPixel(x, y, q[2], q[1], q[0]);
    }
  Cell c;
  EXPECT_TRUE(CropFixedHeadArea(cell, c.block));
  c.face = p.face;
  return c;
}

// Whether the crop (in the pre-crop's pixels, origin 5 of the cell) holds the head box.
bool HoldsHead(const CropRect& r, const testkit::PortraitFace& f) {
  return r.x + 5 <= f.left && r.y + 5 <= f.top && r.x + 5 + r.w >= f.right && r.y + 5 + r.h >= f.bottom;
}

// Kit cell 10 (a two-inch cell, the head 0.58 of the photo's width, high and to the right): the
// search alone cuts off the crown and an ear; the check finds the face and the crop holds the head.
TEST(FaceCheck, MendsTheCropOfAFaceTheSearchMisses) {
  const Cell c = KitCell(10);
  CropRect plain, checked;
  ResetFaceSearchProcess();
  ASSERT_TRUE(ComputeHeadCrop(c.block, &plain.x, &plain.y, &plain.w, &plain.h, kDefaultEyeRatios));
  EXPECT_FALSE(HoldsHead(plain, c.face));
  const uint32_t afterPlain = FaceRandom::ForThisThread().state();
  ResetFaceSearchProcess();
  ASSERT_TRUE(ComputeHeadCrop(c.block, &checked.x, &checked.y, &checked.w, &checked.h,
                              kDefaultEyeRatios, Detect));
  EXPECT_TRUE(HoldsHead(checked, c.face));
  // The second search has a generator of its own: the thread's generator took one search.
  EXPECT_EQ(FaceRandom::ForThisThread().state(), afterPlain);
}

// A detector that finds nothing leaves the crop as it was; a crop that holds the head still holds
// it after the check (the same one unless it misses the room the detector's face asks for).
TEST(FaceCheck, KeepsTheCropsTheSearchGetsRight) {
  auto none = [](const uint8_t*, int, int, int, int&, int&, int&) { return false; };
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    const Cell c = KitCell(seed);
    CropRect plain, checked, blind;
    ResetFaceSearchProcess();
    ASSERT_TRUE(ComputeHeadCrop(c.block, &plain.x, &plain.y, &plain.w, &plain.h, kDefaultEyeRatios));
    ResetFaceSearchProcess();
    ASSERT_TRUE(ComputeHeadCrop(c.block, &blind.x, &blind.y, &blind.w, &blind.h, kDefaultEyeRatios, none));
    EXPECT_EQ(std::tie(plain.x, plain.y, plain.w, plain.h), std::tie(blind.x, blind.y, blind.w, blind.h));
    ResetFaceSearchProcess();
    ASSERT_TRUE(ComputeHeadCrop(c.block, &checked.x, &checked.y, &checked.w, &checked.h,
                                kDefaultEyeRatios, Detect));
    if (HoldsHead(plain, c.face)) {
      EXPECT_TRUE(HoldsHead(checked, c.face));
    }
  }
}

}  // namespace
