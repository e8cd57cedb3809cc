// Form1.cpp - the main window: construction, creation, first showing and closing, the private
// messages, hot keys, the keyboard filter, the help command and the busy animation.
#include "shell/Form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "bindings/code_reader_bindings.h"
#include "bindings/jpegbmpkit_binding.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "qt_text.h"
#include "shell/Forms.h"

namespace {

using shelltext::U;
using shelltext::FromGbk;
using shelltext::Named;

// A thumbnail frame wears one of these two colours; SelectThumbnail paints every frame back to the
// second before giving one frame the first, so at most one looks selected.
const QColor kSelectedColour(0, 255, 0);
const QColor kUnselectedColour(231, 231, 238);

// The thumbnail controls in page order (index 0 to 17): the numbers of their object names.
const int kThumbImageNumbers[kThumbCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                             19, 20, 21};
// Edit1 is the sheet name in the status row and Edit17 the search box, so the thumbnail edits
// start at 2 and jump from 16 to 18.
const int kThumbEditNumbers[kThumbCount] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                            18, 19, 20};
// Panel1 holds the whole page and Panel18 the sheet view, so these numbers start at 2 and leave 18
// out. Index 15, for example, is Panel20 with Image19 and Edit18: the three tables must be read
// with the same index, as no fixed offset links them.
const int kThumbPanelNumbers[kThumbCount] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                             20, 21, 22};

// The button belongs to its parent, so nothing here deletes it. The caller still has to add it to
// a layout and connect its click.
QToolButton* ToolButton(QWidget* parent, const char* name, const char* text) {
  auto* b = Named(new QToolButton(parent), name);
  b->setText(U(text));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumSize(84, 34);
  return b;
}

// Changes only the palette's Window role, which a plain frame paints only when autoFillBackground
// is on; BuildControls turns that on for the thumbnail frames.
void SetFrameColour(QFrame* frame, const QColor& colour) {
  QPalette p = frame->palette();
  p.setColor(QPalette::Window, colour);
  frame->setPalette(p);
}

}  // namespace

// All three roads start from the same program folder, and each sees the window through its own
// view interface. Construct later fills in what they need from settings and libraries.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      road(platform::ProgramFolder()),
      tableRoad(platform::ProgramFolder()),
      digitalRoad(platform::ProgramFolder()) {
  // The cast selects the base interface this road talks to; the window is a view of several kinds
  // at once.
  road.SetView(static_cast<road::PasteCardView*>(this));
  tableRoad.SetView(static_cast<road::CollectionTableView*>(this));
  tableRoad.SetOcr(&ocr);
  digitalRoad.SetView(static_cast<road::DigitalView*>(this));
  // One page, one browse state: undo in every mode does nothing while the page browses.
  tableRoad.ShareBrowsing(road);
  // Digital mode shares the same browse state, so the rule above holds whichever mode is active.
  digitalRoad.ShareBrowsing(road);
  setObjectName("Form1");
  setWindowTitle(U("岚拓证照录入系统"));
  // The controls are built before Construct runs, because Construct already calls roads that hold
  // this window as their view.
  BuildControls();
  Construct();
}

TForm1::~TForm1() {
  // A batch or a worker still running is stopped and waited for before the controls go.
  road.Stop();
  // Once its view is cleared, a road can no longer call into a window that is being torn down.
  // Each road is stopped first, then detached.
  road.SetView(nullptr);
  tableRoad.Stop();
  tableRoad.SetView(nullptr);
  digitalRoad.Stop();
  digitalRoad.SetView(nullptr);
  // qApp is null when the application object has gone before the window, and there is then no
  // filter to remove.
  if (qApp != nullptr && keyboardHook) qApp->removeEventFilter(this);
  // Covers a window destroyed without a close event. FormClose has its own guard, so its work is
  // done once whichever path comes first.
  if (formCreated_ && !formClosed_) FormClose();
  // tableRoad was given an entry of this module as its card reader, so the module is freed only
  // after that road has stopped.
  if (scanLink.module != nullptr) platform::FreeModule(scanLink.module);
  scanLink = {};
  // The three picture handles go back to the library with the window.
  if (picOpenKit) {
    // The loop runs over the addresses of the members, so the assignment clears the members
    // themselves and not copies of the handles.
    for (bindings::PicHandle* h : {&sheetImage, &previewImage, &photoImage}) {
      if (*h != nullptr) picOpenKit->Release(*h);
      *h = nullptr;
    }
  }
}

// Keeps plain pointers; the destructor does not delete the forms. FormShow reads form3 during the
// first showing, so call this before the window is shown if the identity-card check box is to be
// set from the ini file.
void TForm1::SetForms(TForm3* f3, TfrmModifyPic* modifyPic, TForm4* f4, TfrmTrans* trans) {
  form3 = f3;
  frmModifyPic = modifyPic;
  form4 = f4;
  frmTrans = trans;
}

// ------------------------------------------------------------------------------------------------
// Controls

void TForm1::BuildControls() {
  // The order of building matters: connections and event filters come last, when the controls they
  // name exist.
  auto* central = Named(new QWidget(this), "suiForm1");
  suiForm1 = central;
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(6);

  // Tool bar.
  auto* tools = new QHBoxLayout();
  Button4 = ToolButton(central, "Button4", "打开图片");
  Button1 = ToolButton(central, "Button1", "提取图片");
  Button8 = ToolButton(central, "Button8", "撤销提取");
  Button6 = ToolButton(central, "Button6", "修改像片");
  Button9 = ToolButton(central, "Button9", "删除像片");
  BitBtn1 = ToolButton(central, "BitBtn1", "浏览全部");
  Button7 = ToolButton(central, "Button7", "系统工具");
  btnHelp = ToolButton(central, "btnHelp", "系统帮助");
  Button5 = ToolButton(central, "Button5", "退出系统");
  for (QToolButton* b : {Button4, Button1, Button8, Button6, Button9, BitBtn1, Button7})
    tools->addWidget(b);
  tools->addStretch(1);
  tools->addWidget(btnHelp);
  tools->addWidget(Button5);
  outer->addLayout(tools);

  // This button and Button3 are hidden and sit in no layout, yet their clicks are connected below,
  // so code can still trigger the handlers through them.
  Button2 = Named(new QPushButton(U("头部提取"), central), "Button2");
  Button2->hide();
  Button3 = Named(new QPushButton(U("查找"), central), "Button3");
  Button3->hide();

  auto* body = new QHBoxLayout();
  body->setSpacing(6);
  outer->addLayout(body, 1);

  // Locate panel of paste cards.
  auto* left = new QVBoxLayout();
  plCard1 = Named(new QFrame(central), "plCard1");
  plCard1->setFrameShape(QFrame::StyledPanel);
  // The same fixed width as plCard2: FormShow swaps the two panels and the work area keeps its
  // size.
  plCard1->setFixedWidth(236);
  {
    auto* v = new QVBoxLayout(plCard1);
    auto* title = new QLabel(U("定位区"), plCard1);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    v->addWidget(new QLabel(U("粘贴卡类型"), plCard1));
    ComboBox1 = Named(new QComboBox(plCard1), "ComboBox1");
    ComboBox1->addItems({U("一寸照卡片"), U("二寸照卡片")});
    ComboBox1->setCurrentIndex(0);
    v->addWidget(ComboBox1);
    CheckBox1 = Named(new QCheckBox(U("显示定位框 "), plCard1), "CheckBox1");
    // Set before the connection is made; the handler listens to clicked, which setChecked does not
    // emit in any case.
    CheckBox1->setChecked(true);
    v->addWidget(CheckBox1);
    auto* grid = new QGridLayout();
    const char* crossTexts[4] = {"左上十字叉", "右上十字叉", "左下十字叉", "右下十字叉"};
    const char* crossNames[4] = {"Image22", "Image23", "Image24", "Image25"};
    const char* cleanNames[4] = {"Image26", "Image27", "Image28", "Image29"};
    // Two per row in the order of the texts: i = 2 gives row 1, column 0, the lower left mark. The
    // index is kept in crossImages and reaches CrossMouseDown as k + 1, so marks are numbered 1 to
    // 4 there.
    for (int i = 0; i < 4; ++i) {
      auto* cell = new QVBoxLayout();
      auto* image = Named(new QLabel(plCard1), crossNames[i]);
      image->setFixedSize(100, 100);
      image->setFrameShape(QFrame::Box);
      image->setScaledContents(true);
      crossImages[i] = image;
      auto* clean = Named(new QLabel(plCard1), cleanNames[i]);
      // Hidden and left out of the cell's layout, so this label takes no space; it is reached
      // through crossClean.
      clean->hide();
      crossClean[i] = clean;
      auto* label = new QLabel(U(crossTexts[i]), plCard1);
      label->setAlignment(Qt::AlignCenter);
      cell->addWidget(image, 0, Qt::AlignHCenter);
      cell->addWidget(label);
      grid->addLayout(cell, i / 2, i % 2);
    }
    v->addLayout(grid);
    Button11 = Named(new QPushButton(U("重新定位"), plCard1), "Button11");
    v->addWidget(Button11);
    Button10 = Named(new QPushButton(U("定位"), plCard1), "Button10");
    Button10->hide();
    v->addStretch(1);
  }
  left->addWidget(plCard1);

  // Region panel of custom collection tables.
  plCard2 = Named(new QFrame(central), "plCard2");
  plCard2->setFrameShape(QFrame::StyledPanel);
  plCard2->setFixedWidth(236);
  // Called while plCard2 already exists, as the region controls are placed inside it. FormShow
  // later enables or disables some of the region commands.
  BuildRegionPanel(plCard2);
  plCard2->hide();
  left->addWidget(plCard2);
  body->addLayout(left);

  // The work area: the photo page and, over it, the sheet view.
  auto* area = new QWidget(central);
  auto* areaLayout = new QGridLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  body->addWidget(area, 1);

  Panel1 = Named(new QFrame(area), "Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  {
    auto* v = new QVBoxLayout(Panel1);
    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    // Six columns and three rows: i = 8 lands in row 1, column 2. KeyboardHookProc moves by 1 and
    // by 6 on this arrangement, so a change of the column count has to be made there too.
    for (int i = 0; i < kThumbCount; ++i) {
      QString panelName = QString("Panel%1").arg(kThumbPanelNumbers[i]);
      QString imageName = QString("Image%1").arg(kThumbImageNumbers[i]);
      QString editName = QString("Edit%1").arg(kThumbEditNumbers[i]);
      auto* frame = new QFrame(Panel1);
      frame->setObjectName(panelName);
      // Needed for the selection colour, since SetFrameColour alters only the palette.
      frame->setAutoFillBackground(true);
      // The width is the 130 of the picture plus two margins of 4. Of the height, 160 goes to the
      // picture, 8 to margins and 3 to spacing, which leaves 25 for the name edit.
      frame->setFixedSize(138, 196);
      SetFrameColour(frame, kUnselectedColour);
      auto* fv = new QVBoxLayout(frame);
      fv->setContentsMargins(4, 4, 4, 4);
      fv->setSpacing(3);
      auto* image = new QLabel(frame);
      image->setObjectName(imageName);
      image->setFixedSize(130, 160);
      image->setAlignment(Qt::AlignCenter);
      image->setStyleSheet("background: white;");
      // The picture is stretched to the label's fixed size, so whoever sets it must see to the
      // proportions.
      image->setScaledContents(true);
      auto* edit = new QLineEdit(frame);
      edit->setObjectName(editName);
      edit->setAlignment(Qt::AlignCenter);
      fv->addWidget(image);
      fv->addWidget(edit);
      grid->addWidget(frame, i / 6, i % 6);
      // Mouse presses on the picture are taken by eventFilter, which finds the slot by comparing
      // the watched object with thumbImages.
      image->installEventFilter(this);
      thumbPanels[i] = frame;
      thumbImages[i] = image;
      thumbEdits[i] = edit;
    }
    v->addLayout(grid);
    auto* pager = new QHBoxLayout();
    SpeedButton1 = ToolButton(Panel1, "SpeedButton1", "首页");
    SpeedButton1->setToolTip(U("首页(Home)"));
    // The numbers do not follow the order on screen: SpeedButton3 goes back and SpeedButton2 goes
    // forward. WMHotKey relies on the same pairing for Page Up and Page Down.
    SpeedButton3 = ToolButton(Panel1, "SpeedButton3", "前一页");
    SpeedButton3->setToolTip(U("前一页(Page Up)"));
    SpeedButton2 = ToolButton(Panel1, "SpeedButton2", "后一页");
    SpeedButton2->setToolTip(U("后一页(Page Down)"));
    SpeedButton4 = ToolButton(Panel1, "SpeedButton4", "末页");
    SpeedButton4->setToolTip(U("末页(End)"));
    for (QToolButton* b : {SpeedButton1, SpeedButton3, SpeedButton2, SpeedButton4})
      pager->addWidget(b);
    pager->addStretch(1);
    Edit17 = Named(new QLineEdit(Panel1), "Edit17");
    Edit17->setPlaceholderText(U("像片名"));
    Edit17->setFixedWidth(160);
    btnfind = Named(new QPushButton(U("查找照片"), Panel1), "btnfind");
    pager->addWidget(Edit17);
    pager->addWidget(btnfind);
    v->addLayout(pager);
    v->addStretch(1);
  }
  areaLayout->addWidget(Panel1, 0, 0);

  Panel18 = Named(new QFrame(area), "Panel18");
  Panel18->setFrameShape(QFrame::StyledPanel);
  {
    auto* v = new QVBoxLayout(Panel18);
    suiImagePanel2 = Named(new QWidget(Panel18), "suiImagePanel2");
    suiImagePanel2->setMinimumSize(520, 690);
    Image16 = Named(new QLabel(suiImagePanel2), "Image16");
    // Placed by hand, not by a layout: 10 + 500 and 4 + 681 stay inside the panel's minimum of 520
    // by 690. Mouse positions passed on by eventFilter are relative to this label, not to the
    // panel.
    Image16->setGeometry(10, 4, 500, 681);
    Image16->setScaledContents(true);
    Image16->setStyleSheet("background: white;");
    DigitalImg = Named(new QLabel(suiImagePanel2), "DigitalImg");
    // Lies exactly over Image16 and starts hidden, so the panel can show either picture in the
    // same place.
    DigitalImg->setGeometry(10, 4, 500, 681);
    DigitalImg->setScaledContents(true);
    DigitalImg->hide();
    Image17 = Named(new QLabel(Panel18), "Image17");
    Image17->hide();
    v->addWidget(suiImagePanel2, 1, Qt::AlignHCenter);
  }
  Panel18->hide();
  areaLayout->addWidget(Panel18, 0, 0);

  // Status row.
  auto* status = new QGridLayout();
  Edit1 = Named(new QLineEdit(central), "Edit1");
  Edit1->setReadOnly(true);
  Label1 = Named(new QLabel(central), "Label1");
  Label3 = Named(new QLabel(central), "Label3");
  Label9 = Named(new QLabel(central), "Label9");
  Label10 = Named(new QLabel(central), "Label10");
  ProgressBar1 = Named(new QProgressBar(central), "ProgressBar1");
  // Timer1Timer wraps at this maximum and StepProgress sets small values within the range, so a
  // new range changes how both look.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  suiProgressBar1 = Named(new QProgressBar(central), "suiProgressBar1");
  suiProgressBar1->setRange(0, 100);
  suiProgressBar1->setValue(0);
  status->addWidget(new QLabel(U("图片:"), central), 0, 0);
  status->addWidget(Edit1, 0, 1, 1, 3);
  status->addWidget(Label1, 1, 0, 1, 2);
  status->addWidget(Label3, 1, 2, 1, 2);
  status->addWidget(Label9, 2, 0, 1, 2);
  status->addWidget(Label10, 2, 2, 1, 2);
  status->addWidget(ProgressBar1, 3, 0, 1, 2);
  status->addWidget(suiProgressBar1, 3, 2, 1, 2);
  status->setColumnStretch(1, 1);
  status->setColumnStretch(3, 1);
  outer->addLayout(status);

  Timer1 = Named(new QTimer(this), "Timer1");
  // Only the interval is set here; the timer is not started, and the progress bar stays at rest
  // until other code starts it.
  Timer1->setInterval(1200);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  menuDel = Named(new QMenu(this), "menuDel");
  DelAll = Named(menuDel->addAction(U("删除同一粘贴卡所有图片")), "DelAll");
  Del = Named(menuDel->addAction(U("删除当前图片")), "Del");
  TransIn = Named(menuDel->addAction(U("导入误剔空白或非脸照片")), "TransIn");
  Backto = Named(menuDel->addAction(U("还原当前照片到批量优化前")), "Backto");
  CurrSaveto = Named(menuDel->addAction(U("当前照片另存为")), "CurrSaveto");
  // Runs each time the menu is about to open, after eventFilter has stored popupIndex, so the
  // entries can be adapted to the photo under the pointer.
  connect(menuDel, &QMenu::aboutToShow, this, [this] { menuDelPopup(); });
  connect(DelAll, &QAction::triggered, this, [this] { DelAllClick(); });
  connect(Del, &QAction::triggered, this, [this] { DelClick(); });
  connect(TransIn, &QAction::triggered, this, [this] { TransInClick(); });
  connect(Backto, &QAction::triggered, this, [this] { BacktoClick(); });
  connect(CurrSaveto, &QAction::triggered, this, [this] { CurrSavetoClick(); });

  connect(btnHelp, &QToolButton::clicked, this, [this] { btnHelpClick(); });
  connect(Button4, &QToolButton::clicked, this, [this] { suitempButton4Click(); });
  connect(Button1, &QToolButton::clicked, this, [this] { suitempButton1Click(); });
  connect(Button8, &QToolButton::clicked, this, [this] { suitempButton8Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { suitempButton2Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(BitBtn1, &QToolButton::clicked, this, [this] { suitempBitBtn1Click(); });
  connect(Button7, &QToolButton::clicked, this, [this] { suitempButton7Click(); });
  connect(Button6, &QToolButton::clicked, this, [this] { suitempButton6Click(); });
  connect(Button9, &QToolButton::clicked, this, [this] { suitempButton9Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(btnfind, &QPushButton::clicked, this, [this] { btnfindClick(); });
  connect(Button3, &QPushButton::clicked, this, [this] { suitempButton3Click(); });
  // Labels have no click signal, so the sheet picture and the four marks get their mouse input
  // through eventFilter.
  Image16->installEventFilter(this);
  for (QLabel* cross : crossImages) cross->installEventFilter(this);
  connect(Button5, &QToolButton::clicked, this, [this] { suitempButton5Click(); });
  resize(1180, 860);
}

// Sets both panels from one flag, so they are never both shown or both hidden by this call.
void TForm1::ShowSheetView(bool shown) {
  Panel18->setVisible(shown);
  Panel1->setVisible(!shown);
}

// isHidden tells whether the panel itself was hidden. isVisible would also be false while the main
// window is not on screen, and the sheet view would then seem closed.
bool TForm1::SheetViewShown() const { return !Panel18->isHidden(); }

// Busy means opening or extracting; every other state of the road counts as free.
bool TForm1::PageBusy() const {
  const int state = road.Status().state;
  return state == ssOpening || state == ssExtracting;
}

// ------------------------------------------------------------------------------------------------
// Start-up

void TForm1::Construct() {
  // Runs from the constructor, before any form or event exists. The folder is read once and used
  // for every library and record loaded below.
  const std::string folder = platform::ProgramFolder();

  // Initial values.
  modifyBusy = 0;
  // While this or modifyBusy is non-zero, KeyboardHookProc ignores the keys, so a key press cannot
  // start a second modify or delete.
  deleteBusy = 0;
  scannerReady = 0;

  // The program folder.
  exeDir = folder + "/";

  // JpegBmpKit.dll with "Mix" (nothing calls it).
  mixKit = std::make_unique<bindings::JpegBmpKitLibrary>();
  // The result of loading is not checked, and the roads get the pointer either way. The window
  // keeps ownership.
  mixKit->Load(folder);
  road.SetMixKit(mixKit.get());
  tableRoad.SetMixKit(mixKit.get());
  digitalRoad.SetMixKit(mixKit.get());

  // PicOpenKit.dll and its three handles.
  picOpenKit = std::make_unique<bindings::PicOpenKitLibrary>();
  picOpenKit->Load(folder);
  // With no init entry the library is missing or incomplete, and the three handles are left alone;
  // the destructor releases only handles that are not null.
  if (picOpenKit->init != nullptr) {
    sheetImage = picOpenKit->Init();
    previewImage = picOpenKit->Init();
    photoImage = picOpenKit->Init();
  }

  // The last opened sheet.
  const std::string regionIni = platform::JoinPath(folder, "regionrect.ini");
  // The default is an empty text, so on a first run, or when the ini file or key is missing, the
  // road is given an empty sheet name.
  road.NameSheet(platform::ProfileString("pic", "LastOpenFile", "", regionIni, 260));

  // TitleSeek.dll (its result is not used).
  titleLocator.Load(folder);

  // The branding record. Without it the program cannot start.
  auto brandingRecord = records::LoadBranding(folder, records::kEntryBrandingFile);
  // Construction cannot return an error, so the failure is kept in these three members for the
  // caller to read. The early return skips the settings, fitting.dll, the table template and the
  // barcode reader; exeDir is already set by then.
  if (!brandingRecord) {
    startupFailed_ = true;
    startupExitCode_ = 2;
    startupMessage_ = shell::BrandingMissingMessage(folder);
    return;
  }
  // The record is copied into the window, so the loaded object may go out of scope.
  branding = *brandingRecord;

  // The settings.
  settings = records::LoadSettings(folder);
  // The road is given the settings here, and again in WMExtractResult and WMCardUnknown, because
  // the window's record can change after the start.
  road.SetSettings(settings);

  // fitting.dll, once per process.
  shell::BindFitting(folder);
  // When the library or one of its entries is missing, that entry is null and is handed on as
  // null; a user of these pointers has to test them before a call.
  const shell::FittingBinding& fitting = shell::Fitting();
  tableRoad.SetFitting({fitting.findLocation, fitting.calibrateSymbol, fitting.makeLoc,
                        fitting.getValueXY});

  // The collection-table template; naming by OCR through the window's binding (off while the
  // engine is missing).
  tableRoad.LoadTemplate();
  tableRoad.SetOcr(&ocr);

  barcodeOne = std::make_unique<bindings::BarcodeOneReader>();
}

// Runs once, from the first showing if nobody called it earlier. It needs exeDir from Construct.
void TForm1::FormCreate() {
  if (formCreated_) return;
  formCreated_ = true;
  // Cuts the trailing '/' that Construct added: "C:/app/" becomes "C:/app", the form the folder
  // arguments take here.
  const std::string folder = exeDir.substr(0, exeDir.size() - 1);

  // Slots and page.
  road.ResetPage();
  pageIndex = 0;

  // The conversion wrappers.
  bindings::BindJpegBmpKit(folder);

  // Thumbnails and name edits disabled.
  for (int i = 0; i < kThumbCount; ++i) {
    // Slots start empty, so their pictures and names take no input until photos are put in them.
    thumbImages[i]->setEnabled(false);
    thumbEdits[i]->setEnabled(false);
  }

  // Hot keys, as application shortcuts.
  struct Key {
    int id;
    QKeySequence sequence;
  };
  // The ids tie each key to a case in WMHotKey; a new key needs an entry here and a case there.
  const Key keys[] = {{kHotKeyCopyToFinished, QKeySequence(Qt::CTRL | Qt::Key_F1)},
                      {kHotKeyHelp, QKeySequence(Qt::Key_F1)},
                      {kHotKeyPageUp, QKeySequence(Qt::Key_PageUp)},
                      {kHotKeyPageDown, QKeySequence(Qt::Key_PageDown)},
                      {kHotKeyEnd, QKeySequence(Qt::Key_End)},
                      {kHotKeyHome, QKeySequence(Qt::Key_Home)}};
  for (const Key& k : keys) {
    auto* shortcut = new QShortcut(k.sequence, this);
    // An application shortcut can fire while another window of the program is active. That is why
    // WMHotKey asks IsForeground before it turns a page.
    shortcut->setContext(Qt::ApplicationShortcut);
    shortcut->setObjectName(QString("HotKey%1").arg(k.id));
    // Copied for the lambda, since k refers to a local array that is gone when the key is pressed.
    const int id = k.id;
    connect(shortcut, &QShortcut::activated, this, [this, id] { WMHotKey(id); });
    // Kept so that FormClose can delete the shortcuts before the window itself goes.
    hotKeys_.push_back(shortcut);
  }

  // The keyboard filter of the program's own thread.
  qApp->installEventFilter(this);
  // Remembers that the filter is installed; FormClose and the destructor remove it only when this
  // is set.
  keyboardHook = true;

  // Idle.
  road.MarkState(ssIdle);
  dragShown = 0;
  dragRect = {0, 0, 0, 0};
  dragStartX = dragStartY = 0;
}

// Digital mode wins over the custom table: with both switches set the caption says 数码照片, and
// customTable is looked at only when digitalMode is 0. The branding text is GBK and is converted;
// the fixed texts are not.
QString TForm1::MainCaption() const {
  const char* mode = settings.digitalMode != 0    ? "数码照片"
                     : settings.customTable != 0 ? "粘贴卡(自定义)"
                                                  : "粘贴卡";
  return FromGbk(branding.Text(records::BrandingSlot::kCaption)) + U("－－") + U(mode);
}

// Does its work on the first showing only; hiding and showing the window again loads nothing
// twice. Several early returns follow, so steps added at the end may not be reached when the
// scanner is absent.
void TForm1::FormShow() {
  if (formShown_) return;
  formShown_ = true;
  const std::string folder = exeDir.substr(0, exeDir.size() - 1);

  // ZUDI.dll.
  if (!barcodeOne) barcodeOne = std::make_unique<bindings::BarcodeOneReader>();
  barcodeOne->Load(folder);

  // Caption.
  setWindowTitle(MainCaption());

  // Locate panel.
  if (settings.digitalMode == 0 && settings.customTable != 0) {
    plCard1->hide();
    plCard2->show();
  } else {
    plCard1->show();
    plCard2->hide();
  }

  // Locate and fill marks.
  const bool marks = settings.autoLocateMarks != 0;
  miDefinelocate->setEnabled(marks);
  miDefinefill->setEnabled(marks);
  // The group boxes are only switched off here; with the marks on they keep the state they were
  // built with.
  if (!marks) {
    GroupBox7->setEnabled(false);
    GroupBox9->setEnabled(false);
  }

  // The identity-card recognition switch.
  const std::string naming = platform::JoinPath(folder, "namingmethod.ini");
  // Only the exact text "1" switches recognition on; a missing file or key gives an empty text and
  // so off.
  const bool idOn =
      platform::ProfileString("method", "OpenIdRecognition", "", naming, 260) == "1";
  if (form3 != nullptr) form3->chkOpenIDRec->setChecked(idOn);
  // Prefers the check box, which is the live state, and falls back to the value from the ini file
  // when there is no tools dialog. It is evaluated at each call, not once.
  auto idChecked = [&] { return form3 != nullptr ? form3->chkOpenIDRec->isChecked() : idOn; };

  // ScanLink.dll and the document camera.
  scannerReady = 0;
  scanLink.module = platform::LoadModule(folder, shell::kScanLinkDll);
  // A missing library ends the program whether or not recognition is on; the switch decides only
  // about the warning.
  if (scanLink.module == nullptr) {
    if (idChecked()) ShowWarningBox("系统警告", "OCR设备连接失败.");
    terminateRequested_ = true;
    // Queued because this runs inside the show event, possibly before the event loop has started,
    // when a direct quit would have no effect. terminateRequested_ tells other code at once.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return;
  }
  // Ends without a message when an entry is missing. Clearing scanLink keeps the destructor from
  // freeing the module a second time and leaves no entry pointing into it.
  if (BindScanLink() != 0) {
    platform::FreeModule(scanLink.module);
    scanLink = {};
    return;
  }
  int result = scanLink.IO_HasScanner("CardCam", static_cast<void*>(this));
  // Zero means success here. On failure the module is dropped as above and the check box is
  // cleared as well, so recognition shows as off; the ini file is not rewritten by these lines.
  if (result != 0) {
    if (idChecked()) ShowWarningBox("系统警告", "OCR设备连接失败.");
    platform::FreeModule(scanLink.module);
    scanLink = {};
    if (form3 != nullptr) form3->chkOpenIDRec->setChecked(false);
    return;
  }
  // Reached only with the library loaded, both entries found and the scanner call successful.
  scannerReady = 1;
  // Identity reading of collection tables goes through the SDK's card reader.
  tableRoad.SetCardReader(scanLink.IO_IdentifyCard_File);
}

// Needs a loaded module in scanLink. Returns 0 when both entries were found and -1 otherwise; it
// leaves a half-filled binding, which the caller has to clear.
int TForm1::BindScanLink() {
  scanLink.IO_HasScanner =
      platform::GetProcAs<shell::ScanLinkBinding::HasScannerFn>(scanLink.module, "IO_HasScanner");
  scanLink.IO_IdentifyCard_File = platform::GetProcAs<shell::ScanLinkBinding::IdentifyCardFileFn>(
      scanLink.module, "IO_IdentifyCard_File");
  return scanLink.IO_HasScanner && scanLink.IO_IdentifyCard_File ? 0 : -1;
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // FormCreate goes first because FormShow works on a page that has been reset and a window with
  // its keys in place.
  if (!formCreated_) FormCreate();
  FormShow();
}

// Closing is never refused; the cleanup runs before the event is accepted.
void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

// Reached from closeEvent and from the destructor; the flag makes the second call do nothing. The
// ScanLink module and the picture handles are not released here but in the destructor.
void TForm1::FormClose() {
  if (formClosed_) return;
  formClosed_ = true;
  const std::string folder = exeDir.substr(0, exeDir.size() - 1);

  // Work files.
  road::DeleteWorkFiles(folder);
  // Hot keys (all of them: they belong to this window).
  for (QShortcut* s : hotKeys_) delete s;
  // The pointers are dead after the loop, so the list is emptied at once.
  hotKeys_.clear();
  // Conversion wrappers.
  bindings::UnbindJpegBmpKit();
  // Keyboard filter.
  if (keyboardHook && qApp != nullptr) qApp->removeEventFilter(this);
  keyboardHook = false;
  // ZUDI.dll, TitleSeek.dll, fitting.dll.
  if (barcodeOne) barcodeOne->Free();
  titleLocator.Unload();
  shell::FreeFitting();
  // Collection-table arrays.
  tableRoad.ReleaseMarkResults();
}

// ------------------------------------------------------------------------------------------------
// Messages

void TForm1::SendExtractResult(int code) {
  // The code is captured by value, so the lambda does not depend on the sender's variables.
  platform::UiDispatcher().Send([this, code] { WMExtractResult(code); });
}

void TForm1::SendCardUnknown() {
  platform::UiDispatcher().Send([this] { WMCardUnknown(); });
}

void TForm1::SendCutProgress(void* progress) {
  // Only the pointer is passed on, so the sender must keep the progress data alive until
  // WMCutProgress has read it.
  platform::UiDispatcher().Send([this, progress] { WMCutProgress(progress); });
}

void TForm1::WMExtractResult(int code) {
  // Refreshes the road's settings before the result is handled, so changes made in the tools
  // dialog since the last call count.
  road.SetSettings(settings);
  road.ExtractResult(code);
}

void TForm1::WMCardUnknown() {
  road.SetSettings(settings);
  road.CardUnknown();
}

void TForm1::WMCutProgress(void* progress) {
  // The untyped pointer must really be a DigitalImgProgress; the cast checks nothing.
  digitalRoad.OnProgress(WM_CUT_PROGRESS,
                         static_cast<ns_DIGITAL_IMG_CUT::DigitalImgProgress*>(progress));
}

// ------------------------------------------------------------------------------------------------
// Hot keys and the keyboard filter

bool TForm1::IsForeground() const { return isActiveWindow(); }

// Help and copying work without a check of the active window, while the four page keys need the
// main window in front. Unknown ids are ignored.
void TForm1::WMHotKey(int id) {
  switch (id) {
    case kHotKeyHelp:
      btnHelpClick();
      break;
    case kHotKeyCopyToFinished: {
      // Copying needs a selected thumbnail with a name. The name is taken from the edit as it
      // stands, so a name with no matching file in PicCut copies nothing.
      int selected = SelectedThumbnail();
      if (selected < 0) break;
      const std::string name = platform::Utf8ToGbkLossy(thumbEdits[selected]->text().toStdString());
      if (name.empty()) break;
      const std::string folder = exeDir.substr(0, exeDir.size() - 1);
      const std::string source = platform::JoinPath(folder, "PicCut\\" + name);
      if (!platform::FileExists(source)) break;
      const std::string finished = platform::JoinPath(folder, "FinPic");
      platform::MakeDirectories(finished);
      // With an error code copy_file reports failure without throwing, and the code is not read,
      // so a failed copy passes silently. A photo a.jpg in PicCut becomes Ta.jpg in FinPic,
      // replacing an earlier copy.
      std::error_code ec;
      std::filesystem::copy_file(source, platform::JoinPath(folder, "FinPic\\T" + name),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      break;
    }
    case kHotKeyPageUp:
    case kHotKeyPageDown:
    case kHotKeyEnd:
    case kHotKeyHome: {
      if (!IsForeground()) break;
      QToolButton* b = id == kHotKeyPageUp     ? SpeedButton3
                       : id == kHotKeyPageDown ? SpeedButton2
                       : id == kHotKeyEnd      ? SpeedButton4
                                               : SpeedButton1;
      // Goes through the button, so the key runs the same handler as a mouse click and does
      // nothing when the button is disabled.
      if (b->isEnabled()) b->click();
      break;
    }
    default:
      break;
  }
}

// Serves as filter for the application and for single labels. The tests run from the special to
// the general: keys, the sheet in table mode, moves over the sheet, double clicks, then presses
// and releases. Returning true stops the event there.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Each key reaches the filter first at its window; the widgets it is then handed to are not
  // looked at again.
  if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    KeyboardHookProc(key->key());
    return false;  // never swallowed
  }
  // In table mode TableMouse gets the event first, and true from it ends the handling. Otherwise
  // the event goes on to the common sheet handling below.
  if (watched == Image16 && TableMode() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
       event->type() == QEvent::MouseMove)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // During a move button() names no button, so the held left button is read from buttons() and
    // passed separately.
    if (TableMouse(event->type(), mouse->button(), (mouse->buttons() & Qt::LeftButton) != 0,
                   at.x(), at.y(), mouse->globalPosition().toPoint()))
      return true;
  }
  if (watched == Image16 && event->type() == QEvent::MouseMove) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    Image16MouseMove(at.x(), at.y(), (mouse->buttons() & Qt::LeftButton) != 0);
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < kThumbCount; ++i)
      if (watched == thumbImages[i] && thumbImages[i] != nullptr) {
        // The slot was already selected by the first press of the double click.
        OpenPhotoForModify(i);
        return true;
      }
  }
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const bool press = event->type() == QEvent::MouseButtonPress;
    // A release counts as a click only when Image16MouseUp returns false; a true result means the
    // release was used up, so no click follows.
    if (watched == Image16) {
      if (press)
        Image16MouseDown(at.x(), at.y());
      else if (!Image16MouseUp(mouse->button() == Qt::LeftButton))
        Image16Click();
    }
    for (int k = 0; k < 4; ++k)
      if (press && watched == crossImages[k]) CrossMouseDown(k + 1, at.x(), at.y());
    for (int i = 0; press && i < kThumbCount; ++i) {
      if (watched == thumbImages[i] && thumbImages[i] != nullptr) {
        // Selecting comes before the button is checked, so a right click also moves the selection
        // and the menu opens on the highlighted photo.
        SelectThumbnail(i);
        if (mouse->button() == Qt::RightButton) {
          // Has to be set before popup, because opening the menu runs menuDelPopup first.
          popupIndex = i;
          if (!menuDel->isEmpty()) menuDel->popup(mouse->globalPosition().toPoint());
        }
        break;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Acts on the selected thumbnail when the photo page is shown, nothing is being modified or
// deleted, and the main window is active. The return value is false on every path, so the key
// always travels on to the focused widget.
bool TForm1::KeyboardHookProc(int key) {
  if (SheetViewShown()) return false;
  const bool handled = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Left ||
                       key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down ||
                       key == Qt::Key_Delete;
  if (!handled) return false;
  if (modifyBusy || deleteBusy) return false;
  int index = SelectedThumbnail();
  if (index < 0) return false;
  if (!IsForeground()) return false;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter and Delete go through the buttons, so a disabled button also blocks its key.
      Button6->click();
      break;
    case Qt::Key_Left:
      // Left and Right follow the slot order across row ends: Right on index 5 goes to 6, the
      // start of the next row. At 0 and 17 the selection stays.
      if (index > 0) SelectThumbnail(index - 1);
      break;
    case Qt::Key_Up:
      // One row is six slots: Up on index 7 goes to 1, while 0 to 5 are the top row and stay.
      if (index > 5) SelectThumbnail(index - 6);
      break;
    case Qt::Key_Right:
      if (index != 17) SelectThumbnail(index + 1);
      break;
    case Qt::Key_Down:
      // Indexes 12 to 17 are the bottom row; 11 is the last that can move down, to 17.
      if (index < 12) SelectThumbnail(index + 6);
      break;
    case Qt::Key_Delete:
      Button9->click();
      break;
    default:
      break;
  }
  return false;
}

void TForm1::SelectThumbnail(int index) {
  for (QFrame* frame : thumbPanels) SetFrameColour(frame, kUnselectedColour);
  // An index outside 0 to 17 clears the selection: all frames are already unselected and -1 is
  // stored, so a caller may pass -1 for this purpose.
  selectedThumbnail_ = index >= 0 && index < kThumbCount ? index : -1;
  if (selectedThumbnail_ < 0) return;
  SetFrameColour(thumbPanels[index], kSelectedColour);
  // Takes the keyboard focus out of a name edit, so typing no longer goes into the name of the
  // previous photo.
  thumbPanels[index]->setFocus();
}

// ------------------------------------------------------------------------------------------------
// Help, exit, busy animation, warning box

void TForm1::btnHelpClick() {
  const std::string folder = exeDir.substr(0, exeDir.size() - 1);
  const std::string help = platform::JoinPath(folder, "Help\\qmpiccutHelp.chm");
  // A missing file and a missing program to open it get different messages, so the file is tested
  // before the system is asked to open it.
  if (!platform::FileExists(help)) {
    platform::Notice("找不到帮助文件：" + help);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help))))
    platform::Notice("没有可以打开帮助文件的程序：" + help);
}

// Leads through closeEvent, so leaving by the button runs the same cleanup as closing the window.
void TForm1::suitempButton5Click() { close(); }

void TForm1::Timer1Timer() {
  // Runs round without ever resting at the maximum: with a range up to 100, 98 goes to 99 and 99
  // goes back to 1, so the bar never looks finished.
  int next = ProgressBar1->value() + 1;
  if (next >= ProgressBar1->maximum()) next = 1;
  ProgressBar1->setValue(next);
}

void TForm1::StepProgress() {
  ProgressBar1->setValue(1);
  // All five timers are set at once and the method returns immediately: the bar shows 1 now, 2
  // after one second and 6 after five.
  for (int step = 2; step <= 6; ++step) {
    // Becomes null if the bar is deleted before the timer fires, which the lambda tests.
    QPointer<QProgressBar> bar = ProgressBar1;
    QTimer::singleShot((step - 1) * 1000, this, [bar, step] {
      if (bar) bar->setValue(step);
    });
  }
}

void TForm1::ShowWarningBox(const std::string& caption, const std::string& text) {
  // The operator's answer is dropped, so OK and Cancel have the same effect.
  platform::ShowPrompt(caption, text, platform::PromptButtons::kOkCancel,
                       platform::PromptIcon::kWarning);
}
