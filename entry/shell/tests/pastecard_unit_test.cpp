// Pieces of the paste-card road that need no scan: hand locating geometry, serial names, the
// cut selection, the frame check, the open command's refusal, and the photo pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <filesystem>

#include "testkit/PasteCard.h"
#include "pastecard_workers.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "shell/Form1.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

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
    // The crosses taken in any order end up in their corners.
    const int type = kind == testkit::PasteCardKind::OneInch ? 1 : 2;
    const std::vector<Four_Pt> quads = pastecard::HandLocateQuads(crosses, type);
    ASSERT_EQ(quads.size(), 30u);
    for (int slot = 0; slot < 30; ++slot) {
      const auto& cell = scan.cells[slot];
      SCOPED_TRACE(slot);
      EXPECT_EQ(quads[slot].IsEmpty(), cell.empty);
      if (cell.empty) continue;
      for (int corner = 0; corner < 4; ++corner) {
        EXPECT_NEAR(quads[slot].pt[corner].x, cell.quad[corner].x, 3.0);
        EXPECT_NEAR(quads[slot].pt[corner].y, cell.quad[corner].y, 3.0);
      }
    }
    if (type == 2) {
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
  EXPECT_EQ(pastecard::SerialText(1000), "1000");
}

TEST(CutSelection, ASlotIsCutWhenItMeetsTheDrag) {
  Four_Pt q;
  q.pt[0] = {100, 100};
  q.pt[1] = {100, 300};
  q.pt[2] = {250, 100};
  q.pt[3] = {250, 300};
  struct Case {
    int l, t, r, b;
    bool meets;
  };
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

class ShellPage : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    folder.WriteBranding("x");
    folder.AddScanLink();
    form1 = std::make_unique<TForm1>();
    form1->FormCreate();
    form1->FormShow();
  }
  void TearDown() override {
    form1.reset();
    platform::SetPrompter(nullptr);
  }
  void FinishedPhotos(int count) {
    fs::create_directories(folder.File("SavePic"));
    QImage image(20, 24, QImage::Format_RGB32);
    image.fill(Qt::gray);
    for (int i = 0; i < count; ++i)
      image.save(QString::fromStdString(folder.File("SavePic/" + std::to_string(10000 + i) + ".jpg")),
                 "JPEG");
  }
  int Loaded() const {
    int n = 0;
    for (QLineEdit* e : form1->thumbEdits) n += !e->text().isEmpty();
    return n;
  }
  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<TForm1> form1;
};

}  // namespace

TEST_F(ShellPage, BrowsingShowsEighteenToAPage) {
  struct Case {
    int photos, lastPage, lastCount;
  };
  for (const Case& c : {Case{36, 1, 18}, Case{37, 2, 1}, Case{5, 0, 5}}) {
    fs::remove_all(folder.File("SavePic"));
    FinishedPhotos(c.photos);
    form1->suitempBitBtn1Click();
    EXPECT_EQ(form1->browsing, 1);
    EXPECT_EQ(form1->lastPage, c.lastPage);
    EXPECT_EQ(form1->lastPageCount, c.lastCount);
    EXPECT_EQ(Loaded(), std::min(c.photos, 18));
    EXPECT_EQ(form1->thumbEdits[0]->text().toStdString(), "10000.jpg");
    EXPECT_EQ(form1->SelectedThumbnail(), 0);
    form1->SpeedButton4Click();
    EXPECT_EQ(form1->pageIndex, c.lastPage);
    EXPECT_EQ(Loaded(), c.lastCount);
    form1->SpeedButton2Click();  // stays on the last page
    EXPECT_EQ(form1->pageIndex, c.lastPage);
    form1->SpeedButton1Click();
    form1->SpeedButton3Click();  // stays on the first page
    EXPECT_EQ(form1->pageIndex, 0);
  }
  fs::remove_all(folder.File("SavePic"));
  prompter.Clear();
  form1->suitempBitBtn1Click();
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "无可浏览像片!");
}

TEST_F(ShellPage, FindByName) {
  FinishedPhotos(3);
  form1->sheetState = ssReady;
  struct Case {
    const char* text;
    bool found;
  };
  for (const Case& c : {Case{"10001", true}, Case{"10001.jpg", true}, Case{"10001.JPG", false}}) {
    prompter.Clear();
    form1->Edit17->setText(c.text);
    form1->btnfindClick();
    EXPECT_EQ(prompter.Shown().empty(), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(form1->findMode, 1);
      EXPECT_EQ(form1->thumbEdits[0]->text().toStdString(), "10001.jpg");
      EXPECT_EQ(Loaded(), 1);
    } else {
      EXPECT_EQ(prompter.Shown()[0].text, "SavePic\\10001.JPG.jpg像片不存在!");
    }
  }
}

TEST_F(ShellPage, TheCurrentSheetShowsItsSlotsOnTwoPages) {
  FinishedPhotos(30);
  for (int i = 0; i < kSlotCount; ++i) {
    form1->finishedNames[i] = "SavePic\\" + std::to_string(10000 + i) + ".jpg";
    form1->slotUnnamed[i] = i == 19;
  }
  form1->SpeedButton2Click();  // paste-card mode: slots 18 to 29
  EXPECT_EQ(form1->pageIndex, 1);
  EXPECT_EQ(Loaded(), 12);
  EXPECT_EQ(form1->thumbEdits[0]->text().toStdString(), "10018.jpg");
  EXPECT_NE(form1->thumbEdits[1]->styleSheet().indexOf("red"), -1);
  EXPECT_EQ(form1->thumbEdits[0]->styleSheet().indexOf("red"), -1);
  form1->SpeedButton3Click();
  EXPECT_EQ(Loaded(), 18);
}

TEST_F(ShellPage, AnUnreadablePictureStaysWhereItIs) {
  fs::create_directories(folder.File("scans"));
  const std::string broken = folder.File("scans/broken.jpg");
  folder.WriteText("scans/broken.jpg", "not a picture");
  form1->OpenChosenFile(broken);
  EXPECT_TRUE(fs::exists(broken));
  EXPECT_FALSE(fs::exists(folder.File("scans/ErrorLoc/broken.jpg")));
  EXPECT_EQ(form1->sheetState, ssIdle);
  EXPECT_NE(form1->Label1->text().indexOf(QString::fromUtf8("打开失败")), -1);
  prompter.Clear();
  form1->suitempButton1Click();
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "请先打开待提取图片");
}

TEST_F(ShellPage, FrameCheckMovesAFailingSheetToErrorLoc) {
  fs::create_directories(folder.File("scans"));
  folder.WriteText("scans/s.jpg", "x");
  form1->batchFolder = folder.File("scans") + "/";
  form1->photoQuads.assign(kSlotCount, Four_Pt::Empty());
  form1->batchFramesOk = 1;
  EXPECT_EQ(form1->VerifyCardFrames("s.jpg"), 0);
  EXPECT_EQ(form1->batchFramesOk, 0);
  EXPECT_TRUE(fs::exists(folder.File("scans/ErrorLoc/s.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("scans/s.jpg")));
}

TEST_F(ShellPage, CommandsWaitWhileASheetIsOpeningOrExtracting) {
  FinishedPhotos(2);
  for (int state : {ssExtracting, ssOpening}) {
    form1->sheetState = state;
    prompter.Clear();
    form1->suitempButton1Click();   // extract
    form1->suitempBitBtn1Click();   // browse all
    form1->Edit17->setText("10000");
    form1->btnfindClick();          // find
    form1->OpenChosenFile(folder.File("SavePic/10000.jpg"));
    form1->Button11Click();         // locate by hand
    EXPECT_TRUE(prompter.Shown().empty()) << state;
    EXPECT_EQ(form1->browsing, 0);
    EXPECT_EQ(form1->findMode, 0);
    EXPECT_EQ(form1->sheetState, state);
  }
  // Extracting with nothing opened asks for a picture first.
  form1->sheetState = ssIdle;
  form1->suitempButton1Click();
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "请先打开待提取图片");
}
