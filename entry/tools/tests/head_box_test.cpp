// The recognition parameters: the preview rectangles on the sample photo, the derived width
// ratios, and the sample photo itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "face/head_crop.h"
#include "imaging/bitmap.h"
#include "tools/head_box.h"

using namespace entrytools;

// The eyes lie 50 pixels apart around x = 85, so the width is 50 x 3.66 = 183 and the left edge 85
// - 91 = -6. The edges may be negative: the rectangle is not clipped to the picture.
TEST(HeadBox, EyePreviewUsesSinglePrecisionRatios) {
  // 50 x 2.30f truncates to 114 and 50 x 2.80f to 139.
  EXPECT_EQ(EyePreviewRect({60, 100, 110, 100}, 3.66f, 2.30f, 2.80f), (PreviewRect{-6, -14, 177, 239}));
}

TEST(HeadBox, FacePreviewOnTheFixedFaceBox) {
  // Both rectangles measure 175 x 245. The last ratio only shifts them, here 6 pixels down.
  EXPECT_EQ(FacePreviewRect(1.36f, 1.90f, 0.05f), (PreviewRect{13, 17, 188, 262}));
  EXPECT_EQ(FacePreviewRect(1.36f, 1.90f, 0.0f), (PreviewRect{13, 11, 188, 256}));
}

TEST(HeadBox, DerivedWidths) {
  // The width ratio follows the output shape: (1 + 2) x 237 / 330 = 2.1545, shown as 2.15. A
  // height of 0 gives "0.00" instead of a division, while unreadable text or ratios adding up to 0
  // give no value.
  EXPECT_EQ(DerivedEyeWidth("1", "2", 237, 330), "2.15");
  EXPECT_EQ(DerivedEyeWidth("2.30", "2.80", 237, 0), "0.00");
  EXPECT_EQ(DerivedEyeWidth("abc", "2.80", 237, 330), std::nullopt);
  EXPECT_EQ(DerivedEyeWidth("0", "0", 237, 330), std::nullopt);
  EXPECT_EQ(DerivedBoxWidth("1.90", 237, 330), "1.36");
  EXPECT_EQ(DerivedBoxWidth("1.90", 237, 0), "0.00");
  EXPECT_EQ(DerivedBoxWidth("", 237, 330), std::nullopt);
}

TEST(HeadBox, ParseRatioTakesPlainDecimalsOnly) {
  EXPECT_EQ(ParseRatio(" 2.30 "), 2.30);
  EXPECT_EQ(ParseRatio("-0.5"), -0.5);
  // A plain strtod would take hexadecimal, inf, nan and the leading part of "2.3abc", so each
  // needs its own refusal.
  for (const char* bad : {"", "2,30", "0x10", "inf", "nan", "2.3abc", "1e999"})
    EXPECT_EQ(ParseRatio(bad), std::nullopt) << bad;
}

TEST(HeadBox, SamplePhotoHasItsEyesInsideTheFaceBox) {
  const char* sample = std::getenv("EYE_SAMPLE");
  // Without the variable the test fails; it is not skipped.
  ASSERT_NE(sample, nullptr);
  C24BitMap photo;
  ASSERT_TRUE(photo.LoadFromFile(sample));
  EXPECT_GE(photo.width, kSampleFace.right + 20);
  // 262 is the lower edge of the preview rectangle with the 0.05 offset.
  EXPECT_GE(photo.height, 262) << "the default face-mode box fits the picture";
  int lx = 0, ly = 0, rx = 0, ry = 0;
  ASSERT_TRUE(LocateEyesInFile(sample, &lx, &ly, &rx, &ry));
  EXPECT_GT(lx, kSampleFace.left);
  EXPECT_LT(rx, kSampleFace.right);
  EXPECT_GT(rx - lx, 40);
  EXPECT_GT(ly, kSampleFace.top);
  EXPECT_LT(ly, (kSampleFace.top + kSampleFace.bottom) / 2);
  EXPECT_NEAR(ly, ry, 8);
}
