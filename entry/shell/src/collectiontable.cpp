// collectiontable.cpp - the main window as the view of the collection-table road: the region
// panel, the preview with the template drawn over it, the template file's buttons, and what the
// road reports while it opens, aligns and extracts a sheet.
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "shell/Form1.h"

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
QString FromGbk(const std::string& gbk) { return U(platform::GbkToUtf8Lossy(gbk)); }

QRect ToQRect(const Rect32& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }

}  // namespace

void TForm1::BuildRegionPanel(QWidget* panel) {
  auto* v = new QVBoxLayout(panel);
  auto* title = new QLabel(U("       定位区"), panel);
  v->addWidget(title);
  GroupBox7 = new QGroupBox(U("定位标记"), panel);
  GroupBox7->setObjectName("GroupBox7");
  GroupBox7->setLayout(new QVBoxLayout());
  v->addWidget(GroupBox7);
  GroupBox9 = new QGroupBox(U("填涂标记"), panel);
  GroupBox9->setObjectName("GroupBox9");
  GroupBox9->setLayout(new QVBoxLayout());
  v->addWidget(GroupBox9);
  btnSaveRgn = new QPushButton(U("保存"), panel);
  btnSaveRgn->setObjectName("btnSaveRgn");
  btnLoad = new QPushButton(U("导入"), panel);
  btnLoad->setObjectName("btnLoad");
  btnSaveAs = new QPushButton(U("另存为"), panel);
  btnSaveAs->setObjectName("btnSaveAs");
  for (QPushButton* b : {btnSaveRgn, btnLoad, btnSaveAs}) v->addWidget(b);
  connect(btnSaveRgn, &QPushButton::clicked, this, [this] { btnSaveRgnClick(); });
  connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  connect(btnSaveAs, &QPushButton::clicked, this, [this] { btnSaveAsClick(); });
  v->addStretch(1);
  regionMenu = new QMenu(panel);
  regionMenu->setObjectName("regionMenu");
  miDefinelocate = regionMenu->addAction(U("定义定位标记"));
  miDefinelocate->setObjectName("miDefinelocate");
  miDefinefill = regionMenu->addAction(U("定义填涂标记"));
  miDefinefill->setObjectName("miDefinefill");
}

// ------------------------------------------------------------------------------------------------
// The template file's buttons

void TForm1::btnSaveRgnClick() {
  tableRoad.settings = settings;
  tableRoad.SaveTemplate();
  DrawTemplate();
}

void TForm1::btnLoadClick() {
  if (road.sheetState != ssReady) {
    platform::Notice("请先[打开图片]再导入定位模版！");
    return;
  }
  const QString chosen = QFileDialog::getOpenFileName(this, U("导入"), U(Folder()),
                                                      U("配置文件(*.ini)"));
  if (chosen.isEmpty() || !platform::FileExists(chosen.toStdString())) return;
  std::error_code ec;
  std::filesystem::copy_file(chosen.toStdString(), tableRoad.TemplateFile(),
                             std::filesystem::copy_options::overwrite_existing, ec);
  const std::string last = tableRoad.chosenFile.empty() ? tableRoad.sheetPath : tableRoad.chosenFile;
  if (!last.empty()) {
    tableRoad.settings = settings;
    tableRoad.OpenSheet(last);
  }
}

void TForm1::btnSaveAsClick() {
  const QString chosen = QFileDialog::getSaveFileName(
      this, U("另存为"), U(Folder() + "/regionrect.ini"), U("配置文件(*.ini)"), nullptr,
      QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return;
  std::error_code ec;
  std::filesystem::copy_file(tableRoad.TemplateFile(), chosen.toStdString(),
                             std::filesystem::copy_options::overwrite_existing, ec);
}

// ------------------------------------------------------------------------------------------------
// The preview with the template over it

void TForm1::DrawTemplate() {
  if (previewStream.isNull() || road.batchCardOk == 0) return;
  QImage picture = previewStream.copy();
  QPainter painter(&picture);
  painter.setBrush(Qt::NoBrush);
  const CHeadRegion& t = tableRoad.templateRegions;
  const road::RegionFlags& f = tableRoad.flags;
  auto rect = [&](const Rect32& r, const QColor& colour) {
    painter.setPen(QPen(colour, 3));
    painter.drawRect(ToQRect(r));
  };
  auto isSet = [](const Rect32& r) { return r.left || r.top || r.right || r.bottom; };
  if (f.showTitle && isSet(t.GetTitleRect())) rect(t.GetTitleRect(), QColor(255, 0, 0));
  if (f.showTableBar && isSet(t.GetTableBarRect())) rect(t.GetTableBarRect(), QColor(143, 143, 188));
  if (f.showBK && isSet(t.GetBackgroundRect())) rect(t.GetBackgroundRect(), QColor(0, 255, 255));
  if (f.showUnit) {
    QFont font("Liberation Sans", 12, QFont::Bold);
    painter.setFont(font);
    for (unsigned i = 0; i < t.GetUnitCount(); ++i) {
      const Rect32 r = t.GetUnitRect(i);
      rect(r, QColor(0, 0, 255));
      painter.drawText(QRect(r.left + 5, r.top + 5, 60, 24), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(i + 1));
    }
  }
  if (f.showHead)
    for (unsigned i = 0; i < t.GetHeadCount(); ++i) rect(t.GetHeadRect(i), QColor(0, 255, 0));
  if (f.showBar)
    for (unsigned i = 0; i < t.GetBarCount(); ++i) rect(t.GetBarRect(i), QColor(255, 0, 255));
  auto cross = [&](const Point32& p, int arm, const QColor& colour) {
    painter.setPen(QPen(colour, 1));
    painter.drawLine(p.x, p.y, p.x + arm, p.y);
    painter.drawLine(p.x, p.y, p.x - arm, p.y);
    painter.drawLine(p.x, p.y, p.x, p.y + arm);
    painter.drawLine(p.x, p.y, p.x, p.y - arm);
  };
  if (f.showLocateFlag)
    for (unsigned i = 0; i < t.LocatePointCount(); ++i) {
      Point32 p;
      t.LocatePointAt(i, p);
      cross(p, 30, QColor(205, 50, 153));
    }
  if (f.showIdCard)
    for (unsigned i = 0; i < t.GetIdCardCount(); ++i) rect(t.GetIdCardRect(i), QColor(120, 31, 135));
  if (f.showFillFlag)
    for (unsigned i = 0; i < t.GetFillPointCount(); ++i) {
      Point32 p;
      t.GetFillPoint(i, p);
      cross(p, 20, QColor(0, 0, 0));
    }
  painter.end();
  previewPicture = picture;
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
}

// ------------------------------------------------------------------------------------------------
// What the road reports

void TForm1::TableOpening() {
  road.sheetState = ssOpening;
  road.batchCardOk = 0;
  road.sheetPath = tableRoad.sheetPath;
  Edit1->setText(U(tableRoad.sheetPath));
  DigitalImg->hide();
  const QString opening = U("正在打开") + Edit1->text() + "...";
  Label1->setText(opening);
  Label9->setText(opening);
  Label3->clear();
  Label10->clear();
  ProgressBar1->setValue(0);
  Timer1->start();
  ShowSheetView(true);
}

void TForm1::TableOpened(bool ok) {
  ProgressBar1->setValue(ProgressBar1->maximum());
  const QString status = U(tableRoad.sheetPath) + U(ok ? "已打开" : "打开失败");
  Label1->setText(status);
  Label9->setText(status);
  Timer1->stop();
  road.batchCardOk = ok ? 1 : 0;
  if (ok) {
    QImage preview;
    preview.load(U(Work("temp.bmp")));
    previewStream = preview.convertToFormat(QImage::Format_RGB32);
    const int W = suiImagePanel2->width(), H = suiImagePanel2->height();
    const int w = previewStream.width(), h = previewStream.height();
    Image16->setGeometry(w >= W ? 0 : (W - w) / 2, h >= H ? 0 : (H - h) / 2, w, h);
    Image16->show();
    DrawTemplate();
    Button1->setEnabled(true);
  }
  road.sheetState = ssReady;
}

void TForm1::TableExtractStarting() {
  road.sheetState = ssExtracting;
  road.undoCount = 0;
  road.browsing = 0;
  ProgressBar1->setValue(0);
  ClearPage();
  pageIndex = 0;
  SpeedButton1->setEnabled(false);
  SpeedButton4->setEnabled(false);
  const QString text = U("正在提取") + U(tableRoad.sheetPath) + "...";
  Label1->setText(text);
  Label9->setText(text);
  Label3->clear();
  Label10->clear();
}

void TForm1::UnitNamed(int slot, const std::string& name, bool named) {
  if (slot < 0 || slot >= kThumbCount) return;
  thumbEdits[slot]->setText(FromGbk(name));
  thumbEdits[slot]->setStyleSheet(named ? "background: white;" : "background: red;");
}

void TForm1::UnitFinished(int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  road.cutNames[slot] = tableRoad.cutNames[slot];
  road.finishedNames[slot] = tableRoad.finishedNames[slot];
  if (slot < kThumbCount) LoadThumbnail(slot, tableRoad.finishedNames[slot]);
}

void TForm1::TableStepped(int percent) { ProgressBar1->setValue(ProgressBar1->maximum() * percent / 100); }

void TForm1::TableExtracted(int units) {
  road.cutNames = tableRoad.cutNames;
  road.finishedNames = tableRoad.finishedNames;
  road.slotUnnamed = tableRoad.slotUnnamed;
  const QString done = U(tableRoad.sheetPath) + U("已提取完毕");
  Label1->setText(done);
  Label9->setText(done);
  const QString count = U("已提取") + QString::number(units) + U("张");
  Label3->setText(count);
  Label10->setText(count);
  suiProgressBar1->setValue(suiProgressBar1->maximum());
  road.sheetState = ssExtracted;
  ShowSheetView(false);
  for (int i = 0; i < kThumbCount; ++i) {
    thumbImages[i]->setEnabled(true);
    if (tableRoad.slotUnnamed[i] == 0) thumbEdits[i]->setStyleSheet("background: white;");
  }
  browseCut.clear();
  browseFinished.clear();
}

void TForm1::TableUndone() {
  Label1->setText(U("已撤销提取") + U(tableRoad.sheetPath));
  ProgressBar1->setValue(ProgressBar1->maximum());
  Button4->setEnabled(true);
  road.sheetState = tableRoad.sheetState.load();
  if (tableRoad.undoCount > 0) {
    ClearPage();
    ShowSheetView(true);
  }
}

void TForm1::TableBatchFinished() {
  road.sheetState = ssExtracted;
  suitempBitBtn1Click();
}
