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
  C24BitMap picture;  // the cut cell
  C24BitMap block;    // its fixed pre-crop
  testkit::PortraitFace face;
};

Cell KitCell(uint64_t seed) {
  static const std::vector<testkit::PortraitSource> sources =
      testkit::KitPortraitSources(testkit::SourceRoot() + "/testkit/pictures");
  const testkit::KitPortrait p = testkit::MakeKitCell(sources, seed);
  Cell c;
  c.picture.Create(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
      c.picture.SetPixel(x, y, q[2], q[1], q[0]);
    }
  EXPECT_TRUE(CropFixedHeadArea(c.picture, c.block));
  c.face = p.face;
  return c;
}

// Whether the crop (in the pre-crop's pixels, origin 5 of the cell) holds the head box.
bool HoldsHead(const CropRect& r, const testkit::PortraitFace& f) {
  return r.x + 5 <= f.left && r.y + 5 <= f.top && r.x + 5 + r.w >= f.right && r.y + 5 + r.h >= f.bottom;
}

// Kit cells whose head the search alone cuts off, each mended by one step of the check:
//  10  a two-inch cell, the head 0.58 of the width, high and to the right: the cascade finds the
//      face on the pre-crop and the second search about it holds the head;
//   4  a faint sepia print with glasses: the face shows only on the copy equalised tile by tile;
//   7  a head 0.62 of the width, low in the frame: the pre-crop cuts through the chin, and the face
//      is found on the cell around it;
// 1018 the cascade finds the face, but neither the second search nor the eyes in its square give a
//      crop holding the head: the square with the eyes where the face puts them does;
//  210  the crop the check settles on holds the head the cascade's box stands for, but the box is
//      narrower than this head with its ears and the crop cuts the right ear: the crop grown a
//      little and moved toward the ear holds it;
//  271  the same for a face found on the cell around the pre-crop, the left ear cut by a pixel.
TEST(FaceCheck, MendsTheCropOfAFaceTheSearchMisses) {
  for (uint64_t seed : {10u, 4u, 7u, 1018u, 210u, 271u}) {
    SCOPED_TRACE(seed);
    const Cell c = KitCell(seed);
    CropRect plain, checked;
    ResetFaceSearchProcess();
    ASSERT_TRUE(ComputeHeadCrop(c.block, &plain.x, &plain.y, &plain.w, &plain.h, kDefaultEyeRatios));
    EXPECT_FALSE(HoldsHead(plain, c.face));
    const uint32_t afterPlain = FaceRandom::ForThisThread().state();
    ResetFaceSearchProcess();
    ASSERT_TRUE(ComputeHeadCrop(c.block, &checked.x, &checked.y, &checked.w, &checked.h,
                                kDefaultEyeRatios, Detect, PhotoSurround{&c.picture, 5, 5}));
    EXPECT_TRUE(HoldsHead(checked, c.face));
    // The second search has a generator of its own: the thread's generator took one search.
    EXPECT_EQ(FaceRandom::ForThisThread().state(), afterPlain);
  }
}

// The picture around is looked at only when the photo shows no face: cell 7's chin lies below the
// pre-crop, so without the cell the cascade finds nothing and the search's crop stays.
TEST(FaceCheck, LooksAroundThePhotoOnlyGivenThePicture) {
  const Cell c = KitCell(7);
  CropRect plain, alone;
  ResetFaceSearchProcess();
  ASSERT_TRUE(ComputeHeadCrop(c.block, &plain.x, &plain.y, &plain.w, &plain.h, kDefaultEyeRatios));
  ResetFaceSearchProcess();
  ASSERT_TRUE(ComputeHeadCrop(c.block, &alone.x, &alone.y, &alone.w, &alone.h, kDefaultEyeRatios, Detect));
  EXPECT_EQ(std::tie(plain.x, plain.y, plain.w, plain.h), std::tie(alone.x, alone.y, alone.w, alone.h));
  DetectedBox box;
  C256BitMap grey;
  GrayWeighted(c.block, grey);
  EXPECT_FALSE(DetectFace(grey, Detect, box));
  ASSERT_TRUE(DetectFaceAround(PhotoSurround{&c.picture, 5, 5}, c.block.width, Detect, box));
  // The box is in the pre-crop's pixels, reaches below it and is centred on the head.
  EXPECT_GT(box.top + box.side, c.block.height);
  const double cx = box.left + box.side / 2 + 5, cy = box.top + box.side / 2 + 5;
  EXPECT_GT(cx, c.face.left + (c.face.right - c.face.left) / 3);
  EXPECT_LT(cx, c.face.right - (c.face.right - c.face.left) / 3);
  EXPECT_GT(cy, c.face.top + (c.face.bottom - c.face.top) / 3);
  EXPECT_LT(cy, c.face.bottom);
  EXPECT_FALSE(DetectFaceAround(PhotoSurround{}, c.block.width, Detect, box));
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
                                kDefaultEyeRatios, Detect, PhotoSurround{&c.picture, 5, 5}));
    if (HoldsHead(plain, c.face)) {
      EXPECT_TRUE(HoldsHead(checked, c.face));
    }
  }
}

}  // namespace
