// The skin-colour classification, the face box of drawn faces and the box crop with its clamps.
#include <filesystem>

#include "face/skin_face.h"
#include "test_support.h"

namespace {

using face_test::TempDir;
using face_test::UniformColour;

TEST(SkinColour, ClassificationBoxes) {
  struct Case {
    float y, i;
    bool onGrey, onColour;
  };
  const Case cases[] = {
      {100, 20, true, true},     // acceptance 1
      {140, 10, false, true},    // only the boxes of a coloured background
      {100, 55, false, false},   // exclusion 1 wins over acceptance 1
      {80, 20, false, false},    // Y exactly 80: outside (strict)
      {100, 15, false, true},    // I exactly 15: outside acceptance 1, inside acceptance 6
      {115, 75, false, false},   // exclusion 2
      {240, 50, false, false},   // Y exactly 240
      {161, -9, false, true},    // acceptance 4 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "," + std::to_string(c.i));
    EXPECT_EQ(IsSkin(c.y, c.i, true), c.onGrey);
    EXPECT_EQ(IsSkin(c.y, c.i, false), c.onColour);
  }
  EXPECT_TRUE(IsDark(20, 0));
  EXPECT_TRUE(IsDark(84, 25));
  EXPECT_FALSE(IsDark(85, 0));
}

TEST(SkinColour, GreyBackground) {
  struct Case {
    int r, g, b;
    bool grey;
  };
  const Case cases[] = {{150, 150, 150, true},   // Yb 150, Ib about 0.15
                        {200, 200, 200, false},  // Yb - 150 = 50
                        {126, 126, 126, true},   // trunc(Yb - 150) = -24
                        {150, 100, 100, false}}; // Ib about 30
  for (const Case& c : cases) EXPECT_EQ(IsGreyBackground(c.r, c.g, c.b), c.grey) << c.r << "," << c.g;
}

TEST(SkinCrop, BoxRatiosAndClamps) {
  struct Case {
    const char* name;
    SkinFaceBox box;
    float wr, hr, tr;
    CropRect expected;
  };
  const Case cases[] = {
      // 1.36 and 1.90 are not exact floats; every value truncates.
      {"ratios", {100, 200, 80}, 1.36f, 1.90f, 0.0f, {81, 80, 136, 189}},
      {"top offset", {100, 200, 80}, 1.36f, 1.90f, 0.3f, {81, 49, 136, 189}},  // 80 - 30.0000012
      // y beyond the height goes to H / 2 before h is cut back to H - y.
      {"y beyond", {100, 200, 600}, 1.36f, 4.0f, 0.0f, {81, 250, 136, 250}},
      // No skin: left = right = 0 falls back to W / 2 x H / 2 at (0, top), cut back to H - top.
      {"no skin", {0, 0, 300}, 1.36f, 1.90f, 0.0f, {0, 300, 200, 200}},
      // Sides the wrong way round: negative sizes become 10.
      {"swapped", {200, 100, 80}, 1.36f, 1.90f, 0.0f, {218, 80, 10, 10}},
      {"too wide", {100, 300, 0}, 3.0f, 1.0f, 0.0f, {0, 0, 400, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CropRect r = SkinCropBox(c.box, 400, 500, c.wr, c.hr, c.tr);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

// A skin-coloured ellipse centred (200, 220) with half-axes 80 x 110 on a 400 x 500 background,
// optionally with dark hair above it.
C24BitMap DrawnFace(uint8_t r, uint8_t g, uint8_t b, bool hair) {
  C24BitMap photo = UniformColour(400, 500, r, g, b);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 400; ++x) {
      const double u = (x - 200) / 80.0, v = (y - 220) / 110.0;
      if (u * u + v * v <= 1) photo.SetPixel(x, y, 130, 160, 220);
      if (hair && y >= 60 && y <= 100 && x >= 140 && x <= 260) photo.SetPixel(x, y, 20, 25, 30);
    }
  return photo;
}

TEST(SkinFace, FindsTheDrawnFace) {
  struct Case {
    const char* name;
    uint8_t r, g, b;
    bool hair;
    int top;
  };
  const Case cases[] = {
      {"grey background", 150, 150, 150, false, 112},  // top: first row with over 30 skin pixels
      {"blue background", 40, 90, 200, false, 112},
      {"dark hair", 40, 90, 200, true, 60},             // top: first row with over 30 dark pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SkinFaceBox box = LocateSkinFace(DrawnFace(c.r, c.g, c.b, c.hair));
    EXPECT_NEAR(box.left, 120, 3);
    EXPECT_NEAR(box.right, 280, 3);
    EXPECT_NEAR(box.top, c.top, 2);
  }
  const SkinFaceBox none = LocateSkinFace(UniformColour(400, 500, 150, 150, 150));
  EXPECT_EQ(none.left, 0);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.top, 0);
}

TEST(SkinFace, FileRoadWritesTheCrop) {
  TempDir dir;
  ASSERT_TRUE(DrawnFace(150, 150, 150, false).SaveToFile(dir.File("photo.bmp")));
  int left = 0, right = 0, top = 0;
  ASSERT_TRUE(LocateSkinFace(dir.File("photo.bmp"), &left, &right, &top));
  int origin[2] = {-1, -1};
  ASSERT_TRUE(CropBySkinFaceBox(dir.File("photo.bmp"), dir.File("crop.bmp"), 1.36f, 1.90f, 0.2f, origin));
  const CropRect expected = SkinCropBox({left, right, top}, 400, 500, 1.36f, 1.90f, 0.2f);
  EXPECT_EQ(origin[0], expected.x);
  EXPECT_EQ(origin[1], expected.y);
  C24BitMap crop;
  ASSERT_TRUE(crop.LoadFromFile(dir.File("crop.bmp")));
  EXPECT_EQ(crop.width, expected.w);
  EXPECT_EQ(crop.height, expected.h);

  EXPECT_FALSE(LocateSkinFace(dir.File("missing.bmp"), &left, &right, &top));
  EXPECT_FALSE(CropBySkinFaceBox(dir.File("missing.bmp"), dir.File("out.bmp"), 1.36f, 1.90f, 0, origin));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

}  // namespace
