// digital.cpp - the main window as the view of the digital-photo road: the opened photo shown at
// the width of its control, the photo being cut, the status and progress, the run's end.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include "qt_text.h"
#include "shell/Form1.h"

namespace {

using shelltext::U;

// The picture at the control's width, keeping its proportions.
void ShowAtWidth(QLabel* control, const std::string& path) {
  QImage picture;
  if (!picture.load(U(path)) || picture.width() <= 0) return;
  control->hide();
  const int height = int(int64_t(picture.height()) * control->width() / picture.width());
  control->resize(control->width(), height);
  control->setPixmap(QPixmap::fromImage(picture.scaled(control->width(), height)));
  control->show();
}

}  // namespace

void TForm1::DigitalOpening() {
  ShowSheetView(true);
  Image16->hide();
  road.MarkState(ssOpening);
  road.MarkCardOk(false);
  ProgressBar1->setValue(0);
  Label3->clear();
  Label10->clear();
  DigitalImg->hide();
}

void TForm1::DigitalOpened(const std::string& workCopy) {
  road.FollowSheet(digitalRoad);
  Edit1->setText(U(digitalRoad.Files().sheetPath));
  ShowAtWidth(DigitalImg, workCopy);
  ProgressBar1->setValue(ProgressBar1->maximum());
  for (QLabel* image : crossImages) image->clear();
  road.MarkState(ssReady);
}

void TForm1::DigitalStatus(const std::string& text) {
  Label1->setText(U(text));
  Label9->setText(U(text));
}

void TForm1::DigitalShowing(const std::string& photo) { ShowAtWidth(DigitalImg, photo); }

void TForm1::DigitalProgress(int percent) {
  ProgressBar1->setValue(ProgressBar1->maximum() * percent / 100);
}

void TForm1::DigitalHidePanel() { ShowSheetView(false); }

void TForm1::DigitalStarting() {
  ShowSheetView(true);
  road.MarkState(ssExtracting);
  SpeedButton4->setEnabled(false);
  SpeedButton1->setEnabled(false);
  road.SetBrowsing(false);
  ClearPage();
  pageIndex = 0;
  findMode = 0;
}

void TForm1::DigitalFinished(bool groupPhoto) {
  suiProgressBar1->setValue(suiProgressBar1->maximum());
  road.MarkState(ssExtracted);
  road.FollowSlots(digitalRoad, false);
  if (groupPhoto) {
    Panel18->hide();
    SpeedButton3Click();
  } else {
    suitempBitBtn1Click();
  }
}

void TForm1::DigitalUndone() {
  Button4->setEnabled(true);
  road.FollowState(digitalRoad);
}
