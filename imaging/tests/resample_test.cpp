// The bilinear sampler, resizing, rotation, the rectangle copy, the scaled preview and the crops
// read from sheet files.
#include <cmath>
#include <cstring>
#include <random>
#include <sys/stat.h>

#include "imaging/four_pt.h"
#include "imaging/resample.h"
#include "platform/fp.h"
#include "test_support.h"

using namespace imaging_test;
using platform::extended;

namespace {

// A sheet whose blue byte is the column and green byte the row (both below 256), red constant:
// positions can be read back from any cut.
C24BitMap Gradient(int w, int h) {
  // Both ramps are linear, so a bilinear sample between pixels yields the source position itself,
  // cut to an integer. That is why the tests on turned pictures compare bytes with computed
  // coordinates and allow a difference of 1.
  return MakePicture(w, h, [](int x, int y) { return Bgr{uint8_t(x), uint8_t(y), 77}; });
}

// Compares one pixel, blue, green and red, and no row padding.
bool SameBytes(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// The sampler's sum formed in extended precision, as the system defines it.
int ReferenceBlend(float fx, float fy, int p00, int p01, int p10, int p11) {
  // Reading the fractions through volatile keeps the sum from being folded at compile time; it is
  // formed at run time in the extended type.
  volatile extended ex = fx, ey = fy;
  // The second digit of a neighbour is its row: p01 lies below p00 and is weighted by ey. The
  // weights add up to 1, but a fraction outside 0..1 makes some of them negative, so the sum can
  // leave the byte range and needs the two clamps below before it is cut to an integer.
  const extended v =
      (1 - ex) * (1 - ey) * p00 + (1 - ex) * ey * p01 + ex * (1 - ey) * p10 + ex * ey * p11;
  if (v < 0) return 0;
  if (v > 255) return 255;
  return platform::TruncInt(v);
}

TEST(Bilinear, WorkedSamples) {
  // 2 x 2 picture: P00 = 0, P10 = 100, P01 = 200, P11 = 40 in every byte.
  C24BitMap src = MakePicture(2, 2, [](int x, int y) {
    // The array is indexed by row first, so P01 = 200 is v[1][0].
    const uint8_t v[2][2] = {{0, 100}, {200, 40}};
    return Bgr{v[y][x], v[y][x], v[y][x]};
  });
  // The sums are truncated, not rounded. At (0.5, 0.5) each neighbour weighs a quarter: (0 + 200 +
  // 100 + 40) / 4 = 85. At (0.25, 0.75) the sum is 112.5 + 6.25 + 7.5 = 126.25, which gives 126.
  struct Case {
    int x, y;
    float fx, fy;
    int expect;
  } cases[] = {
      {0, 0, 0, 0, 0},          {1, 0, 0, 0, 100},       {0, 1, 0, 0, 200},
      {0, 0, 0.5f, 0, 50},      {0, 0, 0, 0.5f, 100},    {0, 0, 0.5f, 0.5f, 85},
      {0, 0, 0.25f, 0.75f, 126},  // 0.1875*0 + 0.5625*200 + 0.0625*100 + 0.1875*40
      {1, 1, 0.9f, 0.9f, 40},   // every neighbour clamps to (1, 1)
      {-5, -5, 0, 0, 0},        // clamped to (0, 0)
      {0, 0, -1.0f, 0, 0},      // 2*P00 - P10 < 0 clamps to 0
      {0, 0, 0, 2.0f, 255},     // -P00 + 2*P01 = 400 clamps to 255
      {0, 0, 1.0f, 1.0f, 40},
  };
  for (const Case& c : cases) {
    const Bgr24 p = BilinearPixel24(src, c.x, c.y, c.fx, c.fy);
    EXPECT_EQ(p.blue, c.expect) << c.x << "," << c.y << " " << c.fx << "," << c.fy;
    EXPECT_EQ(p.green, p.blue);
    EXPECT_EQ(p.red, p.blue);
  }
}

TEST(Bilinear, MatchesTheExtendedSumAlsoNearIntegers) {
  // Random neighbours and fractions, plus the cases that put the sum on or next to an integer:
  // equal neighbours, simple fractions, fractions one float step from them.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  // Negative fractions belong to the range because callers cut positions towards zero: -0.3
  // becomes pixel 0 with fraction -0.3.
  std::uniform_real_distribution<float> frac(-1.0f, 1.0f);
  const float special[] = {0.0f, 0.5f, 0.25f, 0.75f, 1.0f, -0.5f,
                           std::nextafter(0.5f, 1.0f), std::nextafter(0.5f, 0.0f),
                           std::nextafter(0.0f, 1.0f), std::nextafter(1.0f, 0.0f), 1e-30f};
  C24BitMap src;
  src.Create(2, 2);
  for (int n = 0; n < 200000; ++n) {
    int p[4];
    for (int& v : p) v = byte(rng);
    // With four equal neighbours the exact sum is that very value. A sum that comes out a hair too
    // low would be cut to one less, 200 turning into 199, so these cases show the slightest
    // rounding difference.
    if (n % 4 == 1) p[1] = p[2] = p[3] = p[0];
    // Here each column has one value, so fy has no influence on the exact result.
    if (n % 4 == 2) p[3] = p[2], p[1] = p[0];
    float fx = frac(rng), fy = frac(rng);
    // The index is divided by 3 before the modulo, so it advances by one at each use and reaches
    // all eleven special values. The periods 3, 4 and 11 share no factor, so each special fx meets
    // each of the four neighbour patterns; the same holds for fy with its period of 5.
    if (n % 3 == 0) fx = special[size_t(n / 3) % std::size(special)];
    if (n % 5 == 0) fy = special[size_t(n / 5) % std::size(special)];
    // The neighbours go in as columns: p[0] and p[1] are the upper and lower pixel on the left,
    // p[2] and p[3] those on the right. This must agree with the argument order of ReferenceBlend.
    // Only blue carries data.
    src.SetPixel(0, 0, uint8_t(p[0]), 0, 0);
    src.SetPixel(0, 1, uint8_t(p[1]), 0, 0);
    src.SetPixel(1, 0, uint8_t(p[2]), 0, 0);
    src.SetPixel(1, 1, uint8_t(p[3]), 0, 0);
    const int got = BilinearPixel24(src, 0, 0, fx, fy).blue;
    const int want = ReferenceBlend(fx, fy, p[0], p[1], p[2], p[3]);
    // FAIL leaves the test at the first mismatch; an EXPECT here could print up to 200000
    // messages.
    if (got != want)
      FAIL() << "fx " << fx << " fy " << fy << " p " << p[0] << " " << p[1] << " " << p[2] << " "
             << p[3] << ": " << got << " != " << want;
  }
}

TEST(Rotate, ZeroDegreesCopiesAndTheTopLeftPixelStays) {
  const C24BitMap src = MakePattern(40, 30);
  C24BitMap dst;
  src.Rotate(dst, 0.0);
  EXPECT_TRUE(SamePixels(src, dst));
  // Pixel (0, 0) maps to source (0, 0) at any angle, because both products with i = 0 and j = 0
  // vanish. The output keeps the source size, so corners that turn out of the frame are lost.
  for (double degrees : {1.5, -1.5, 10.0, 45.0, 90.0, -170.0}) {
    src.Rotate(dst, degrees);
    ASSERT_EQ(dst.width, 40);
    ASSERT_EQ(dst.height, 30);
    EXPECT_TRUE(SameBytes(dst.PixelAt(0, 0), src.PixelAt(0, 0))) << degrees;
  }
}

TEST(Rotate, TurnsAboutTheTopLeftCorner) {
  // Output (i, j) shows source (i cos a + j sin a, j cos a - i sin a): with a positive angle the
  // picture content moves up along the right-hand side.
  const C24BitMap src = Gradient(200, 200);
  C24BitMap dst;
  const double degrees = 7.0;
  src.Rotate(dst, degrees);
  const double a = degrees * M_PI / 180;
  for (int j = 0; j < 150; j += 7)
    for (int i = 0; i < 150; i += 5) {
      const double sx = i * std::cos(a) + j * std::sin(a), sy = j * std::cos(a) - i * std::sin(a);
      // Positions outside the sheet repeat border pixels and no longer equal the computed
      // coordinate. The limit of 198 also keeps the right and lower neighbours inside the 200
      // pixels.
      if (sx < 0 || sy < 0 || sx > 198 || sy > 198) continue;
      // Truncation can lose almost one whole level, hence the tolerance of 1.
      EXPECT_NEAR(dst.PixelAt(i, j)[0], sx, 1.0) << i << "," << j;
      EXPECT_NEAR(dst.PixelAt(i, j)[1], sy, 1.0) << i << "," << j;
    }
}

// The turn as the system defines it, pixel by pixel: positions summed in extended precision and
// rounded to float, then one bilinear sample each.
C24BitMap ReferenceTurn(const C24BitMap& src, float cosA, float sinA, int ox, int oy, int w,
                        int h) {
  C24BitMap out;
  out.Create(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // The order of rounding matters: the whole sum is formed in extended precision and rounded
      // to float once. Rounding the products separately could move a position across a pixel
      // boundary or change a byte.
      const float sx = float(extended(i) * cosA + extended(j) * sinA + ox);
      const float sy = float(extended(j) * cosA - extended(i) * sinA + oy);
      // The conversion cuts towards zero, so a position of -0.3 gives pixel 0 with fraction -0.3,
      // and the sampler extrapolates to 1.3 * P00 - 0.3 * P10 along that axis.
      const int x = int(sx), y = int(sy);
      const Bgr24 p = BilinearPixel24(src, x, y, sx - float(x), sy - float(y));
      out.SetPixel(i, j, p.blue, p.green, p.red);
    }
  return out;
}

TEST(Rotate, EqualsThePixelByPixelDefinition) {
  // Flat patches (where the sums fall on integers), noise, and edges reached by the turn; angles
  // from tiny (sums not exact in double) to large.
  std::mt19937 rng(99);
  // Flat patches are the sensitive part: any deviation below 255 is cut to 254. The noise patches
  // show a wrong position instead, since neighbouring pixels differ there.
  const C24BitMap src = MakePicture(97, 83, [&rng](int x, int y) {
    if ((x / 16 + y / 16) % 3 == 0) return Bgr{255, 255, 255};
    if ((x / 16 + y / 16) % 3 == 1) return Bgr{40, 40, 40};
    return Bgr{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  });
  for (double degrees : {1.5, -1.5, 0.0001, -0.003, 7.25, 33.0, 90.0, 180.0, -123.4}) {
    C24BitMap turned;
    src.Rotate(turned, degrees);
    // The angle is converted in extended precision and rounded to float before the cosine and sine
    // are taken, and these are rounded to float again. Another order can change the last bit and
    // with it single pixels, and the comparison below allows no tolerance.
    const float a = float(extended(degrees) * extended(3.141592653589793) / 180);
    const C24BitMap expect = ReferenceTurn(src, float(std::cos(extended(a))),
                                           float(std::sin(extended(a))), 0, 0, 97, 83);
    EXPECT_TRUE(SamePixels(turned, expect)) << degrees;
  }
}

TEST(CopyRect, CopiesABlockAndRepeatsTheBorder) {
  const C24BitMap src = MakePattern(10, 8);
  C24BitMap dst;
  CopyRect24(src, dst, 2, 3, 4, 2);
  ASSERT_EQ(dst.width, 4);
  ASSERT_EQ(dst.height, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBytes(dst.PixelAt(i, j), src.PixelAt(2 + i, 3 + j)));
  CopyRect24(src, dst, 2147483000, -2147483000, 3, 2);  // far off: the corner pixel, no overflow
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBytes(dst.PixelAt(i, j), src.PixelAt(9, 0)));
  // Columns run from -2 to 11 and rows from 6 to 9 on a 10 x 8 sheet. Columns -2 and -1 repeat
  // column 0, columns 10 and 11 repeat column 9, and rows 8 and 9 repeat row 7. No row is
  // negative, so the check clamps rows on one side only.
  CopyRect24(src, dst, -2, 6, 14, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 14; ++i)
      EXPECT_TRUE(SameBytes(dst.PixelAt(i, j), src.PixelAt(std::clamp(i - 2, 0, 9), std::min(6 + j, 7))));
}

TEST(Resize, ResamplesBilinearly) {
  TempDir dir;
  C24BitMap src = MakePicture(2, 1, [](int x, int) {
    return x == 0 ? Bgr{0, 0, 0} : Bgr{100, 100, 100};
  });
  ASSERT_TRUE(src.SaveToFile(dir.File("in.bmp")));
  // The source step is 2 / 4 = 0.5 across and 1 / 2 = 0.5 down. The source has a single row, so
  // the lower neighbour clamps to it and both output rows are equal.
  ASSERT_TRUE(ResizeBmpFile(dir.File("in.bmp"), dir.File("out.bmp"), 4, 2));
  C24BitMap out;
  ASSERT_TRUE(out.LoadFromFile(dir.File("out.bmp")));
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 2);
  const int expect[4] = {0, 50, 100, 100};  // source x 0, 0.5, 1, 1.5 (the last clamps)
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.PixelAt(i, j)[0], expect[i]) << i << "," << j;

  const C24BitMap pattern = MakePattern(23, 17);
  ASSERT_TRUE(pattern.SaveToFile(dir.File("p.bmp")));
  // At the same size the step is 1 and the fractions are 0, so the result must be an exact copy.
  ASSERT_TRUE(ResizeBmpFile(dir.File("p.bmp"), dir.File("same.bmp"), 23, 17));
  ASSERT_TRUE(out.LoadFromFile(dir.File("same.bmp")));
  EXPECT_TRUE(SamePixels(pattern, out));

  EXPECT_FALSE(ResizeBmpFile(dir.File("p.bmp"), dir.File("zero.bmp"), 0, 10));
  EXPECT_FALSE(ResizeBmpFile(dir.File("missing.bmp"), dir.File("m.bmp"), 10, 10));
}

TEST(Preview, FillsEveryRowAlsoWhenTheLastChunkIsShort) {
  TempDir dir;
  // Rows of 3000 bytes: chunks of 166 rows, 400 rows = 166 + 166 + 68.
  const int W = 1000, H = 400;
  // Green and red start at 1, so a row that was never written cannot pass for sheet data if it
  // holds zeros. Green repeats after 200 rows, and red tells the two halves apart.
  const C24BitMap sheet = MakePicture(W, H, [](int x, int y) {
    return Bgr{uint8_t(x / 4), uint8_t(y % 200 + 1), uint8_t(y / 200 + 1)};
  });
  ASSERT_TRUE(sheet.SaveToFile(dir.File("tt.dat")));
  // The sizes cover whole-number steps, no scaling, and uneven steps such as 1000 / 333 across and
  // 400 / 399 down.
  for (auto [w, h] : {std::pair{500, 200}, {100, 40}, {1000, 400}, {333, 399}}) {
    C24BitMap preview;
    ASSERT_TRUE(LoadBmpFileScaled(dir.File("tt.dat"), w, h, preview));
    ASSERT_EQ(preview.width, w);
    ASSERT_EQ(preview.height, h);
    // The steps are divided in extended precision and then rounded to float, and the products
    // below are cut to integers. An expectation computed another way could pick the neighbouring
    // row or column.
    const float sx = float(extended(W) / w), sy = float(extended(H) / h);
    for (int r = 0; r < h; ++r) {  // r: stored row, 0 = bottom
      // Both bitmaps store the bottom row first, so the sheet row is H - 1 - fileRow. For a height
      // of 200 the step is 2: stored row 0 reads sheet row 399, and stored row 199 reads file row
      // 398, which is sheet row 1.
      const int fileRow = int(extended(r) * sy);
      for (int c = 0; c < w; c += 13) {
        const int col = int(extended(c) * sx);
        ASSERT_TRUE(SameBytes(preview.pixels.get() + size_t(r) * preview.stride + c * 3,
                              sheet.PixelAt(col, H - 1 - fileRow)))
            << w << "x" << h << " row " << r << " col " << c;
      }
    }
    // The top row is the last one stored, so its data comes from the short chunk of 68 rows at the
    // end of the file.
    EXPECT_NE(preview.PixelAt(0, 0)[1], 0) << "the top row is filled";
  }
  // A failed load must leave the old picture in place.
  C24BitMap untouched = MakePattern(3, 3);
  EXPECT_FALSE(LoadBmpFileScaled(dir.File("missing.dat"), 10, 10, untouched));
  EXPECT_EQ(untouched.width, 3);
}

TEST(CropFromFile, ZeroAngleCutsTheExactBlockAndRepeatsTheEdges) {
  TempDir dir;
  const C24BitMap sheet = MakePattern(60, 40);
  ASSERT_TRUE(sheet.SaveToFile(dir.File("tt.dat")));
  struct Case {
    int x, y, w, h;
    int ex, ew;  // after the left-edge adjustment
  } cases[] = {
      {0, 0, 20, 10, 0, 20},     // the top-left block, first row the sheet's top row
      {45, 30, 25, 20, 45, 25},  // past the right and bottom edges
      {-5, 3, 15, 6, 0, 10},     // x < 0: w shrinks by 5, x becomes 0
      {10, -4, 5, 8, 10, 5},     // y < 0 is kept: the top row repeats
  };
  for (const Case& c : cases) {
    C24BitMap cut;
    ASSERT_TRUE(CropRotatedRectFromBmpFile(dir.File("tt.dat"), c.x, c.y, c.w, c.h, 0.0f, cut));
    ASSERT_EQ(cut.width, c.ew);
    ASSERT_EQ(cut.height, c.h);
    // Some positions lie outside the sheet, such as row 49 of 40 in the second case. The
    // comparison relies on PixelAt answering them with the nearest border pixel.
    for (int j = 0; j < c.h; ++j)
      for (int i = 0; i < c.ew; ++i)
        ASSERT_TRUE(SameBytes(cut.PixelAt(i, j), sheet.PixelAt(c.ex + i, c.y + j)))
            << c.x << "," << c.y << " at " << i << "," << j;
  }
}

TEST(CropFromFile, TurnedRectangleFollowsItsAngle) {
  TempDir dir;
  const C24BitMap sheet = Gradient(250, 250);
  ASSERT_TRUE(sheet.SaveToFile(dir.File("tt.dat")));
  for (float angle : {0.02f, -0.05f, 0.3f}) {
    // The rectangle lies far enough inside for all three angles: at 0.3 its top right corner rises
    // to about row 40 and its lower right corner reaches about column 179. No border pixel is
    // repeated, so each sample equals its position. The angle is in radians here, while Rotate
    // takes degrees.
    const int x = 60, y = 70, w = 100, h = 80;
    C24BitMap cut;
    ASSERT_TRUE(CropRotatedRectFromBmpFile(dir.File("tt.dat"), x, y, w, h, angle, cut));
    ASSERT_EQ(cut.width, w);
    ASSERT_EQ(cut.height, h);
    // Width along (cos a, -sin a), height along (sin a, cos a).
    for (int j = 0; j < h; j += 9)
      for (int i = 0; i < w; i += 7) {
        const double sx = x + i * std::cos(angle) + j * std::sin(angle);
        const double sy = y + j * std::cos(angle) - i * std::sin(angle);
        EXPECT_NEAR(cut.PixelAt(i, j)[0], sx, 1.0) << angle << " " << i << "," << j;
        EXPECT_NEAR(cut.PixelAt(i, j)[1], sy, 1.0) << angle << " " << i << "," << j;
      }
  }
}

TEST(CropFromFile, TurnedCutEqualsThePixelByPixelDefinition) {
  TempDir dir;
  std::mt19937 rng(5);
  const C24BitMap sheet = MakePicture(300, 260, [&rng](int x, int y) {
    if ((x / 20) % 2 == 0 && (y / 20) % 2 == 0) return Bgr{250, 250, 250};
    return Bgr{uint8_t(rng()), uint8_t(x), uint8_t(y)};
  });
  ASSERT_TRUE(sheet.SaveToFile(dir.File("tt.dat")));
  // The second and third case reach past the sheet's edges. The last angle is tiny but not zero,
  // so it must still give the result of a turn.
  struct Case {
    int x, y, w, h;
    float angle;
  } cases[] = {{40, 50, 120, 90, 0.02f}, {0, 0, 100, 100, -0.3f}, {250, 200, 90, 90, 0.01f},
               {10, 30, 200, 150, 0.00005f}};
  for (const Case& c : cases) {
    C24BitMap cut;
    ASSERT_TRUE(CropRotatedRectFromBmpFile(dir.File("tt.dat"), c.x, c.y, c.w, c.h, c.angle, cut));
    // The bounding box of the turned rectangle, read from the sheet with clamping, then turned.
    const float s = float(std::sin(extended(c.angle))), co = float(std::cos(extended(c.angle)));
    // Corners are cut to integers, and the far corner (x2, y2) starts from the already cut (x1,
    // y1), so the truncations add up in this order. For the first case x1, y1 = 41, 139, then x2,
    // y2 = 160, 136 and x3, y3 = 159, 47.
    const int x1 = int(c.x + c.h * extended(s)), y1 = int(c.y + c.h * extended(co));
    const int x2 = int(x1 + c.w * extended(co)), y2 = int(y1 - c.w * extended(s));
    const int x3 = int(c.x + c.w * extended(co)), y3 = int(c.y - c.w * extended(s));
    const int X0 = std::min({c.x, x1, x2, x3}), X1 = std::max({c.x, x1, x2, x3});
    const int Y0 = std::min({c.y, y1, y2, y3}), Y1 = std::max({c.y, y1, y2, y3});
    C24BitMap box;
    // For the first case the box runs from (40, 47) to (160, 139) and is 120 x 92 pixels. The far
    // column and row are left out, and samples beyond the box repeat the box's own border rather
    // than the sheet's next pixels. Reading straight from the sheet would therefore give other
    // bytes along the edges.
    CopyRect24(sheet, box, X0, Y0, X1 - X0, Y1 - Y0);
    // The offset moves the rectangle's start into box coordinates, (0, 3) for the first case.
    const C24BitMap expect = ReferenceTurn(box, co, s, c.x - X0, c.y - Y0, c.w, c.h);
    EXPECT_TRUE(SamePixels(cut, expect)) << c.x << "," << c.y << " " << c.angle;
  }
}

TEST(CropFromFile, QuadrilateralsOfThePasteCard) {
  TempDir dir;
  const C24BitMap sheet = Gradient(250, 250);
  ASSERT_TRUE(sheet.SaveToFile(dir.File("tt.dat")));
  // Axis-parallel: the zero-angle path, trunc(scale * width) x trunc(scale * height) pixels.
  C24BitMap cut;
  // The corners come in the order top left, bottom left, top right, bottom right, not around the
  // outline.
  ASSERT_TRUE(CropQuadFromBmpFile(dir.File("tt.dat"), 10.5f, 20.25f, 10.5f, 60.5f, 50.75f, 20.25f,
                                  50.75f, 60.5f, cut, 2.0f));
  // 2 * 40.25 = 80.5 is cut to 80. The scale multiplies the corner as well, so the block starts at
  // column 21 and row 40 (from 40.5) and is copied pixel for pixel: the scale moves and widens the
  // window in the sheet, it does not enlarge the picture.
  ASSERT_EQ(cut.width, int(2.0f * 40.25f));
  ASSERT_EQ(cut.height, int(2.0f * 40.25f));
  for (int j = 0; j < cut.height; j += 5)
    for (int i = 0; i < cut.width; i += 5)
      ASSERT_TRUE(SameBytes(cut.PixelAt(i, j), sheet.PixelAt(21 + i, 40 + j)));

  // A quadrilateral turned by a: top edge from (x0, y0) along (cos a, -sin a).
  const float a = 0.03f, w = 90, h = 110, x0 = 40, y0 = 100;
  const float x2 = x0 + w * std::cos(a), y2 = y0 - w * std::sin(a);
  const float x1 = x0 + h * std::sin(a), y1 = y0 + h * std::cos(a);
  // The fourth corner is passed as (0, 0) and the checks still hold, so the size and the angle
  // follow from the first three.
  ASSERT_TRUE(CropQuadFromBmpFile(dir.File("tt.dat"), x0, y0, x1, y1, x2, y2, 0, 0, cut, 1.0f));
  EXPECT_NEAR(cut.width, w, 1);
  EXPECT_NEAR(cut.height, h, 1);
  for (int j = 0; j < cut.height; j += 11)
    for (int i = 0; i < cut.width; i += 9) {
      EXPECT_NEAR(cut.PixelAt(i, j)[0], x0 + i * std::cos(a) + j * std::sin(a), 1.0);
      EXPECT_NEAR(cut.PixelAt(i, j)[1], y0 + j * std::cos(a) - i * std::sin(a), 1.0);
    }
}

TEST(CropFromFile, DegenerateOrBadRequestsFailCleanly) {
  TempDir dir;
  ASSERT_TRUE(Gradient(50, 50).SaveToFile(dir.File("tt.dat")));
  const std::string sheet = dir.File("tt.dat");
  const float nan = std::nanf("");
  // Each row breaks the request in its own way. Comparisons with a NaN are false, so a test such
  // as "width <= 0" would not stop it, and 3e9 is above the int limit of 2147483647, so it has to
  // be refused before any conversion to int.
  struct Case {
    const char* what;
    float x0, y0, x1, y1, x2, y2, scale;
  } quads[] = {
      {"zero width", 10, 10, 10, 30, 10, 10, 1},
      {"zero height", 10, 10, 10, 10, 30, 10, 1},
      {"all corners equal (an empty slot)", -900, -900, -900, -900, -900, -900, 1},
      {"zero scale", 10, 10, 10, 30, 30, 10, 0},
      {"not a number", nan, 10, 10, 30, 30, 10, 1},
      {"infinite", 10, 10, 10, INFINITY, 30, 10, 1},
      {"enormous", 10, 10, 10, 3e9f, 30, 10, 1},
  };
  for (const Case& c : quads) {
    // The 3 x 3 pattern marks the destination: a width of 3 afterwards shows that it was not
    // resized before the refusal.
    C24BitMap cut = MakePattern(3, 3);
    EXPECT_FALSE(CropQuadFromBmpFile(sheet, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, 0, 0, cut, c.scale))
        << c.what;
    EXPECT_EQ(cut.width, 3) << c.what << ": the destination is left alone";
  }
  C24BitMap cut;
  // Moving the left edge from -20 to 0 takes 20 from a width of 10.
  EXPECT_FALSE(CropRotatedRectFromBmpFile(sheet, -20, 0, 10, 10, 0.1f, cut)) << "nothing left";
  EXPECT_FALSE(CropRotatedRectFromBmpFile(sheet, 0, 0, 10, 0, 0.0f, cut));
  // 2147480000 + 10000 is above the int limit, so the right edge cannot be computed in 32 bits.
  EXPECT_FALSE(CropRotatedRectFromBmpFile(sheet, 2147480000, 0, 10000, 10, 0.0f, cut));
  EXPECT_FALSE(CropRotatedRectFromBmpFile(dir.File("missing.dat"), 0, 0, 10, 10, 0.0f, cut));
  std::vector<uint8_t> bytes = ReadBytes(sheet);
  // 100 bytes hold the 54 bytes of headers but not even one whole row of 152 bytes.
  bytes.resize(100);
  WriteBytes(dir.File("short.dat"), bytes);
  EXPECT_FALSE(CropRotatedRectFromBmpFile(dir.File("short.dat"), 0, 0, 10, 10, 0.0f, cut));
}

TEST(CropFromFile, SheetsSevenThousandPixelsWide) {
  TempDir dir;
  const int W = 7000, H = 120;
  const C24BitMap sheet = MakePicture(W, H, [](int x, int y) {
    // One byte cannot number 7000 columns, so blue takes the low byte and green the high one:
    // column 6800 = 26 * 256 + 144 reads as blue 144, green 26.
    return Bgr{uint8_t(x), uint8_t(x >> 8), uint8_t(y)};
  });
  ASSERT_TRUE(sheet.SaveToFile(dir.File("wide.dat")));
  C24BitMap cut;
  ASSERT_TRUE(CropQuadFromBmpFile(dir.File("wide.dat"), 6800, 10, 6800, 100, 6990, 10, 6990, 100,
                                  cut, 1.0f));
  ASSERT_EQ(cut.width, 190);
  ASSERT_EQ(cut.height, 90);
  for (int j = 0; j < 90; j += 3)
    for (int i = 0; i < 190; i += 3)
      ASSERT_TRUE(SameBytes(cut.PixelAt(i, j), sheet.PixelAt(6800 + i, 10 + j)));
  // A turned cut reaching past the right edge.
  ASSERT_TRUE(CropRotatedRectFromBmpFile(dir.File("wide.dat"), 6900, 20, 300, 60, 0.01f, cut));
  EXPECT_EQ(cut.width, 300);
  // The pixel lies near column 7199, far beyond the last column 6999, so it must repeat that
  // column. Its row is taken from the cut's own red byte, which leaves the column as the only
  // thing under test.
  EXPECT_TRUE(SameBytes(cut.PixelAt(299, 0), sheet.PixelAt(W - 1, cut.PixelAt(299, 0)[2])));
}

TEST(BmpFileSize, ReadsTheInfoHeader) {
  TempDir dir;
  ASSERT_TRUE(MakePattern(17, 9).SaveToFile(dir.File("a.bmp")));
  int w = 0, h = 0;
  ASSERT_TRUE(GetBmpFileSize(dir.File("a.bmp"), w, h));
  EXPECT_EQ(w, 17);
  EXPECT_EQ(h, 9);
  EXPECT_FALSE(GetBmpFileSize(dir.File("missing.bmp"), w, h));

  // An 8-bit sheet (measured before it is widened to 24 bits) has its size read as well.
  C256BitMap grey;
  // Create reports success with a positive number here, not with a bool.
  ASSERT_GT(grey.Create(13, 5), 0);
  ASSERT_TRUE(grey.SaveToFile(dir.File("grey.bmp")));
  ASSERT_TRUE(GetBmpFileSize(dir.File("grey.bmp"), w, h));
  EXPECT_EQ(w, 13);
  EXPECT_EQ(h, 5);
}

// Hostile headers report failure and leave the out values alone, so no caller computes with a
// width such as 0x7fffffff.
TEST(BmpFileSize, RefusesHostileHeaders) {
  TempDir dir;
  ASSERT_TRUE(MakePattern(6, 4).SaveToFile(dir.File("good.bmp")));
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.bmp"));
  // Bitmap headers store numbers with the low byte first: 60001 = 0xEA61 becomes 61 EA 00 00.
  auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  // The file is taken by value, so each case starts from unchanged bytes. The copy overwrites and
  // does not grow the file, so the offset plus the patch length must stay within its size.
  auto patched = [&](std::vector<uint8_t> file, size_t offset, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(offset));
    return file;
  };
  // The 54-byte sheet: headers only, a huge width.
  const std::vector<uint8_t> headers(good.begin(), good.begin() + 54);
  // Each case but the empty file and the bare headers breaks one field, or both sides for the
  // pixel budget. The good sheet has rows of 6 * 3 = 18 bytes padded to 20, so four rows take 80
  // bytes, and a claimed height of 5 needs 100 that the file does not have. 60000 x 60000 passes
  // the limit for each side but would need 10.8 billion bytes.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"54 bytes, width 0x7fffffff", patched(headers, 18, le32(0x7FFFFFFF))},
      {"54 bytes, width -1610611494", patched(headers, 18, le32(uint32_t(-1610611494)))},
      {"headers only", headers},
      {"empty file", {}},
      {"foreign signature", patched(good, 0, {'P', 'K'})},
      {"zero width", patched(good, 18, le32(0))},
      {"negative height", patched(good, 22, le32(uint32_t(-4)))},
      {"width beyond the side limit", patched(good, 18, le32(60001))},
      {"height beyond the data", patched(good, 22, le32(5))},
      {"sides within the limit, pixels beyond the budget",
       patched(patched(headers, 18, le32(60000)), 22, le32(60000))},
      {"short info header", patched(good, 14, le32(12))},
      {"long info header", patched(good, 14, le32(125))},
      {"no planes", patched(good, 26, {0, 0})},
      {"7 bits per pixel", patched(good, 28, {7, 0})},
      {"run-length compressed", patched(good, 30, le32(1))},
      {"pixel data inside the headers", patched(good, 10, le32(20))},
      {"pixel data beyond the end", patched(good, 10, le32(0xFFFFFF00))},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.bmp");
    WriteBytes(path, c.bytes);
    // Unusual start values show that a refused file writes neither result, not even a zero.
    int w = -7, h = -9;
    EXPECT_FALSE(GetBmpFileSize(path, w, h)) << c.what;
    EXPECT_EQ(w, -7) << c.what;
    EXPECT_EQ(h, -9) << c.what;
  }
}

// A named pipe or a folder called like a sheet is refused at once, without waiting for a writer.
TEST(BmpFileSize, SheetReadsPassOverPipesAndFolders) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that opens the
  // path without checking would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir.File("m_fifo.bmp").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder.bmp").c_str(), 0700), 0);
  for (const std::string name : {"m_fifo.bmp", "folder.bmp"}) {
    const std::string path = dir.File(name);
    int w = 0, h = 0;
    EXPECT_FALSE(GetBmpFileSize(path, w, h)) << name;
    // Each entry point that takes a path is tried on its own, so one that opens the file
    // differently would be noticed.
    C24BitMap bmp;
    EXPECT_FALSE(bmp.LoadFromFile(path)) << name;
    C24BitMap preview, cut;
    EXPECT_FALSE(LoadBmpFileScaled(path, 10, 10, preview)) << name;
    EXPECT_FALSE(CropRotatedRectFromBmpFile(path, 0, 0, 4, 4, 0.1f, cut)) << name;
  }
}

}  // namespace

namespace {

// The quadrilateral of a w x h photo whose top edge starts at (x, y) and turns by a radians.
void MakeQuad(Four_Pt& q, float x, float y, float w, float h, float a) {
  // Points 0 and 1 form the left edge and points 2 and 3 the right one. Point 3 is point 2 plus
  // the same edge vector, so opposite sides stay parallel. At a = 0 the points are (x, y), (x, y +
  // h), (x + w, y) and (x + w, y + h).
  q.pt[0] = {x, y};
  q.pt[1] = {x + h * std::sin(a), y + h * std::cos(a)};
  q.pt[2] = {x + w * std::cos(a), y - w * std::sin(a)};
  q.pt[3] = {q.pt[2].x + h * std::sin(a), q.pt[2].y + h * std::cos(a)};
}

// Every in-memory form gives the pixels of its file form, on cuts inside, across the edges and
// turned both ways.
TEST(InMemory, EachFormEqualsItsFileForm) {
  TempDir dir;
  std::mt19937 rng(11);
  const C24BitMap sheet = MakePicture(420, 330, [&rng](int x, int y) {
    return Bgr{uint8_t(rng()), uint8_t(x), uint8_t(y * 3)};
  });
  const std::string path = dir.File("tt.dat");
  ASSERT_TRUE(sheet.SaveToFile(path));

  // The second rectangle leaves the 420 x 330 sheet on the right and below, the third starts left
  // of it and the fourth above it. The last two turn in opposite directions.
  struct Rect {
    int x, y, w, h;
    float angle;
  } rects[] = {{0, 0, 60, 40, 0}, {380, 300, 80, 50, 0}, {-15, 5, 40, 30, 0},
               {10, -8, 30, 20, 0}, {50, 60, 200, 150, 0.031f}, {300, 10, 150, 120, -0.2f}};
  for (const Rect& r : rects) {
    C24BitMap fromFile, fromMemory;
    ASSERT_TRUE(CropRotatedRectFromBmpFile(path, r.x, r.y, r.w, r.h, r.angle, fromFile));
    ASSERT_TRUE(CropRotatedRect(sheet, r.x, r.y, r.w, r.h, r.angle, fromMemory));
    EXPECT_TRUE(SamePixels(fromFile, fromMemory)) << r.x << "," << r.y << " " << r.angle;
  }

  Four_Pt quads[3];
  MakeQuad(quads[0], 20.5f, 30.25f, 100, 120, 0);
  MakeQuad(quads[1], 200, 150, 140, 170, 0.03f);
  MakeQuad(quads[2], 350, 5, 90, 60, -0.05f);
  // The scale applies to positions too, so the third quadrilateral, which passes the right edge at
  // full scale, lies inside the sheet at 0.5.
  for (const Four_Pt& q : quads)
    for (float scale : {1.0f, 0.5f}) {
      C24BitMap fromFile, fromMemory;
      ASSERT_TRUE(CropQuadFromBmpFile(path, q, scale, fromFile));
      ASSERT_TRUE(CropQuad(sheet, q, scale, fromMemory));
      EXPECT_TRUE(SamePixels(fromFile, fromMemory)) << q.pt[0].x << " at " << scale;
    }

  // One size enlarges the sheet and the other shrinks it. The nearest-pixel forms and the bilinear
  // forms are compared as separate pairs, since their pixels differ from each other.
  for (auto [w, h] : {std::pair{500, 392}, {97, 41}}) {
    C24BitMap fromFile, fromMemory;
    ASSERT_TRUE(LoadBmpFileScaled(path, w, h, fromFile));
    ASSERT_TRUE(ScaleNearest24(sheet, w, h, fromMemory));
    EXPECT_TRUE(SamePixels(fromFile, fromMemory)) << w << "x" << h;
    ASSERT_TRUE(ResizeBmpFile(path, dir.File("resized.bmp"), w, h));
    ASSERT_TRUE(fromFile.LoadFromFile(dir.File("resized.bmp")));
    ASSERT_TRUE(Resize24(sheet, w, h, fromMemory));
    EXPECT_TRUE(SamePixels(fromFile, fromMemory)) << w << "x" << h;
  }

  ASSERT_TRUE(AutoLevelBmpFile(path, dir.File("levelled.bmp"), 6, 10));
  C24BitMap fromFile, levelled;
  ASSERT_TRUE(fromFile.LoadFromFile(dir.File("levelled.bmp")));
  // AutoLevel24 changes the bitmap it is given, so it works on a copy; the file form started from
  // the unlevelled sheet.
  levelled.Assign(sheet);
  AutoLevel24(levelled, 6, 10);
  EXPECT_TRUE(SamePixels(fromFile, levelled));
}

TEST(InMemory, RefusedCutsLeaveTheDestinationAlone) {
  const C24BitMap sheet = MakePattern(50, 50);
  const C24BitMap empty;
  Four_Pt flat;
  MakeQuad(flat, 10, 10, 0, 20, 0);  // a top edge without length
  // One destination serves all six refusals, and the single width check after them covers the lot.
  C24BitMap cut = MakePattern(3, 3);
  EXPECT_FALSE(CropQuad(sheet, flat, 1.0f, cut));
  EXPECT_FALSE(CropQuad(sheet, Four_Pt::Empty(), 1.0f, cut));
  EXPECT_FALSE(CropRotatedRect(sheet, -20, 0, 10, 10, 0.1f, cut));
  EXPECT_FALSE(CropRotatedRect(empty, 0, 0, 10, 10, 0.0f, cut));
  EXPECT_FALSE(ScaleNearest24(empty, 10, 10, cut));
  EXPECT_FALSE(Resize24(sheet, 0, 10, cut));
  EXPECT_EQ(cut.width, 3);

  // A cut into the sheet's own bitmap.
  C24BitMap same;
  same.Assign(sheet);
  // Source and destination are the same object, so the source pixels must stay readable until the
  // cut is complete. Replacing them earlier would make it sample its own output; the cut from the
  // untouched sheet below shows the expected pixels.
  ASSERT_TRUE(CropRotatedRect(same, 5, 6, 20, 10, 0.1f, same));
  C24BitMap expect;
  ASSERT_TRUE(CropRotatedRect(sheet, 5, 6, 20, 10, 0.1f, expect));
  EXPECT_TRUE(SamePixels(same, expect));
}

}  // namespace
