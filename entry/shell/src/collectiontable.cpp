// collectiontable.cpp - the main window as the view of the collection-table road: the region
// panel with the template editor (region menu, mouse on the preview, show and clear per kind,
// shift, turn), the preview with the template drawn over it, the template file's buttons, and
// what the road reports while it opens, aligns and extracts a sheet.
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QActionGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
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
#include "qt_text.h"
#include "shell/Form1.h"

namespace {

using shelltext::U;
using shelltext::FromGbk;

// QRect built from two points counts both corners as inside, so left 10 and right 20 give a width
// of 11, not 10.
QRect ToQRect(const Rect32& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }

}  // namespace

namespace {

// The kinds in the order of the region menu, with their items' names and texts.
struct KindItem {
  // Index into kindActions, so the order of the table below can change without touching the lookup
  // by kind.
  int kind;
  const char* name;
  const char* text;
};
constexpr KindItem kMenuOrder[] = {
    {road::kKindLocate, "miDefinelocate", "定义定位标记"},
    {road::kKindTitle, "miDefintitle", "定义表头"},
    {road::kKindTableBar, "miDefinetablebar", "定义表格命名条码"},
    {road::kKindUnit, "miDefineunit", "定义单元框"},
    {road::kKindPhoto, "miDefinepic", "定义照片框"},
    {road::kKindPhotoBar, "miDefinebar", "定义照片命名条码"},
    {road::kKindIdCard, "miDefineIdCard", "定义证件框"},
    {road::kKindFill, "miDefinefill", "定义填涂标记"},
    {road::kKindBackground, "miDefinebk", "定义背景区域"},
};

// The show-and-clear group boxes in the panel's order: kind, group box, check box, clear button.
struct KindBox {
  // Index into showBoxes and clearButtons; the place in the table decides only where the box
  // stands in the panel.
  int kind;
  const char* group;
  const char* title;
  const char* check;
  const char* clear;
};
// TableOpened walks this table too, to set the check boxes from the flags, so a kind left out here
// would have neither a box nor a restored state.
constexpr KindBox kBoxes[] = {
    {road::kKindLocate, "GroupBox7", "定位标记", "cbShowLocate", "btnClearLocate"},
    {road::kKindTitle, "GroupBox5", "表头", "cbShowTitle", "btnClearTitle"},
    {road::kKindTableBar, "GroupBox10", "表格命名条码", "cbShowTableBar", "btnClearTableBar"},
    {road::kKindUnit, "GroupBox1", "单元框", "cbShowUnit", "btnClearUnit"},
    {road::kKindPhoto, "GroupBox2", "照片框", "cbShowPic", "btnClearPic"},
    {road::kKindPhotoBar, "GroupBox4", "照片命名条码", "cbShowBar", "btnClearBar"},
    {road::kKindIdCard, "GroupBox8", "证件框", "cbShowIdCard", "btnClearIdCard"},
    {road::kKindFill, "GroupBox9", "填涂标记", "cbShowFillFlag", "btnClearFillFlag"},
    {road::kKindBackground, "GroupBox3", "背景区域", "cbShowRgn", "btnClearRgn"},
};

// Colours the rectangle being dragged. DrawTemplate repeats the same values as literals for the
// stored regions, so a colour changed here must be changed there as well, or a region changes
// colour once the mouse is released.
QColor KindColour(int kind) {
  switch (kind) {
    case road::kKindTitle: return QColor(255, 0, 0);
    case road::kKindUnit: return QColor(0, 0, 255);
    case road::kKindPhoto: return QColor(0, 255, 0);
    case road::kKindPhotoBar: return QColor(255, 0, 255);
    case road::kKindBackground: return QColor(0, 255, 255);
    case road::kKindLocate: return QColor(205, 50, 153);
    case road::kKindIdCard: return QColor(120, 31, 135);
    case road::kKindFill: return QColor(0, 0, 0);
    case road::kKindTableBar: return QColor(143, 143, 188);
    default: return QColor(0, 0, 0);
  }
}

// The button belongs to parent, which deletes it; callers keep plain pointers and must not delete
// them.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(U(text), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// Builds the panel from the two tables above and files the check boxes, clear buttons and menu
// actions by kind. It has to run before a sheet is opened, because TableOpened and the click
// handlers use those pointers without testing them. The widgets and the menu are children of panel
// and go with it.
void TForm1::BuildRegionPanel(QWidget* panel) {
  auto* v = new QVBoxLayout(panel);
  v->setSpacing(2);
  v->addWidget(new QLabel(U("       定位区"), panel));
  auto* grid = new QGridLayout();
  int row = 0;
  for (const KindBox& b : kBoxes) {
    auto* group = new QGroupBox(U(b.title), panel);
    group->setObjectName(b.group);
    auto* h = new QHBoxLayout(group);
    h->setContentsMargins(4, 0, 4, 0);
    auto* check = new QCheckBox(U("显示"), group);
    check->setObjectName(b.check);
    check->setChecked(true);
    auto* clear = Button(group, b.clear, "清除");
    h->addWidget(check);
    h->addWidget(clear);
    // The counter runs over boxes, not grid rows: box 5 lands in grid row 2, column 1, and the
    // ninth box stands alone in row 4.
    grid->addWidget(group, row / 2, row % 2);
    ++row;
    showBoxes[size_t(b.kind)] = check;
    clearButtons[size_t(b.kind)] = clear;
    const int kind = b.kind;
    // The clicked signal comes from the operator's click and not from setChecked, so TableOpened
    // can restore the boxes without running ShowKindClick for them.
    connect(check, &QCheckBox::clicked, this, [this, kind] { ShowKindClick(kind); });
    connect(clear, &QPushButton::clicked, this, [this, kind] { ClearKindClick(kind); });
    if (b.kind == road::kKindLocate) GroupBox7 = group;
    if (b.kind == road::kKindFill) GroupBox9 = group;
  }
  v->addLayout(grid);
  btnClearAll = Button(panel, "btnClearAll", "清除全部");
  v->addWidget(btnClearAll);
  connect(btnClearAll, &QPushButton::clicked, this, [this] { btnClearAllClick(); });

  auto* shift = new QGroupBox(U("整体偏移"), panel);
  shift->setObjectName("GroupBox6");
  auto* sg = new QGridLayout(shift);
  sg->addWidget(new QLabel(U("偏移步长(像素)"), shift), 0, 0, 1, 2);
  edtUD = new QLineEdit("1", shift);
  edtUD->setObjectName("edtUD");
  sg->addWidget(edtUD, 0, 2, 1, 2);
  btnSetUD = Button(shift, "btnSetUD", "上");
  suiButton2 = Button(shift, "suiButton2", "下");
  suiButton3 = Button(shift, "suiButton3", "左");
  suiButton4 = Button(shift, "suiButton4", "右");
  const std::pair<QPushButton*, road::ShiftDirection> moves[] = {
      {btnSetUD, road::ShiftDirection::kUp},
      {suiButton2, road::ShiftDirection::kDown},
      {suiButton3, road::ShiftDirection::kLeft},
      {suiButton4, road::ShiftDirection::kRight}};
  int column = 0;
  for (const auto& [button, direction] : moves) {
    sg->addWidget(button, 1, column++);
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
    const road::ShiftDirection d = direction;
    connect(button, &QPushButton::clicked, this, [this, d] { ShiftClick(d); });
  }
  v->addWidget(shift);

  auto* turn = new QGroupBox(U("整体旋转"), panel);
  turn->setObjectName("GroupBox11");
  auto* tl = new QHBoxLayout(turn);
  tl->addWidget(new QLabel(U("度数"), turn));
  suiEdtDegree = new QLineEdit("1", turn);
  suiEdtDegree->setObjectName("suiEdtDegree");
  tl->addWidget(suiEdtDegree);
  tl->addWidget(new QLabel(U("。"), turn));
  suiBtnRotate = Button(turn, "suiBtnRotate", "旋转");
  tl->addWidget(suiBtnRotate);
  connect(suiBtnRotate, &QPushButton::clicked, this, [this] { suiBtnRotateClick(); });
  v->addWidget(turn);

  auto* files = new QHBoxLayout();
  btnSaveRgn = Button(panel, "btnSaveRgn", "保存");
  btnLoad = Button(panel, "btnLoad", "导入");
  btnSaveAs = Button(panel, "btnSaveAs", "另存为");
  for (QPushButton* b : {btnSaveRgn, btnLoad, btnSaveAs}) files->addWidget(b);
  v->addLayout(files);
  connect(btnSaveRgn, &QPushButton::clicked, this, [this] { btnSaveRgnClick(); });
  connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  connect(btnSaveAs, &QPushButton::clicked, this, [this] { btnSaveAsClick(); });
  v->addStretch(1);

  regionMenu = new QMenu(panel);
  regionMenu->setObjectName("menuDefineRegion");
  auto* group = new QActionGroup(regionMenu);
  group->setExclusive(true);
  for (const KindItem& item : kMenuOrder) {
    QAction* action = regionMenu->addAction(U(item.text));
    action->setObjectName(item.name);
    action->setCheckable(true);
    group->addAction(action);
    kindActions[size_t(item.kind)] = action;
    const int kind = item.kind;
    // The triggered signal is not sent by setChecked, so ChooseRegionKind can check the item
    // itself without being called again.
    connect(action, &QAction::triggered, this, [this, kind] { ChooseRegionKind(kind); });
  }
  miDefinelocate = kindActions[road::kKindLocate];
  miDefinefill = kindActions[road::kKindFill];
}

// ------------------------------------------------------------------------------------------------
// The editor

void TForm1::ChooseRegionKind(int kind) {
  // The range test protects the array index alone; the editor and the message lookup below receive
  // the kind as it came. For a choice made in the menu the item is already checked and this
  // changes nothing.
  if (kind >= 0 && kind < 9 && kindActions[size_t(kind)]) kindActions[size_t(kind)]->setChecked(true);
  tableRoad.Editor().ChooseKind(kind);
  const std::string message = road::KindMessage(kind);
  if (!message.empty()) platform::Notice(message);
}

// Passes the mouse on to the template editor and redraws when the editor reports a change. It
// returns true on every path, even when the event is ignored. Whatever is neither a press nor a
// move is taken as a release, so the caller should hand in no other event types.
bool TForm1::TableMouse(int type, int button, bool leftDown, int x, int y, QPoint global) {
  // The template belongs to the open and the engine while they run.
  if (PageBusy()) return true;
  // DrawTemplate stops on the same flag. Without an opened sheet a press ends here, while moves
  // and releases still reach the editor, which is told through cardOk.
  const bool cardOk = road.Status().batchCardOk != 0;
  if (type == QEvent::MouseButtonPress) {
    if (!cardOk) return true;
    if (button == Qt::RightButton) {
      // popup returns at once and does not wait for a choice; the chosen kind arrives later
      // through ChooseRegionKind.
      regionMenu->popup(global);
      return true;
    }
    if (tableRoad.Editor().Press(x, y, cardOk)) DrawTemplate();
    return true;
  }
  if (type == QEvent::MouseMove) {
    if (tableRoad.Editor().Move(x, y, leftDown, cardOk)) DrawTemplate();
    return true;
  }
  if (tableRoad.Editor().Release(button == Qt::LeftButton, cardOk)) DrawTemplate();
  return true;
}

// Hiding works because DrawTemplate starts again from the unmarked preview, so a kind that is
// switched off is simply not painted.
void TForm1::ShowKindClick(int kind) {
  tableRoad.ShowKind(kind, showBoxes[size_t(kind)]->isChecked());
  DrawTemplate();
}

void TForm1::ClearKindClick(int kind) {
  tableRoad.Editor().Clear(kind, tableRoad.TemplateFile());
  DrawTemplate();
}

void TForm1::btnClearAllClick() {
  if (platform::ShowPrompt("提示信息", "确定清除已定义区域?", platform::PromptButtons::kOkCancel,
                           platform::PromptIcon::kQuestion) != platform::PromptAnswer::kOk)
    return;
  edtUD->setText("0");
  tableRoad.Editor().ClearAll(tableRoad.TemplateFile());
  DrawTemplate();
}

// The step goes to the editor as typed and is judged there. When it is refused, the operator is
// told, the focus returns to the field and nothing is redrawn.
void TForm1::ShiftClick(road::ShiftDirection direction) {
  if (!tableRoad.Editor().Shift(edtUD->text().toStdString(), direction)) {
    platform::Notice("请输入一个大于0正确的整数");
    edtUD->setFocus();
    return;
  }
  DrawTemplate();
}

void TForm1::suiBtnRotateClick() {
  if (road.Status().state == ssIdle) {
    platform::Notice("请先打开图片");
    return;
  }
  // The rotating_ flag covers the waiting time between the timers, so a second click cannot start
  // another chain of turns.
  if (PageBusy() || rotating_) return;
  int degrees = 0;
  if (!road::ParseWholeNumber(suiEdtDegree->text().toStdString(), degrees)) {
    platform::ShowPrompt("系统提示", "请输入一个合法的整数", platform::PromptButtons::kOk,
                         platform::PromptIcon::kWarning);
    suiEdtDegree->setFocus();
    return;
  }
  // About five seconds of progress steps and a second's pause, the turn, another second, then
  // the turned picture opens. The window stays live meanwhile; a sheet that starts opening or
  // extracting first takes the turn's place.
  rotating_ = true;
  StepProgress();
  // Captured by value in both timer callbacks, since they run after this function has returned.
  const auto busy = [this] { return PageBusy(); };
  // With this as the context object Qt drops the callback if the window is destroyed first. The
  // degrees are copied now, so editing the field during the wait does not alter the turn under
  // way.
  QTimer::singleShot(6000, this, [this, degrees, busy] {
    if (busy()) {
      rotating_ = false;
      return;
    }
    road::RotateSheetPicture(Folder(), degrees);
    ProgressBar1->setValue(ProgressBar1->maximum() / 2);
    QTimer::singleShot(1000, this, [this, busy] {
      // Cleared before the test below, so the button works again whether or not the turned picture
      // gets opened. Every way out of the chain has to clear the flag, or no further turn could
      // start.
      rotating_ = false;
      if (busy()) return;
      ProgressBar1->setValue(ProgressBar1->maximum() * 4 / 5);
      tableRoad.SetSettings(settings);
      // Read before src.bmp is handed to the road, so the label names the file the operator chose
      // and not the work file.
      const std::string chosen = tableRoad.Files().chosenFile;
      tableRoad.OpenSheet(Work("src.bmp"));
      Label1->setText(U(chosen) + U("旋转中..."));
    });
  });
}

// ------------------------------------------------------------------------------------------------
// The template file's buttons

void TForm1::btnSaveRgnClick() {
  // The window's current settings are handed over before the save, just as before both OpenSheet
  // calls in this file.
  tableRoad.SetSettings(settings);
  tableRoad.SaveTemplate();
  DrawTemplate();
}

void TForm1::btnLoadClick() {
  // Ready is the one state accepted: after an extraction the state is ssExtracted, and the import
  // is refused until a sheet has been opened again.
  if (road.Status().state != ssReady) {
    platform::Notice("请先[打开图片]再导入定位模版！");
    return;
  }
  const QString chosen = QFileDialog::getOpenFileName(this, U("导入"), U(Folder()),
                                                      U("配置文件(*.ini)"));
  // A cancelled dialog returns an empty string.
  if (chosen.isEmpty() || !platform::FileExists(chosen.toStdString())) return;
  std::error_code ec;
  // The imported file takes the place of the template file in use, whose earlier content is not
  // kept. The error_code form reports a failure in ec instead of throwing through Qt's event
  // handling.
  std::filesystem::copy_file(chosen.toStdString(), tableRoad.TemplateFile(),
                             std::filesystem::copy_options::overwrite_existing, ec);
  const road::SheetFiles files = tableRoad.Files();
  // The operator's own choice comes first; the sheet path serves when no chosen file is recorded.
  // The copy touched only the file on disk, so the sheet is opened again, and TableOpened then
  // resets the boxes and the editor.
  const std::string last = files.chosenFile.empty() ? files.sheetPath : files.chosenFile;
  if (!last.empty()) {
    tableRoad.SetSettings(settings);
    tableRoad.OpenSheet(last);
  }
}

void TForm1::btnSaveAsClick() {
  // Neither the dialog nor the copy asks before an existing file is replaced. What is copied is
  // the template file on disk, so edits not yet written to it are not in the copy.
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
  // Paints the template over a fresh copy of the preview and shows the result. Each call redraws
  // everything, which is how moved, hidden and cleared regions disappear. It does nothing without
  // a loaded preview or while batchCardOk is 0, so callers need not test for either.
  if (previewStream.isNull() || road.Status().batchCardOk == 0) return;
  // previewStream must stay free of markings, since every later redraw starts from it.
  QImage picture = previewStream.copy();
  QPainter painter(&picture);
  painter.setBrush(Qt::NoBrush);
  const CHeadRegion& t = tableRoad.Template();
  const road::RegionFlags f = tableRoad.Table().flags;
  // Painted first, so stored regions lie over the rectangle being dragged. A press that has not
  // moved yet shows none.
  if (tableRoad.Editor().HasDragRectangle() && tableRoad.Editor().DragMoved()) {
    painter.setPen(QPen(KindColour(tableRoad.Editor().Kind()), 3));
    painter.drawRect(ToQRect(tableRoad.Editor().DragRectangle()));
  }
  auto rect = [&](const Rect32& r, const QColor& colour) {
    painter.setPen(QPen(colour, 3));
    painter.drawRect(ToQRect(r));
  };
  // A rectangle of four zeros stands for a region not defined; one nonzero side is enough to count
  // as set. The kinds kept as lists need no such test, as their counts say how many there are.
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
      // Units are numbered from 1 on screen, so index 0 reads 1. The text takes the blue pen that
      // rect has just set.
      painter.drawText(QRect(r.left + 5, r.top + 5, 60, 24), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(i + 1));
    }
  }
  if (f.showHead)
    for (unsigned i = 0; i < t.GetHeadCount(); ++i) rect(t.GetHeadRect(i), QColor(0, 255, 0));
  if (f.showBar)
    for (unsigned i = 0; i < t.GetBarCount(); ++i) rect(t.GetBarRect(i), QColor(255, 0, 255));
  // The arm is measured from the centre: with arm 30 a point at x 100 gives a line from 70 to 130.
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
  // Painting has to end before the image is assigned and turned into a pixmap, so that no active
  // painter still holds it.
  painter.end();
  previewPicture = picture;
  Image16->setPixmap(QPixmap::fromImage(previewPicture));
}

// ------------------------------------------------------------------------------------------------
// What the road reports

void TForm1::TableOpening() {
  road.MarkState(ssOpening);
  road.MarkCardOk(false);
  road.FollowSheet(tableRoad);
  // Set before the message below, which reads the path back from this field.
  Edit1->setText(U(tableRoad.Files().sheetPath));
  DigitalImg->hide();
  const QString opening = U("正在打开") + Edit1->text() + "...";
  Label1->setText(opening);
  Label9->setText(opening);
  Label3->clear();
  Label10->clear();
  ProgressBar1->setValue(0);
  // Stopped in TableOpened, on success and failure alike.
  Timer1->start();
  ShowSheetView(true);
}

// Ends an opening either way. A failed one also resets the check boxes, the menu and the editor
// and ends in ssReady, so that state alone does not prove that a sheet is open; the card flag
// does.
void TForm1::TableOpened(bool ok) {
  ProgressBar1->setValue(ProgressBar1->maximum());
  const QString status = U(tableRoad.Files().sheetPath) + U(ok ? "已打开" : "打开失败");
  Label1->setText(status);
  Label9->setText(status);
  Timer1->stop();
  // Must come before DrawTemplate below, which draws nothing while batchCardOk is 0.
  road.MarkCardOk(ok);
  if (ok) {
    QImage preview;
    preview.load(U(Work("temp.bmp")));
    // QPainter cannot paint on an image with a colour table, so the preview is brought to 32 bits,
    // whatever the file holds.
    previewStream = preview.convertToFormat(QImage::Format_RGB32);
    const int W = suiImagePanel2->width(), H = suiImagePanel2->height();
    const int w = previewStream.width(), h = previewStream.height();
    // Centres a preview smaller than the panel and puts a larger one at 0: a width of 600 in a
    // panel of 800 starts at x 100. The size is the preview's own, so nothing is scaled.
    Image16->setGeometry(w >= W ? 0 : (W - w) / 2, h >= H ? 0 : (H - h) / 2, w, h);
    Image16->show();
    Button1->setEnabled(true);
  }
  const road::RegionFlags flags = tableRoad.Table().flags;
  for (const KindBox& b : kBoxes) showBoxes[size_t(b.kind)]->setChecked(road::ShowFlag(flags, b.kind) != 0);
  for (QAction* action : kindActions) action->setChecked(false);
  // Reset before the redraw, which asks the editor for a drag rectangle.
  tableRoad.Editor().Reset();
  DrawTemplate();
  road.MarkState(ssReady);
}

void TForm1::TablePreviewAgain() {
  ShowSheetView(true);
  DrawTemplate();
}

void TForm1::TableExtractStarting() {
  road.MarkState(ssExtracting);
  road.ForgetUndo();
  road.SetBrowsing(false);
  ProgressBar1->setValue(0);
  // The page is emptied before the first results arrive. UnitNamed and UnitFinished use the slot
  // number directly as the thumbnail number, which fits the first page, hence the index 0.
  ClearPage();
  pageIndex = 0;
  SpeedButton1->setEnabled(false);
  SpeedButton4->setEnabled(false);
  const QString text = U("正在提取") + U(tableRoad.Files().sheetPath) + "...";
  Label1->setText(text);
  Label9->setText(text);
  Label3->clear();
  Label10->clear();
}

// Shows a unit's name, which arrives in GBK, on white when the naming succeeded and on red when it
// did not. Slots beyond the visible thumbnails are ignored.
void TForm1::UnitNamed(int slot, const std::string& name, bool named) {
  if (slot < 0 || slot >= kThumbCount) return;
  thumbEdits[slot]->setText(FromGbk(name));
  thumbEdits[slot]->setStyleSheet(named ? "background: white;" : "background: red;");
}

// Two limits apply: a slot below kSlotCount is recorded in road, but only one below kThumbCount
// also has a thumbnail to load.
void TForm1::UnitFinished(int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  road.FollowSlot(tableRoad, slot);
  if (slot < kThumbCount) LoadThumbnail(slot, tableRoad.Files().finishedNames[size_t(slot)]);
}

// Multiplies before dividing, because percent / 100 in whole numbers would be 0 for everything
// under 100. A maximum of 250 at 45 percent gives 112.
void TForm1::TableStepped(int percent) { ProgressBar1->setValue(ProgressBar1->maximum() * percent / 100); }

void TForm1::TableExtracted(int units) {
  road.FollowSlots(tableRoad, true);
  const road::SheetFiles files = tableRoad.Files();
  const QString done = U(files.sheetPath) + U("已提取完毕");
  Label1->setText(done);
  Label9->setText(done);
  const QString count = U("已提取") + QString::number(units) + U("张");
  Label3->setText(count);
  Label10->setText(count);
  suiProgressBar1->setValue(suiProgressBar1->maximum());
  road.MarkState(ssExtracted);
  ShowSheetView(false);
  for (int i = 0; i < kThumbCount; ++i) {
    thumbImages[i]->setEnabled(true);
    // Fields of slots without a name are left alone, so the red set by UnitNamed stays visible
    // after the extraction.
    if (files.slotUnnamed[size_t(i)] == 0) thumbEdits[i]->setStyleSheet("background: white;");
  }
  browseCut.clear();
  browseFinished.clear();
}

void TForm1::TableUndone() {
  Label1->setText(U("已撤销提取") + U(tableRoad.Files().sheetPath));
  ProgressBar1->setValue(ProgressBar1->maximum());
  Button4->setEnabled(true);
  // The state is taken over from tableRoad here instead of being set to a fixed value as in the
  // other reports.
  road.FollowState(tableRoad);
  // With an undo count of 0 the page and the current view stay as they are.
  if (tableRoad.Table().undoCount > 0) {
    ClearPage();
    ShowSheetView(true);
  }
}

void TForm1::TableBatchFinished() {
  // Marked before the click handler, which runs directly within this call and should find the
  // extraction ended.
  road.MarkState(ssExtracted);
  suitempBitBtn1Click();
}
