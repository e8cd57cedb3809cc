// mainFrm.cpp - the main window: layout, handlers forwarding to the session, and the view sync.
//
//   Layout        BuildWindow
//   Sync          SyncToSession, SyncFromSession
//   Start         FormShow, showEvent
//   Commands      ToolButton*Click, cbTableNameChange, suiButton*Click, edtSelectKeyDown,
//                 checkPageClick, eventFilter (code picker leaving, order pickers entering)
#include "forms/mainFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Models.h"
#include "cardprint/SourceKinds.h"
#include "forms/Dialogs.h"
#include "printing/PrintRun.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

using cardprint::Picker;

// The text goes by way of UTF-8 because fromStdString reads UTF-8; GBK bytes passed straight to it
// would come out garbled.
QString FromGbk(const std::string& gbk) {
  return QString::fromStdString(platform::GbkToUtf8Lossy(gbk));
}
// Text from edits and combo boxes passes through here before it is stored in the session or
// compared with GBK text such as lastTableText_.
std::string ToGbk(const QString& text) {
  return platform::Utf8ToGbkLossy(text.toUtf8().toStdString());
}

namespace {

// The tool column, the centre's minimum and the 160 wide settings panel take 138 + 735 + 160 =
// 1033 of the 1046, which leaves 13 for margins and spacing.
constexpr int kClientWidth = 1046;
constexpr int kClientHeight = 752;
constexpr int kToolColumnWidth = 138;
constexpr int kCentreWidth = 735;

struct ToolDef {
  // Index into toolButtons and suffix of the object name, independent of the position on the bar:
  // the third entry has number 6, so it becomes toolButtons[6], named ToolButton6.
  int number;
  const char* caption;
  const char* glyph;  // the character its picture shows
};
// Top to bottom.
constexpr ToolDef kTools[] = {{1, "打开数据文件", "文"}, {2, "打开数据链接", "链"},
                              {6, "打开默认设置", "设"}, {3, "打印粘贴卡", "卡"},
                              {8, "打印条码", "码"},     {4, "系统工具", "工"},
                              {7, "系统帮助", "助"},     {5, "退出系统", "退"}};

struct PickerDef {
  Picker picker;
  const char* objectName;
  const char* label;
};
// The order here is the order on the panel. Every picker below kPickerCount needs an entry,
// because both sync methods dereference pickers[p] for each of them.
constexpr PickerDef kPickerDefs[] = {
    {cardprint::kTableName, "cbTableName", "数据表名"},
    {cardprint::kCode, "ComboBox5", "编码(命名)字段"},
    {cardprint::kName, "ComboBox6", "姓名字段"},
    {cardprint::kSex, "ComboBox1", "性别字段 "},
    {cardprint::kAux1, "ComboBox2", "辅助字段1  "},
    {cardprint::kAux2, "ComboBox3", "辅助字段2   "},
    {cardprint::kAux3, "ComboBox4", "辅助字段3"},
    {cardprint::kOrder1, "cbOrder1", "排序字段1"},
    {cardprint::kOrder2, "cbOrder2", "排序字段2"},
};

// A plain picture for a tool button: one character on a tinted card.
QIcon ToolIcon(const QString& glyph, int index) {
  // This is the tool bar's icon size, so the picture needs no scaling. The 60 by 56 card at (35,
  // 2) leaves 35 free on each side and 2 above and below.
  QPixmap pixmap(130, 60);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Each button moves the hue on by 37 degrees: index 0 gives 0, index 1 gives 37, index 7 gives
  // 259. The remainder keeps it below 360 if the list grows, for example 370 becomes 10 at index
  // 10.
  const QColor tint = QColor::fromHsv((index * 37) % 360, 90, 200);
  p.setBrush(tint);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(35, 2, 60, 56), 10, 10);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(30);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(35, 2, 60, 56), Qt::AlignCenter, glyph);
  return QIcon(pixmap);
}

// The label starts hidden and appears through FormShow or the onFieldMeaning callback of aboutFrm.
// The parent widget owns it.
QLabel* HiddenLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->setStyleSheet("color: #b00000");
  label->hide();
  return label;
}

}  // namespace

// The order matters: BuildWindow attaches the models to the grids, so they are made first, and the
// closing SyncFromSession fills widgets that BuildWindow has made. The session is held by
// reference and must outlive the window, since the destructor still writes to it.
TmainFrm::TmainFrm(cardprint::CardPrintSession& s, QWidget* parent)
    : QMainWindow(parent), session(s) {
  setObjectName("mainFrm");
  sourceModel_ = std::make_unique<SourceGridModel>(session);
  printSetModel_ = std::make_unique<PrintSetModel>(session);
  BuildWindow();
  setWindowTitle(FromGbk(session.branding.Text(records::BrandingSlot::kCaption)));
  session.onProgress = [this](int value) {
    ProgressBar1->setValue(value);
    // The window repaints while a long session call keeps the normal event loop waiting. User
    // input is left out, so a click or key cannot start a second command in the middle of the
    // running one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // F1 opens the help while this program has the keyboard.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::ApplicationShortcut);
  connect(help, &QShortcut::activated, this, [this] { toolButtons[7]->click(); });
  SyncFromSession();
}

TmainFrm::~TmainFrm() {
  // These callbacks capture this window, while the session lives on after it. Clearing them keeps
  // the session from calling into a destroyed object.
  session.onProgress = nullptr;
  session.onDuplicateCheck = nullptr;
  // The models are members and are destroyed before the base class deletes its child widgets, so
  // the grids let go of them while both still exist.
  DBGrid1->setModel(nullptr);
  DBGrid2->setModel(nullptr);
}

// Runs once, from the constructor, before SetForms can supply the other forms. Handlers connected
// here therefore test those pointers when they run.
void TmainFrm::BuildWindow() {
  QFont font;
  // The families are tried in order, so a system without the first still finds a font with Chinese
  // characters.
  font.setFamilies({"宋体", "SimSun", "Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN"});
  font.setPointSize(9);
  setFont(font);
  resize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Half the client size, 523 by 376, is taken from the middle of the usable screen area to find
    // the top left corner.
    move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }

  // Left: the tool bar.
  suiToolBar1 = new QToolBar(this);
  suiToolBar1->setObjectName("suiToolBar1");
  suiToolBar1->setOrientation(Qt::Vertical);
  suiToolBar1->setMovable(false);
  suiToolBar1->setFixedWidth(kToolColumnWidth);
  suiToolBar1->setIconSize(QSize(130, 60));
  addToolBar(Qt::LeftToolBarArea, suiToolBar1);
  int index = 0;
  for (const ToolDef& t : kTools) {
    auto* button = new QToolButton(suiToolBar1);
    button->setObjectName(QString("ToolButton%1").arg(t.number));
    button->setText(QString::fromUtf8(t.caption));
    // The tint follows the position on the bar and not the button's number, so neighbours differ
    // in colour.
    button->setIcon(ToolIcon(QString::fromUtf8(t.glyph), index++));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(137, 79);
    suiToolBar1->addWidget(button);
    toolButtons[t.number] = button;
  }
  connect(toolButtons[1], &QToolButton::clicked, this, &TmainFrm::ToolButton1Click);
  connect(toolButtons[2], &QToolButton::clicked, this, &TmainFrm::ToolButton2Click);
  connect(toolButtons[6], &QToolButton::clicked, this, &TmainFrm::ToolButton6Click);
  connect(toolButtons[4], &QToolButton::clicked, this, &TmainFrm::ToolButton4Click);
  connect(toolButtons[7], &QToolButton::clicked, this, &TmainFrm::ToolButton7Click);
  connect(toolButtons[5], &QToolButton::clicked, this, &TmainFrm::ToolButton5Click);
  connect(toolButtons[3], &QToolButton::clicked, this, &TmainFrm::ToolButton3Click);
  // The pointer is read at the click, because SetForms sets it after this connection is made.
  connect(toolButtons[8], &QToolButton::clicked, this, [this] {
    if (printFrm) printFrm->Open();
  });

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(4, 4, 4, 4);
  auto* columns = new QHBoxLayout;
  outer->addLayout(columns, 1);

  // Centre.
  auto* centre = new QWidget(central);
  centre->setMinimumWidth(kCentreWidth);
  auto* c = new QVBoxLayout(centre);
  c->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QString::fromUtf8("原始数据"), centre));
  top->addStretch(1);
  top->addWidget(new QLabel(QString::fromUtf8("按编码字段查找"), centre));
  edtSelect = new QLineEdit(centre);
  edtSelect->setObjectName("edtSelect");
  edtSelect->setFixedWidth(200);
  top->addWidget(edtSelect);
  c->addLayout(top);
  DBGrid1 = new QTableView(centre);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setModel(sourceModel_.get());
  // The source table is for viewing and choosing a row only; edits are made in the print set grid
  // below.
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  memo = new QPlainTextEdit(centre);
  memo->setObjectName("memo");
  memo->setReadOnly(true);
  memo->setPlainText(QString::fromUtf8("请打开数据文件或数据链接"));
  c->addWidget(DBGrid1, 3);
  c->addWidget(memo, 3);
  auto* buttons = new QHBoxLayout;
  // The button is passed as a reference to the member pointer, so the call sets the member itself.
  // The order of the calls is the order in the row.
  auto makeButton = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(QString::fromUtf8(caption), centre);
    b->setObjectName(name);
    buttons->addWidget(b);
  };
  makeButton(suiButton6, "suiButton6", "产生集合");
  makeButton(suiButton7, "suiButton7", "单条添加");
  makeButton(suiButton8, "suiButton8", "单条删除");
  makeButton(suiButton9, "suiButton9", "导入全部");
  makeButton(suiButton10, "suiButton10", "清空全部");
  makeButton(btnCheck, "btnCheck", "btnCheck");
  // The operator does not see this button. The duplicate callback set in suiButton9Click presses
  // it from code, which works on a hidden button.
  btnCheck->hide();
  buttons->addStretch(1);
  c->addLayout(buttons);
  c->addWidget(new QLabel(QString::fromUtf8("待打印数据集合"), centre));
  DBGrid2 = new QTableView(centre);
  DBGrid2->setObjectName("DBGrid2");
  DBGrid2->setModel(printSetModel_.get());
  DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
  // One width for each column of PrintSetModel. They are set after setModel, because a header
  // without a model has no sections to resize.
  const int widths[] = {110, 108, 96, 124, 108, 114};
  for (int i = 0; i < 6; ++i) DBGrid2->setColumnWidth(i, widths[i]);
  c->addWidget(DBGrid2, 3);
  columns->addWidget(centre, 1);
  connect(suiButton6, &QPushButton::clicked, this, &TmainFrm::suiButton6Click);
  connect(suiButton7, &QPushButton::clicked, this, &TmainFrm::suiButton7Click);
  connect(suiButton8, &QPushButton::clicked, this, &TmainFrm::suiButton8Click);
  connect(suiButton9, &QPushButton::clicked, this, &TmainFrm::suiButton9Click);
  connect(suiButton10, &QPushButton::clicked, this, &TmainFrm::suiButton10Click);
  connect(btnCheck, &QPushButton::clicked, this, &TmainFrm::btnCheckClick);
  // The search is tied to the Return key, so it runs once for a finished entry and not at each
  // keystroke.
  connect(edtSelect, &QLineEdit::returnPressed, this, &TmainFrm::edtSelectKeyDown);

  // Right: the settings panel.
  suiPanel1 = new QGroupBox(QString::fromUtf8("        设置区"), central);
  suiPanel1->setObjectName("suiPanel1");
  suiPanel1->setFixedWidth(160);
  auto* grid = new QVBoxLayout(suiPanel1);
  for (const PickerDef& d : kPickerDefs) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(d.label), suiPanel1));
    QLabel* hint = nullptr;
    // Each assignment sets both the member, which later shows or hides the label, and hint, which
    // puts it in this row. The table name, code and order pickers have no hint.
    if (d.picker == cardprint::kName) hint = LblName = HiddenLabel("LblName", "[姓名]", suiPanel1);
    if (d.picker == cardprint::kSex) hint = LblSex = HiddenLabel("LblSex", "[性别]", suiPanel1);
    if (d.picker == cardprint::kAux1) hint = LblID = HiddenLabel("LblID", "[身份证号]", suiPanel1);
    if (d.picker == cardprint::kAux2) hint = LblNation = HiddenLabel("LblNation", "[民族]", suiPanel1);
    if (d.picker == cardprint::kAux3) hint = LblBir = HiddenLabel("LblBir", "[出生日期]", suiPanel1);
    if (hint) row->addWidget(hint);
    row->addStretch(1);
    grid->addLayout(row);
    auto* box = new QComboBox(suiPanel1);
    box->setObjectName(d.objectName);
    box->setEditable(true);
    // Typed text is accepted but not added to the list, which stays as the session supplied it.
    box->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(box);
    pickers[d.picker] = box;
    // The box sits directly below the third auxiliary picker and is created in this pass only, so
    // the connection to checkPage further down depends on the kAux3 entry in kPickerDefs.
    if (d.picker == cardprint::kAux3) {
      checkPage = new QCheckBox(QString::fromUtf8("换页"), suiPanel1);
      checkPage->setObjectName("checkPage");
      grid->addWidget(checkPage);
    }
  }
  grid->addStretch(1);
  suiButton1 = new QPushButton(QString::fromUtf8("保存设置"), suiPanel1);
  suiButton1->setObjectName("suiButton1");
  grid->addWidget(suiButton1);
  inimemo = new QPlainTextEdit(suiPanel1);
  inimemo->setObjectName("inimemo");
  inimemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  inimemo->hide();
  columns->addWidget(suiPanel1);
  connect(suiButton1, &QPushButton::clicked, this, &TmainFrm::suiButton1Click);
  connect(checkPage, &QCheckBox::clicked, this, &TmainFrm::checkPageClick);
  QComboBox* table = pickers[cardprint::kTableName];
  // The table opens when its name changes: an item picked, or a typed name ended.
  auto tableTextChanged = [this] {
    // Picking an item and then leaving the edit can raise both signals for one choice.
    // SyncFromSession renews lastTableText_ after the table is opened, so the second signal finds
    // equal text and does not open it again.
    if (ToGbk(pickers[cardprint::kTableName]->currentText()) != lastTableText_) cbTableNameChange();
  };
  connect(table, &QComboBox::textActivated, this, tableTextChanged);
  connect(table->lineEdit(), &QLineEdit::editingFinished, this, tableTextChanged);
  // eventFilter needs the focus changes of these three boxes. An editable combo box is the focus
  // proxy of its line edit, so the filter goes on the box itself.
  pickers[cardprint::kCode]->installEventFilter(this);
  pickers[cardprint::kOrder1]->installEventFilter(this);
  pickers[cardprint::kOrder2]->installEventFilter(this);

  // Bottom strip.
  auto* strip = new QHBoxLayout;
  lblState = new QLabel(central);
  lblState->setObjectName("lblState");
  ProgressBar1 = new QProgressBar(central);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setFixedWidth(300);
  lblCount = new QLabel("0", central);
  lblCount->setObjectName("lblCount");
  strip->addWidget(lblState, 1);
  strip->addWidget(ProgressBar1);
  strip->addWidget(new QLabel(QString::fromUtf8("数据集合共"), central));
  strip->addWidget(lblCount);
  strip->addWidget(new QLabel(QString::fromUtf8("条"), central));
  outer->addLayout(strip);
}

// Call this before the window is first shown: FormShow runs once and does nothing while aboutFrm
// is null. Forms that are passed as null are skipped here.
void TmainFrm::SetForms(TaboutFrm* about, TcheckForm* check, TsearchResultFrm* searchResult,
                        TprintFrm* print, TprintsetFrm* printset, TsearchFrm* search) {
  aboutFrm = about;
  if (aboutFrm) {
    aboutFrm->loadConfig = [this] {
      const cardprint::CardConfig config = session.ReadCardConfig();
      return std::make_pair(config.cardType, config.flagInfo);
    };
    aboutFrm->saveConfig = [this](int cardType, const std::array<std::string, 4>& remarks) {
      cardprint::CardConfig config;
      config.cardType = cardType;
      config.flagInfo = remarks;
      session.WriteCardConfig(config);
    };
    // These are the same five hints that FormShow turns on; here the about form can also turn them
    // off again.
    aboutFrm->onFieldMeaning = [this](bool shown) {
      for (QLabel* l : {LblName, LblSex, LblID, LblNation, LblBir}) l->setVisible(shown);
    };
  }
  checkForm = check;
  if (checkForm) {
    // Edits and deletions in the check form go straight to the session. The main grid catches up
    // when the form closes and btnCheckClick calls SyncFromSession, while clearing all goes
    // through suiButton10Click, which syncs by itself.
    checkForm->onEdit = [this](int64_t id, int column, const std::string& gbk) {
      session.SetPrintSetCell(id, column, gbk);
    };
    checkForm->onDelete = [this](int64_t id) { session.DeleteRow(id); };
    checkForm->onClearAll = [this] { suiButton10Click(); };
  }
  searchResultFrm = searchResult;
  printFrm = print;
  printsetFrm = printset;
  searchFrm = search;
  if (printFrm) {
    printFrm->session = &session;
    // The printsetFrm and searchFrm members are copied here, so they must already be assigned
    // above.
    printFrm->printsetFrm = printsetFrm;
    printFrm->searchFrm = searchFrm;
    // When the print form moves the source row, the full sync brings the grid selection and the
    // pickers along.
    printFrm->onSourceRowChanged = [this] { SyncFromSession(); };
  }
  if (searchFrm) {
    searchFrm->session = &session;
    searchFrm->printFrm = printFrm;
    searchFrm->resultFrm = searchResultFrm;
  }
}

// ------------------------------------------------------------------------------------------------
// Sync

void TmainFrm::SyncToSession() {
  // Handlers that depend on the operator's input call this first, so the session works with what
  // is on the screen.
  for (int p = 0; p < cardprint::kPickerCount; ++p)
    session.pickers[p].text = ToGbk(pickers[p]->currentText());
  session.checkPage = checkPage->isChecked();
  const QModelIndex current = DBGrid1->currentIndex();
  // With no current row in the grid, the session keeps the row it had.
  if (current.isValid()) session.currentRow = current.row();
}

// Overwrites the window from the session. Picker text that was not first carried over by
// SyncToSession is lost here, which is why handlers call the two as a pair around their work.
void TmainFrm::SyncFromSession() {
  for (int p = 0; p < cardprint::kPickerCount; ++p) {
    QComboBox* box = pickers[p];
    // Refilling the box would otherwise send change signals as if the operator had acted.
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : session.pickers[p].items) box->addItem(FromGbk(item));
    // The text is set after the items, because the first item added to an empty combo box becomes
    // current. With items A and B and an empty session text, the box would otherwise show A.
    box->setEditText(FromGbk(session.pickers[p].text));
    box->setEnabled(session.pickers[p].enabled);
  }
  // This marks the name as handled, so tableTextChanged reacts only to a different one.
  lastTableText_ = session.pickers[cardprint::kTableName].text;
  {
    const QSignalBlocker block(checkPage);
    checkPage->setChecked(session.checkPage);
  }
  // The state text is UTF-8, unlike the GBK picker texts above, so it does not go through FromGbk.
  lblState->setText(QString::fromUtf8(session.lblState.c_str()));
  ProgressBar1->setValue(session.progress);
  // While the print set is open the count is read afresh from the work database; otherwise the
  // last known count stays on display.
  if (session.PrintSetOpen()) session.lblCount = session.WorkDb()->Count();
  lblCount->setText(QString::number(session.lblCount));
  sourceModel_->Reload();
  // The flag is used once and cleared, so later syncs leave alone the column widths the operator
  // has dragged.
  if (session.columnsReset) {
    DBGrid1->horizontalHeader()->reset();
    DBGrid1->resizeColumnsToContents();
    session.columnsReset = false;
  }
  if (session.SourceOpen() && session.Query()->rows.size() > 0) {
    // The Reload above dropped the grid's current index. It is restored from the session, so the
    // next SyncToSession reads back the same row.
    DBGrid1->setCurrentIndex(sourceModel_->index(session.currentRow, 0));
    DBGrid1->scrollTo(DBGrid1->currentIndex());
  }
  // The hint text and the source grid take turns: exactly one of them is set visible, depending on
  // whether a source is open.
  memo->setVisible(!session.SourceOpen());
  DBGrid1->setVisible(session.SourceOpen());
  printSetModel_->Reload();
}

// ------------------------------------------------------------------------------------------------
// Start

void TmainFrm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events also arrive when the window is shown again, so the flag limits the start work to
  // the first one.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TmainFrm::FormShow() {
  if (!aboutFrm) return;
  const cardprint::CardConfig config = session.ReadCardConfig();
  aboutFrm->CheckCardType(config.cardType);
  // Card types 2, 3 and 4 show the field hints at the start. For other types the labels are left
  // as they are, not hidden.
  const bool forms = config.cardType >= 2 && config.cardType <= 4;
  for (QLabel* l : {LblName, LblSex, LblID, LblNation, LblBir})
    if (forms) l->setVisible(true);
  // The stored remarks are placed in the about form's edits at the start, because ToolButton3Click
  // reads them there even if that form was never opened.
  for (int i = 0; i < 4; ++i) aboutFrm->flagEdits[i]->setText(FromGbk(config.flagInfo[i]));
}

// ------------------------------------------------------------------------------------------------
// Commands

void TmainFrm::ToolButton1Click() {
  const QString filter = QString::fromUtf8(
      "Access数据库文件(*.mdb);;Excel(*.xls *.xlsx);;FoxPro数据文件(*.dbf);;"
      "Interbase数据库文件(*.gdb);;Access2007数据库文件(*.accdb)");
  const QString file = QFileDialog::getOpenFileName(
      this, QString(), QString::fromStdString(session.Work("sourcedata")), filter);
  // A cancelled dialog returns an empty name, and the session is left untouched.
  if (file.isEmpty()) return;
  OpenChosenFile(file.toStdString());
}

void TmainFrm::OpenChosenFile(const std::string& path) {
  // The pattern of the handlers that change the session: carry the screen over, let the session
  // work, then show the result.
  SyncToSession();
  session.OpenSourceFile(path);
  SyncFromSession();
}

// Reached through tableTextChanged, so the name differs from the last one handled. The closing
// sync records the session's table name as the new one.
void TmainFrm::cbTableNameChange() {
  SyncToSession();
  session.TableChanged();
  SyncFromSession();
}

void TmainFrm::ToolButton2Click() {
  SyncToSession();
  const auto link = session.PrepareDataLink();
  // Without a prepared link there is nothing to edit. Cancelling the dialog or failing to save it
  // also ends the command before the link is taken up.
  if (!link) return;
  TdataLinkFrm dialog(this);
  dialog.Load(*link);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!dialog.Save()) return;
  // The password is handed over before TakeUpDataLink, so the session already holds it when it
  // takes up the link.
  session.linkPassword = dialog.Password();
  session.TakeUpDataLink();
  SyncFromSession();
}

void TmainFrm::ToolButton6Click() {
  SyncToSession();
  session.ReopenSettings();
  SyncFromSession();
}

void TmainFrm::ToolButton4Click() {
  if (!aboutFrm) return;
  // The branding is copied at each opening, so the form shows the session's present values.
  aboutFrm->branding = session.branding;
  aboutFrm->exec();
}

void TmainFrm::ToolButton7Click() {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString(session.Work("help\\qmprinthelp.chm"))));
}

void TmainFrm::ToolButton5Click() { close(); }

void TmainFrm::ToolButton3Click() {
  SyncToSession();
  // Without an about form the card type is 0 and the remarks stay empty. A negative answer from
  // CheckedCardType is also passed on as 0.
  const int cardType = aboutFrm ? aboutFrm->CheckedCardType() : 0;
  std::array<std::string, 4> remarks;
  for (size_t i = 0; aboutFrm && i < remarks.size(); ++i) remarks[i] = ToGbk(aboutFrm->flagEdits[i]->text());
  const cardprint::PrintRunInput input = cardprint::InputFromSession(session, cardType < 0 ? 0 : cardType, remarks);
  // Blank cards need no source: the run connects the work database for itself and lets it go
  // at its end, whether or not the session holds it open.
  std::unique_ptr<cardprint::WorkDatabase> blankCardDb;
  cardprint::WorkDatabase* db = session.WorkDb();
  if (input.blankCards) {
    std::string error;
    blankCardDb = session.ConnectWorkDatabase(&error);
    // A failed connection shows its own error and ends the command before a run is created.
    if (!blankCardDb) {
      platform::ShowPrompt(cardprint::kBoxCaption, error, platform::PromptButtons::kOk, platform::PromptIcon::kError);
      return;
    }
    db = blankCardDb.get();
  }
  // Only a run with non-blank cards can arrive here with a null pointer, as the blank card branch
  // has set its own connection or returned.
  if (db == nullptr) {
    platform::ShowPrompt(cardprint::kBoxCaption, "请先产生待打印数据集合!", platform::PromptButtons::kOk,
                         platform::PromptIcon::kWarning);
    return;
  }
  // blankCardDb is declared before run, so it is destroyed after it and the connection lasts as
  // long as the run that was given it.
  cardprint::PrintRun run(*db, session.ProgramFolder(), session.ProgramFolder());
  run.onProgress = [this](int value) { ProgressBar1->setValue(value); };
  run.onStatus = [this](const std::string& text) { lblState->setText(QString::fromStdString(text)); };
  std::string message;
  // The preview opens only after Prepare succeeds; otherwise its message tells the operator why
  // nothing is shown.
  if (run.Prepare(input, &message))
    run.Preview(this);
  else
    platform::ShowPrompt(cardprint::kBoxCaption, message, platform::PromptButtons::kOk,
                         platform::PromptIcon::kWarning);
  ProgressBar1->setValue(0);
  lblState->clear();
  SyncFromSession();
}

void TmainFrm::suiButton1Click() {
  SyncToSession();
  session.SaveSettings();
  SyncFromSession();
}

void TmainFrm::suiButton6Click() {
  SyncToSession();
  // The texts are trimmed first, so a picker that holds only spaces counts as not chosen.
  if (cardprint::Trim(session.pickers[cardprint::kCode].text).empty() ||
      cardprint::Trim(session.pickers[cardprint::kName].text).empty()) {
    platform::ShowPrompt(cardprint::kBoxCaption, "请选择编码和姓名字段!",
                         platform::PromptButtons::kOk, platform::PromptIcon::kWarning);
    return;
  }
  // A new query window for each use.
  TqueryFrm query(this);
  const std::string table = cardprint::Trim(session.pickers[cardprint::kTableName].text);
  // Fields are offered only when a table is named and a query is open; in other cases the window
  // gets an empty list.
  query.SetFields(!table.empty() && session.Query() ? session.Query()->fields : std::vector<std::string>());
  // The import runs while the query window is still open. The main grids follow after exec
  // returns, with the sync below.
  query.onQuery = [this](const cardprint::QueryCondition& first, const cardprint::QueryCondition& second,
                         cardprint::QueryJoin join) { return session.QueryImport(first, second, join); };
  query.exec();
  SyncFromSession();
}

void TmainFrm::suiButton7Click() {
  SyncToSession();
  session.AddOne();
  SyncFromSession();
}

void TmainFrm::suiButton8Click() {
  SyncToSession();
  const QModelIndex current = DBGrid2->currentIndex();
  // With no current row the first row is taken. If the set is empty, RowId answers -1 and that is
  // what DeleteRow receives.
  const int64_t id = printSetModel_->RowId(current.isValid() ? current.row() : 0);
  session.DeleteRow(id);
  SyncFromSession();
}

void TmainFrm::suiButton9Click() {
  SyncToSession();
  // The callback is in place before ImportAll starts, so the session can ask for the duplicate
  // check during the import. It leads to btnCheckClick.
  session.onDuplicateCheck = [this] { btnCheck->click(); };
  session.ImportAll();
  SyncFromSession();
}

void TmainFrm::btnCheckClick() {
  if (!checkForm || !session.WorkDb()) return;
  const auto rows = session.WorkDb()->DuplicateRows();
  // An unset result means the query failed and the database's error is shown. A result without
  // rows means there are no duplicates, and the form is not opened.
  if (!rows) {
    platform::ShowPrompt(cardprint::kBoxCaption, session.WorkDb()->LastError(), platform::PromptButtons::kOk,
                         platform::PromptIcon::kError);
    return;
  }
  if (rows->empty()) return;
  checkForm->Load(*rows);
  checkForm->exec();
  SyncFromSession();
}

void TmainFrm::suiButton10Click() {
  SyncToSession();
  session.ClearAll();
  SyncFromSession();
}

void TmainFrm::edtSelectKeyDown() {
  SyncToSession();
  // Whatever row Find leaves as the session's current one, the sync below selects it in the grid
  // and scrolls to it.
  session.Find(ToGbk(edtSelect->text()));
  SyncFromSession();
}

void TmainFrm::checkPageClick() {
  // The box has already changed when the click arrives, so this carries the new state to the
  // session before CheckPageClicked uses it.
  SyncToSession();
  session.CheckPageClicked();
  SyncFromSession();
}

bool TmainFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pickers[cardprint::kCode] && event->type() == QEvent::FocusOut) {
    SyncToSession();
    // When the session answers false, the focus goes back to the code picker so the operator can
    // choose again.
    if (!session.CodeFieldLeft()) pickers[cardprint::kCode]->setFocus();
  }
  if ((watched == pickers[cardprint::kOrder1] || watched == pickers[cardprint::kOrder2]) &&
      event->type() == QEvent::FocusIn) {
    SyncToSession();
    auto* box = static_cast<QComboBox*>(watched);
    // The text is kept aside because clear() also empties the edit; it is put back once the list
    // is filled.
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : session.OrderItems()) box->addItem(FromGbk(item));
    box->setEditText(text);
    const int p = watched == pickers[cardprint::kOrder1] ? cardprint::kOrder1 : cardprint::kOrder2;
    // The session gets the same list, because the next SyncFromSession refills the box from it and
    // would otherwise bring back the old items.
    session.pickers[p].items = session.OrderItems();
  }
  // The event is passed on in both cases, so the box still does its own focus handling.
  return QMainWindow::eventFilter(watched, event);
}
