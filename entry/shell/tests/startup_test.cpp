// Start-up, shut-down, bindings and keyboard rules of the main window, in fresh program folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/prompt.h"
#include "program_folder.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

namespace {

// Members are destroyed in reverse order, so form3 goes before the prompter and the folder. A
// test's own form1 is a local and is gone before any of them, which matters because it holds a raw
// pointer to form3.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any window is built, so boxes raised during the start land in prompter.Shown().
    platform::SetPrompter(&prompter);
    // The table behind shell::Fitting() outlives a single window; freeing it before and after each
    // test keeps entries bound by one test out of the next.
    shell::FreeFitting();
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the program is not left with a pointer
    // to a dead prompter.
    platform::SetPrompter(nullptr);
    shell::FreeFitting();
  }

  // Builds the main window and the forms, then runs the creation and the first showing.
  std::unique_ptr<TForm1> Start() {
    auto form1 = std::make_unique<TForm1>();
    // A failed start comes back without forms and without FormCreate or FormShow, so callers may
    // ask it about the failure but must not drive it as a running window.
    if (form1->StartupFailed()) return form1;
    // Replaces the form of an earlier Start. The window that used that form must be gone by then,
    // so the loops below keep each form1 inside one pass.
    form3 = std::make_unique<TForm3>();
    form1->SetForms(form3.get(), nullptr, nullptr, nullptr);
    form1->FormCreate();
    form1->FormShow();
    return form1;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    // Caption and text are joined with a bar, so comparing one vector checks the number of boxes,
    // their order and both strings.
    for (const auto& box : prompter.Shown()) texts.push_back(box.caption + "|" + box.text);
    return texts;
  }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<TForm3> form3;
};

records::SettingRecord Mode(int digital, int custom) {
  records::SettingRecord s = records::SettingRecord::Defaults();
  s.digitalMode = digital;
  s.customTable = custom;
  return s;
}

}  // namespace

TEST_F(StartupTest, CaptionNamesTheModeAndTheWindowStartsIdle) {
  struct Case {
    int digital, custom;
    const char* caption;
  };
  // The custom table changes the caption in paste-card mode alone: 0/1 adds the suffix, while 1/0
  // and 1/1 give the same digital caption. The part before the dashes is the branding text written
  // below.
  const Case cases[] = {{0, 0, "证照录入－－粘贴卡"},
                        {0, 1, "证照录入－－粘贴卡(自定义)"},
                        {1, 0, "证照录入－－数码照片"},
                        {1, 1, "证照录入－－数码照片"}};
  folder.WriteBranding("证照录入");
  folder.AddScanLink();
  for (const Case& c : cases) {
    folder.WriteSettings(Mode(c.digital, c.custom));
    auto form1 = Start();
    ASSERT_FALSE(form1->StartupFailed());
    EXPECT_EQ(form1->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(form1->road.Status().state, ssIdle);
    // The scanner SDK is there but no camera: recognition is off, the program runs on.
    EXPECT_EQ(form1->scannerReady, 0);
    EXPECT_FALSE(form1->TerminateRequested());
    // plCard2 takes the place of plCard1 for digital 0 with custom 1, and exactly one of the two
    // is hidden in each case. isHidden reads the panel's own state, whereas isVisible would also
    // depend on its parents.
    EXPECT_EQ(form1->plCard1->isHidden(), c.digital == 0 && c.custom == 1);
    EXPECT_EQ(form1->plCard2->isHidden(), !(c.digital == 0 && c.custom == 1));
    EXPECT_EQ(form1->road.Card().cutHourlyLimit, 10000);
    form1->FormClose();
  }
  // The prompter is not cleared inside the loop, so this covers all four starts and closings.
  EXPECT_TRUE(prompter.Shown().empty());
}

TEST_F(StartupTest, ScannerOutcomes) {
  struct Case {
    const char* name;
    bool scanLink;   // ScanLink.dll in the program folder
    bool partial;    // a ScanLink.dll lacking IO_IdentifyCard_File
    const char* idSwitch;
    bool terminate;
    bool warning;
  };
  // The missing library is what ends the program, and the switch decides whether a box is shown as
  // well. A library lacking one entry gives neither, even with the switch at 1. The quoted value
  // with a trailing blank does not count as on.
  const Case cases[] = {
      {"no camera, switch off", true, false, "0", false, false},
      {"no camera, switch on", true, false, "1", false, true},
      {"switch 1 with a blank", true, false, "\"1 \"", false, false},
      {"entry missing", false, true, "1", false, false},
      {"library missing, switch off", false, false, "0", true, false},
      {"library missing, switch on", false, false, "1", true, true},
  };
  folder.WriteBranding("证照录入");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the library left by the row before; without this the "library missing" rows would
    // still find the partial one. Removing a file that is not there is no error.
    fs::remove(folder.File("libScanLink.so"));
    if (c.scanLink) folder.AddScanLink();
    if (c.partial) folder.AddLibrary("fake_scanlink_partial.dll", "ScanLink.dll");
    folder.WriteText("namingmethod.ini",
                     std::string("[method]\r\nOpenIdRecognition=") + c.idSwitch + "\r\n");
    // Boxes add up over the rows, so the list is emptied before each start.
    prompter.Clear();
    auto form1 = Start();
    EXPECT_EQ(form1->TerminateRequested(), c.terminate);
    EXPECT_EQ(form1->scannerReady, 0);
    // Tests the rows with the full library: with no camera the box must be unchecked even where
    // the file says 1. For the other rows scanLink is false and the check passes whatever the box
    // holds.
    EXPECT_FALSE(form3->chkOpenIDRec->isChecked() && c.scanLink);
    if (c.warning) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"系统警告|OCR设备连接失败."});
      // Stops the test here when the list is empty, since the next line indexes its first element.
      ASSERT_EQ(prompter.Shown().size(), 1u);
      EXPECT_EQ(prompter.Shown()[0].buttons, platform::PromptButtons::kOkCancel);
    } else {
      EXPECT_TRUE(prompter.Shown().empty());
    }
    form1->FormClose();
  }
}

TEST_F(StartupTest, MissingBrandingFileEndsTheStartWithAMessageNamingIt) {
  auto form1 = Start();
  EXPECT_TRUE(form1->StartupFailed());
  EXPECT_NE(form1->StartupExitCode(), 0);
  EXPECT_NE(form1->StartupMessage().find("cutsys.conf"), std::string::npos);
}

TEST_F(StartupTest, SettingsFileRotationIsReadAsKeep) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  records::SettingRecord s = Mode(0, 0);
  s.rotation = 1;
  // A width other than the default shows that the record really was read, so the rotation result
  // cannot come from a file that was ignored.
  s.photoWidth = 111;
  folder.WriteSettings(s);
  auto form1 = Start();
  EXPECT_EQ(form1->settings.rotation, records::SettingRecord::kRotationNone);
  EXPECT_EQ(form1->settings.photoWidth, 111);
}

TEST_F(StartupTest, FormCloseDeletesTheWorkFilesOnly) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  for (const char* name : kWorkFiles) folder.WriteText(name, "w");
  folder.WriteText("keep.bmp", "k");
  auto form1 = Start();
  // Shown first, so that the later isVisible check proves the click closed the window.
  form1->show();
  form1->Button5->click();  // 退出系统
  EXPECT_FALSE(form1->isVisible());
  for (const char* name : kWorkFiles) EXPECT_FALSE(fs::exists(folder.File(name))) << name;
  EXPECT_TRUE(fs::exists(folder.File("keep.bmp")));
}

// Three starts share one folder that gains libraries between them. Each window is closed and
// destroyed before the next is built, so every start binds afresh from what the folder then holds.
TEST_F(StartupTest, MissingLibrariesOrEntriesLeaveTheirFeaturesOff) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  {
    auto form1 = Start();
    EXPECT_EQ(form1->sheetImage, nullptr);
    EXPECT_EQ(form1->photoImage, nullptr);
    EXPECT_EQ(shell::Fitting().getValue, nullptr);
    EXPECT_FALSE(form1->titleLocator.Loaded());
    EXPECT_FALSE(form1->ocr.Bound());
    form1->FormClose();
  }
  folder.AddLibrary("PicOpenKit.dll");
  folder.AddLibrary("fitting.dll");
  folder.AddLibrary("fake_titleseek_partial.dll", "TitleSeek.dll");
  {
    auto form1 = Start();
    EXPECT_NE(form1->sheetImage, nullptr);
    EXPECT_NE(form1->previewImage, nullptr);
    EXPECT_NE(form1->photoImage, nullptr);
    // The sheet and the preview need separate instances, not one shared object.
    EXPECT_NE(form1->sheetImage, form1->previewImage);
    EXPECT_NE(shell::Fitting().findLocation, nullptr);
    EXPECT_NE(shell::Fitting().makeLoc, nullptr);
    EXPECT_FALSE(form1->titleLocator.Loaded());  // three of four entries: not loaded
    form1->FormClose();
    // FormClose also clears the shared fitting table, not just the window's own members.
    EXPECT_EQ(shell::Fitting().getValue, nullptr);
  }
  // Installed under the same target name as the partial library, so the next start finds the full
  // set of entries.
  folder.AddLibrary("fake_titleseek_full.dll", "TitleSeek.dll");
  {
    auto form1 = Start();
    EXPECT_TRUE(form1->titleLocator.Loaded());
    form1->FormClose();
    EXPECT_FALSE(form1->titleLocator.Loaded());
  }
}

TEST(IdResultTextTest, EachFieldIsBoundedByItsSlot) {
  IDResult r;
  // With every byte set and no terminator, a read that ignored the slot size would run on into the
  // neighbouring field and return a longer string.
  std::memset(&r, 'A', sizeof r);  // no NUL anywhere
  // Copies 18 digits and the terminating NUL, so this field ends at its NUL while the others end
  // at their slot size.
  std::memcpy(r.idNumber, "110101199003070011", 19);
  EXPECT_EQ(shell::IdResultText(r, shell::IdField::kName), std::string(240, 'A'));
  EXPECT_EQ(shell::IdResultText(r, shell::IdField::kSex), std::string(20, 'A'));
  EXPECT_EQ(shell::IdResultText(r, shell::IdField::kNation), std::string(20, 'A'));
  EXPECT_EQ(shell::IdResultText(r, shell::IdField::kAddress), std::string(200, 'A'));
  EXPECT_EQ(shell::IdResultText(r, shell::IdField::kIdNumber), "110101199003070011");
}

TEST_F(StartupTest, ArrowKeysMoveTheSelectionWithinTheGrid) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  auto form1 = Start();
  form1->show();
  form1->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form1.get()));
  struct Case {
    int from;
    Qt::Key key;
    int to;
  };
  // The grid is 18 thumbnails in rows of 6, numbered 0 to 17. Left and Right move by 1 and cross
  // row ends (5 to 6, 6 to 5); Up and Down move by 6 (7 to 1, 11 to 17). A move that would leave
  // the range is dropped: 5 Up would be -1 and 12 Down would be 18, so both stay.
  const Case cases[] = {{0, Qt::Key_Left, 0},   {5, Qt::Key_Up, 5},     {17, Qt::Key_Right, 17},
                        {12, Qt::Key_Down, 12}, {5, Qt::Key_Right, 6},  {7, Qt::Key_Up, 1},
                        {3, Qt::Key_Down, 9},   {6, Qt::Key_Left, 5},   {11, Qt::Key_Down, 17}};
  for (const Case& c : cases) {
    form1->SelectThumbnail(c.from);
    // Sent to the window handle, so the key takes Qt's own delivery path, which is why the window
    // had to be active first.
    QTest::keyClick(form1->windowHandle(), c.key);
    EXPECT_EQ(form1->SelectedThumbnail(), c.to) << c.from << " key " << c.key;
  }
  // The sheet view in front, or a dialog step on screen: the keys pass by.
  form1->SelectThumbnail(3);
  form1->ShowSheetView(true);
  QTest::keyClick(form1->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(form1->SelectedThumbnail(), 3);
  // The sheet view is put back before modifyBusy is set, so the next check tests modifyBusy alone.
  form1->ShowSheetView(false);
  form1->modifyBusy = 1;
  QTest::keyClick(form1->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(form1->SelectedThumbnail(), 3);
  form1->modifyBusy = 0;
  // With both conditions lifted the same key works again, from 3 to 4.
  QTest::keyClick(form1->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(form1->SelectedThumbnail(), 4);
  form1->close();
}

TEST_F(StartupTest, CtrlF1CopiesTheSelectedCutPhotoToFinPic) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  auto form1 = Start();
  fs::create_directories(folder.File("PicCut"));
  folder.WriteText("PicCut/4401.jpg", "jpeg");
  form1->thumbEdits[2]->setText("4401.jpg");
  form1->thumbEdits[3]->setText("gone.jpg");
  // The handler is called directly, so no system-wide hot key is needed. The two cases that must
  // copy nothing come before the one that copies.
  form1->WMHotKey(kHotKeyCopyToFinished);  // nothing selected
  EXPECT_FALSE(fs::exists(folder.File("FinPic/T4401.jpg")));
  form1->SelectThumbnail(3);
  form1->WMHotKey(kHotKeyCopyToFinished);  // its cut file is gone
  EXPECT_FALSE(fs::exists(folder.File("FinPic/Tgone.jpg")));
  form1->SelectThumbnail(2);
  form1->WMHotKey(kHotKeyCopyToFinished);
  // The copy carries a T before the photo's name.
  EXPECT_TRUE(fs::exists(folder.File("FinPic/T4401.jpg")));
}

TEST_F(StartupTest, HelpWithoutItsFileTellsTheOperator) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  auto form1 = Start();
  form1->btnHelpClick();
  // Counts boxes since the start as well, so the start itself must have shown none.
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].caption, "提示信息");
  EXPECT_NE(prompter.Shown()[0].text.find("qmpiccutHelp.chm"), std::string::npos);
}

TEST_F(StartupTest, ResultMessagesInsideAndOutsideBatches) {
  folder.WriteBranding("x");
  folder.AddScanLink();
  auto form1 = Start();
  struct Case {
    int batch;
    int code;
    int cardOk, named, heads, frames;
    std::vector<std::string> texts;
    int namedAfter, headsAfter;
  };
  const std::string blank =
      "可能有部分照片进入当前图片目录下的\"空白或非脸照片\"文件夹中，请人工核对!";
  // Outside a batch, codes 0 and 1 show their message at once and leave the flags alone. Inside
  // one they stay silent and clear batchAllNamed or batchAllHeads, and code 2 reports at the end:
  // a card box when batchCardOk or batchFramesOk is 0, then a name box when batchAllNamed is 0, or
  // the completion text when all flags are 1. Code 3 shows its message in both modes.
  const Case cases[] = {
      {0, 0, 1, 1, 1, 1, {"部分像片名解码有误，请修改红色显示的像片名！"}, 1, 1},
      {0, 1, 1, 1, 1, 1, {"部分像片无法自动提取头像，请手工提取！"}, 1, 1},
      {0, 2, 0, 0, 0, 0, {}, 0, 0},
      {0, 3, 1, 1, 1, 1, {blank}, 1, 1},
      {1, 0, 1, 1, 1, 1, {}, 0, 1},
      {1, 1, 1, 1, 1, 1, {}, 1, 0},
      {1, 3, 1, 1, 1, 1, {blank}, 1, 1},
      {1, 2, 1, 1, 1, 1, {"批量处理完成，请人工核对!"}, 1, 1},
      {1, 2, 1, 0, 1, 1, {"部分像片名解码有误,请修改包含UNKNOWNPIC字样的文件名!"}, 0, 1},
      {1, 2, 1, 1, 1, 0,
       {"部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!"}, 1, 1},
      {1, 2, 0, 0, 1, 1,
       {"部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!",
        "部分像片名解码有误,请修改包含UNKNOWNPIC字样的文件名!"}, 0, 1},
  };
  for (const Case& c : cases) {
    form1->settings.batch = c.batch;
    // Works on a copy of the current status and hands it back whole, so the fields not set here
    // keep their values. Every row sets all four flags because earlier rows may have cleared them.
    road::SheetStatus flags = form1->road.Status();
    flags.batchCardOk = c.cardOk;
    flags.batchAllNamed = c.named;
    flags.batchAllHeads = c.heads;
    flags.batchFramesOk = c.frames;
    form1->road.SetBatchFlagsForTesting(flags);
    prompter.Clear();
    form1->SendExtractResult(c.code);
    std::vector<std::string> texts;
    for (const auto& box : prompter.Shown()) {
      EXPECT_EQ(box.caption, "提示信息");
      texts.push_back(box.text);
    }
    EXPECT_EQ(texts, c.texts) << "batch " << c.batch << " code " << c.code;
    EXPECT_EQ(form1->road.Status().batchAllNamed, c.namedAfter);
    EXPECT_EQ(form1->road.Status().batchAllHeads, c.headsAfter);
  }
  // An unknown card: the flag drops; the message only outside batches.
  for (int batch : {0, 1}) {
    form1->settings.batch = batch;
    // Raised first, so that the 0 read afterwards can only come from SendCardUnknown.
    form1->road.MarkCardOk(true);
    prompter.Clear();
    form1->SendCardUnknown();
    EXPECT_EQ(form1->road.Status().batchCardOk, 0);
    EXPECT_EQ(prompter.Shown().size(), batch ? 0u : 1u);
  }
}
