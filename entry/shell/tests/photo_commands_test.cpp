// The main window's photo commands on a real program folder (offscreen, scripted prompts):
// correction by double click with the rename written back, deletion with DELPIC copies and the
// thumbnail menu (a whole card by the batch log, re-import of rejected photos, save as), and the
// system tools dialog taking the settings back.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QTabWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "shell/Form1.h"
#include "shell/Forms.h"
#include "shell/neighbours.h"
#include "tools/photo_files.h"
#include "tools/reimport.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

namespace {

// Fills each pixel from its position and the seed, so pictures with different seeds differ in
// content. The pixel at (0, 0) is 1, 5, 199 for seed 1 and 9, 45, 191 for seed 9. The casts wrap
// past 255: with seed 1 the first byte is 255 at x = 127 and 1 at x = 128.
picturefiles::Picture Photo(int w, int h, int seed) {
  picturefiles::Picture p;
  p.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.Row(y) + x * 3;
      px[0] = uint8_t(x * 2 + seed);
      px[1] = uint8_t(y + seed * 5);
      px[2] = uint8_t(200 - seed);
    }
  return p;
}

// SetUp prepares only the folder and the prompts; the window comes with Start. A test can
// therefore lay out photos, logs and settings first, so that they are there when the window is
// created.
class PhotoCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    shell::FreeFitting();
    folder.WriteBranding("x");
    folder.AddScanLink();
  }
  void TearDown() override {
    // The window goes while the prompter is still installed, and before form3, whose raw pointer
    // it was given in Start. The global prompter pointer is cleared before the fixture's own
    // prompter object is destroyed.
    form1.reset();
    platform::SetPrompter(nullptr);
    shell::FreeFitting();
  }
  // Takes a path relative to the program folder and creates its parent folders. A failed ASSERT
  // here returns from this helper only; the test body goes on.
  void Put(const std::string& rel, int w = 237, int h = 330, int seed = 1) {
    fs::create_directories(fs::path(folder.File(rel)).parent_path());
    ASSERT_TRUE(picturefiles::SaveJpeg(folder.File(rel), Photo(w, h, seed), 90));
  }
  void Start() {
    form1 = std::make_unique<TForm1>();
    ASSERT_FALSE(form1->StartupFailed());
    form3 = std::make_unique<TForm3>();
    // The dialog is handed over before FormCreate and FormShow run. The other three forms stay
    // null, as these tests open only the system tools through form3.
    form1->SetForms(form3.get(), nullptr, nullptr, nullptr);
    form1->FormCreate();
    form1->FormShow();
  }
  void DoubleClick(int thumb) {
    QLabel* image = form1->thumbImages[thumb];
    // Qt widgets ignore mouse events while disabled, so the thumbnail is enabled first, even one
    // with no photo. sendEvent delivers directly, so the command, with any dialog hook it runs, is
    // over when this method returns.
    image->setEnabled(true);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), image->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &event);
  }
  bool Has(const std::string& rel) const { return fs::exists(folder.File(rel)); }
  // Takes a whole path, unlike Has and Put, which take one relative to the program folder. A file
  // that cannot be opened gives an empty string, so comparing with known non-empty content also
  // proves that the file exists.
  std::string Bytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Gives the names on the current page in thumbnail order, leaving out blank fields, so a name's
  // position in the result need not be its thumbnail index.
  std::vector<std::string> ThumbNames() const {
    std::vector<std::string> names;
    for (QLineEdit* edit : form1->thumbEdits)
      if (!edit->text().isEmpty()) names.push_back(edit->text().toStdString());
    return names;
  }

  // Members are destroyed in reverse order, so the program folder outlives the prompter and both
  // forms.
  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::unique_ptr<TForm3> form3;
  std::unique_ptr<TForm1> form1;
};

}  // namespace

TEST_F(PhotoCommandsTest, DoubleClickCorrectsAndRenamesAnUnnamedPhoto) {
  Put("PicCut/UNKNOWPIC001.jpg", 300, 400);
  Put("SavePic/UNKNOWPIC001.jpg");
  Start();
  form1->road.RenameSlot(3, "UNKNOWPIC001.jpg");
  // The slot starts as unnamed, so the slotUnnamed check after the dialog shows that the
  // correction itself cleared the mark.
  form1->road.MarkSlotNamed(3, false);
  form1->pageIndex = 0;
  int opened = 0;
  // The hook plays the operator: it is called with the dialog during the double click, and the
  // counter proves that it ran, since the checks inside it would otherwise be skipped unnoticed.
  form1->modifyOpened = [&](TfrmModifyPic& dialog) {
    ++opened;
    EXPECT_EQ(dialog.edtFileName->text(), "UNKNOWPIC001.jpg");
    // The drag covers 140 by 140 pixels, yet the photo saved under the new name is checked below
    // to be 237 by 330: the finished size does not follow the drag.
    dialog.imgOriginalMouseDown(10, 10);
    dialog.imgOriginalMouseUp(150, 150);
    dialog.suitempButton1Click();
    dialog.edtFileName->setText("4401");
    dialog.suitempButton2Click();
  };
  DoubleClick(3);
  ASSERT_EQ(opened, 1);
  // Read only after the dialog has closed, to see the names written back. The records hold Windows
  // style paths with a backslash, while the disk checks below use a forward slash.
  const road::SheetFiles files = form1->road.Files();
  EXPECT_EQ(files.finishedNames[3], "SavePic\\4401.jpg");
  EXPECT_EQ(files.cutNames[3], "PicCut\\4401.jpg");
  EXPECT_EQ(files.slotUnnamed[3], 0);
  EXPECT_EQ(form1->thumbEdits[3]->text(), "4401.jpg");
  EXPECT_TRUE(Has("SavePic/4401.jpg"));
  EXPECT_TRUE(Has("PicCut/4401.jpg"));
  EXPECT_FALSE(Has("SavePic/UNKNOWPIC001.jpg"));
  picturefiles::Picture saved;
  ASSERT_TRUE(picturefiles::LoadPicture(folder.File("SavePic/4401.jpg"), saved));
  EXPECT_EQ(saved.width, 237);
  EXPECT_EQ(saved.height, 330);
  EXPECT_FALSE(Has("mod_showpic.bmp"));

  // An empty thumbnail has no photo behind it.
  DoubleClick(5);
  ASSERT_FALSE(prompter.Shown().empty());
  EXPECT_EQ(prompter.Shown().back().text, "原始像片不存在!");
  EXPECT_EQ(opened, 1);
}

TEST_F(PhotoCommandsTest, SharedCopyOpensItsSourceCut) {
  // No cut named ~abc_2.jpg exists, so the dialog can open only if the leading ~ and the _2 are
  // dropped to reach abc.jpg.
  Put("PicCut/abc.jpg", 300, 400);
  Put("SavePic/~abc_2.jpg");
  Start();
  form1->road.RenameSlot(0, "~abc_2.jpg");
  int opened = 0;
  form1->modifyOpened = [&](TfrmModifyPic& dialog) {
    ++opened;
    dialog.reject();
  };
  form1->OpenPhotoForModify(0);
  EXPECT_EQ(opened, 1) << "the cut photo of ~abc_2.jpg is abc.jpg";
}

TEST_F(PhotoCommandsTest, DeleteCurrentPhotoKeepsACopyAndReleasesTheKeys) {
  Put("PicCut/a.jpg");
  Put("SavePic/a.jpg");
  Start();
  // A page holds 18 thumbnails, so slot 19 is thumbnail 1 of page 1: 1 * 18 + 1 = 19. Page and
  // selection must agree with the slot for the command to find a.jpg.
  form1->road.RenameSlot(19, "a.jpg");
  form1->pageIndex = 1;
  form1->SelectThumbnail(1);
  // Answers are scripted before the click, because the click runs the whole command, prompt
  // included, before it returns.
  prompter.Answer(platform::PromptAnswer::kYes);  // 当前像片
  form1->Button9->click();
  EXPECT_FALSE(Has("SavePic/a.jpg"));
  EXPECT_FALSE(Has("PicCut/a.jpg"));
  EXPECT_TRUE(Has("DELPIC/piccut/a.jpg"));
  EXPECT_TRUE(Has("DELPIC/savepic/a.jpg"));
  EXPECT_EQ(form1->deleteBusy, 0);
  EXPECT_EQ(prompter.Shown().back().text, "要删除哪些像片及对应的数据？");

  // Nothing selected.
  form1->SelectThumbnail(-1);
  form1->Button9->click();
  EXPECT_EQ(prompter.Shown().back().text, "请先选择要删除的像片!");
}

TEST_F(PhotoCommandsTest, ThumbnailMenu) {
  // The two files get different seeds, so the byte comparison after BacktoClick can hold only if
  // one was copied over the other.
  Put("SavePic/b.jpg", 237, 330, 1);
  Put("SavePicBat/b.jpg", 237, 330, 9);
  Start();
  EXPECT_EQ(form1->menuDel->actions().size(), 5);
  form1->settings.batch = 0;
  form1->menuDelPopup();
  EXPECT_FALSE(form1->DelAll->isEnabled());
  // Setting the name field and popupIndex by hand stands in for a right click on thumbnail 7; no
  // slot or page is set up for it.
  form1->thumbEdits[7]->setText("b.jpg");
  form1->popupIndex = 7;
  prompter.Answer(platform::PromptAnswer::kYes);
  form1->BacktoClick();
  std::ifstream a(folder.File("SavePic/b.jpg"), std::ios::binary), b(folder.File("SavePicBat/b.jpg"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  prompter.Answer(platform::PromptAnswer::kYes);
  form1->DelClick();
  EXPECT_FALSE(Has("SavePic/b.jpg"));
  EXPECT_FALSE(Has("DELPIC/savepic/b.jpg")) << "删除当前图片 keeps no copy";
  EXPECT_TRUE(form1->thumbEdits[7]->text().isEmpty());
}

TEST_F(PhotoCommandsTest, SystemToolsHandsTheSettingsBackAndFollowsTheMode) {
  Start();
  fs::create_directories(folder.File("dispPic"));
  ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("dispPic/eye.bmp"), Photo(230, 300, 2)));
  // The hook works the dialog while Button7's click is still running. The dialog is closed with
  // reject, yet the checks afterwards expect the new settings in the window: closing this way does
  // not undo them. The slider step 3 arrives as lightness 30.
  form1->systemToolsOpened = [](TForm3& dialog) {
    EXPECT_EQ(dialog.tabs->count(), 6);
    dialog.cbSelfdefine->click();
    dialog.tbLightness->setValue(3);
    dialog.btnApply->click();  // takes the options into the copy; nothing to optimise
    dialog.btnApplySizeClick();
    dialog.reject();
  };
  form1->Button7->click();
  EXPECT_EQ(form1->settings.customTable, 1);
  EXPECT_EQ(form1->settings.lightness, 30);
  EXPECT_TRUE(form1->windowTitle().endsWith(QString::fromUtf8("粘贴卡(自定义)")));
  EXPECT_FALSE(form1->plCard2->isHidden());
}

// 自动定位标记定位 switches the locate and fill marks' menu items, 清除 buttons and group boxes
// at once, also when the marks were off at the start.
TEST_F(PhotoCommandsTest, AutoLocateMarksSwitchTheMarkControlsAtOnce) {
  records::SettingRecord s = records::SettingRecord::Defaults();
  s.customTable = 1;
  s.autoLocateMarks = 0;
  // Written before Start, so that the window comes up with the marks already off.
  folder.WriteSettings(s);
  fs::create_directories(folder.File("dispPic"));
  ASSERT_TRUE(picturefiles::SaveBmp24(folder.File("dispPic/eye.bmp"), Photo(230, 300, 2)));
  Start();
  QPushButton* clearLocate = form1->clearButtons[road::kKindLocate];
  QPushButton* clearFill = form1->clearButtons[road::kKindFill];
  EXPECT_FALSE(form1->GroupBox7->isEnabled());
  EXPECT_FALSE(form1->GroupBox9->isEnabled());
  const auto marksOn = [&](bool on) {
    EXPECT_EQ(form1->miDefinelocate->isEnabled(), on);
    EXPECT_EQ(form1->miDefinefill->isEnabled(), on);
    EXPECT_EQ(form1->GroupBox7->isEnabled(), on);
    EXPECT_EQ(form1->GroupBox9->isEnabled(), on);
    // isEnabledTo looks at the button's own state and leaves out that of the group box. Plain
    // isEnabled would be false whenever the box is disabled, and would not show whether the button
    // itself had been switched.
    EXPECT_EQ(clearLocate->isEnabledTo(form1->GroupBox7), on);
    EXPECT_EQ(clearFill->isEnabledTo(form1->GroupBox9), on);
  };
  form1->systemToolsOpened = [&](TForm3& dialog) {
    // Starting from off, three clicks give on, off, on. The first two states are checked while the
    // dialog is open; the last is checked after it closes, to show that it stays.
    dialog.cbAutolocate->click();
    marksOn(true);
    dialog.cbAutolocate->click();
    marksOn(false);
    dialog.cbAutolocate->click();
    dialog.reject();
  };
  form1->Button7->click();
  marksOn(true);
}

TEST_F(PhotoCommandsTest, FindTakesANameNotAPath) {
  // Joined to SavePic, "../outside" plus ".jpg" would reach this existing file. The not-found
  // message therefore shows that the text was refused as a path, not that the file was missing.
  Put("outside.jpg");
  Put("SavePic/12345.jpg");
  Start();
  form1->Edit17->setText("../outside");
  form1->suitempButton3Click();
  EXPECT_EQ(form1->findMode, 0);
  EXPECT_EQ(prompter.Shown().back().text, "SavePic\\../outside.jpg像片不存在!");
  form1->Edit17->setText("12345");
  form1->suitempButton3Click();
  EXPECT_EQ(form1->findMode, 1);
  EXPECT_EQ(form1->thumbEdits[0]->text(), "12345.jpg");
}

TEST_F(PhotoCommandsTest, DeleteWholeCardTakesEveryPhotoOfItsSheetAndPutsTheSheetBack) {
  for (const char* name : {"1001.jpg", "1002.jpg", "2001.jpg"})
    for (const char* sub : {"SavePic/", "PicCut/", "SavePicBat/"}) Put(std::string(sub) + name);
  // The batch log of two sheets, as the batch writes it (GBK, CR LF).
  const std::string one = platform::Utf8ToGbk("卡一.jpg").value(), two = platform::Utf8ToGbk("卡二.jpg").value();
  // Each photo line pairs a photo with its sheet, which ties 1001 and 1002 to the first card and
  // 2001 to the second. The temporary stream closes at the end of the statement, so the log is
  // complete before Start.
  std::ofstream(folder.File("log.txt"), std::ios::binary)
      << "---stamp " << one << "---\r\n1001.jpg\t" << one << "\r\n1002.jpg\t" << one << "\r\n\r\n"
      << "---stamp " << two << "---\r\n2001.jpg\t" << two << "\r\n\r\n";
  const std::string scans = folder.File("scans");
  fs::create_directories(scans + "/SucceedProc");
  std::ofstream(scans + "/SucceedProc/卡一.jpg") << "sheet one";
  std::ofstream(scans + "/SucceedProc/卡二.jpg") << "sheet two";
  Start();
  // Files is copied into a local here, so changing the batch folder has no effect until the copy
  // is handed back.
  road::SheetFiles files = form1->road.Files();
  files.batchFolder = scans + "/";
  form1->road.SetFilesForTesting(files);
  form1->settings.batch = 1;
  form1->BitBtn1->click();
  ASSERT_EQ(ThumbNames(), (std::vector<std::string>{"1001.jpg", "1002.jpg", "2001.jpg"}));
  form1->menuDelPopup();
  ASSERT_TRUE(form1->DelAll->isEnabled());
  // Index 1 is 1002.jpg, the card's second photo. That 1001.jpg goes too shows the command works
  // from the sheet, not from the clicked photo onwards.
  form1->popupIndex = 1;

  prompter.Answer(platform::PromptAnswer::kNo);
  form1->DelAll->trigger();
  EXPECT_EQ(prompter.Shown().back().text, "确定删除同一粘贴卡所有图片？");
  EXPECT_TRUE(Has("SavePic/1001.jpg")) << "否 deletes nothing";

  prompter.Answer(platform::PromptAnswer::kYes);
  form1->DelAll->trigger();
  for (const char* sub : {"SavePic/", "PicCut/", "SavePicBat/"}) {
    EXPECT_FALSE(Has(std::string(sub) + "1001.jpg")) << sub;
    EXPECT_FALSE(Has(std::string(sub) + "1002.jpg")) << sub;
    EXPECT_TRUE(Has(std::string(sub) + "2001.jpg")) << sub << ": another card's photo";
  }
  EXPECT_EQ(ThumbNames(), (std::vector<std::string>{"2001.jpg"}));
  EXPECT_EQ(Bytes(scans + "/卡一.jpg"), "sheet one") << "the sheet waits to be processed again";
  EXPECT_FALSE(fs::exists(scans + "/SucceedProc/卡一.jpg"));
  EXPECT_TRUE(fs::exists(scans + "/SucceedProc/卡二.jpg"));
}

TEST_F(PhotoCommandsTest, ReimportFromTheMenuBringsRejectedPhotosBackWithoutReplacingAny) {
  const std::string rejected = folder.File("scans/" + platform::GbkPathToUtf8(entrytools::kRejectedFolder));
  Put("scans/" + platform::GbkPathToUtf8(entrytools::kRejectedFolder) + "/a.jpg", 120, 160, 2);
  Put("scans/" + platform::GbkPathToUtf8(entrytools::kRejectedFolder) + "/b.jpg", 120, 160, 3);
  // This finished photo has the same name as a rejected one but another seed, so the import has to
  // find a free name, a_1.jpg, and an overwrite would show in the bytes.
  Put("SavePic/a.jpg", 237, 330, 9);
  const std::string kept = Bytes(folder.File("SavePic/a.jpg"));
  Start();

  // Without a chosen picture there is no folder to import from.
  prompter.Answer(platform::PromptAnswer::kYes);
  form1->TransIn->trigger();
  EXPECT_EQ(prompter.Shown().back().text, "导入目录不存在！");
  EXPECT_FALSE(Has("SavePic/b.jpg"));

  road::SheetFiles files = form1->road.Files();
  // Only the folder of the chosen picture matters: sheet.jpg is never created, but the rejected
  // folder lies beside it. The record holds GBK paths, hence the conversion.
  files.chosenFile = platform::Utf8PathToGbk(folder.File("scans/sheet.jpg"));
  form1->road.SetFilesForTesting(files);
  prompter.Answer(platform::PromptAnswer::kNo);
  form1->TransIn->trigger();
  EXPECT_EQ(prompter.Shown().back().text, "确定导入全部误删除空白或非脸照片？");
  EXPECT_FALSE(Has("SavePic/b.jpg"));

  prompter.Answer(platform::PromptAnswer::kYes);
  form1->TransIn->trigger();  // the dialog runs until its worker is through
  EXPECT_EQ(Bytes(folder.File("SavePic/a.jpg")), kept) << "a photo of the same name stays";
  for (const char* name : {"a_1.jpg", "b.jpg"}) {
    EXPECT_TRUE(Has(std::string("PicCut/") + name)) << name;
    EXPECT_TRUE(Has(std::string("SavePic/") + name)) << name;
  }
  EXPECT_TRUE(fs::exists(rejected + "/a.jpg")) << "copied, not moved";
  // The pages show every finished photo afterwards.
  EXPECT_EQ(ThumbNames(), (std::vector<std::string>{"a.jpg", "a_1.jpg", "b.jpg"}));
}

TEST_F(PhotoCommandsTest, SaveAsCopiesThePhotoAndAsksBeforeReplacingAFile) {
  Put("SavePic/c.jpg", 237, 330, 4);
  const std::string photo = Bytes(folder.File("SavePic/c.jpg"));
  const std::string out = folder.File("out");
  fs::create_directories(out);
  Start();
  form1->thumbEdits[2]->setText("c.jpg");
  form1->popupIndex = 2;

  // The save dialog is answered as the operator would: a whole path typed into its name field
  // and 保存, or 取消. The dialog keeps a name it is given by selectFile out of the field while the
  // field has the focus, which it gets once the dialog's window is active, so the path is put
  // into the field itself, after selectFile has cleared the selection and gone to the folder.
  std::deque<QString> typed;  // empty text: cancel
  // Collects the file each dialog has selected on opening, before anything is typed, to check that
  // the photo's own path is suggested.
  std::vector<QString> offered;
  QString pending;  // typed into the open dialog, not yet accepted
  int waited = 0;
  QTimer operatorHand;
  // The menu command blocks while its dialog is open, so the answers come from this timer, which
  // the dialog's event loop keeps firing. One tick types a path and sets pending; a later tick
  // accepts once the dialog reports that path. Each dialog uses up one entry of typed.
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (!pending.isEmpty()) {
      const QString selected = dialog->selectedFiles().value(0);
      // Ticks come 10 ms apart, so the wait is about 3 seconds. At the 300th mismatch the code
      // goes on: the check fails, but the dialog is still accepted, so the test ends instead of
      // hanging.
      if (selected != pending && ++waited < 300) return;
      EXPECT_EQ(selected.toStdString(), pending.toStdString()) << "the dialog's answer";
      pending.clear();
      // accept is protected in QFileDialog but public in QDialog. The cast makes it callable, and
      // as it is virtual, the file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, as its 保存 button runs it
      return;
    }
    if (typed.empty()) return;
    EXPECT_EQ(dialog->objectName(), "SaveDlg");
    offered.push_back(dialog->selectedFiles().value(0));
    const QString next = typed.front();
    typed.pop_front();
    if (next.isEmpty()) {
      dialog->reject();
      return;
    }
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameField, nullptr);
    dialog->selectFile(next);
    nameField->setText(next);
    pending = next;
    waited = 0;
  });
  operatorHand.start(10);

  typed = {QString::fromStdString(out + "/copy")};  // ".jpg" is added
  form1->CurrSaveto->trigger();
  EXPECT_TRUE(Bytes(out + "/copy.jpg") == photo) << "the photo copied";
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_TRUE(offered[0].endsWith("SavePic/c.jpg")) << offered[0].toStdString();

  // An existing file: 否 brings the dialog back, where 取消 ends without a copy.
  std::ofstream(out + "/copy.jpg", std::ios::binary | std::ios::trunc) << "older";
  prompter.Clear();
  prompter.Answer(platform::PromptAnswer::kNo);
  // Two entries for one command: the path leads to the replace question, and the empty text
  // cancels the dialog that returns after 否. Without the second entry the timer would leave that
  // dialog open and trigger would not return.
  typed = {QString::fromStdString(out + "/copy.jpg"), QString()};
  form1->CurrSaveto->trigger();
  // One prompt only: cancelling the second dialog asks nothing further.
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "copy.jpg文件已存在。\n要替换它吗？");
  EXPECT_TRUE(typed.empty()) << "the dialog came back after 否";
  EXPECT_EQ(Bytes(out + "/copy.jpg"), "older");

  prompter.Answer(platform::PromptAnswer::kYes);
  typed = {QString::fromStdString(out + "/copy.jpg")};
  form1->CurrSaveto->trigger();
  EXPECT_TRUE(Bytes(out + "/copy.jpg") == photo) << "replaced after 是";
}
