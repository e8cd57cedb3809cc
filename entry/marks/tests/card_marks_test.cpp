// The mark searches on small drawn patches, and the photo grids of a drawn sheet whose marks are
// exactly level.
#include "marks/card_marks.h"
#include "testkit/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/resample.h"

namespace {

namespace fs = std::filesystem;

struct TempDir : testkit::TempFolder {
  TempDir() : testkit::TempFolder("cardmarks") {}
};

C24BitMap White24(int w, int h) {
  C24BitMap b;
  b.Create(w, h);
  std::fill(b.pixels.get(), b.pixels.get() + b.ByteSize(), uint8_t(255));
  return b;
}

void Fill24(C24BitMap& b, int x0, int y0, int x1, int y1) {  // inclusive, black
  for (int y = std::max(0, y0); y <= std::min(b.height - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(b.width - 1, x1); ++x) b.SetPixel(x, y, 0, 0, 0);
}

void Disc24(C24BitMap& b, double cx, double cy, double r) {
  for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
    for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
      if (std::hypot(x - cx, y - cy) <= r && x >= 0 && y >= 0 && x < b.width && y < b.height)
        b.SetPixel(x, y, 0, 0, 0);
}

// A cross of strokes `width` wide whose centre pixel is (x, y), arms `arm` long.
void Cross24(C24BitMap& b, int x, int y, int arm, int width) {
  Fill24(b, x - arm, y - width / 2, x + arm, y - width / 2 + width - 1);
  Fill24(b, x - width / 2, y - arm, x - width / 2 + width - 1, y + arm);
}

C256BitMap Grey(const C24BitMap& b) {
  C256BitMap g;
  GrayWeighted(b, g);
  return g;
}

TEST(CornerMark, PatchCases) {
  struct Case {
    const char* what;
    int borderColumns;  // black scanner border at the left
    bool disc;
    float x, y;         // expected centre (exact unless tolerance > 0)
    float tolerance;
    bool found;
  };
  const Case cases[] = {
      {"no dark pixel", 0, false, 0, 2, 0, false},
      {"disc alone", 0, true, 30, 30, 1, true},
      {"disc right of a 10-column border", 10, true, 30, 30, 1, true},
  };
  for (const Case& c : cases) {
    C24BitMap patch = White24(60, 60);
    if (c.borderColumns) Fill24(patch, 0, 0, c.borderColumns - 1, 59);
    if (c.disc) Disc24(patch, 30, 30, 6.3);
    float x = -1, y = -1;
    const C256BitMap grey = Grey(patch);
    LocateCornerMark(grey, x, y);
    float cx = -1, cy = -1;
    EXPECT_EQ(LocateCornerMarkChecked(grey, cx, cy), c.found) << c.what;
    EXPECT_EQ(cx, x) << c.what;
    EXPECT_EQ(cy, y) << c.what;
    EXPECT_NEAR(x, c.x, c.tolerance) << c.what;
    EXPECT_NEAR(y, c.y, c.tolerance) << c.what;
  }
  const C256BitMap none;  // a preview too small to give a patch
  float x = -1, y = -1;
  LocateCornerMark(none, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(LocateCornerMarkChecked(none, x, y));
}

TEST(CrossMark, PatchCases) {
  struct Case {
    const char* what;
    int size;
    int crossX, crossY, strokeWidth;  // strokeWidth 0: no cross
    bool blob;                        // a dark blob over the centre
    int x, y;
    bool found;
  };
  const Case cases[] = {
      // The window reaches 20 pixels left and above but 19 right and below.
      {"one-pixel cross", 100, 60, 40, 1, false, 59, 39, true},
      // Beyond 100 in a 140-pixel patch: kept, not replaced by the 100-pixel patch's centre.
      {"lower cross at 104", 140, 104, 70, 1, false, 103, 69, true},
      // Ties go to the first column and row of a stroke: a 6-pixel stroke comes out 2 to the left.
      {"printed cross", 140, 70, 70, 6, false, 67, 67, true},
      {"white patch", 100, 0, 0, 0, false, -1, -1, false},
      {"blot without arms", 140, 70, 70, 0, true, -1, -1, false},
  };
  for (const Case& c : cases) {
    C24BitMap patch = White24(c.size, c.size);
    if (c.strokeWidth) Cross24(patch, c.crossX, c.crossY, 45, c.strokeWidth);
    if (c.blob) Disc24(patch, c.crossX, c.crossY, 28);
    int x = -1, y = -1;
    EXPECT_EQ(LocateCrossInPatch(patch, x, y), c.found) << c.what;
    if (c.x >= 0) {
      EXPECT_EQ(x, c.x) << c.what;
      EXPECT_EQ(y, c.y) << c.what;
    }
    EXPECT_TRUE(x >= 0 && x < c.size && y >= 0 && y < c.size) << c.what;
  }
}

TEST(CrossMark, PatchFileAndEdgeOfSheet) {
  TempDir dir;
  C24BitMap sheet = White24(400, 300);
  Cross24(sheet, 30, 150, 25, 6);
  Cross24(sheet, 250, 20, 18, 6);
  ASSERT_TRUE(sheet.SaveToFile(dir.File("sheet.bmp")));
  struct Case {
    const char* what;
    double cx, cy;
    double x, y;
  };
  // The patches reach past the left and the top edge; the centres count from the real origin.
  const Case cases[] = {{"left edge", 40, 150, 27, 147}, {"top edge", 245, 30, 249, 19}};
  for (const Case& c : cases) {
    double x = 0, y = 0;
    EXPECT_TRUE(LocateCrossNear(dir.File("sheet.bmp"), c.cx, c.cy, 50, x, y)) << c.what;
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
    x = y = 0;
    EXPECT_TRUE(LocateCrossNear(sheet, c.cx, c.cy, 50, x, y)) << c.what << " in memory";
    EXPECT_EQ(x, c.x) << c.what << " in memory";
    EXPECT_EQ(y, c.y) << c.what << " in memory";
  }
  C24BitMap patch;
  CopyRect24(sheet, patch, 0, 100, 100, 100);
  ASSERT_TRUE(patch.SaveToFile(dir.File("cross.bmp")));
  int x = 0, y = 0;
  EXPECT_TRUE(LocateCrossInFile(dir.File("cross.bmp"), x, y));
  EXPECT_EQ(x, 27);
  EXPECT_EQ(y, 47);
  EXPECT_FALSE(LocateCrossInFile(dir.File("missing.bmp"), x, y));
}

// A 300 dpi A4 sheet with the corner discs and crosses of the printed card at whole pixels, the
// lower crosses level with each other.
struct LevelSheet {
  std::string sheet, preview;
  double scale = 0;
};

LevelSheet DrawLevelSheet(const TempDir& dir, bool lowerCrosses) {
  const double k = 300 / 25.4;
  C24BitMap b = White24(2480, 3508);
  for (double x : {10.25, 60.55, 149.45, 199.75}) Disc24(b, std::round(x * k), std::round(10.25 * k), 2.65 * k);
  const int arm = int(7.95 * k);
  Cross24(b, int(std::round(31.75 * k)), int(std::round(10.05 * k)), arm, 6);
  Cross24(b, int(std::round(173.55 * k)), int(std::round(10.05 * k)), arm, 6);
  if (lowerCrosses) {
    Cross24(b, int(std::round(10.55 * k)), int(std::round(284.9 * k)), 30, 6);
    Cross24(b, int(std::round(199.95 * k)), int(std::round(284.9 * k)), 30, 6);
  }
  LevelSheet s{dir.File("tt.dat"), dir.File("test.bmp"), 2480 * 0.002};
  EXPECT_TRUE(b.SaveToFile(s.sheet));
  C24BitMap preview;
  EXPECT_TRUE(LoadBmpFileScaled(s.sheet, 500, int(3508 * 500 / 2480.0), preview));
  EXPECT_TRUE(preview.SaveToFile(s.preview));
  return s;
}

TEST(LocateCardPhotos, LevelMarksGiveLevelRowsAndTheLayoutsSlots) {
  TempDir dir;
  const LevelSheet s = DrawLevelSheet(dir, true);
  struct Case {
    int cardType;  // 0: the generic card
    int columns, rows;
  };
  for (const Case& c : {Case{1, 6, 5}, Case{2, 5, 4}, Case{0, 6, 5}}) {
    std::vector<Four_Pt> slots(3);  // made 30 long
    CardMarkReport report;
    const bool found = c.cardType ? LocateCardPhotos(s.preview, s.sheet, s.scale, slots, c.cardType, &report)
                                  : LocateCardPhotosGeneric(s.preview, s.sheet, s.scale, slots, &report);
    EXPECT_TRUE(found) << c.cardType;
    ASSERT_EQ(slots.size(), 30u);
    for (int i = 0; i < 30; ++i) {
      const int row = i / 6, column = i % 6;
      const Four_Pt& q = slots[size_t(i)];
      const bool cell = row < c.rows && column < c.columns;
      EXPECT_EQ(q.IsEmpty(), !cell) << c.cardType << " slot " << i;
      if (!cell) {
        for (const FloatPoint& p : q.pt) EXPECT_TRUE(p.x == -900 && p.y == -900);
        continue;
      }
      const Four_Pt& first = slots[size_t(row * 6)];
      EXPECT_EQ(q.pt[0].y, first.pt[0].y) << c.cardType << " slot " << i;
      EXPECT_EQ(q.pt[2].y, first.pt[0].y) << c.cardType << " slot " << i;
      EXPECT_LT(q.pt[0].x, q.pt[2].x);
      EXPECT_LT(q.pt[0].y, q.pt[1].y);
    }
  }
  std::vector<Four_Pt> untouched(30, Four_Pt::Empty());
  untouched[0].pt[0] = {1, 2};
  EXPECT_FALSE(LocateCardPhotos(s.preview, s.sheet, s.scale, untouched, 3));
  EXPECT_EQ(untouched[0].pt[0].x, 1);
}

TEST(LocateCardPhotos, MissingMarksAreReported) {
  TempDir dir;
  const LevelSheet s = DrawLevelSheet(dir, false);
  std::vector<Four_Pt> slots;
  CardMarkReport report;
  EXPECT_FALSE(LocateCardPhotos(s.preview, s.sheet, s.scale, slots, 1, &report));
  EXPECT_TRUE(report.cornerFound[0] && report.cornerFound[1]);
  EXPECT_TRUE(report.crossFound[0] && report.crossFound[1]);
  EXPECT_FALSE(report.crossFound[2] || report.crossFound[3]);
  // The generic card needs the upper crosses only.
  EXPECT_TRUE(LocateCardPhotosGeneric(s.preview, s.sheet, s.scale, slots));
  // No picture at all.
  EXPECT_FALSE(LocateCardPhotos(dir.File("none.bmp"), dir.File("none.dat"), s.scale, slots, 1, &report));
  EXPECT_FALSE(report.cornerFound[0] || report.crossFound[0]);
}

}  // namespace
