// pastecard.cpp - the main window as the view of the paste-card road: the preview with its frames,
// the four cross patches of locating by hand, and what the road reports while it opens, locates,
// cuts and makes head photos.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "qt_text.h"
#include "shell/Form1.h"

namespace {

using shelltext::U;

// The number of steps is not known beforehand, so the bar wraps to 1 instead of filling up: with a
// maximum of 100 it goes 98, 99, 1. A full bar is set only by the calls that report an end.
void StepBar(QProgressBar* bar) {
  int next = bar->value() + 1;
  if (next >= bar->maximum()) next = 1;
  bar->setValue(next);
}

// A file that cannot be loaded gives a null picture, which DrawFrames and PaintPasteCardPreview
// check for. The fixed format gives QPainter a surface it can draw on, whatever the file's own
// colour depth.
QImage LoadPicture(const std::string& path) {
  QImage image;
  image.load(QString::fromStdString(path));
  return image.convertToFormat(QImage::Format_RGB32);
}

// A 24-bit bitmap (blue, green, red) as a picture to show.
QImage ToImage(const C24BitMap& bitmap) {
  if (bitmap.Empty()) return QImage();
  QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.width; ++x) {
      const uint8_t* p = bitmap.PixelAt(x, y);
      line[x] = qRgb(p[2], p[1], p[0]);
    }
  }
  return image;
}

// Draws the 30 frames onto a picture of pw x ph for a sheet of W x H.
void DrawFrames(QImage& picture, const std::vector<Four_Pt>& quads, int W, int H) {
  // W and H are divisors below, and a painter cannot open on a null picture.
  if (W <= 0 || H <= 0 || picture.isNull()) return;
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(255, 0, 0), 3));
  painter.setBrush(Qt::NoBrush);
  const double pw = picture.width(), ph = picture.height();
  for (const Four_Pt& q : quads) {
    auto at = [&](const FloatPoint& p) {
      // Frames are kept in sheet pixels and scaled to the picture: x 1000 on a sheet 2000 wide
      // falls at 250 in a picture 500 wide. pw and ph are doubles, so the fraction is cut only at
      // the end.
      return QPoint(static_cast<int>(pw * p.x / W), static_cast<int>(ph * p.y / H));
    };
    // Points 2 and 3 change places so that the outline runs round the frame instead of crossing
    // itself.
    const QPoint polygon[4] = {at(q.pt[0]), at(q.pt[1]), at(q.pt[3]), at(q.pt[2])};
    painter.drawPolygon(polygon, 4);
  }
}

}  // namespace

std::string TForm1::Work(std::string_view relativeGbk) const {
  return platform::JoinPath(Folder(), relativeGbk);
}

// ------------------------------------------------------------------------------------------------
// Opening

void TForm1::OpenFailed(const std::string& path) {
  Image16->hide();
  Label1->setText(U(path) + QString::fromUtf8("打开失败"));
}

void TForm1::Opening(bool pasteCard) {
  Edit1->setText(U(road.Files().sheetPath));
  if (!pasteCard) {
    ProgressBar1->setValue(1);
    return;
  }
  // The preview is 500 wide and normally starts at 124. In a panel narrower than 624 it would run
  // over the right edge, so it moves to 10: at 600, 124 > 100 gives 10; at 700, 124 > 200 fails
  // and 124 stays.
  Image16->setGeometry(124 > suiImagePanel2->width() - 500 ? 10 : 124, 1, 500, 681);
  Image16->show();
  DigitalImg->hide();
  const QString opening = QString::fromUtf8("正在打开") + Edit1->text() + "...";
  Label1->setText(opening);
  Label9->setText(opening);
  Label3->clear();
  Label10->clear();
  // The timer runs until PreviewReady stops it, and Image16Click takes its running as the sign
  // that there is no preview to click on yet.
  Timer1->start();
  CheckBox1->setEnabled(true);
  ProgressBar1->setValue(0);
  ShowSheetView(true);
}

void TForm1::PreviewReady() {
  previewPicture = LoadPicture(Work("test.bmp"));
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
  Image17->setPixmap(QPixmap::fromImage(previewPicture));
  Button1->setEnabled(true);
  Timer1->stop();
}

// ------------------------------------------------------------------------------------------------
// Locating

void TForm1::Button10Click() {
  road.SetSettings(settings);
  road.Locate();
}

// Ends the locating for a known and an unknown card alike; only a known one sets the card type and
// shows frames. A type other than 1 or 2 leaves the box's choice alone.
void TForm1::Located(bool known) {
  ProgressBar1->setValue(ProgressBar1->maximum());
  const QString opened = U(road.Files().sheetPath) + QString::fromUtf8("已打开");
  Label1->setText(opened);
  Label9->setText(opened);
  for (QLabel* image : crossImages) image->clear();
  if (known) {
    const int type = road.CardType();
    if (type == 1) ComboBox1->setCurrentIndex(0);
    if (type == 2) ComboBox1->setCurrentIndex(1);
    framesShown = 0;
    if (CheckBox1->isChecked()) {
      // The frames go onto a copy, so previewPicture stays without them. framesShown then tells
      // PaintPasteCardPreview to draw them again over its own copy.
      QImage shown = previewPicture.copy();
      DrawFrames(shown, road.Card().photoQuads, SheetWidth(), SheetHeight());
      Image16->setPixmap(QPixmap::fromImage(shown));
      framesShown = 1;
    }
  }
  dragShown = 0;
  previewStream = previewPicture.copy();
}

// One press serves two uses: pressPoint is where Image16Click looks for a cross, dragStartX and
// dragStartY anchor a selection. Clearing dragMoved lets Image16MouseUp tell a plain click from a
// drag.
void TForm1::Image16MouseDown(int x, int y) {
  if (road.Status().batchCardOk != 1) return;
  pressPoint = {x, y};
  dragStartX = x;
  dragStartY = y;
  dragMoved = 0;
}

void TForm1::Image16MouseMove(int x, int y, bool leftDown) {
  if (!leftDown || road.Status().batchCardOk != 1) return;
  dragMoved = 1;
  dragShown = 1;
  dragRect = {dragStartX, dragStartY, x, y};
  PaintPasteCardPreview();
}

// True is returned only for a left-button drag that really moved.
bool TForm1::Image16MouseUp(bool left) {
  if (!left || dragMoved == 0 || road.Status().batchCardOk != 1) return false;
  // The selection stays, shown, for the cut.
  PaintPasteCardPreview();
  return true;
}

// Each call starts from a new copy of previewStream, so the rectangle of the previous mouse move
// disappears. It also passes the selection to the road, so the cut follows what was last painted.
void TForm1::PaintPasteCardPreview() {
  if (!SheetViewShown() || dragShown == 0) return;
  QImage picture = previewStream.copy();
  if (picture.width() <= 0) return;
  const int pw = picture.width(), ph = picture.height();
  const int cw = Image16->width(), ch = Image16->height();
  const int W = SheetWidth(), H = SheetHeight();
  if (cw > 0 && ch > 0) {
    // The drag in picture pixels, and in sheet pixels for the cut.
    const int left = std::min(dragRect[0], dragRect[2]) * pw / cw;
    const int right = std::max(dragRect[0], dragRect[2]) * pw / cw;
    const int top = std::min(dragRect[1], dragRect[3]) * ph / ch;
    const int bottom = std::max(dragRect[1], dragRect[3]) * ph / ch;
    road.SelectForCut(W * left / pw, H * top / ph, W * right / pw, H * bottom / ph);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(0, 128, 0), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
  }
  // framesShown is 0 when no frames are wanted here or when previewStream already carries them, as
  // after Button11Click.
  if (framesShown != 0 && CheckBox1->isChecked()) DrawFrames(picture, road.Card().photoQuads, W, H);
  Image16->setPixmap(QPixmap::fromImage(picture));
}

// Takes the patch around a clicked cross for locating by hand. It applies only to paste cards,
// with a sheet open and its preview loaded. Any selection is dropped first, even if the click then
// names no cross.
void TForm1::Image16Click() {
  if (settings.digitalMode != 0 || settings.customTable != 0) return;
  if (road.Status().state == ssIdle || Timer1->isActive()) return;
  dragShown = 0;
  const int pictureWidth = previewPicture.width(), pictureHeight = previewPicture.height();
  if (pictureWidth <= 0 || pictureHeight <= 0 || Image16->height() <= 0) return;
  const int X = pressPoint[0];
  // The press height is turned into picture rows before the quarter is chosen. For a picture 700
  // high in a control 681 high, 340 becomes 349 and counts as upper, while 341 becomes 350 and
  // hits the middle line.
  const int Y = pictureHeight * pressPoint[1] / Image16->height();
  // The quarter of the preview names the cross; its middle lines take none.
  int cross = 0;
  if (X < 250 && Y < 350) cross = 1;
  else if (X > 250 && Y < 350) cross = 2;
  else if (X < 250 && Y > 350) cross = 3;
  else if (X > 250 && Y > 350) cross = 4;
  if (cross == 0) return;
  const int k = cross - 1;
  // The multiplication comes before the integer division, as dividing first would round the
  // position down to 0.
  const int sx = SheetWidth() * X / pictureWidth;
  const int sy = SheetHeight() * Y / pictureHeight;
  C24BitMap patch;
  if (road.TakeCrossPatch(k, sx, sy, patch)) {
    const QPixmap pixmap = QPixmap::fromImage(ToImage(patch));
    crossImages[k]->setPixmap(pixmap);
    // crossClean keeps the patch without a mark, so CrossMouseDown can mark a new point without
    // the old one showing.
    crossClean[k]->setPixmap(pixmap);
  }
}

// cross counts from 1, the arrays from 0. Without a patch there is nothing to point at, so no
// point is set. A further click replaces the point, since the mark is drawn on the clean patch
// each time.
void TForm1::CrossMouseDown(int cross, int x, int y) {
  if (cross < 1 || cross > 4) return;
  const int k = cross - 1;
  if (crossClean[k]->pixmap().isNull()) return;
  road.SetCrossPoint(k, x, y);
  QImage marked = crossClean[k]->pixmap().toImage();
  {
    // The inner block ends the painter before the marked picture is turned into a pixmap.
    QPainter painter(&marked);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x - 2, y - 2), QPoint(x + 2, y + 2)));
  }
  crossImages[k]->setPixmap(QPixmap::fromImage(marked));
}

void TForm1::Button11Click() {
  if (PageBusy()) return;
  dragShown = 0;
  // 0 stays when the box shows neither card size, and is handed to HandLocate as it is.
  int chosen = 0;
  if (ComboBox1->currentText() == QString::fromUtf8("一寸照卡片")) chosen = 1;
  else if (ComboBox1->currentText() == QString::fromUtf8("二寸照卡片")) chosen = 2;
  road.SetSettings(settings);
  // When locating fails, the preview and its frames stay as they were.
  if (!road.HandLocate(chosen)) return;
  if (CheckBox1->isChecked()) previewPicture = LoadPicture(Work("test.bmp"));
  DrawFrames(previewPicture, road.Card().photoQuads, SheetWidth(), SheetHeight());
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
  // Here the frames are part of the picture that later selections are painted on, so framesShown
  // goes to 0 to keep PaintPasteCardPreview from drawing them a second time.
  previewStream = previewPicture.copy();
  framesShown = 0;
}

void TForm1::CheckBox1Click() {
  if (previewPicture.isNull() || PageBusy())
    return;
  framesShown = 0;
  // Drawn frames cannot be taken off a picture, so it is read again from the work file and gets
  // frames only if the box is ticked.
  previewPicture = LoadPicture(Work("test.bmp"));
  if (CheckBox1->isChecked())
    DrawFrames(previewPicture, road.Card().photoQuads, SheetWidth(), SheetHeight());
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
}

// ------------------------------------------------------------------------------------------------
// Cutting and head photos

void TForm1::ShowPreviewAgain() {
  previewPicture = LoadPicture(Work("test.bmp"));
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
  Image17->setPixmap(QPixmap::fromImage(previewPicture));
  ShowSheetView(true);
}

void TForm1::NamesReset() {
  for (QLineEdit* edit : thumbEdits) edit->setStyleSheet("background: white;");
}

// Going back to page 0 and leaving find mode makes slot and thumbnail numbers agree while the cut
// reports its photos. The backgrounds are left alone here; NamesReset whitens them.
void TForm1::CutStarting() {
  for (QLabel* image : crossImages) image->clear();
  ProgressBar1->setValue(0);
  SpeedButton4->setEnabled(false);
  SpeedButton1->setEnabled(false);
  for (int i = 0; i < kThumbCount; ++i) {
    thumbImages[i]->clear();
    thumbImages[i]->setEnabled(false);
    thumbEdits[i]->clear();
  }
  pageIndex = 0;
  findMode = 0;
  const QString cutting = QString::fromUtf8("正在提取") + U(road.Files().sheetPath) + "...";
  Label1->setText(cutting);
  Label9->setText(cutting);
  Label3->clear();
  Label10->clear();
}

// Slots from 18 on have no thumbnail on the first page and are skipped. LoadSheetSlots colours
// them from slotUnnamed when the second page is opened.
void TForm1::SlotNamed(int slot, bool named) {
  if (slot < 0 || slot >= kThumbCount) return;
  thumbEdits[slot]->setStyleSheet(named ? "background: white;" : "background: red;");
}

void TForm1::Stepped() { StepBar(ProgressBar1); }

void TForm1::ProgressDone() { ProgressBar1->setValue(ProgressBar1->maximum()); }

void TForm1::Undone() {
  Label1->setText(QString::fromUtf8("已撤销提取") + U(road.Files().sheetPath));
  Button4->setEnabled(true);
  suiProgressBar1->setValue(suiProgressBar1->maximum());
  ProgressBar1->setValue(ProgressBar1->maximum());
}

void TForm1::HeadsStarting() {
  Button2->setEnabled(true);
  // All thumbnails are switched off for the run; LoadThumbnail switches each one on again when its
  // photo loads.
  for (QLabel* image : thumbImages) image->setEnabled(false);
}

void TForm1::HeadsFinished(int extracted) {
  // One copy of the file lists serves the whole method, and the reference taken in the loop points
  // into it.
  const road::SheetFiles files = road.Files();
  for (int j = 0; j < kThumbCount; ++j) {
    const std::string& finished = files.finishedNames[size_t(j)];
    // Slots with no name or no file on disk are passed over, so their thumbnails stay switched
    // off.
    if (finished.empty() || !platform::FileExists(Work(finished))) continue;
    LoadThumbnail(j, finished);
  }
  const QString done = U(files.sheetPath) + QString::fromUtf8("已提取完毕");
  Label1->setText(done);
  Label9->setText(done);
  const QString count = U(platform::FileNameOf(files.chosenFile)) + QString::fromUtf8("已提取") +
                        QString::number(extracted) + QString::fromUtf8("张");
  Label3->setText(count);
  Label10->setText(count);
  suiProgressBar1->setValue(suiProgressBar1->maximum());
  ProgressBar1->setValue(ProgressBar1->maximum());
  // The view changes only after the thumbnails and labels are filled, so the photo page comes up
  // complete.
  ShowSheetView(false);
  Panel1->update();
}

void TForm1::PageCleared() { ClearPage(true); }

// A batch covers many sheets, so its end shows all finished photos in browse mode rather than the
// slots of the last sheet.
void TForm1::BatchFinished() { suitempBitBtn1Click(); }
