// Rules of the paste-card road that need no scan run: hand-located slots, serial names, the cut
// selection and the frame check of batches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "program_folder.h"
#include "road/PasteCardRoad.h"
#include "road/CardRules.h"
#include "testkit/PasteCard.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

// Each test gives a rule prepared input and compares the answer with values known beforehand. The
// hand-locate, serial and selection tests call functions of pastecard directly, with a generated
// card or literal tables. The frame checks build a road on a ProgramFolder, point it at a scans
// folder and set its slots before VerifyCardFrames runs, then read the outcome from the return
// value, the status and the files on disk.
TEST(HandLocate, FourCrossCentresGiveTheCardsCells) {
  for (auto kind : {testkit::PasteCardKind::OneInch, testkit::PasteCardKind::TwoInch}) {
    testkit::PasteCardParams p;
    p.kind = kind;
    p.turnDegrees = 1.1;
    p.jpegQuality = 0;
    p.noiseSigma = 0;
    const testkit::PasteCardScan scan = testkit::MakePasteCard(p);
    std::array<std::array<int, 2>, 4> crosses{};
    for (int k = 0; k < 4; ++k)
      crosses[k] = {static_cast<int>(std::lround(scan.crosses[k].x)),
                    static_cast<int>(std::lround(scan.crosses[k].y))};
    const int type = kind == testkit::PasteCardKind::OneInch ? 1 : 2;
    const std::vector<Four_Pt> quads = pastecard::HandLocateQuads(crosses, type);
    // Ends the test on a wrong size, since the loop below indexes up to slot 29.
    ASSERT_EQ(quads.size(), 30u);
    for (int slot = 0; slot < 30; ++slot) {
      const auto& cell = scan.cells[slot];
      SCOPED_TRACE(slot);
      EXPECT_EQ(quads[slot].IsEmpty(), cell.empty);
      // An empty cell is compared by its emptiness alone; its corners are not measured.
      if (cell.empty) continue;
      for (int corner = 0; corner < 4; ++corner) {
        // The crosses were rounded to whole pixels, up to half a pixel off each way, so the
        // corners are compared with a tolerance.
        EXPECT_NEAR(quads[slot].pt[corner].x, cell.quad[corner].x, 3.0);
        EXPECT_NEAR(quads[slot].pt[corner].y, cell.quad[corner].y, 3.0);
      }
    }
    if (type == 2) {
      // The ten slots a two-inch card leaves unused must carry the empty marker itself in their
      // last corner: every sixth slot up to 23, then 24 to 29.
      for (int slot : {5, 11, 17, 23, 24, 25, 26, 27, 28, 29}) {
        EXPECT_EQ(quads[slot].pt[3].y, Four_Pt::kEmpty);
      }
    }
  }
}

TEST(SerialNames, ContinueTheGreatestInTheFolder) {
  struct Case {
    std::vector<std::string> names;
    int next;
  };
  // Gaps are not filled: 1, 12 and 3 give 13. Bytes after the digits do not stop a name from
  // counting, while a name with no digits after the prefix adds nothing.
  const Case cases[] = {
      {{}, 1},
      {{"UNKNOWPIC001.jpg", "UNKNOWPIC012.jpg", "UNKNOWPIC003.jpg"}, 13},
      {{"UNKNOWPIC004\xb8\xb4\xbc\xfe.jpg"}, 5},
      {{"UNKNOWPIC999.jpg"}, 1000},
      {{"UNKNOWPICabc.jpg", "UNKNOWPIC002.jpg"}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(pastecard::NextSerial(c.names, "UNKNOWPIC"), c.next);
  EXPECT_EQ(pastecard::NextSerial({"BLANKPIC041.jpg"}, "BLANKPIC"), 42);
  EXPECT_EQ(pastecard::SerialText(1), "001");
  EXPECT_EQ(pastecard::SerialText(10), "010");
  // Three digits are the least width, not a limit: a fourth digit is kept.
  EXPECT_EQ(pastecard::SerialText(1000), "1000");
}

TEST(CutSelection, ASlotIsCutWhenItMeetsTheDrag) {
  // Corners run top-left, bottom-left, top-right, bottom-right, so the slot spans x 100 to 250 and
  // y 100 to 300.
  Four_Pt q;
  q.pt[0] = {100, 100};
  q.pt[1] = {100, 300};
  q.pt[2] = {250, 100};
  q.pt[3] = {250, 300};
  struct Case {
    int l, t, r, b;
    bool meets;
  };
  // In the last two cases neither rectangle has a corner inside the other, so a test of corners
  // alone would miss them.
  const Case cases[] = {
      {50, 50, 120, 120, true},     // holds the top-left corner
      {120, 120, 200, 200, true},   // lies inside the slot
      {300, 50, 400, 400, false},   // beside it
      {50, 150, 400, 200, true},    // lies across it
      {110, 50, 240, 400, true},    // lies across it vertically
  };
  for (const Case& c : cases)
    EXPECT_EQ(pastecard::SlotMeetsSelection(q, c.l, c.t, c.r, c.b), c.meets)
        << c.l << "," << c.t << "," << c.r << "," << c.b;
}

namespace {
// The road as a batch over batchFolder has it.
void InBatchFolder(road::SheetRoad& road, const std::string& batchFolder) {
  // Works on a copy of the road's files, so that only the batch folder changes.
  road::SheetFiles files = road.Files();
  files.batchFolder = batchFolder;
  road.SetFilesForTesting(files);
}
}  // namespace

TEST(FrameCheck, MovesAFailingSheetToErrorLoc) {
  ProgramFolder folder;
  fs::create_directories(folder.File("scans"));
  folder.WriteText("scans/s.jpg", "x");
  road::PasteCardRoad road(folder.Path());
  InBatchFolder(road, folder.File("scans") + "/");
  road.SetSlotsForTesting(std::vector<Four_Pt>(kSlotCount, Four_Pt::Empty()));
  road::SheetStatus flags = road.Status();
  // Set to 1 beforehand so that the 0 read afterwards shows that the check cleared it.
  flags.batchFramesOk = 1;
  road.SetBatchFlagsForTesting(flags);
  EXPECT_EQ(road.VerifyCardFrames("s.jpg"), 0);
  EXPECT_EQ(road.Status().batchFramesOk, 0);
  EXPECT_TRUE(fs::exists(folder.File("scans/ErrorLoc/s.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("scans/s.jpg")));
}

// A sheet that cannot go into ErrorLoc (a file of that name stands in the batch folder) stays
// where it is, counts as failed and is told with the folder and the system's reason.
TEST(FrameCheck, ASheetThatCannotBeMovedIntoErrorLocIsToldWithTheReason) {
  ProgramFolder folder;
  fs::create_directories(folder.File("scans"));
  folder.WriteText("scans/s.jpg", "x");
  folder.WriteText("scans/ErrorLoc", "not a folder");
  road::PasteCardRoad road(folder.Path());
  std::vector<std::string> report;
  road.SetBatchReport([&report](const std::string& line) { report.push_back(line); });
  InBatchFolder(road, folder.File("scans") + "/");
  road.SetSlotsForTesting(std::vector<Four_Pt>(kSlotCount, Four_Pt::Empty()));
  // The return is 0 here as it is for a sheet that was moved; the file's place and the report tell
  // the two apart.
  EXPECT_EQ(road.VerifyCardFrames("s.jpg"), 0);
  EXPECT_EQ(road.Status().batchSheetsFailed, 1);
  EXPECT_TRUE(fs::exists(folder.File("scans/s.jpg")));
  // Comparing the whole list also proves that just one line was reported.
  EXPECT_EQ(report, std::vector<std::string>{"s.jpg\tcannot be moved into " + folder.File("scans/ErrorLoc") +
                                             ": 路径中有不是文件夹的文件"});
}
