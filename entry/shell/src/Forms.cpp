// Forms.cpp - the photo correction dialog TfrmModifyPic and the re-import dialog TfrmTrans.
#include "shell/Forms.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "qt_text.h"
#include "tools/naming_rules.h"
#include "tools/photo_files.h"

namespace {
using shelltext::U;
using shelltext::FromGbk;
using shelltext::ToGbk;
using shelltext::Named;
// Turns a blue-green-red bitmap into Qt's red-green-blue order: a pixel stored as 10, 20, 30 comes
// out as 30, 20, 10. Rows are addressed one at a time because QImage pads scan lines to four
// bytes, so a 3 pixel row takes 12 bytes, not 9.
QImage ToImage(const C24BitMap& bitmap) {
  QImage image(bitmap.width, bitmap.height, QImage::Format_RGB888);
  for (int y = 0; y < bitmap.height; ++y) {
    const uint8_t* from = bitmap.Row(y);
    uint8_t* to = image.scanLine(y);
    for (int x = 0; x < bitmap.width; ++x) {
      to[x * 3] = from[x * 3 + 2];
      to[x * 3 + 1] = from[x * 3 + 1];
      to[x * 3 + 2] = from[x * 3];
    }
  }
  return image;
}
}  // namespace

// ------------------------------------------------------------------------------------------------
// TfrmModifyPic

TfrmModifyPic::TfrmModifyPic(QWidget* parent) : QDialog(parent) {
  setObjectName("frmModifyPic");
  setWindowTitle(U("修改框"));
  // Gives the form a usable record before FormShow() reads sizes and options from it.
  settings = records::SettingRecord::Defaults();
  auto* h = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  imgOriginal = Named(new QLabel(this), "imgOriginal");
  // The width is fixed and ShowLeft() derives the height from it, so the label always has the
  // shape of the picture it shows.
  imgOriginal->setFixedWidth(entrytools::kDisplayWidth);
  imgOriginal->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  imgOriginal->setMouseTracking(true);
  // The label is a plain QLabel, so its mouse events are caught by eventFilter() and passed to the
  // crop handlers.
  imgOriginal->installEventFilter(this);
  left->addWidget(imgOriginal);
  cbRatio = Named(new QCheckBox(U("按比例裁剪"), this), "cbRatio");
  cbRatio->setChecked(true);
  btnCut = Named(new QPushButton(U("裁剪"), this), "btnCut");
  auto* cutRow = new QHBoxLayout;
  cutRow->addWidget(cbRatio);
  cutRow->addWidget(btnCut);
  left->addLayout(cutRow);
  auto* turns = new QGridLayout;
  // Builds one of the turn buttons. They are checkable and auto-exclusive under the same parent,
  // so pressing one releases the others and the last turn chosen stays visible.
  auto turnButton = [this](const char* name, const char* text) {
    auto* b = Named(new QToolButton(this), name);
    b->setText(U(text));
    b->setToolTip(U(text));
    b->setCheckable(true);
    b->setAutoExclusive(true);
    return b;
  };
  btnLeftRol90 = turnButton("btnLeftRol90", "左转90度");
  btnRightRol90 = turnButton("btnRightRol90", "右转90度");
  btnLeftRol180 = turnButton("btnLeftRol180", "左转180度");
  btnNotRol = turnButton("btnNotRol", "保持原来位置");
  turns->addWidget(btnLeftRol90, 0, 0);
  turns->addWidget(btnRightRol90, 0, 1);
  turns->addWidget(btnLeftRol180, 1, 0);
  turns->addWidget(btnNotRol, 1, 1);
  edtDegree = Named(new QLineEdit("0", this), "edtDegree");
  suiButton2 = Named(new QPushButton(U("旋转"), this), "suiButton2");
  turns->addWidget(edtDegree, 2, 0);
  turns->addWidget(suiButton2, 2, 1);
  left->addLayout(turns);
  left->addStretch(1);
  h->addLayout(left);

  auto* middle = new QVBoxLayout;
  imgModify = Named(new QLabel(this), "imgModify");
  imgModify->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  imgModify->setMinimumSize(237, 330);
  middle->addWidget(imgModify);
  auto* nameRow = new QHBoxLayout;
  edtFileName = Named(new QLineEdit(this), "edtFileName");
  Button2 = Named(new QPushButton(U("存盘"), this), "Button2");
  suiButton3 = Named(new QPushButton(U("另存为"), this), "suiButton3");
  nameRow->addWidget(edtFileName, 1);
  nameRow->addWidget(Button2);
  nameRow->addWidget(suiButton3);
  middle->addLayout(nameRow);
  middle->addStretch(1);
  h->addLayout(middle, 1);

  auto* right = new QVBoxLayout;
  cbSetContrast = Named(new QCheckBox(U("对比度调整"), this), "cbSetContrast");
  right->addWidget(cbSetContrast);
  rgContrast = Named(new QGroupBox(this), "rgContrast");
  {
    auto* g = new QGridLayout(rgContrast);
    chbAutoContrast = Named(new QCheckBox(U("自动调整"), rgContrast), "chbAutoContrast");
    g->addWidget(chbAutoContrast, 0, 0, 1, 2);
    tbLightness = Named(new QSlider(Qt::Horizontal, rgContrast), "tbLightness");
    // One step here is 10 units in the record, so -10 to 10 covers -100 to 100. The brightness
    // slider below uses 5 units a step, so 0 to 20 covers 0 to 100. FormShow() and
    // suiButton1Click() have these factors written in and must change along with the ranges.
    tbLightness->setRange(-10, 10);
    tbBrightness = Named(new QSlider(Qt::Horizontal, rgContrast), "tbBrightness");
    tbBrightness->setRange(0, 20);
    g->addWidget(new QLabel(U("明暗度"), rgContrast), 1, 0);
    g->addWidget(tbLightness, 1, 1);
    g->addWidget(new QLabel(U("鲜艳度"), rgContrast), 2, 0);
    g->addWidget(tbBrightness, 2, 1);
  }
  right->addWidget(rgContrast);
  chbBK = Named(new QCheckBox(U("背景替换"), this), "chbBK");
  right->addWidget(chbBK);
  rgBK = Named(new QGroupBox(this), "rgBK");
  {
    auto* g = new QGridLayout(rgBK);
    rabAverage = Named(new QRadioButton(U("均匀背景"), rgBK), "rabAverage");
    rabShade = Named(new QRadioButton(U("渐变背景"), rgBK), "rabShade");
    seAverage = Named(new QSpinBox(rgBK), "seAverage");
    seAverage->setRange(10, 80);
    seShade = Named(new QSpinBox(rgBK), "seShade");
    seShade->setRange(5, 30);
    chbBlur = Named(new QCheckBox(U("边缘柔化"), rgBK), "chbBlur");
    seBlur = Named(new QSpinBox(rgBK), "seBlur");
    seBlur->setRange(0, 6);
    btSelectColor = Named(new QPushButton(U("替换颜色"), rgBK), "btSelectColor");
    edtBKColor = Named(new QLineEdit(rgBK), "edtBKColor");
    // Acts as a colour swatch painted by SetBkColour(), not as an input.
    edtBKColor->setEnabled(false);
    g->addWidget(rabAverage, 0, 0);
    g->addWidget(seAverage, 0, 1);
    g->addWidget(rabShade, 1, 0);
    g->addWidget(seShade, 1, 1);
    g->addWidget(chbBlur, 2, 0);
    g->addWidget(seBlur, 2, 1);
    g->addWidget(btSelectColor, 3, 0);
    g->addWidget(edtBKColor, 3, 1);
  }
  right->addWidget(rgBK);
  auto* actions = new QHBoxLayout;
  btnOptimize = Named(new QPushButton(U("优化"), this), "btnOptimize");
  btnCancel = Named(new QPushButton(U("还原"), this), "btnCancel");
  suiButton1 = Named(new QPushButton(U("保存设置"), this), "suiButton1");
  for (QPushButton* b : {btnOptimize, btnCancel, suiButton1}) actions->addWidget(b);
  right->addLayout(actions);
  right->addStretch(1);
  h->addLayout(right);

  connect(btnCut, &QPushButton::clicked, this, [this] { suitempButton1Click(); });
  // Negative angles turn left and positive ones right, the same sign rule a typed angle follows in
  // suiButton2Click().
  connect(btnLeftRol90, &QToolButton::clicked, this, [this] { Turn(-90); });
  connect(btnRightRol90, &QToolButton::clicked, this, [this] { Turn(90); });
  connect(btnLeftRol180, &QToolButton::clicked, this, [this] { Turn(180); });
  connect(btnNotRol, &QToolButton::clicked, this, [this] { Turn(0); });
  connect(suiButton2, &QPushButton::clicked, this, [this] { suiButton2Click(); });
  // The check boxes use clicked(), which code does not trigger. The sliders below use
  // valueChanged(), which setValue() does trigger; that is why PreviewContrast() tests ready_.
  connect(cbSetContrast, &QCheckBox::clicked, this, [this] { PreviewContrast(); });
  connect(chbAutoContrast, &QCheckBox::clicked, this, [this] { chbAutoContrastClick(); });
  connect(tbLightness, &QSlider::valueChanged, this, [this] { PreviewContrast(); });
  connect(tbBrightness, &QSlider::valueChanged, this, [this] { PreviewContrast(); });
  // All four controls decide which background fields are usable, so they share one handler that
  // works the states out afresh.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{chbBK, rabAverage, rabShade, chbBlur})
    connect(b, &QAbstractButton::clicked, this, [this] { chbBKClick(); });
  connect(btSelectColor, &QPushButton::clicked, this, [this] { btSelectColorClick(); });
  connect(btnOptimize, &QPushButton::clicked, this, [this] { btnOptimizeClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(suiButton1, &QPushButton::clicked, this, [this] { suiButton1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { suitempButton2Click(); });
  connect(suiButton3, &QPushButton::clicked, this, [this] { suiButton3Click(); });
}

TfrmModifyPic::~TfrmModifyPic() {
  // photo_ is null if FormShow() was not called or failed. done() may have closed it already, so
  // Close() has to accept a second call.
  if (photo_) photo_->Close();
}

// Falls back to the program folder when exeDir is empty. One trailing slash is removed, so
// "/data/shop/" becomes "/data/shop".
std::string TfrmModifyPic::Folder() const {
  return exeDir.empty() ? platform::ProgramFolder()
                        : (exeDir.back() == '/' ? exeDir.substr(0, exeDir.size() - 1) : exeDir);
}

void TfrmModifyPic::SetBkColour(int colour) {
  bkColour = colour;
  // Red is the low byte and blue the third: 0x0000FF is pure red, 0xFF0000 pure blue.
  const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  edtBKColor->setStyleSheet(QString("background: %1;").arg(c.name()));
}

// Opens photoName and fills the form from settings; both must be set beforehand. On false there is
// no photo and photo_ is null, so the handlers that work on the picture return at once.
bool TfrmModifyPic::FormShow() {
  saved = false;
  // Held false while the controls are filled, so the sliders' change signals do not each render a
  // preview of a half-loaded form.
  ready_ = false;
  photo_ = std::make_unique<entrytools::PhotoCorrection>();
  if (!photo_->Open(Folder(), photoName, settings.photoWidth, settings.photoHeight)) {
    photo_.reset();
    return false;
  }
  ShowLeft(ToImage(photo_->Display()));
  ShowRight();
  edtFileName->setText(FromGbk(photoName));
  edtDegree->setText("0");
  // Forgets any crop selection from an earlier photo. The scale and ratio are filled in at the
  // next mouse press.
  drag_ = {};
  drag_.controlWidth = imgOriginal->width();
  drag_.controlHeight = display_.height();
  (settings.bgGradient != 0 ? rabShade : rabAverage)->setChecked(true);
  chbBlur->setChecked(settings.blurEdge != 0);
  chbBK->setChecked(settings.bgReplace != 0);
  SetBkColour(settings.bgColour);
  // Record units to slider steps: -10 becomes -1 here, and 20 becomes 4 on the next line.
  // Remainders are dropped.
  tbLightness->setValue(settings.lightness / 10);
  tbBrightness->setValue(settings.brightness / 5);
  cbSetContrast->setChecked(settings.contrastAdjust != 0);
  // With ready_ still false this does no more than enable or disable the contrast group; the
  // right-hand picture stays as ShowRight() painted it.
  PreviewContrast();
  chbAutoContrast->setChecked(settings.autoContrast != 0);
  seAverage->setValue(settings.similarity);
  seShade->setValue(settings.shadeSteps);
  seBlur->setValue(settings.blurWidth);
  btnNotRol->setChecked(true);
  // setChecked() does not emit clicked(), so the background fields are brought into line by hand.
  chbBKClick();
  ready_ = true;
  return true;
}

// Keeps the picture as display_, the unmarked copy from which the crop frame is redrawn, and fits
// the label to it. A 600 x 800 picture in a label 300 wide gets a height of 800 * 300 / 600 = 400.
// The lower limits of 1 prevent a division by zero and a label of no height.
void TfrmModifyPic::ShowLeft(const QImage& picture) {
  display_ = picture;
  imgOriginal->setFixedHeight(std::max(1, picture.height() * imgOriginal->width() / std::max(1, picture.width())));
  imgOriginal->setPixmap(QPixmap::fromImage(picture.scaled(imgOriginal->width(), imgOriginal->height())));
}

void TfrmModifyPic::ShowRight() {
  if (!photo_) return;
  imgModify->setPixmap(QPixmap::fromImage(ToImage(photo_->Shown())));
}

// Collects what the controls show for Preview() and Optimise(). The sliders are passed as raw
// positions, not in the record's units of 10 and 5.
entrytools::CorrectionOptions TfrmModifyPic::Options() const {
  entrytools::CorrectionOptions o;
  o.contrast = cbSetContrast->isChecked();
  o.autoContrast = chbAutoContrast->isChecked();
  o.lightnessPosition = tbLightness->value();
  o.brightnessPosition = tbBrightness->value();
  o.background = chbBK->isChecked();
  o.gradient = rabShade->isChecked();
  o.blur = chbBlur->isChecked();
  o.colour = bkColour;
  o.blurWidth = seBlur->value();
  o.shadeSteps = seShade->value();
  o.similarity = seAverage->value();
  return o;
}

bool TfrmModifyPic::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgOriginal) {
    // The cast is made before the event type is known, so the pointer may be used only inside the
    // mouse cases below.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        imgOriginalMouseDown(mouse->position().toPoint().x(), mouse->position().toPoint().y());
        break;
      case QEvent::MouseMove:
        imgOriginalMouseMove(mouse->position().toPoint().x(), mouse->position().toPoint().y());
        break;
      case QEvent::MouseButtonRelease:
        imgOriginalMouseUp(mouse->position().toPoint().x(), mouse->position().toPoint().y());
        break;
      // Qt sends press, release, double click, release for a double click, so imgOriginalMouseUp()
      // still runs once after this case.
      case QEvent::MouseButtonDblClick:
        imgOriginalDblClick();
        break;
      default:
        break;
    }
  }
  // The event is passed on after handling, so the label's own behaviour is unaffected.
  return QDialog::eventFilter(watched, event);
}

// Refreshes the geometry before the drag starts, because a turn may have changed the picture's
// shape. Scales are picture pixels per label pixel: 600 across a 300 wide label gives 2.0.
void TfrmModifyPic::imgOriginalMouseDown(int x, int y) {
  drag_.sx = double(display_.width()) / std::max(1, imgOriginal->width());
  drag_.sy = double(display_.height()) / std::max(1, imgOriginal->height());
  drag_.controlWidth = imgOriginal->width();
  drag_.controlHeight = imgOriginal->height();
  // Height over width of the print size, so 300 x 400 gives 1.33. A width of 0 falls back to a
  // square rather than dividing by zero.
  drag_.ratio = settings.photoWidth == 0 ? 1.0 : double(settings.photoHeight) / settings.photoWidth;
  // Read at the press, so changing the box affects the next drag and not one under way.
  drag_.lockRatio = cbRatio->isChecked();
  drag_.MouseDown(x, y);
}

// Mouse tracking delivers moves without a button held, so drag_ decides whether there is a frame
// to draw; an empty result leaves the picture alone.
void TfrmModifyPic::imgOriginalMouseMove(int x, int y) {
  const auto rect = drag_.MouseMove(x, y);
  if (!rect) return;
  // The frame goes on a copy, or each move would leave its rectangle behind in display_. It is
  // drawn before scaling, so its corners are in picture pixels, not label pixels.
  QImage picture = display_.copy();
  {
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint((*rect)[0], (*rect)[1]), QPoint((*rect)[2], (*rect)[3])));
  }
  imgOriginal->setPixmap(QPixmap::fromImage(picture.scaled(imgOriginal->width(), imgOriginal->height())));
}

void TfrmModifyPic::imgOriginalMouseUp(int x, int y) { drag_.MouseUp(x, y); }

void TfrmModifyPic::imgOriginalDblClick() {
  drag_.DoubleClick();
  // The frame exists only in the label's pixmap, so repainting display_ removes it.
  ShowLeft(display_);
}

void TfrmModifyPic::Turn(int angle) {
  if (!photo_) return;
  // A selection refers to the picture as it was before the turn, so it is dropped and a new one is
  // required before cutting. The right-hand picture is not repainted here.
  drag_.set = false;
  photo_->Turn(angle);
  ShowLeft(ToImage(photo_->Display()));
}

// Takes a whole number of degrees between -100000 and 100000. Text that is not a number, or lies
// outside that range, gives a notice and puts the focus back in the field.
void TfrmModifyPic::suiButton2Click() {
  const auto degrees = entrytools::WholeNumber(edtDegree->text().toStdString());
  if (!degrees || *degrees < -100000 || *degrees > 100000) {
    platform::Notice("请输入一个合法的整数!");
    edtDegree->setFocus();
    return;
  }
  // The remainder keeps the sign of the input: 450 turns by 90, -450 by -90, and 360 by 0.
  Turn(static_cast<int>(*degrees % 360));
}

void TfrmModifyPic::suitempButton1Click() {
  if (!photo_) return;
  // drag_.set marks a finished selection; Turn() clears it, so after a turn the user has to select
  // again.
  if (!drag_.set) {
    platform::Notice("请先选择裁剪区域!");
    return;
  }
  // If the crop fails, the right-hand picture stays as it was.
  if (photo_->Crop(drag_)) ShowRight();
}

void TfrmModifyPic::btnOptimizeClick() {
  if (!photo_) return;
  // A failure is reported, but the right-hand picture is repainted either way to match what photo_
  // now holds.
  if (!photo_->Optimise(Options())) platform::Notice("背景替换失败!");
  ShowRight();
}

void TfrmModifyPic::btnCancelClick() {
  if (!photo_) return;
  // Paints the base picture directly and leaves the controls alone; the next ShowRight() goes back
  // to what Shown() returns.
  imgModify->setPixmap(QPixmap::fromImage(ToImage(photo_->Base())));
}

// Called for each contrast control and each slider step. With contrast switched off it goes back
// to the source picture, so no earlier preview stays on screen.
void TfrmModifyPic::PreviewContrast() {
  // Stands before the ready_ test because FormShow() relies on it while the form is still loading.
  rgContrast->setEnabled(cbSetContrast->isChecked());
  if (!ready_ || !photo_) return;
  if (cbSetContrast->isChecked())
    photo_->Preview(Options());
  else
    photo_->ShowSource();
  ShowRight();
}

void TfrmModifyPic::chbAutoContrastClick() {
  if (ready_ && cbSetContrast->isChecked()) {
    // Each setValue() would otherwise trigger its own preview, the first with one slider old and
    // one new. With signals blocked, the single call at the end renders both at once.
    const QSignalBlocker b1(tbLightness), b2(tbBrightness);
    // Starting points for the two modes: automatic puts the sliders at -2 and 8, which are -20 and
    // 40 in the record; manual puts them at 0 and 10.
    tbLightness->setValue(chbAutoContrast->isChecked() ? -2 : 0);
    tbBrightness->setValue(chbAutoContrast->isChecked() ? 8 : 10);
  }
  PreviewContrast();
}

// A spin box is usable only if background replacement is on and its own option is chosen; the
// swatch stays disabled throughout.
void TfrmModifyPic::chbBKClick() {
  const bool on = chbBK->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{rgBK, rabAverage, rabShade, chbBlur, btSelectColor})
    w->setEnabled(on);
  seAverage->setEnabled(on && rabAverage->isChecked());
  seShade->setEnabled(on && rabShade->isChecked());
  seBlur->setEnabled(on && chbBlur->isChecked());
  edtBKColor->setEnabled(false);
}

void TfrmModifyPic::btSelectColorClick() {
  const QColor current(bkColour & 0xFF, (bkColour >> 8) & 0xFF, (bkColour >> 16) & 0xFF);
  const QColor chosen = QColorDialog::getColor(current, this);
  // An invalid colour means the dialog was cancelled, and the old colour stays.
  if (chosen.isValid()) SetBkColour(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
}

// Writes the controls back in the record's units, the reverse of FormShow(): position -1 is stored
// as -10 and position 4 as 20. Fields without a control here, such as the grey tolerance, keep the
// value they had in settings.
void TfrmModifyPic::suiButton1Click() {
  settings.bgReplace = chbBK->isChecked();
  settings.contrastAdjust = cbSetContrast->isChecked();
  settings.autoContrast = chbAutoContrast->isChecked();
  settings.blurEdge = chbBlur->isChecked();
  settings.bgColour = bkColour;
  settings.lightness = 10 * tbLightness->value();
  settings.brightness = 5 * tbBrightness->value();
  settings.bgGradient = rabShade->isChecked();
  settings.shadeSteps = seShade->value();
  settings.blurWidth = seBlur->value();
  settings.similarity = seAverage->value();
  records::SaveSettings(Folder(), settings);
}

void TfrmModifyPic::suitempButton2Click() {
  if (!photo_) return;
  std::string saved_name;
  // The folder, the old name and the wanted name go in, the latter converted to GBK. The picture
  // itself is written through the callback, and saved_name brings back the name to use from now
  // on.
  const entrytools::RenameResult result = entrytools::CommitCorrection(
      Folder(), photoName, ToGbk(edtFileName->text()),
      [this](const std::string& path) { return photo_->SaveJpeg(path); }, saved_name);
  if (result != entrytools::RenameResult::kSaved) platform::Notice(entrytools::RenameResultText(result));
  // kTableNotUpdated still counts as saved: the notice is shown, but the new name is taken over
  // and the form closes. After any other failure the form stays open with its edits, so the user
  // can try again.
  if (result == entrytools::RenameResult::kSaved || result == entrytools::RenameResult::kTableNotUpdated) {
    photoName = saved_name;
    saved = true;
    accept();
  }
}

void TfrmModifyPic::suiButton3Click() {
  if (!photo_) return;
  QFileDialog dialog(this, U("另存为"), QString::fromStdString(platform::JoinPath(Folder(), "SavePic")),
                     "JPG (*.jpg)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt would check the name as typed, but NormaliseJpegName() may change it afterwards, so the
  // overwrite question is asked below for the final name.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.selectFile(edtFileName->text());
  // Declining to replace a file brings the dialog up again; cancelling it ends the loop with
  // nothing saved.
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const std::string chosen =
        entrytools::NormaliseJpegName(dialog.selectedFiles().front().toStdString());
    if (platform::FileExists(chosen) &&
        platform::ShowPrompt("另存为", platform::FileNameOf(chosen) + "文件已存在。\n要替换它吗？",
                             platform::PromptButtons::kYesNo,
                             platform::PromptIcon::kWarning) != platform::PromptAnswer::kYes)
      continue;
    if (!photo_->SaveJpeg(chosen)) {
      platform::Notice(entrytools::RenameResultText(entrytools::RenameResult::kWriteFailed));
      // A failed write leaves the correction form open, so the work is not lost.
      return;
    }
    // Saving elsewhere also closes the form as saved, but photoName still names the photo that was
    // opened.
    saved = true;
    accept();
    return;
  }
}

void TfrmModifyPic::done(int result) {
  // The photo is closed on every exit through done(), so anything to be saved has to be written
  // before accept() is called.
  if (photo_) photo_->Close();
  QDialog::done(result);
}

// ------------------------------------------------------------------------------------------------
// TfrmTrans

TfrmTrans::TfrmTrans(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTrans");
  setWindowTitle(U("导入像片"));
  auto* v = new QVBoxLayout(this);
  lbInfo = Named(new QLabel(this), "lbInfo");
  lbInfo->setMinimumWidth(320);
  pbProcess = Named(new QProgressBar(this), "pbProcess");
  // Progress is a percentage, and the finished callback in Run() compares against 100, so the two
  // must agree.
  pbProcess->setRange(0, 100);
  btnStop = Named(new QPushButton(U("停止"), this), "btnStop");
  v->addWidget(lbInfo);
  v->addWidget(pbProcess);
  v->addWidget(btnStop, 0, Qt::AlignRight);
  connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
}

// The callbacks capture this, so the worker must be stopped and waited for before the dialog's
// members go.
TfrmTrans::~TfrmTrans() {
  if (run_) {
    run_->Stop();
    run_->Join();
  }
}

// Shows the dialog and returns once the import is over, leaving the number of photos in imported.
// An empty source folder returns at once with 0 and no window.
void TfrmTrans::Run(const std::string& programFolder, const std::string& sourceFolder,
                    const entrytools::ReimportSettings& reimport) {
  lbInfo->clear();
  pbProcess->setValue(0);
  btnStop->setText(U("停止"));
  imported = 0;
  if (sourceFolder.empty()) return;
  run_ = std::make_unique<entrytools::ReimportRun>();
  // The callbacks are set before Start(), so that not even the first report is missed.
  run_->label = [this](const std::string& text) { lbInfo->setText(QString::fromStdString(text)); };
  run_->progress = [this](int p) { pbProcess->setValue(p); };
  run_->finished = [this](int result) {
    // "Done" needs both a zero result and a full bar, so a stopped import that returns 0 keeps the
    // old caption.
    if (result == 0 && pbProcess->value() == 100) btnStop->setText(U("完成"));
    // accept() passes the test in done(), which holds back rejections only, so this is what ends
    // exec(). It counts on the callback arriving while exec() is running.
    accept();
  };
  run_->Start(programFolder, sourceFolder, reimport);
  exec();
  // The worker may still be winding down after its last callback, so the count is read only after
  // it has been joined.
  run_->Join();
  imported = run_->Imported();
}

void TfrmTrans::btnStopClick() {
  // A request only; the window stays until the worker reports that it has finished.
  if (run_) run_->Stop();
}

void TfrmTrans::done(int result) {
  // The window's close asks the worker to stop; the worker ends the dialog when it is through.
  if (run_ && result == QDialog::Rejected) {
    run_->Stop();
    return;
  }
  QDialog::done(result);
}
