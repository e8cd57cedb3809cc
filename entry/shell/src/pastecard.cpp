// pastecard.cpp - the paste-card road of the main window: opening a sheet, locating the card
// (automatically from its header code, or by hand from four crosses), cutting its photos and the
// frame check of batches.
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "bindings/code_reader_bindings.h"
#include "bindings/jpegbmpkit_binding.h"
#include "bindings/levels_binding.h"
#include "imaging/bitmap.h"
#include "imaging/file_enum.h"
#include "imaging/resample.h"
#include "marks/card_marks.h"
#include "pastecard_workers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "readers/DecodePdf417.h"
#include "shell/Form1.h"

namespace fs = std::filesystem;

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }
std::string Gbk(const char* utf8) { return platform::Utf8ToGbkLossy(utf8); }

const std::string& OneInchCode() {
  static const std::string code = Gbk("岚拓1证照");
  return code;
}
const std::string& TwoInchCode() {
  static const std::string code = Gbk("岚拓2证照");
  return code;
}
const std::string& GenericCode() {
  static const std::string code = Gbk("岚拓证照");
  return code;
}

void Ui(std::function<void()> call) { platform::UiDispatcher().Send(std::move(call)); }

bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

void StepBar(QProgressBar* bar) {
  int next = bar->value() + 1;
  if (next >= bar->maximum()) next = 1;
  bar->setValue(next);
}

QImage LoadPicture(const std::string& path) {
  QImage image;
  image.load(QString::fromStdString(path));
  return image.convertToFormat(QImage::Format_RGB32);
}

// Draws the 30 frames onto a picture of pw x ph for a sheet of W x H.
void DrawFrames(QImage& picture, const std::vector<Four_Pt>& quads, int W, int H) {
  if (W <= 0 || H <= 0 || picture.isNull()) return;
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(255, 0, 0), 3));
  painter.setBrush(Qt::NoBrush);
  const double pw = picture.width(), ph = picture.height();
  for (const Four_Pt& q : quads) {
    auto at = [&](const FloatPoint& p) {
      return QPoint(static_cast<int>(pw * p.x / W), static_cast<int>(ph * p.y / H));
    };
    const QPoint polygon[4] = {at(q.pt[0]), at(q.pt[1]), at(q.pt[3]), at(q.pt[2])};
    painter.drawPolygon(polygon, 4);
  }
}

}  // namespace

std::string TForm1::Work(std::string_view relativeGbk) const {
  return platform::JoinPath(Folder(), relativeGbk);
}

int TForm1::SheetWidth() const { return openThread ? openThread->sheetWidth : 0; }
int TForm1::SheetHeight() const { return openThread ? openThread->sheetHeight : 0; }

// ------------------------------------------------------------------------------------------------
// Sheet opening

void TForm1::OpenSheet(const std::string& path) {
  if (settings.customTable != 0) {
    // Collection tables are opened by their own alignment road.
    sheetState = ssOpening;
    batchCardOk = 0;
    ProgressBar1->setValue(1);
    browsing = 0;
    sheetPath = path;
    Edit1->setText(U(path));
    return;
  }
  sheetState = ssOpening;
  crossPatchTaken = {};
  crossPointSet = {};
  browsing = 0;
  sheetPath = path;
  Edit1->setText(U(path));
  platform::WritePrivateProfileString("pic", "LastOpenFile", G(path).c_str(),
                                      Work("regionrect.ini"));
  Image16->setGeometry(124 > suiImagePanel2->width() - 500 ? 10 : 124, 1, 500, 681);
  Image16->show();
  DigitalImg->hide();
  const QString opening = QString::fromUtf8("正在打开") + Edit1->text() + "...";
  Label1->setText(opening);
  Label9->setText(opening);
  Label3->clear();
  Label10->clear();
  Timer1->start();
  CheckBox1->setEnabled(true);
  openThread.reset();
  ProgressBar1->setValue(0);
  openThread = std::make_unique<Wthread>(this, path, settings.rotation);
  ShowSheetView(true);
}

Wthread::Wthread(TForm1* form, std::string sourcePath, uint8_t turn)
    : form_(form), sourcePath_(std::move(sourcePath)), turn_(turn) {
  thread_ = std::thread([this] {
    Execute();
    finished_ = true;
  });
}

Wthread::~Wthread() { pastecard::JoinWorker(thread_, finished_); }

void Wthread::Execute() {
  const std::string tt = form_->Work("tt.dat");
  const std::string preview = form_->Work("test.bmp");
  // A failed conversion must not leave the previous sheet behind.
  std::error_code ec;
  fs::remove(tt, ec);
  fs::remove(preview, ec);

  std::string ext = platform::ExtensionOf(sourcePath_);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".jpg")
    bindings::CallJpgToBmp(G(sourcePath_), G(tt));
  else
    CopyReplacing(sourcePath_, tt);
  bindings::CallIncreaseBpp(G(tt), G(tt), 24);

  if (turn_ <= 2) {
    C24BitMap sheet, turned;
    if (sheet.LoadFromFile(tt)) {
      if (turn_ == 0) sheet.RotateLeft90(turned);
      if (turn_ == 1) sheet.Rotate180(turned);
      if (turn_ == 2) sheet.RotateRight90(turned);
      turned.SaveToFile(tt);
    }
  }
  int W = 0, H = 0;
  if (!GetBmpFileSize(tt, W, H)) W = H = 0;
  sheetWidth = W;
  sheetHeight = H;
  if (W > 0 && H > 0) {
    const long long product = static_cast<long long>(H) * 500;
    const int h = static_cast<int>(static_cast<long double>(product) / W);
    C24BitMap small;
    if (h > 0 && LoadBmpFileScaled(tt, 500, h, small)) small.SaveToFile(preview);
    bindings::LevelColours(G(preview), form_->Folder());
  }

  TForm1* form = form_;
  Ui([form, preview] {
    form->previewPicture = LoadPicture(preview);
    form->Image16->setPixmap(QPixmap::fromImage(form->previewPicture));
    form->Image17->setPixmap(QPixmap::fromImage(form->previewPicture));
    form->Button1->setEnabled(true);
    form->Timer1->stop();
    form->Button10Click();
  });
}

// ------------------------------------------------------------------------------------------------
// Locating

void TForm1::Button10Click() {
  ProgressBar1->setValue(ProgressBar1->maximum());
  const QString opened = U(sheetPath) + QString::fromUtf8("已打开");
  Label1->setText(opened);
  Label9->setText(opened);

  const std::string tt = Work("tt.dat");
  int W = 0, H = 0;
  if (!GetBmpFileSize(tt, W, H)) W = H = 0;
  previewScale = W * 0.002;

  // The header strip, thresholded on its blue byte, and its code.
  const int h = (W * 60) / 500;
  cardKind.clear();
  C24BitMap strip;
  if (W > 0 && h > 0 && CropQuadFromBmpFile(tt, 0, 0, 0, h, W, 0, W, h, strip, 1.0f)) {
    for (int y = 0; y < strip.height; ++y) {
      for (int x = 0; x < strip.width; ++x) {
        uint8_t* p = strip.PixelAt(x, y);
        const uint8_t v = p[0] > 128 ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      }
    }
    const std::string barhead = Work("Barhead.bmp");
    if (strip.SaveToFile(barhead)) {
      std::string text;
      if (bindings::DmDecode(G(barhead), text) >= 1) cardKind = text;
    }
  }
  for (QLabel* image : crossImages) image->clear();

  const std::string preview = Work("test.bmp");
  photoQuads.assign(kSlotCount, Four_Pt::Empty());
  bool known = true;
  if (cardKind == OneInchCode()) {
    ComboBox1->setCurrentIndex(0);
    if (settings.batch) batchCardSize = 1;
    LocateCardPhotos(preview, tt, previewScale, photoQuads, 1);
  } else if (cardKind == TwoInchCode()) {
    ComboBox1->setCurrentIndex(1);
    if (settings.batch) batchCardSize = 2;
    LocateCardPhotos(preview, tt, previewScale, photoQuads, 2);
  } else if (cardKind == GenericCode()) {
    LocateCardPhotosGeneric(preview, tt, previewScale, photoQuads);
  } else {
    known = false;
  }
  if (photoQuads.size() != kSlotCount) photoQuads.resize(kSlotCount, Four_Pt::Empty());

  if (!known) {
    sheetState = ssReady;
    for (Four_Pt& q : photoQuads) q.pt[0].x = Four_Pt::kUnrecognised;
    dragShown = 0;
    SendCardUnknown();
  } else {
    framesShown = 0;
    if (CheckBox1->isChecked()) {
      QImage shown = previewPicture.copy();
      DrawFrames(shown, photoQuads, W, H);
      Image16->setPixmap(QPixmap::fromImage(shown));
      framesShown = 1;
    }
    for (QLabel* image : crossImages) image->clear();
    sheetState = ssReady;
  }
  dragShown = 0;
  previewStream = previewPicture.copy();
  cutSelection.left = -1;
  batchCardOk = 1;
  if (settings.batch && sheetEvent) sheetEvent->Set();
}

void TForm1::Image16MouseDown(int x, int y) {
  if (batchCardOk != 1) return;
  pressPoint = {x, y};
}

void TForm1::Image16Click() {
  if (settings.digitalMode != 0 || settings.customTable != 0) return;
  if (sheetState == ssIdle || Timer1->isActive()) return;
  dragShown = 0;
  const int pictureWidth = previewPicture.width(), pictureHeight = previewPicture.height();
  if (pictureWidth <= 0 || pictureHeight <= 0 || Image16->height() <= 0) return;
  const int X = pressPoint[0];
  const int Y = pictureHeight * pressPoint[1] / Image16->height();
  int cross = 0;
  if (X < 250 && Y < 350) cross = 1;
  else if (X > 250 && Y < 350) cross = 2;
  else if (X < 250 && Y > 350) cross = 3;
  else if (X > 250 && Y > 350) cross = 4;
  if (cross == 0) return;
  const int k = cross - 1;
  const int sx = SheetWidth() * X / pictureWidth;
  const int sy = SheetHeight() * Y / pictureHeight;
  crossPatch[k] = {sx - 50, sy - 50, 100, 100, 0.0f};
  crossPatchTaken[k] = 1;
  crossPointSet[k] = 0;
  C24BitMap patch;
  if (CropRotatedRectFromBmpFile(Work("tt.dat"), sx - 50, sy - 50, 100, 100, 0.0f, patch)) {
    const std::string disp = Work("disp.bmp");
    patch.SaveToFile(disp);
    QPixmap pixmap = QPixmap::fromImage(LoadPicture(disp));
    crossImages[k]->setPixmap(pixmap);
    crossClean[k]->setPixmap(pixmap);
  }
}

void TForm1::CrossMouseDown(int cross, int x, int y) {
  if (cross < 1 || cross > 4) return;
  const int k = cross - 1;
  if (crossClean[k]->pixmap().isNull()) return;
  crossPoint[k] = {x, y};
  QImage marked = crossClean[k]->pixmap().toImage();
  {
    QPainter painter(&marked);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x - 2, y - 2), QPoint(x + 2, y + 2)));
  }
  crossImages[k]->setPixmap(QPixmap::fromImage(marked));
  crossPointSet[k] = 1;
}

namespace pastecard {

void JoinWorker(std::thread& thread, const std::atomic<bool>& finished) {
  if (!thread.joinable()) return;
  if (platform::UiDispatcher().OnUiThread()) {
    while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  thread.join();
}

std::vector<Four_Pt> HandLocateQuads(const std::array<std::array<int, 2>, 4>& c, int cardType) {
  const int X1 = c[0][0], Y1 = c[0][1], X2 = c[1][0], Y2 = c[1][1];
  const long double X3 = c[2][0], Y3 = c[2][1], X4 = c[3][0], Y4 = c[3][1];
  const int Ax = X1 - 316 * (X2 - X1) / 1693;
  const int Ay = Y1 + 316 * (Y1 - Y2) / 1693 + 58 * (X2 - X1) / 1693;
  const int Bx = X2 + 371 * (X2 - X1) / 1693;
  const int By = Y2 - 371 * (Y1 - Y2) / 1693 + 58 * (X2 - X1) / 1693;
  const long double Cx = X3 - (X4 - X3) * 66 / 2257;
  const long double Cy = Y3 + (Y3 - Y4) * 66 / 2257 - (X4 - X3) * 45 / 2257;
  const long double Dx = X4 + (X4 - X3) * 54 / 2257;
  const long double Dy = Y4 - (Y3 - Y4) * 54 / 2257 - (X4 - X3) * 45 / 2257;
  const int n = cardType == 2 ? 5 : 6;
  const int m = cardType == 2 ? 4 : 5;
  std::vector<Four_Pt> quads(kSlotCount);
  const int offsets[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // (k, l) per corner
  for (int j = 0; j < kSlotCount; ++j) {
    const int r = j / 6, col = j % 6;
    if (cardType == 2 && (r == 4 || col == 5)) {
      quads[j] = Four_Pt::Empty();
      continue;
    }
    for (int corner = 0; corner < 4; ++corner) {
      const int F = col + offsets[corner][0], K = r + offsets[corner][1];
      const int Gx = Ax + (Bx - Ax) * F / n;
      const long double I = Cx + (Dx - Cx) * F / n;
      const long double x = Gx + (I - Gx) * K / m;
      const long double N = Ay + (Cy - Ay) * K / m;
      const long double R = By + (Dy - By) * K / m;
      const long double y = N - (N - R) * F / n;
      quads[j].pt[corner] = {static_cast<float>(x), static_cast<float>(y)};
    }
  }
  return quads;
}

}  // namespace pastecard

void TForm1::Button11Click() {
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  dragShown = 0;
  for (int k = 0; k < 4; ++k) {
    if (!crossPatchTaken[k] || !crossPointSet[k]) {
      platform::Notice("请选取四个十字叉并定位其交叉点！");
      return;
    }
  }
  std::array<std::array<int, 2>, 4> centres{};
  for (int k = 0; k < 4; ++k)
    centres[k] = {crossPatch[k].x + crossPoint[k][0], crossPatch[k].y + crossPoint[k][1]};
  int type = 0;
  if (cardKind == OneInchCode()) type = 1;
  else if (cardKind == TwoInchCode()) type = 2;
  else if (ComboBox1->currentText() == QString::fromUtf8("一寸照卡片")) type = 1;
  else if (ComboBox1->currentText() == QString::fromUtf8("二寸照卡片")) type = 2;
  if (type == 0) {
    platform::Notice("请先选择卡片类型！");
    return;
  }
  photoQuads = pastecard::HandLocateQuads(centres, type);
  if (CheckBox1->isChecked()) {
    previewPicture = LoadPicture(Work("test.bmp"));
  }
  DrawFrames(previewPicture, photoQuads, SheetWidth(), SheetHeight());
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
  previewStream = previewPicture.copy();
  framesShown = 0;
}

void TForm1::CheckBox1Click() {
  if (previewPicture.isNull() || sheetState == ssExtracting || sheetState == ssOpening) return;
  framesShown = 0;
  previewPicture = LoadPicture(Work("test.bmp"));
  if (CheckBox1->isChecked()) DrawFrames(previewPicture, photoQuads, SheetWidth(), SheetHeight());
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
}

// ------------------------------------------------------------------------------------------------
// Cutting

bool TForm1::StartCardCut() {
  if (photoQuads.empty() || photoQuads[0].IsEmpty()) {
    if (settings.batch == 0) platform::Notice("定位有问题，请先手工重新定位!");
    return false;
  }
  crossPointSet = {};
  for (QLabel* image : crossImages) image->clear();
  undoCount = 0;
  ProgressBar1->setValue(0);
  if (sheetState == ssExtracted) {
    previewPicture = LoadPicture(Work("test.bmp"));
    Image16->setPixmap(QPixmap::fromImage(previewPicture));
    Image17->setPixmap(QPixmap::fromImage(previewPicture));
    ShowSheetView(true);
    if (platform::ShowPrompt("提示信息", "该图片已经提取，是否继续?", platform::PromptButtons::kYesNo,
                             platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes) {
      ShowSheetView(false);
      return false;
    }
  }
  sheetState = ssExtracting;
  browsing = 0;
  SpeedButton4->setEnabled(false);
  SpeedButton1->setEnabled(false);
  cutNames.assign(kSlotCount, std::string());
  for (int i = 0; i < kThumbCount; ++i) {
    thumbImages[i]->clear();
    thumbImages[i]->setEnabled(false);
    thumbEdits[i]->clear();
  }
  slotUnnamed.assign(kSlotCount, 0);
  pageIndex = 0;
  findMode = 0;
  platform::MakeDirectories(Work("PicCut"));
  cutThread.reset();
  const QString cutting = QString::fromUtf8("正在提取") + U(sheetPath) + "...";
  Label1->setText(cutting);
  Label9->setText(cutting);
  Label3->clear();
  Label10->clear();
  undoRequested = 0;
  cutThread = std::make_unique<PicCutThread>(
      this, photoQuads, sheetPath, settings.autoDeleteBlank,
      PicCutThread::Selection{cutSelection.left, cutSelection.top, cutSelection.right,
                              cutSelection.bottom});
  return true;
}

namespace pastecard {

int NextSerial(std::vector<std::string> names, const std::string& prefix) {
  std::sort(names.begin(), names.end());
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it->size() < prefix.size() + 3) continue;
    const std::string digits = it->substr(prefix.size(), 3);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    return 1 + std::stoi(digits);
  }
  return 1;
}

std::string SerialText(int serial) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, serial < 1000 ? "%03d" : "%d", serial);
  return buffer;
}

bool SlotMeetsSelection(const Four_Pt& q, int left, int top, int right, int bottom) {
  auto inside = [](int x, int y, int l, int t, int r, int b) {
    return x >= l && y >= t && x < r && y < b;
  };
  const int tlx = static_cast<int>(q.pt[0].x), tly = static_cast<int>(q.pt[0].y);
  const int blx = static_cast<int>(q.pt[1].x), bly = static_cast<int>(q.pt[1].y);
  const int trx = static_cast<int>(q.pt[2].x), try_ = static_cast<int>(q.pt[2].y);
  const int brx = static_cast<int>(q.pt[3].x), bry = static_cast<int>(q.pt[3].y);
  if (inside(tlx, tly, left, top, right, bottom) || inside(blx, bly, left, top, right, bottom) ||
      inside(trx, try_, left, top, right, bottom) || inside(brx, bry, left, top, right, bottom))
    return true;
  if (inside(left, top, tlx, tly, brx, bry) || inside(right, top, tlx, tly, brx, bry) ||
      inside(left, bottom, tlx, tly, brx, bry) || inside(right, bottom, tlx, tly, brx, bry))
    return true;
  if (left < q.pt[0].x && q.pt[0].x < right && left < q.pt[2].x && q.pt[2].x < right &&
      top > q.pt[0].y && bottom < q.pt[1].y)
    return true;
  if (left > tlx && right < brx && top < tly && bottom > bry) return true;
  return false;
}

}  // namespace pastecard

PicCutThread::PicCutThread(TForm1* form, std::vector<Four_Pt> quads, std::string sheetPath,
                           int blankOption, Selection selection)
    : form_(form), slots_(std::move(quads)), sheetPath_(std::move(sheetPath)),
      blankOption_(blankOption), selection_(selection) {
  thread_ = std::thread([this] {
    Execute();
    finished_ = true;
  });
}

PicCutThread::~PicCutThread() { pastecard::JoinWorker(thread_, finished_); }

void PicCutThread::Execute() {
  TForm1* form = form_;
  const std::string unknownPrefix = "UNKNOWPIC";
  const std::string blankPrefix = "BLANKPIC";
  const std::string blankFolderName = Gbk("空白或非脸照片");

  // 1, 2. Serial numbers that continue the folders.
  DirFileScan unknownScan;
  unknownScan.pattern = form->Work("PicCut\\UNKNOWPIC*.jpg");
  unknownScan.wanted = "jpg";
  unknownScan.Scan();
  int u = pastecard::NextSerial(unknownScan.names, unknownPrefix);

  const std::string lastOpen = platform::ProfileString("pic", "LastOpenFile", "",
                                                       form->Work("regionrect.ini"), 260);
  const std::string sheetFolder = platform::FolderOf(platform::GbkPathToUtf8(lastOpen));
  const std::string blankFolder = platform::JoinPath(sheetFolder, blankFolderName);
  DirFileScan blankScan;
  blankScan.pattern = platform::JoinPath(blankFolder, "BLANKPIC*.jpg");
  blankScan.wanted = "jpg";
  blankScan.Scan();
  int b = pastecard::NextSerial(blankScan.names, blankPrefix);

  Ui([form] { form->ProgressBar1->setValue(0); });

  const std::string tt = form->Work("tt.dat");
  const std::string resbmp = form->Work("resbmp.bmp");
  const std::string resjpg = form->Work("resbmp.jpg");
  const std::string kk = form->Work("kk.bmp");
  const std::string kkjpg = form->Work("_kkkk.jpg");

  // 4. The paper's level, from a patch above the first frame.
  double level = 0;
  if (!slots_.empty() && !slots_[0].IsEmpty()) {
    const float px = 0.4f * (slots_[0].pt[0].x + slots_[0].pt[2].x);
    const float py = slots_[0].pt[0].y - 60;
    C24BitMap patch;
    if (CropQuadFromBmpFile(tt, px, py, px, py + 10, px + 10, py, px + 10, py + 10, patch, 1.0f)) {
      C256BitMap grey;
      GrayByMinChannel(patch, grey);
      level = 255 - grey.MeanGray();
    }
  }

  const bool selectionOn = selection_.left > 0 &&
                           (std::abs(selection_.right - selection_.left) >= 20 ||
                            std::abs(selection_.bottom - selection_.top) >= 20);
  const std::string copyMark = Gbk("复件");
  DecodePdf417 pdf417;

  const size_t count = std::min<size_t>(slots_.size(), kSlotCount);
  for (size_t i = 0; i < count; ++i) {
    const Four_Pt& q = slots_[i];
    if (q.IsEmpty()) continue;
    if (selectionOn && !pastecard::SlotMeetsSelection(q, selection_.left, selection_.top,
                                                      selection_.right, selection_.bottom))
      continue;
    C24BitMap cell;
    if (!CropQuadFromBmpFile(tt, q.pt[0].x, q.pt[0].y, q.pt[1].x, q.pt[1].y, q.pt[2].x, q.pt[2].y,
                             q.pt[3].x, q.pt[3].y, cell, 1.0f))
      continue;

    bool blank = false;
    if (blankOption_ != 0) {
      C24BitMap photo;
      CopyRect24(cell, photo, 0, 0, cell.width * 5 / 6, cell.height);
      C256BitMap grey;
      GrayByMinChannel(photo, grey);
      blank = grey.MeanGray() >= 230 - level;
    }

    if (blank) {
      cell.SaveToFile(resbmp);
      platform::MakeDirectories(blankFolder);
      bindings::CallBmpToJpg(G(resbmp), G(resjpg), 100);
      std::string text;
      pdf417.Decode(G(resjpg), text);
      std::optional<std::string> name;
      if (!text.empty()) name = platform::SafeFileName(text + ".jpg");
      if (!name) name = blankPrefix + pastecard::SerialText(b++) + ".jpg";
      bindings::CallBmpToJpg(G(resbmp), G(platform::JoinPath(blankFolder, *name)), 100);
      platform::RemoveFile(resbmp);
      platform::RemoveFile(resjpg);
    } else {
      cell.SaveToFile(resbmp);
      cell.SaveToFile(kk);
      bindings::CallBmpToJpg(G(kk), G(kkjpg), 100);
      bindings::CallJpgToBmp(G(kkjpg), G(kk));
      platform::RemoveFile(kkjpg);
      std::string code;
      const int read = bindings::DmDecode(G(kk), code);
      // A code becomes a file name only when it can be one.
      std::optional<std::string> safe;
      if (read >= 1) safe = platform::SafeFileName(code + ".jpg");
      std::string name;
      if (safe) {
        name = "PicCut\\" + *safe;
        form->slotUnnamed[i] = 0;
      } else {
        name = "PicCut\\" + unknownPrefix + pastecard::SerialText(u++) + ".jpg";
        form->slotUnnamed[i] = 1;
        while (platform::FileExists(form->Work(name)))
          name.insert(name.size() - 4, copyMark);
      }
      const bool named = !form->slotUnnamed[i];
      if (i < kThumbCount) {
        Ui([form, i, named] {
          form->thumbEdits[i]->setStyleSheet(named ? "background: white;" : "background: red;");
        });
      }
      form->cutNames[i] = name;
      bindings::CallBmpToJpg(G(resbmp), G(form->Work(name)), 100);
    }

    Ui([form] { StepBar(form->ProgressBar1); });
    if (form->undoRequested == 1) {
      const std::string sheet = sheetPath_;
      Ui([form, sheet] {
        form->Label1->setText(QString::fromUtf8("已撤销提取") + U(sheet));
        form->ProgressBar1->setValue(form->ProgressBar1->maximum());
        form->Button4->setEnabled(true);
        // The batch waiting for this sheet is told that it ended.
        if (form->settings.batch && form->sheetEvent) form->sheetEvent->Set();
      });
      return;
    }
  }
  Ui([form] {
    form->Button2->setEnabled(true);
    form->suitempButton2Click();
    form->ProgressBar1->setValue(form->ProgressBar1->maximum());
  });
}

int TForm1::VerifyCardFrames(const std::string& fileName) {
  const int t = batchCardSize == 1 ? 5 : 4;
  const int l = batchCardSize == 1 ? 24 : 18;
  const int r = batchCardSize == 1 ? 29 : 22;
  const double W = SheetWidth(), H = SheetHeight();
  bool fail = photoQuads.size() < kSlotCount;
  if (!fail) {
    const FloatPoint TL = photoQuads[0].pt[0], TR = photoQuads[t].pt[2];
    const FloatPoint BL = photoQuads[l].pt[1], BR = photoQuads[r].pt[3];
    fail = TL.x < -0.01 * W || BL.x < -0.01 * W || TR.x > 1.01 * W || BR.x > 1.01 * W ||
           TL.y < 0 || TR.y < 0 || BL.y > 1.01 * H || BR.y > 1.01 * H ||
           static_cast<int>(TR.x - TL.x) < 0.8 * W || static_cast<int>(BR.x - BL.x) < 0.8 * W ||
           static_cast<int>(BL.y - TL.y) < 0.8 * H || static_cast<int>(BR.y - TR.y) < 0.8 * H ||
           TL.x > 0.2 * W || BL.x > 0.2 * W || TR.x < 0.8 * W || BR.x < 0.8 * W ||
           TL.y > 0.2 * H || TR.y > 0.2 * H || BL.y < 0.8 * H || BR.y < 0.8 * H;
  }
  if (!fail) return 1;
  const std::string from = batchFolder + fileName;
  const std::string errorFolder = batchFolder + "ErrorLoc";
  platform::MakeDirectories(errorFolder);
  if (CopyReplacing(from, errorFolder + "/" + fileName)) platform::RemoveFile(from);
  batchFramesOk = 0;
  return 0;
}
