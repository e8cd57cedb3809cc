// Locating generated scans of the three paste-card layouts: every cell within 3 pixels of the
// truth at 300 dpi, turned by 0, 0.7 and 1.8 degrees and saved as JPEG of quality 75; and a sheet
// whose lower crosses are smudged either locates as well or says that it could not. The sheet held
// in memory locates exactly as its files do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/resample.h"
#include "marks/card_marks.h"
#include "testkit/PasteCard.h"
#include "testkit/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct TempDir : testkit::TempFolder {
  TempDir() : testkit::TempFolder("cardmarks-scan") {}
  fs::path path{Path()};
};

struct Located {
  bool found = false;
  std::vector<Four_Pt> slots;
  CardMarkReport report;
};

// The opened sheet as the entry program keeps it: tt.dat (24-bit BMP) and the 500-pixel preview.
Located Locate(const testkit::PasteCardScan& scan, const fs::path& dir) {
  const std::string sheet = (dir / "tt.dat").string(), preview = (dir / "test.bmp").string();
  EXPECT_TRUE(testkit::SavePasteCardImage(scan, sheet));
  C24BitMap small;
  EXPECT_TRUE(LoadBmpFileScaled(sheet, 500, int(scan.height * 500 / double(scan.width)), small));
  EXPECT_TRUE(small.SaveToFile(preview));
  Located r;
  const double scale = scan.width * 0.002;
  r.found = scan.params.kind == testkit::PasteCardKind::Generic
                ? LocateCardPhotosGeneric(preview, sheet, scale, r.slots, &r.report)
                : LocateCardPhotos(preview, sheet, scale, r.slots, int(scan.params.kind), &r.report);

  // The same card held in memory gives the same slots and the same report.
  C24BitMap sheetPicture, previewPicture;
  EXPECT_TRUE(sheetPicture.LoadFromFile(sheet));
  EXPECT_TRUE(previewPicture.LoadFromFile(preview));
  Located m;
  m.found = scan.params.kind == testkit::PasteCardKind::Generic
                ? LocateCardPhotosGeneric(previewPicture, sheetPicture, scale, m.slots, &m.report)
                : LocateCardPhotos(previewPicture, sheetPicture, scale, m.slots,
                                   int(scan.params.kind), &m.report);
  EXPECT_EQ(m.found, r.found);
  EXPECT_EQ(std::memcmp(m.slots.data(), r.slots.data(), sizeof(Four_Pt) * r.slots.size()), 0);
  EXPECT_EQ(m.report.crosses, r.report.crosses);
  EXPECT_EQ(m.report.crossFound, r.report.crossFound);
  EXPECT_EQ(m.report.cornerFound, r.report.cornerFound);
  return r;
}

double WorstCornerError(const testkit::PasteCardScan& scan, const std::vector<Four_Pt>& slots) {
  double worst = 0;
  for (int i = 0; i < 30; ++i) {
    const testkit::PasteCardCell& cell = scan.cells[size_t(i)];
    EXPECT_EQ(slots[size_t(i)].IsEmpty(), cell.empty) << "slot " << i;
    if (cell.empty) continue;
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, std::hypot(slots[size_t(i)].pt[c].x - cell.quad[size_t(c)].x,
                                         slots[size_t(i)].pt[c].y - cell.quad[size_t(c)].y));
  }
  return worst;
}

TEST(LocateScans, EveryLayoutAndTurn) {
  TempDir dir;
  struct Case {
    testkit::PasteCardKind kind;
    double turn, shiftX, shiftY;
  };
  const Case cases[] = {
      {testkit::PasteCardKind::OneInch, 0, 0, 0},    {testkit::PasteCardKind::OneInch, 0.7, 1.5, -1},
      {testkit::PasteCardKind::OneInch, -1.8, -1, 2}, {testkit::PasteCardKind::TwoInch, 0, 0.5, 0.5},
      {testkit::PasteCardKind::TwoInch, -0.7, 0, 0}, {testkit::PasteCardKind::TwoInch, 1.8, 1, 1},
      {testkit::PasteCardKind::Generic, 0, 0, 0},    {testkit::PasteCardKind::Generic, 0.7, -1, 0},
      {testkit::PasteCardKind::Generic, -1.8, 0, -1},
  };
  uint32_t seed = 11;
  for (const Case& c : cases) {
    testkit::PasteCardParams p;
    p.kind = c.kind;
    p.turnDegrees = c.turn;
    p.shiftXMm = c.shiftX;
    p.shiftYMm = c.shiftY;
    p.jpegQuality = 75;
    p.seed = seed++;
    const testkit::PasteCardScan scan = testkit::MakePasteCard(p);
    const Located r = Locate(scan, dir.path);
    const std::string what = "kind " + std::to_string(int(c.kind)) + " turn " + std::to_string(c.turn);
    EXPECT_TRUE(r.found) << what;
    ASSERT_EQ(r.slots.size(), 30u) << what;
    EXPECT_LE(WorstCornerError(scan, r.slots), 3.0) << what;
  }
}

TEST(LocateScans, SmudgedLowerCrossesLocateOrSaySo) {
  TempDir dir;
  int reported = 0;
  for (double smudge : {3.0, 6.0, 12.0}) {
    testkit::PasteCardParams p;
    p.kind = testkit::PasteCardKind::OneInch;
    p.turnDegrees = 0.7;
    p.smudgeMm = smudge;
    p.seed = 40 + uint32_t(smudge);
    const testkit::PasteCardScan scan = testkit::MakePasteCard(p);
    const Located r = Locate(scan, dir.path);
    if (r.found) {
      EXPECT_LE(WorstCornerError(scan, r.slots), 3.0) << "smudge " << smudge;
    } else {
      ++reported;
      EXPECT_FALSE(r.report.crossFound[2] && r.report.crossFound[3]) << "smudge " << smudge;
    }
  }
  EXPECT_GE(reported, 1);  // a 12 mm smear hides a cross
}

// Locating by hand takes the operator's four cross centres (whole pixels) through the same card
// frame as the automatic locating, so on a turned card both give the same cells.
TEST(LocateScans, HandLocatingOnATurnedCardMatchesAutomaticLocating) {
  TempDir dir;
  for (auto kind : {testkit::PasteCardKind::OneInch, testkit::PasteCardKind::TwoInch}) {
    for (double turn : {1.8, -1.8}) {
      testkit::PasteCardParams p;
      p.kind = kind;
      p.turnDegrees = turn;
      p.jpegQuality = 75;
      p.seed = 70 + uint32_t(kind) + (turn > 0 ? 10 : 0);
      const testkit::PasteCardScan scan = testkit::MakePasteCard(p);
      const Located automatic = Locate(scan, dir.path);
      const std::string what = "kind " + std::to_string(int(kind)) + " turn " + std::to_string(turn);
      ASSERT_TRUE(automatic.found) << what;
      CardCrosses clicked{};
      for (size_t k = 0; k < 4; ++k)
        clicked[k] = {std::round(automatic.report.crosses[k][0]),
                      std::round(automatic.report.crosses[k][1])};
      std::vector<Four_Pt> byHand;
      CardSlotsFromFrame(CardFrameFromCrosses(clicked, true), int(kind), byHand);
      ASSERT_EQ(byHand.size(), 30u);
      double worst = 0;
      for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(byHand[i].IsEmpty(), automatic.slots[i].IsEmpty()) << what << " slot " << i;
        if (byHand[i].IsEmpty()) continue;
        for (int c = 0; c < 4; ++c)
          worst = std::max({worst, double(std::abs(byHand[i].pt[c].x - automatic.slots[i].pt[c].x)),
                            double(std::abs(byHand[i].pt[c].y - automatic.slots[i].pt[c].y))});
      }
      EXPECT_LE(worst, 1.0) << what;
    }
  }
}

}  // namespace
