// The system tools dialog driven as the operator drives it (offscreen, scripted prompts): the
// tabs filled from the records, the saves and what they write, the resolution box, the mode rules,
// the export folder picked with the folder picker.
// With DIALOG_SCREENSHOTS set, each tab is also saved there as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "shell/Forms.h"
#include "testkit/TestSupport.h"

namespace {

// Each test that needs the dialog builds one of these: it installs the scripted prompter, hands
// records to a TForm3 in a temporary folder and runs FormShow. The test then sets controls and
// calls handlers directly, and compares three places: the controls, the form's own copies
// (settings, work) and the files in the folder. Message boxes land in prompts, where Shown() gives
// them in order. The prompter is process-wide state, so two of these must not be alive at once.
struct Dialog {
  testkit::TempFolder folder{"dialog-test"};
  platform::ScriptedPrompter prompts;
  std::unique_ptr<TForm3> form;

  explicit Dialog(const records::SettingRecord& settings = records::SettingRecord::Defaults()) {
    // Installed before the form exists, so that a message box raised while it is built or shown
    // goes to the script instead of waiting for an operator.
    platform::SetPrompter(&prompts);
    QImage sample;
    // EYE_SAMPLE is optional. Without it the image stays null and is passed on like that, so the
    // tests must not rely on a sample picture.
    if (const char* path = std::getenv("EYE_SAMPLE")) sample.load(path);
    form = std::make_unique<TForm3>();
    auto branding = records::BrandingRecord::Zeroed();
    branding.SetText(records::BrandingSlot::kProductTitle, "Photo Entry");
    branding.SetText(records::BrandingSlot::kLinkCaption, "home");
    branding.SetText(records::BrandingSlot::kLinkTarget, "https://example.org/");
    // Prepare comes before FormShow, so the records are in place by the time the form is shown.
    form->Prepare(folder.Path(), settings, branding, sample, {70, 110, 133, 110});
    form->FormShow();
  }
  ~Dialog() {
    // The form goes while the prompter is still installed, and the global pointer is cleared
    // before the prompts member is destroyed. Without the second step it would dangle into the
    // next test.
    form.reset();
    platform::SetPrompter(nullptr);
  }
  // Reads the file again on every call, so a value that has merely reached the form's copy does
  // not pass for a saved one. Use SettingFileExists to tell whether a save has happened at all.
  records::SettingRecord Saved() const { return records::LoadSettings(folder.Path()); }
  bool SettingFileExists() const { return platform::FileExists(folder.File("setting.dat")); }
};

bool TabShown(TForm3& f, QWidget* page) { return f.tabs->isTabVisible(f.tabs->indexOf(page)); }

}  // namespace

TEST(SystemTools, FreshStartShowsTheDefaults) {
  Dialog d;
  TForm3& f = *d.form;
  EXPECT_EQ(f.tabs->tabText(0), QString::fromUtf8("结果导出"));
  // count() includes hidden tabs, so the naming tab is among the six although it is not shown
  // here.
  EXPECT_EQ(f.tabs->count(), 6);
  EXPECT_TRUE(f.RadioButton2->isChecked());
  EXPECT_EQ(f.seQuality->value(), 80);
  EXPECT_EQ(f.Edit6->text(), "FinPic");
  EXPECT_TRUE(f.CheckBox1->isChecked());
  EXPECT_FALSE(f.cbReNaming->isChecked());
  EXPECT_EQ(f.cbSize->currentIndex(), 0);
  EXPECT_EQ(f.edtPicWidth->text(), "237");
  EXPECT_EQ(f.cmbDPI->currentText(), "300");
  EXPECT_TRUE(f.chbCard->isChecked());
  EXPECT_TRUE(f.chbEye->isChecked()) << "paste-card mode with head mode 0 selects eye locating";
  EXPECT_EQ(f.Edit2->text(), "2.30");
  EXPECT_EQ(f.tbLightness->value(), -1);
  EXPECT_EQ(f.tbBrightness->value(), 4);
  EXPECT_FALSE(TabShown(f, f.tsNaming));
  EXPECT_EQ(f.Label11->text(), "Photo Entry");
  // Opening the dialog must not write the defaults it shows; the file appears with the first save.
  EXPECT_FALSE(d.SettingFileExists());
}

TEST(SystemTools, RecordValuesShowAsTheTabsSayThem) {
  // Starts from the defaults and changes what selects a different control state: preset 7 shows as
  // the custom size and opens the width box, customTable 1 brings up the naming tab, and headMode
  // 2 ticks face locating.
  auto s = records::SettingRecord::Defaults();
  s.exportFormat = records::SettingRecord::kExportOtherFormat;
  s.sizePreset = 7;
  s.customTable = 1;
  s.digitalMode = 0;
  s.headMode = 2;
  Dialog d(s);
  TForm3& f = *d.form;
  EXPECT_TRUE(f.RadioButton1->isChecked());
  EXPECT_FALSE(f.seQuality->isEnabled());
  // isVisibleTo asks whether the control would be seen once the form is. isVisible would be false
  // for any control in a window that is not on screen.
  EXPECT_TRUE(f.cbTransparent->isVisibleTo(&f)) << "其他 with PNG";
  EXPECT_EQ(f.cbSize->currentText(), QString::fromUtf8("自定义"));
  EXPECT_TRUE(f.edtPicWidth->isEnabled());
  EXPECT_TRUE(f.chbFace->isChecked());
  EXPECT_TRUE(TabShown(f, f.tsNaming));
  EXPECT_TRUE(f.rgContent->isVisibleTo(&f));
  // 数码照片 hides the naming tab and the export content at once.
  f.chbDigitalImg->click();
  EXPECT_FALSE(TabShown(f, f.tsNaming));
  EXPECT_FALSE(f.rgContent->isVisibleTo(&f));
}

TEST(SystemTools, RecognitionSaveRefusesANonNumberBeforeChangingAnything) {
  Dialog d;
  TForm3& f = *d.form;
  f.Edit3->setText("2,80");
  f.edtDOffset->setText("x");
  EXPECT_FALSE(f.suitempButton3Click());
  EXPECT_FALSE(d.SettingFileExists());
  // ASSERT, because the next line indexes the first prompt and would read past the end of an empty
  // list.
  ASSERT_EQ(d.prompts.Shown().size(), 1u);
  EXPECT_EQ(d.prompts.Shown()[0].caption, "信息");
  EXPECT_FLOAT_EQ(f.settings.eyeRatio[2], 2.80f);

  // 默认参数 puts the defaults in and saves at once.
  f.suitempButton4Click();
  // This save goes through although "x" was refused a moment ago, so the default texts must have
  // replaced the bad one first.
  ASSERT_TRUE(d.SettingFileExists());
  const auto saved = d.Saved();
  EXPECT_FLOAT_EQ(saved.boxTopRatio, 0.05f);
  EXPECT_FLOAT_EQ(saved.eyeRatio[0], 3.66f);
  EXPECT_EQ(saved.headMode, 0);
}

TEST(SystemTools, DerivedWidthFollowsTheHeights) {
  Dialog d;
  TForm3& f = *d.form;
  f.Edit2->setText("1");
  f.Edit3->setText("2");
  // The width follows from the text changes alone, no handler is called. The figures fit the
  // photo's 237:330 shape: (1 + 2) * 237 / 330 = 2.154, shown as 2.15, and below 1.90 * 237 / 330
  // = 1.365, shown as 1.36.
  EXPECT_EQ(f.Edit1->text(), "2.15");
  f.edtDHeight->setText("1.90");
  EXPECT_EQ(f.edtDWidth->text(), "1.36");
}

TEST(SystemTools, ResolutionIsAppliedWhenTheTextIsComplete) {
  Dialog d;
  TForm3& f = *d.form;
  // Typing 6, 60, 600 changes nothing until the box is left.
  for (const char* typed : {"6", "60", "600"}) f.cmbDPI->setEditText(typed);
  // Had the first "6" been applied, 237 pixels at 300 dpi would have shrunk to about 5.
  EXPECT_EQ(f.work.width, 237);
  EXPECT_TRUE(f.cmbDPIExit());
  // Leaving the box scales the size by new over old resolution: 237 * 600 / 300 = 474, and the
  // height goes from 330 to 660.
  EXPECT_EQ(f.work.width, 474);
  EXPECT_EQ(f.work.height, 660);
  EXPECT_EQ(f.edtPicWidth->text(), "474");
  f.cmbDPI->setEditText("-5");
  EXPECT_FALSE(f.cmbDPIExit());
  ASSERT_FALSE(d.prompts.Shown().empty());
  EXPECT_EQ(d.prompts.Shown().back().text, "打印质量只能是大于0的整数");
  EXPECT_EQ(d.prompts.Shown().back().icon, platform::PromptIcon::kError);

  // A preset at 350 dpi, saved with the configuration tab.
  f.cmbDPI->setEditText("350");
  f.cmbDPIExit();
  f.cbSize->setCurrentIndex(1);
  // Called by hand, since QComboBox does not emit activated for a change made by setCurrentIndex.
  f.cbSizeChange();
  // The preset brings its own size: scaling 237 from 300 to 350 dpi would give about 276, not 344.
  EXPECT_EQ(f.edtPicWidth->text(), "344");
  f.btnLeftRol180->setChecked(true);
  f.btnApplySizeClick();
  const auto saved = d.Saved();
  EXPECT_EQ(saved.photoWidth, 344);
  EXPECT_EQ(saved.photoHeight, 482);
  EXPECT_EQ(saved.dpi, 350);
  EXPECT_EQ(saved.sizePreset, 1);
  EXPECT_EQ(f.settings.rotation, 1) << "the copy keeps the turn; a new start reads 3";
}

TEST(SystemTools, ConfigurationDefaultsSaveTheRatiosAtOnceButNotTheSize) {
  Dialog d;
  TForm3& f = *d.form;
  // Leaves paste-card mode first, so that the ticked chbCard below shows the defaults button at
  // work and not the starting state.
  f.chbDigitalImg->click();
  f.btnDefaultSizeClick();
  EXPECT_TRUE(f.chbCard->isChecked());
  EXPECT_EQ(f.cmbDPI->currentText(), "350");
  // The box says 350 dpi but the width is not rescaled to match, which would make it about 276.
  // Until the configuration is saved, the resolution shown and the one in the file differ.
  EXPECT_EQ(f.edtPicWidth->text(), "237");
  const auto saved = d.Saved();
  EXPECT_EQ(saved.digitalMode, 0);
  EXPECT_EQ(saved.headMode, 2) << "paste-card mode selects face locating";
  EXPECT_EQ(saved.dpi, 300) << "the resolution waits for 保存设置";
}

TEST(SystemTools, OptimisationOptionsToTheRecord) {
  Dialog d;
  TForm3& f = *d.form;
  f.tbLightness->setValue(3);
  f.tbBrightness->setValue(7);
  f.btnDefaultSet->click();
  EXPECT_FALSE(d.SettingFileExists()) << "默认设置 writes nothing";
  // Set again because the defaults button has just moved both sliders back.
  f.tbLightness->setValue(3);
  f.tbBrightness->setValue(7);
  f.suiButton1Click();
  const auto saved = d.Saved();
  // Slider positions are scaled on saving: 3 is stored as 30, ten to a step, and 7 as 35, five to
  // a step.
  EXPECT_EQ(saved.lightness, 30);
  EXPECT_EQ(saved.brightness, 35);
  EXPECT_EQ(saved.bgColour, 0xFF8080);
}

TEST(SystemTools, ExportSaveAndDefaults) {
  Dialog d;
  TForm3& f = *d.form;
  f.seQuality->setValue(100);
  f.Edit6->setText("Out");
  f.btnResultSaveClick();
  EXPECT_EQ(d.Saved().exportFormat, 1603);
  EXPECT_EQ(d.Saved().ExportFolderText(), "Out");
  // click() and not setChecked(), so that a handler on the clicked signal runs as it does for the
  // operator.
  f.RadioButton1->click();
  f.btnResultSaveClick();
  EXPECT_EQ(d.Saved().exportFormat, 1);
  f.btnResultDefaultClick();
  EXPECT_TRUE(f.RadioButton2->isChecked());
  EXPECT_EQ(f.Edit6->text(), "FinPic");
}

TEST(SystemTools, ExportFolderPickedWithTheFolderPicker) {
  Dialog d;
  TForm3& f = *d.form;
  // A Chinese folder name, so that the save at the end has to convert between UTF-8 and GBK; with
  // plain ASCII both would be the same bytes.
  const std::string target = d.folder.File("交付");
  std::filesystem::create_directories(target);
  picturefiles::Picture photo;
  photo.Resize(120, 160);
  std::filesystem::create_directories(d.folder.File("SavePic"));
  // The finished photo that the export has to deliver further down.
  ASSERT_TRUE(picturefiles::SaveJpeg(d.folder.File("SavePic/a.jpg"), photo, 90));

  // The operator picks a folder in the picker and confirms it, or cancels.
  std::string pick;  // empty: 取消
  int shown = 0;
  // The picker is modal, so the click that opens it does not return until it closes. The timer
  // fires inside the picker's own event loop and plays the operator from there; ticks with no
  // picker open do nothing.
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    auto* picker = qobject_cast<TForm4*>(QApplication::activeModalWidget());
    if (!picker) return;
    ++shown;
    EXPECT_EQ(picker->windowTitle(), QString::fromUtf8("选择目录"));
    if (pick.empty()) {
      picker->findChild<QPushButton*>("suitempButton2")->click();
      return;
    }
    auto* model = qobject_cast<QFileSystemModel*>(picker->DirectoryListBox1->model());
    ASSERT_NE(model, nullptr);
    picker->DirectoryListBox1->setCurrentIndex(model->index(QString::fromStdString(pick)));
    picker->findChild<QPushButton*>("suitempButton1")->click();
  });
  operatorHand.start(10);

  pick = target;
  f.SpeedButton1->click();
  // One tick was enough to choose and confirm. A picker that stayed open would be counted again on
  // the next tick.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(f.Edit6->text().toStdString(), target);
  pick.clear();
  f.SpeedButton1->click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(f.Edit6->text().toStdString(), target) << "取消 keeps the folder";
  operatorHand.stop();

  // The export goes to the picked folder, and the save keeps it (GBK) for the next opening.
  f.Button1->click();
  // The export ran before the save below, so it takes the folder from the edit box and not from
  // the saved record.
  EXPECT_TRUE(std::filesystem::exists(target + "/a.jpg"));
  f.btnResultSaveClick();
  EXPECT_EQ(d.Saved().ExportFolderText(), platform::Utf8ToGbk(target).value());
}

TEST(SystemTools, NamingTabSavesThroughTheChecks) {
  Dialog d;
  TForm3& f = *d.form;
  f.edtSerialCount->setText("");
  EXPECT_FALSE(f.btnSaveNamingClick());
  EXPECT_EQ(d.prompts.Shown().back().text, "请输入一个大于0的数字!");
  // Puts a valid serial count back, so that the next refusal can come from the "/" alone.
  f.btnDefaultNamingClick();
  f.edtConnect->setText("/");
  EXPECT_FALSE(f.btnSaveNamingClick());
  f.edtConnect->setText("_");
  EXPECT_TRUE(f.btnSaveNamingClick());
  const std::string ini = d.folder.File("namingmethod.ini");
  // The fallback is empty, so a missing key cannot pass for the saved "_".
  EXPECT_EQ(platform::ProfileString("method", "connect", "", ini), "_");
  f.rbBarcode->click();
  f.cbBarcodeType->setCurrentIndex(4);
  f.cbBarcodeTypeChange();
  EXPECT_TRUE(f.chkOpenIDRec->isChecked());
}

TEST(SystemTools, LinkOpensOnlyWebAddresses) {
  EXPECT_TRUE(TForm3::LinkAllowed("https://example.org/x"));
  // The scheme is matched whatever its case; other schemes, a bare path and an empty string are
  // refused.
  EXPECT_TRUE(TForm3::LinkAllowed("HTTP://example.org"));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "/bin/sh", ""})
    EXPECT_FALSE(TForm3::LinkAllowed(bad)) << bad;
}

TEST(SystemTools, Screenshots) {
  const char* out = std::getenv("DIALOG_SCREENSHOTS");
  if (out == nullptr) GTEST_SKIP() << "DIALOG_SCREENSHOTS not set";
  auto s = records::SettingRecord::Defaults();
  // Turns the naming tab on; with the defaults it is hidden and would not be captured as the
  // operator sees it.
  s.customTable = 1;
  Dialog d(s);
  TForm3& f = *d.form;
  f.show();
  f.suitempButton3Click();
  for (int i = 0; i < f.tabs->count(); ++i) {
    f.tabs->setCurrentIndex(i);
    // Lets the newly chosen page be laid out and painted before it is grabbed.
    QApplication::processEvents();
    f.grab().save(QString("%1/form3_tab%2.png").arg(out).arg(i));
  }
  TfrmTifOption tif;
  tif.show();
  tif.grab().save(QString("%1/tifoption.png").arg(out));

  // The correction dialog on the sample photo.
  QImage sample(std::getenv("EYE_SAMPLE"));
  // The correction dialog is given a program folder and a photo name, so the same name is placed
  // in both folders before FormShow: the full sample as the cut, a 237 x 330 copy as the finished
  // photo.
  std::filesystem::create_directories(d.folder.File("PicCut"));
  std::filesystem::create_directories(d.folder.File("SavePic"));
  sample.save(QString::fromStdString(d.folder.File("PicCut/4401.jpg")), "JPEG");
  sample.scaled(237, 330).save(QString::fromStdString(d.folder.File("SavePic/4401.jpg")), "JPEG");
  TfrmModifyPic modify;
  modify.exeDir = d.folder.Path();
  modify.photoName = "4401.jpg";
  ASSERT_TRUE(modify.FormShow());
  modify.show();
  // Press and move with no release, so the picture catches the drag from (30, 30) to (150, 150)
  // while it is under way.
  modify.imgOriginalMouseDown(30, 30);
  modify.imgOriginalMouseMove(150, 150);
  QApplication::processEvents();
  modify.grab().save(QString("%1/modifypic.png").arg(out));
  TfrmTrans trans;
  trans.lbInfo->setText(QString::fromUtf8("正在导入4401.jpg..."));
  trans.pbProcess->setValue(40);
  trans.show();
  QApplication::processEvents();
  trans.grab().save(QString("%1/trans.png").arg(out));
}
