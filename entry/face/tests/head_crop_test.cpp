// The head-crop rectangle, its eye plausibility check and the fixed pre-crop.
#include <filesystem>

#include "face/head_crop.h"
#include "test_support.h"

namespace {

using face_test::TempDir;

// The rectangle scales with the horizontal gap between the eyes, and fractions are cut toward
// zero, so a negative y moves up: -29.99 gives -29, not -30. In the third case the gap is 50, so w
// = 3.66 * 50 = 183 and h = 5.10 * 50, just under 255, gives 254.
TEST(HeadCrop, RectangleFromTheEyes) {
  struct Case {
    EyePoint left, right;
    CropRect expected;
  };
  const Case cases[] = {
      // 3.66, 2.30 and 2.80 are not exact floats: x = 66.99.., y = -29.99.., h = 509.99..
      {{200, 200}, {300, 200}, {66, -29, 366, 509}},
      // The same point for both eyes: nothing wide, nothing high, at the eye.
      {{150, 100}, {150, 100}, {150, 100, 0, 0}},
      // Eye line at the integer mean of the two rows.
      {{100, 51}, {150, 54}, {33, -62, 183, 254}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.x);
    const CropRect r = HeadCropFromEyes(c.left, c.right, kDefaultEyeRatios);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

// An eye 0.34 of the face size in from its side is refused, while 0.30 is kept. One refused eye
// replaces both: in the second case the right eye (70, 42) is the accepted one of the first case,
// yet it still becomes (80, 21).
TEST(HeadCrop, ImplausibleEyesAreReplacedByTheDefaults) {
  struct Case {
    const char* name;
    EyePoint left, right;
    EyePoint expectedLeft, expectedRight;
  };
  // Face centre (50, 50), size 100: the face square spans 0..100.
  const Case cases[] = {
      {"kept at 0.30 and 0.70", {30, 40}, {70, 42}, {30, 40}, {70, 42}},
      {"left 0.34 inside", {34, 40}, {70, 42}, {19, 21}, {80, 21}},
      {"right 0.34 inside", {30, 40}, {66, 42}, {19, 21}, {80, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // HeadCropFromFace writes the eyes it settled on back through these, so they are copies of the
    // const case.
    EyePoint left = c.left, right = c.right;
    const CropRect r = HeadCropFromFace(50, 50, 100, left, right, kDefaultEyeRatios);
    EXPECT_EQ(left.x, c.expectedLeft.x);
    EXPECT_EQ(left.y, c.expectedLeft.y);
    EXPECT_EQ(right.x, c.expectedRight.x);
    EXPECT_EQ(right.y, c.expectedRight.y);
    // The crop must follow the replaced eyes, not the ones passed in: a gap of 80 - 19 = 61 gives
    // width 223, where the refused 34 to 70 would give 131.
    const CropRect fromEyes = HeadCropFromEyes(c.expectedLeft, c.expectedRight, kDefaultEyeRatios);
    EXPECT_EQ(r.x, fromEyes.x);
    EXPECT_EQ(r.w, fromEyes.w);
  }
}

TEST(HeadCrop, FixedPreCropTakesTheBlockFromFiveFive) {
  struct Case {
    int w, h, blockW, blockH;
  };
  // The block shrinks in proportion to the photo, with fractions dropped: 100 * 350 / 395 = 88.6
  // gives 88, and 100 * 490 / 631 = 77.7 gives 77.
  const Case cases[] = {{395, 631, 350, 490}, {100, 100, 88, 77}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    C24BitMap photo;
    photo.Create(c.w, c.h);
    // Each pixel stores its own column and row in its first two channels, so a block pixel tells
    // where it came from. Values wrap at 256, so the probes below stay at low coordinates.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) photo.SetPixel(x, y, uint8_t(x), uint8_t(y), uint8_t(x + y));
    ASSERT_TRUE(photo.SaveToFile(dir.File("in.bmp")));
    ASSERT_TRUE(CropFixedHeadArea(dir.File("in.bmp"), dir.File("out.bmp")));
    C24BitMap block;
    ASSERT_TRUE(block.LoadFromFile(dir.File("out.bmp")));
    EXPECT_EQ(block.width, c.blockW);
    EXPECT_EQ(block.height, c.blockH);
    EXPECT_EQ(block.PixelAt(0, 0)[0], 5);
    EXPECT_EQ(block.PixelAt(0, 0)[1], 5);
    // Block pixel (10, 20) comes from photo pixel (15, 25), which shows the offset of five without
    // scaling or flipped rows.
    EXPECT_EQ(block.PixelAt(10, 20)[0], 15);
    EXPECT_EQ(block.PixelAt(10, 20)[1], 25);
  }
}

TEST(HeadCrop, FileFunctionsFailCleanly) {
  TempDir dir;
  const C24BitMap wide = face_test::UniformColour(600, 100, 120, 120, 120);  // 90 x 15 to search
  ASSERT_TRUE(wide.SaveToFile(dir.File("wide.bmp")));
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // loop reads it.
  std::ofstream(dir.File("junk.bmp")) << "not a picture";
  // -7 is a marker: a failed call must leave x as it was.
  int x = -7, y = -7, w = -7, h = -7;
  for (const char* name : {"wide.bmp", "junk.bmp", "missing.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ComputeHeadCrop(dir.File(name), &x, &y, &w, &h, kDefaultEyeRatios));
    EXPECT_FALSE(LocateEyesInFile(dir.File(name), &x, &y, &w, &h));
    EXPECT_EQ(x, -7);
  }
  EXPECT_FALSE(ComputeHeadCrop(dir.File("wide.bmp"), nullptr, &y, &w, &h, kDefaultEyeRatios));
  // The picture forms refuse the same pictures, and an empty one.
  const C24BitMap empty;
  for (const C24BitMap* picture : {&wide, &empty}) {
    EXPECT_FALSE(ComputeHeadCrop(*picture, &x, &y, &w, &h, kDefaultEyeRatios));
    EXPECT_FALSE(LocateEyesInPicture(*picture, &x, &y, &w, &h));
    EXPECT_EQ(x, -7);
  }
  EXPECT_FALSE(CropFixedHeadArea(dir.File("missing.bmp"), dir.File("out.bmp")));
  // A failed read must not leave an output file behind; nothing earlier in this test's own folder
  // creates out.bmp.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

}  // namespace
