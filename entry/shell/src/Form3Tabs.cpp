// Form3Tabs.cpp - the export and photo optimisation tabs of the system tools dialog, the folder
// picker TForm4 and the TIFF options TfrmTifOption.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "qt_text.h"
#include "shell/Forms.h"
#include "tools/optimise.h"
#include "tools/result_export.h"

namespace {
using shelltext::U;
using shelltext::ToGbk;
// Record units per slider step, by integer division: a slider spanning 20 steps gives 10 for a
// range of 200 and 5 for a range of 100. The slider needs maximum > minimum, or this divides by
// zero. The span must also not exceed range, because a factor of 0 would make the division in
// OptimiseControlsFromRecord() fail.
int BarFactor(const QSlider* bar, int range) { return range / (bar->maximum() - bar->minimum()); }
// Maps the type shown in the combo box to an export code. The match is exact and case sensitive,
// and any other text, an empty one included, falls through to PNG.
int FormatCode(const QString& type) {
  if (type == "BMP") return entrytools::kFormatBmp;
  if (type == "TIFF") return entrytools::kFormatTiff;
  if (type == "TGA") return entrytools::kFormatTga;
  return entrytools::kFormatPng;
}
}  // namespace

// ------------------------------------------------------------------------------------------------
// 结果导出

void TForm3::RadioButton2Click() {
  // RadioButton2 is the JPEG choice, so the quality controls come alive while the image type, its
  // TIFF options and the PNG transparency box are put out of reach.
  lbQuality->setEnabled(true);
  seQuality->setEnabled(true);
  cbImgetype->setEnabled(false);
  btnOption->setEnabled(false);
  cbTransparent->setVisible(false);
}

void TForm3::RadioButton1Click() {
  lbQuality->setEnabled(false);
  seQuality->setEnabled(false);
  cbImgetype->setEnabled(true);
  // Whether the TIFF options and the transparency box apply depends on the type already selected,
  // so the type handler is run here rather than repeating its tests.
  cbImgetypeChange();
}

// Reads RadioButton1 as well as the combo text, so the radio button must already hold its new
// state when this runs. TIFF enables the options button; PNG shows the transparency box.
void TForm3::cbImgetypeChange() {
  btnOption->setEnabled(cbImgetype->currentText() == "TIFF");
  cbTransparent->setVisible(RadioButton1->isChecked() && cbImgetype->currentText() == "PNG");
}

void TForm3::btnOptionClick() {
  TfrmTifOption options(this);
  options.exec();
  // A code of 0 is what a cancelled dialog leaves behind, so the previous tiffOption survives a
  // cancel.
  if (options.optionCode != 0) tiffOption = options.optionCode;
}

void TForm3::SpeedButton1Click() {
  TForm4 picker(this);
  picker.exec();
  // An empty folder means the picker was cancelled or closed without a selection; the typed path
  // is then kept.
  if (!picker.chosenFolder.empty()) Edit6->setText(QString::fromStdString(picker.chosenFolder));
}

void TForm3::btnResultSaveClick() {
  // JPEG quality and format share one number: quality sits above the low four bits, which hold 3.
  // Quality 80 gives 80 * 16 + 3 = 1283. Other formats store one common marker, so the type picked
  // in the combo box is not remembered here.
  settings.exportFormat = RadioButton2->isChecked() ? seQuality->value() * 16 + 3
                                                    : records::SettingRecord::kExportOtherFormat;
  // The record holds the folder as GBK bytes, while the edit holds Unicode, so it is converted on
  // the way in.
  settings.SetExportFolder(ToGbk(Edit6->text()));
  settings.clearAfterExport = CheckBox1->isChecked();
  settings.renumberOnExport = cbReNaming->isChecked();
  settings.exportData = rbPic->isChecked() ? 0 : 1;
  records::SaveSettings(Folder(), settings);
}

// Resets the export controls alone; the record and the saved settings stay as they are until
// btnResultSaveClick() runs.
void TForm3::btnResultDefaultClick() {
  RadioButton2->setChecked(true);
  // setChecked() does not emit clicked(), so the handler is called by hand to bring the dependent
  // controls into line.
  RadioButton2Click();
  seQuality->setValue(80);
  Edit6->setText("FinPic");
  cbReNaming->setChecked(false);
  CheckBox1->setChecked(true);
}

// Runs the export from what the controls show now, not from the saved export settings. The call
// does not return until the export is over, and the callback keeps the dialog painted meanwhile.
void TForm3::suitempButton1Click() {
  entrytools::ExportChoice choice;
  choice.targetGbk = ToGbk(Edit6->text());
  choice.jpeg = RadioButton2->isChecked();
  choice.quality = seQuality->value();
  choice.format = FormatCode(cbImgetype->currentText());
  choice.tiffOption = tiffOption;
  choice.transparent = cbTransparent->isChecked() && cbImgetype->currentText() == "PNG";
  // The renumber box counts only while it is visible, so a tick left in a hidden box has no
  // effect.
  choice.renumber = cbReNaming->isVisible() && cbReNaming->isChecked();
  choice.clearAfter = CheckBox1->isChecked();
  // A full export needs three things at once: digitalMode 0, a custom table in use, and the unit
  // radio button selected.
  choice.full = settings.digitalMode == 0 && settings.customTable != 0 && rbUnit->isChecked();
  ProgressBar1->setValue(0);
  const entrytools::ExportReport report = entrytools::RunResultExport(
      Folder(), choice, [this](int done, int total) {
        // A maximum of 0 would turn the bar into Qt's endless busy indicator, so an empty job
        // still gets a maximum of 1.
        ProgressBar1->setMaximum(std::max(total, 1));
        ProgressBar1->setValue(done);
        // Lets the bar repaint during the export. User input is held back, so a click cannot start
        // a second export or close the dialog from inside this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  // With no photos the bar is forced to 0 of 1, which shows as empty whatever the callback last
  // set.
  if (report.photos == 0) {
    ProgressBar1->setMaximum(1);
    ProgressBar1->setValue(0);
  }
  // The flag is only raised here, so a later export that clears nothing does not undo an earlier
  // one that did.
  if (report.cleared) cleared = 1;
  // A general error takes precedence over the count of failed photos, so at most one message
  // appears.
  if (!report.error.empty()) {
    Message(report.error, true);
  } else if (report.failed > 0) {
    Message("有 " + std::to_string(report.failed) + " 张像片未能导出, 其工作文件已保留.");
  }
}

// ------------------------------------------------------------------------------------------------
// 像片优化

void TForm3::SetBkColour(int colour) {
  bkColour = colour;
  // Colours are packed with red in the low byte, then green, then blue. 0xFF8080 therefore splits
  // into red 0x80, green 0x80 and blue 0xFF, a light blue that name() writes as #8080ff.
  const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  edtBKColor->setStyleSheet(QString("background: %1;").arg(c.name()));
}

// Brings the background controls into line with the check boxes and radio buttons. Besides being a
// click handler it is called after controls are set from code, as the last step.
void TForm3::chbBKClick() {
  const bool on = chbBK->isChecked();
  rgBK->setEnabled(on);
  rabAverage->setEnabled(on);
  rabShade->setEnabled(on);
  chbBlur->setEnabled(on);
  btSelectColor->setEnabled(on);
  // Each spin box needs both the main background switch and its own choice to be on.
  seAverage->setEnabled(on && rabAverage->isChecked());
  seShade->setEnabled(on && rabShade->isChecked());
  seBlur->setEnabled(on && chbBlur->isChecked());
  // The edit serves as a colour swatch, so it stays disabled even when background replacement is
  // on.
  edtBKColor->setEnabled(false);
}

void TForm3::btSelectColorClick() {
  const QColor current(bkColour & 0xFF, (bkColour >> 8) & 0xFF, (bkColour >> 16) & 0xFF);
  const QColor chosen = QColorDialog::getColor(current, this);
  // A cancelled colour dialog returns an invalid colour, which leaves bkColour alone. Shifts bind
  // tighter than |, so this packs red, green and blue in the order SetBkColour() unpacks them.
  if (chosen.isValid()) SetBkColour(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
}

// Loads the record into the controls. OptimiseControlsToRecord() goes the other way and has to use
// the same slider factors.
void TForm3::OptimiseControlsFromRecord() {
  (settings.bgGradient != 0 ? rabShade : rabAverage)->setChecked(true);
  chbBlur->setChecked(settings.blurEdge != 0);
  chbBK->setChecked(settings.bgReplace != 0);
  chbAutoContrast->setChecked(settings.autoContrast != 0);
  chbWhiteNotOptimize->setChecked(settings.whiteNoOptimize != 0);
  cbSetContrast->setChecked(settings.contrastAdjust != 0);
  rgAutoContrast->setEnabled(settings.contrastAdjust != 0);
  SetBkColour(settings.bgColour);
  // Integer division drops what a slider step cannot show: with a factor of 10, a stored -15
  // becomes position -1 and would be written back as -10.
  tbLightness->setValue(settings.lightness / BarFactor(tbLightness, 200));
  tbBrightness->setValue(settings.brightness / BarFactor(tbBrightness, 100));
  seAverage->setValue(settings.similarity);
  seShade->setValue(settings.shadeSteps);
  seBlur->setValue(settings.blurWidth);
  seGrey->setValue(settings.greyTolerance);
  // Must come last, since it derives the enabled states from the check marks set above.
  chbBKClick();
}

// Copies the controls into the in-memory record without saving it. The white-photo switch and the
// grey tolerance are left out: suiButton1Click() adds them before saving, and btnApplyClick()
// passes them straight to the run.
void TForm3::OptimiseControlsToRecord() {
  settings.bgReplace = chbBK->isChecked();
  settings.contrastAdjust = cbSetContrast->isChecked();
  settings.autoContrast = chbAutoContrast->isChecked();
  settings.blurEdge = chbBlur->isChecked();
  settings.bgColour = bkColour;
  settings.lightness = tbLightness->value() * BarFactor(tbLightness, 200);
  settings.brightness = tbBrightness->value() * BarFactor(tbBrightness, 100);
  settings.bgGradient = rabShade->isChecked();
  settings.shadeSteps = seShade->value();
  settings.blurWidth = seBlur->value();
  settings.similarity = seAverage->value();
}

bool TForm3::OptimiseRunning() const { return optimise_ && optimise_->Running(); }

void TForm3::StopOptimisation() {
  // Blocks until the worker has ended, unlike the RequestStop() used by the button, which leaves
  // the dialog responsive.
  if (optimise_) optimise_->StopAndJoin();
}

void TForm3::btnApplyClick() {
  // The caption doubles as the button's state: while it reads "stop", a press asks the run to
  // stop. The two captions must match letter for letter wherever they are set or compared.
  if (btnApply->text() == U("停止优化")) {
    stopRequested = 1;
    if (optimise_) optimise_->RequestStop();
    btnApply->setText(U("批量优化"));
    return;
  }
  OptimiseControlsToRecord();
  entrytools::OptimiseOptions o;
  o.bgReplace = settings.bgReplace;
  o.bgGradient = settings.bgGradient;
  o.shadeSteps = settings.shadeSteps;
  o.similarity = settings.similarity;
  o.bgColour = settings.bgColour;
  o.blurEdge = settings.blurEdge;
  o.blurWidth = settings.blurWidth;
  o.contrastAdjust = settings.contrastAdjust;
  o.autoContrast = settings.autoContrast;
  o.lightness = settings.lightness;
  o.brightness = settings.brightness;
  o.whiteNoOptimize = chbWhiteNotOptimize->isChecked();
  o.greyTolerance = seGrey->value();
  // The run object is created once and reused for later batches, so the folder is the one in force
  // at the first press. Its callbacks capture this and touch widgets, so they must run on the GUI
  // thread and not outlive the dialog.
  if (!optimise_) {
    optimise_ = std::make_unique<entrytools::OptimiseRun>(Folder());
    optimise_->barPosition = [this](int p) { proOptimize->setValue(p); };
    optimise_->label = [this](const std::string& text) { lbOp->setText(QString::fromStdString(text)); };
    optimise_->finished = [this] {
      btnApply->setText(U("批量优化"));
      if (browseAll) browseAll();
    };
  }
  proOptimize->setValue(0);
  // The caption changes before Start() so that a finished callback, however early, has the last
  // word on it.
  btnApply->setText(U("停止优化"));
  stopRequested = 0;
  // Start() returning false means no batch began, so the caption goes back at once; finished
  // cannot be relied on to do it.
  if (!optimise_->Start(o)) btnApply->setText(U("批量优化"));
}

void TForm3::btnCancelClick() {
  proOptimize->setValue(0);
  const int count = entrytools::RestoreBackups(Folder(), [this](int p) { proOptimize->setValue(p); });
  // A count of 0 means nothing was put back, so the photo list is not refreshed either.
  if (count == 0) {
    Message("没有需要优化的图片!");
    return;
  }
  Message("全部图片已还原到上次优化之前!");
  if (browseAll) browseAll();
}

void TForm3::suiButton1Click() {
  OptimiseControlsToRecord();
  // These two fields are not covered by OptimiseControlsToRecord(), so they are taken here. The
  // whole record is then written, including export fields as they last stood in memory.
  settings.whiteNoOptimize = chbWhiteNotOptimize->isChecked();
  settings.greyTolerance = seGrey->value();
  records::SaveSettings(Folder(), settings);
}

// Sets record and controls together but saves nothing; suiButton1Click() does that.
void TForm3::btnDefaultSetClick() {
  settings.bgReplace = 0;
  settings.autoContrast = 1;
  settings.blurEdge = 1;
  settings.bgColour = 0xFF8080;
  settings.lightness = -10;
  settings.brightness = 20;
  settings.bgGradient = 0;
  settings.similarity = 50;
  settings.shadeSteps = 8;
  settings.blurWidth = 4;
  rabAverage->setChecked(true);
  chbBK->setChecked(false);
  chbAutoContrast->setChecked(true);
  cbSetContrast->setChecked(true);
  rgAutoContrast->setEnabled(true);
  chbBlur->setChecked(true);
  SetBkColour(0xFF8080);
  // Slider positions are the record values divided by BarFactor(): -1 stands for -10 and 4 for 20
  // on sliders spanning 20 steps.
  tbLightness->setValue(-1);
  tbBrightness->setValue(4);
  seAverage->setValue(50);
  seBlur->setValue(4);
  seShade->setValue(8);
  chbBKClick();
}

// accept(), reject() and the window's close button all end up here, so this one override covers
// each way out.
void TForm3::done(int result) {
  // A batch optimisation in progress is stopped and waited for before the dialog goes.
  StopOptimisation();
  QDialog::done(result);
}

// ------------------------------------------------------------------------------------------------
// TForm4, TfrmTifOption

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(U("选择目录"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(U("驱动器"), this));
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady()) DriveComboBox1->addItem(volume.rootPath());
  // The root entry is added if the list of volumes lacks it, so the findText() on the next line
  // cannot return -1.
  if (DriveComboBox1->findText("/") < 0) DriveComboBox1->insertItem(0, "/");
  DriveComboBox1->setCurrentIndex(DriveComboBox1->findText("/"));
  v->addWidget(DriveComboBox1);
  v->addWidget(new QLabel(U("目录"), this));
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setRootPath("/");
  DirectoryListBox1 = new QTreeView(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setModel(model_);
  // Columns after the first hold size, type and date, which are of no use when picking a folder.
  for (int c = 1; c < model_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
  DirectoryListBox1->header()->hide();
  const QString start = QString::fromStdString(platform::ProgramFolder());
  // The tree opens at the program folder, although the drive box starts on the root.
  DirectoryListBox1->setCurrentIndex(model_->index(start));
  DirectoryListBox1->scrollTo(model_->index(start));
  v->addWidget(DirectoryListBox1, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定"), this);
  ok->setObjectName("suitempButton1");
  auto* cancel = new QPushButton(U("取消"), this);
  cancel->setObjectName("suitempButton2");
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  v->addLayout(buttons);
  // activated() fires on a user's choice and not on setCurrentIndex(), so code can change the
  // drive box without moving the tree.
  connect(DriveComboBox1, &QComboBox::activated, this, [this] { suitempDriveComboBox1Change(); });
  connect(ok, &QPushButton::clicked, this, [this] { suitempButton1Click(); });
  connect(cancel, &QPushButton::clicked, this, [this] { suitempButton2Click(); });
  resize(420, 460);
}

void TForm4::suitempDriveComboBox1Change() {
  const QModelIndex root = model_->index(DriveComboBox1->currentText());
  DirectoryListBox1->setCurrentIndex(root);
  DirectoryListBox1->expand(root);
  DirectoryListBox1->scrollTo(root);
}

void TForm4::suitempButton1Click() {
  const QModelIndex current = DirectoryListBox1->currentIndex();
  // With nothing selected the dialog still accepts but leaves the folder empty, which the caller
  // treats like a cancel.
  chosenFolder = current.isValid() ? model_->filePath(current).toStdString() : std::string();
  accept();
}

void TForm4::suitempButton2Click() {
  chosenFolder.clear();
  reject();
}

// Builds the encoding choices. The four radio buttons share the group box as parent, which makes
// them mutually exclusive.
TfrmTifOption::TfrmTifOption(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTifOption");
  setWindowTitle(U("Tiff选项"));
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox(U("编码选项"), this);
  auto* g = new QVBoxLayout(group);
  btnNone = new QRadioButton("None", group);
  btnFax = new QRadioButton("Fax", group);
  btnJpeg = new QRadioButton("Jpeg", group);
  btnPack = new QRadioButton("Packbits", group);
  btnNone->setObjectName("btnNone");
  btnFax->setObjectName("btnFax");
  btnJpeg->setObjectName("btnJpeg");
  btnPack->setObjectName("btnPack");
  btnNone->setChecked(true);
  for (QRadioButton* b : {btnNone, btnFax, btnJpeg, btnPack}) g->addWidget(b);
  auto* q = new QHBoxLayout;
  lbQuality = new QLabel(U("品质"), group);
  seQuality = new QSpinBox(group);
  seQuality->setObjectName("seQuality");
  seQuality->setRange(1, 100);
  seQuality->setValue(80);
  q->addWidget(lbQuality);
  q->addWidget(seQuality);
  g->addLayout(q);
  // Matches the initial choice of None, since quality applies to Jpeg alone.
  lbQuality->setEnabled(false);
  seQuality->setEnabled(false);
  v->addWidget(group);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(U("确定"), this);
  ok->setObjectName("btnOk");
  auto* cancel = new QPushButton(U("取消"), this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  v->addLayout(buttons);
  // toggled() fires both when Jpeg is chosen and when another button replaces it, so the quality
  // box is also switched off again.
  connect(btnJpeg, &QRadioButton::toggled, this, [this] { btnJpegClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmTifOption::btnJpegClick() {
  lbQuality->setEnabled(btnJpeg->isChecked());
  seQuality->setEnabled(btnJpeg->isChecked());
}

void TfrmTifOption::btnOkClick() {
  if (btnFax->isChecked())
    optionCode = entrytools::kTiffFax;
  else if (btnJpeg->isChecked())
    optionCode = entrytools::TiffJpegOption(seQuality->value());
  else if (btnPack->isChecked())
    optionCode = entrytools::kTiffPackbits;
  else
    optionCode = entrytools::kTiffNone;
  accept();
}

void TfrmTifOption::btnCancelClick() {
  // 0 is the sign for "no change" that btnOptionClick() tests for.
  optionCode = 0;
  reject();
}
