// The main window without a scan: the photo pages, the open command's refusal, and commands
// that wait while a sheet is busy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "shell/Form1.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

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
    EXPECT_TRUE(form1->road.Status().browsing);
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
  form1->road.MarkState(ssReady);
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
    form1->road.RenameSlot(i, std::to_string(10000 + i) + ".jpg");
    form1->road.MarkSlotNamed(i, i != 19);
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

// A batch the window starts first removes the temporary files a killed run left, as
// photoentry --batch does; an open outside a batch, and the files of a running process, leave them.
TEST_F(ShellPage, AWindowBatchFirstRemovesTheFilesAKilledRunLeft) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  fs::create_directories(folder.File("PicCut"));
  fs::create_directories(folder.File("scans"));
  const std::string left = folder.File("PicCut/A.jpg.~" + std::to_string(child) + "-0");
  const std::string running = folder.File("PicCut/B.jpg.~" + std::to_string(getpid()) + "-0");
  for (const std::string& f : {left, running}) std::ofstream(f) << "part";
  for (int batch : {0, 1}) {
    folder.WriteText("scans/sheet.jpg", "not a picture");
    form1->settings.batch = batch;
    form1->OpenChosenFile(folder.File("scans/sheet.jpg"));
    EXPECT_EQ(fs::exists(left), batch == 0) << "batch " << batch;
    EXPECT_TRUE(fs::exists(running)) << "batch " << batch;
  }
}

// A batch the window starts runs alone on its sheet folder and only on settings it can use, as
// photoentry --batch does: otherwise the operator is told why and the sheet is not touched. The
// window keeps the folder's lock until it opens a picture outside a batch.
TEST_F(ShellPage, AWindowBatchRunsAloneOnItsFolderAndOnUsableSettings) {
  fs::create_directories(folder.File("scans"));
  const std::string sheet = folder.File("scans/sheet.jpg");
  const std::string setAside = folder.File("scans/ErrorLoc/sheet.jpg");
  auto lastBox = [&] { return prompter.Shown().empty() ? std::string() : prompter.Shown().back().text; };
  form1->settings.batch = 1;

  folder.WriteText("scans/sheet.jpg", "not a picture");
  const double ratio = form1->settings.boxWidthRatio;
  form1->settings.boxWidthRatio = std::nan("");
  form1->OpenChosenFile(sheet);
  EXPECT_TRUE(fs::exists(sheet));
  EXPECT_NE(lastBox().find(folder.File("setting.dat") + "：boxWidthRatio = nan"), std::string::npos)
      << lastBox();
  form1->settings.boxWidthRatio = ratio;

  {
    const platform::FolderLock other(folder.File("scans"));
    ASSERT_TRUE(other.Held());
    form1->OpenChosenFile(sheet);
    EXPECT_TRUE(fs::exists(sheet));
    EXPECT_EQ(lastBox(), "已有程序在此图片文件夹中批量处理：" + folder.File("scans"));
  }
  // Alone, the batch opens the sheet (an unreadable one goes to ErrorLoc) and keeps the lock.
  form1->OpenChosenFile(sheet);
  EXPECT_TRUE(fs::exists(setAside));
  EXPECT_FALSE(platform::FolderLock(folder.File("scans")).Held());
  // Taken again by the same window, and given up by an open outside a batch.
  folder.WriteText("scans/sheet.jpg", "not a picture");
  form1->OpenChosenFile(sheet);
  EXPECT_FALSE(fs::exists(sheet));
  form1->settings.batch = 0;
  folder.WriteText("scans/sheet.jpg", "not a picture");
  form1->OpenChosenFile(sheet);
  EXPECT_TRUE(platform::FolderLock(folder.File("scans")).Held());
}

TEST_F(ShellPage, AnUnreadablePictureGoesToErrorLocAndABmpSheetOpens) {
  fs::create_directories(folder.File("scans"));
  const std::string broken = folder.File("scans/broken.jpg");
  folder.WriteText("scans/broken.jpg", "not a picture");
  // A sheet of the same name put aside before is replaced.
  fs::create_directories(folder.File("scans/ErrorLoc"));
  folder.WriteText("scans/ErrorLoc/broken.jpg", "older");
  form1->OpenChosenFile(broken);
  EXPECT_FALSE(fs::exists(broken));
  ASSERT_TRUE(fs::exists(folder.File("scans/ErrorLoc/broken.jpg")));
  EXPECT_EQ(fs::file_size(folder.File("scans/ErrorLoc/broken.jpg")), std::string("not a picture").size());
  EXPECT_EQ(form1->road.Status().state, ssIdle);
  EXPECT_NE(form1->Label1->text().indexOf(QString::fromUtf8("打开失败")), -1);
  prompter.Clear();
  form1->suitempButton1Click();
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "请先打开待提取图片");
  // A BMP sheet is a readable picture: it opens and stays where it is.
  const std::string bmp = folder.File("scans/sheet.bmp");
  QImage sheet(500, 700, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  ASSERT_TRUE(sheet.save(QString::fromStdString(bmp), "BMP"));
  form1->OpenChosenFile(bmp);
  EXPECT_TRUE(fs::exists(bmp));
  EXPECT_FALSE(fs::exists(folder.File("scans/ErrorLoc/sheet.bmp")));
  EXPECT_NE(form1->road.Status().state, ssIdle);
  form1->road.Stop();
}

TEST_F(ShellPage, CommandsWaitWhileASheetIsOpeningOrExtracting) {
  FinishedPhotos(2);
  for (SheetState state : {ssExtracting, ssOpening}) {
    form1->road.MarkState(state);
    prompter.Clear();
    form1->suitempButton1Click();   // extract
    form1->suitempBitBtn1Click();   // browse all
    form1->Edit17->setText("10000");
    form1->btnfindClick();          // find
    form1->OpenChosenFile(folder.File("SavePic/10000.jpg"));
    form1->Button11Click();         // locate by hand
    EXPECT_TRUE(prompter.Shown().empty()) << state;
    EXPECT_FALSE(form1->road.Status().browsing);
    EXPECT_EQ(form1->findMode, 0);
    EXPECT_EQ(form1->road.Status().state, state);
  }
  // Extracting with nothing opened asks for a picture first.
  form1->road.MarkState(ssIdle);
  form1->suitempButton1Click();
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "请先打开待提取图片");
}
