// Dialogs.cpp - the dialogs made at start and the data-link dialog.
#include "forms/Dialogs.h"

#include <QCheckBox>
#include <filesystem>
#include <QPrinter>
#include <QKeyEvent>
#include <QHeaderView>
#include <QFont>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QTabWidget>
#include <QPainter>
#include <QGroupBox>
#include <QGridLayout>
#include <QEvent>
#include <QDesktopServices>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cardprint/SourceKinds.h"
#include "forms/mainFrm.h"
#include "printing/LabelPrint.h"
#include "report/CardLayouts.h"
#include "platform/prompt.h"
#include "sources/DataLink.h"
#include "sources/InitString.h"
#include "sources/OdbcDrivers.h"

namespace {

// Builds cardprint's dialogs in code and passes what the operator does to the session or to
// callbacks. Print-set, source and settings text is GBK outside the controls and is converted with
// FromGbk and ToGbk at the edge, while the data-link dialog reads and writes UTF-8. For label
// printing, TprintFrm opens TsearchFrm, which fills TsearchResultFrm and receives the chosen
// source row through onTake. Callbacks and links between dialogs are tested before use, so a
// dialog that is not wired up yet shows its controls and skips the action.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

void Name(QDialog* dialog, const char* objectName, const char* caption) {
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(U(caption));
  dialog->setModal(true);
}

// The drivers registered with the system's ODBC manager, for the driver picker.
QStringList OdbcDrivers() {
  QStringList drivers;
  for (const std::string& name : sources::RegisteredOdbcDrivers()) drivers << QString::fromStdString(name);
  return drivers;
}

// The excel flag tells apart the two choices that share kAceProvider.
struct ProviderChoice {
  const char* caption;
  const char* provider;
  bool excel;
};
// The order is also the item order of cbProvider. Browse tests for index 0 (ODBC) and 4 (FoxPro
// folder), and Load and Save use the index directly, so an entry inserted in the middle means
// changing Browse too.
const ProviderChoice kProviders[] = {
    {"ODBC 数据源", sources::kOdbcProvider, false},
    {"Access 数据库 (*.mdb)", sources::kJetProvider, false},
    {"Access 2007 数据库 (*.accdb)", sources::kAceProvider, false},
    {"Excel 2007 工作簿 (*.xlsx)", sources::kAceProvider, true},
    {"FoxPro 数据表文件夹 (*.dbf)", sources::kFoxProProvider, false},
    {"Interbase 数据库 (*.gdb)", sources::kInterbaseProvider, false},
};

}  // namespace

// Builds both pages but leaves the branding labels empty; FormShow fills them at each showing, so
// branding may be set after construction.
TaboutFrm::TaboutFrm(QWidget* parent) : QDialog(parent) {
  Name(this, "aboutFrm", "系统工具");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* outer = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  outer->addWidget(pages);

  auto* config = new QWidget(pages);
  auto* configLayout = new QVBoxLayout(config);
  auto* group = new QGroupBox(U("粘贴卡尺寸"), config);
  auto* grid = new QGridLayout(group);
  // Makes one button and stores it in the member passed by reference. The type is captured by
  // value because the connection outlives this call. The clicked signal does not fire on
  // setChecked, which is why FormShow calls CardTypeClicked itself.
  auto radio = [&](QRadioButton*& r, const char* name, const char* caption, int row, int column, int type) {
    r = new QRadioButton(U(caption), group);
    r->setObjectName(name);
    grid->addWidget(r, row, column);
    connect(r, &QRadioButton::clicked, this, [this, type] { CardTypeClicked(type); });
  };
  // The last argument is the card type number. It must agree with the order of the arrays in
  // CheckCardType and CheckedCardType.
  radio(suiRadioButton1, "suiRadioButton1", "一寸粘贴卡", 0, 0, 0);
  radio(checkPhoto, "checkPhoto", "二寸粘贴卡", 1, 0, 1);
  radio(checkSocialCard, "checkSocialCard", "社保采集表1", 2, 0, 2);
  radio(checkSocialCard1, "checkSocialCard1", "社保采集表2", 0, 1, 3);
  radio(checkSocialCard2, "checkSocialCard2", "社保采集表3", 1, 1, 4);
  suiRadioButton1->setChecked(true);
  configLayout->addWidget(group);
  configLayout->addWidget(new QLabel(U("备注：允许自行输入信息并打印在粘贴卡上"), config));
  auto* remarks = new QFormLayout();
  const char* names[] = {"suiEdtFlag", "suiEdtFlag1", "suiEdtFlag2", "suiEdtFlag3"};
  for (int i = 0; i < 4; ++i) {
    flagEdits[i] = new QLineEdit(config);
    flagEdits[i]->setObjectName(names[i]);
    remarks->addRow(U("备注") + QString::number(i + 1), flagEdits[i]);
  }
  configLayout->addLayout(remarks);
  suiButton1 = new QPushButton(U("确定"), config);
  suiButton1->setObjectName("suiButton1");
  configLayout->addWidget(suiButton1, 0, Qt::AlignRight);
  connect(suiButton1, &QPushButton::clicked, this, &TaboutFrm::suiButton1Click);
  pages->addTab(config, U("配置信息"));

  // The about page: labels in the strip left of the picture, which stands at the right.
  auto* about = new QWidget(pages);
  about->setFixedSize(420, 230);
  Label5 = new QLabel(about);
  Label5->setObjectName("Label5");
  auto* version = new QLabel(U("版本:V 3.5"), about);
  version->setObjectName("Label6");
  Label7 = new QLabel(about);
  Label7->setObjectName("Label7");
  suiURLLabel1 = new QLabel(about);
  suiURLLabel1->setObjectName("suiURLLabel1");
  suiURLLabel1->setStyleSheet("color: blue; text-decoration: underline;");
  suiURLLabel1->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
  suiURLLabel1->installEventFilter(this);
  Image1 = new QLabel(about);
  Image1->setObjectName("Image1");
  Image1->setGeometry(232, 10, 178, 210);
  QPixmap picture(178, 210);
  {
    // The inner block ends the painter before the pixmap is handed to the label; a pixmap should
    // not be copied while it is being painted on.
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 210);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.fillRect(picture.rect(), sky);
    p.setPen(QPen(Qt::white, 3));
    p.drawRoundedRect(QRect(44, 50, 90, 118), 8, 8);
    p.drawEllipse(QRect(69, 66, 40, 48));
    // Arc angles are in sixteenths of a degree: from 0 over 180 * 16 = 2880 units is the upper
    // half of the ellipse, the shoulders below the head.
    p.drawArc(QRect(57, 116, 64, 60), 0, 180 * 16);
  }
  Image1->setPixmap(picture);
  // Only the heights are settled here. The widths of the branding labels depend on texts that come
  // later, so CentreAboutLabels sets their x and keeps this y.
  for (auto [label, top] : {std::pair{Label5, 40}, std::pair{version, 90}, std::pair{Label7, 130},
                            std::pair{suiURLLabel1, 170}})
    label->move(0, top);
  pages->addTab(about, U("关于系统"));
}

bool TaboutFrm::eventFilter(QObject* watched, QEvent* event) {
  // The link opens web addresses only.
  if (watched == suiURLLabel1 && event->type() == QEvent::MouseButtonRelease) {
    const QUrl url(linkAddress_);
    // QUrl lower-cases the scheme, so "HTTPS" passes as well. An address without a scheme fails
    // the test and the click does nothing.
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https")) QDesktopServices::openUrl(url);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TaboutFrm::CheckCardType(int cardType) {
  QRadioButton* radios[] = {suiRadioButton1, checkPhoto, checkSocialCard, checkSocialCard1,
                            checkSocialCard2};
  // A value outside 0 to 4 leaves the present choice as it is.
  if (cardType >= 0 && cardType < 5) radios[cardType]->setChecked(true);
}

// Gives the card type of the checked button, or -1 when none is checked; suiButton1Click turns -1
// into 0 before saving.
int TaboutFrm::CheckedCardType() const {
  const QRadioButton* radios[] = {suiRadioButton1, checkPhoto, checkSocialCard, checkSocialCard1,
                                  checkSocialCard2};
  for (int i = 0; i < 5; ++i)
    if (radios[i]->isChecked()) return i;
  return -1;
}

void TaboutFrm::CardTypeClicked(int cardType) {
  // Types 2 to 4 are the collection forms and report true; the paste cards 0 and 1 report false.
  if (onFieldMeaning) onFieldMeaning(cardType >= 2);
}

// Runs at each showing, from showEvent. Remarks typed earlier but not saved are replaced by the
// loaded ones; without loadConfig the controls keep their contents and only the branding is
// refreshed.
void TaboutFrm::FormShow() {
  if (loadConfig) {
    const auto [cardType, remarks] = loadConfig();
    // A saved type checks its button; a newly checked button behaves as if clicked.
    if (cardType >= 0 && cardType < 5 && CheckedCardType() != cardType) {
      CheckCardType(cardType);
      CardTypeClicked(cardType);
    }
    for (int i = 0; i < 4; ++i) flagEdits[i]->setText(FromGbk(remarks[i]));
  }
  Label5->setText(FromGbk(branding.Text(records::BrandingSlot::kProductTitle)));
  Label7->setText(FromGbk(branding.Text(records::BrandingSlot::kMakerLine)));
  suiURLLabel1->setText(FromGbk(branding.Text(records::BrandingSlot::kLinkCaption)));
  linkAddress_ = FromGbk(branding.Text(records::BrandingSlot::kLinkTarget));
  CentreAboutLabels();
}

void TaboutFrm::CentreAboutLabels() {
  for (QLabel* label : {Label5, Label7, suiURLLabel1}) {
    label->adjustSize();
    // Centres the label in the strip left of the picture, which starts at x = 232: a label 100
    // wide goes to (232 - 100) / 2 = 66. adjustSize must come first, or the width would still be
    // that of the old text.
    label->move((Image1->x() - label->width()) / 2, label->y());
  }
}

// Hands the card type and the remarks to saveConfig, then closes the dialog in either case.
void TaboutFrm::suiButton1Click() {
  if (saveConfig) {
    std::array<std::string, 4> remarks;
    for (int i = 0; i < 4; ++i) remarks[i] = ToGbk(flagEdits[i]->text());
    const int cardType = CheckedCardType();
    saveConfig(cardType < 0 ? 0 : cardType, remarks);
  }
  accept();
}

void TaboutFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// The grid's model and rows_ run in parallel: model row n shows rows_[n], whose id names the row
// in the print set. Whatever adds or removes rows must change both.
TcheckForm::TcheckForm(QWidget* parent) : QDialog(parent), model_(new QStandardItemModel(this)) {
  Name(this, "checkForm", "重复记录");
  resize(687, 453);
  auto* layout = new QVBoxLayout(this);
  suiDBGrid1 = new QTableView(this);
  suiDBGrid1->setObjectName("suiDBGrid1");
  suiDBGrid1->setModel(model_);
  layout->addWidget(suiDBGrid1);
  auto* buttons = new QHBoxLayout();
  auto button = [&](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(U(caption), this);
    b->setObjectName(name);
    buttons->addWidget(b);
  };
  button(suiButton1, "suiButton1", "删除");
  button(suiButton4, "suiButton4", "打印");
  button(suiButton2, "suiButton2", "继续");
  button(suiButton3, "suiButton3", "取消");
  layout->addLayout(buttons);
  connect(suiButton1, &QPushButton::clicked, this, &TcheckForm::suiButton1Click);
  connect(suiButton4, &QPushButton::clicked, this, &TcheckForm::suiButton4Click);
  connect(suiButton2, &QPushButton::clicked, this, &QDialog::accept);
  connect(suiButton3, &QPushButton::clicked, this, &TcheckForm::suiButton3Click);
  // Reports each changed cell by the row's id and not by its place in the grid, because places
  // shift when a row is deleted. The range test covers items that are not placed in a row, whose
  // row() is -1.
  connect(model_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    const int row = item->row();
    if (onEdit && row >= 0 && row < static_cast<int>(rows_.size()))
      onEdit(rows_[row].id, item->column(), ToGbk(item->text()));
  });
}

void TcheckForm::Load(const std::vector<cardprint::PrintSetRow>& rows) {
  rows_ = rows;
  const QSignalBlocker block(model_);
  model_->clear();
  model_->setHorizontalHeaderLabels({U("编码字段"), U("姓名字段"), U("性别字段"), U("辅助字段1"), U("辅助字段2")});
  for (const auto& row : rows_) {
    QList<QStandardItem*> items;
    // Shows the first five columns. The item's column equals the index into fld, so the edit
    // handler can pass it on unchanged; the remaining columns stay in rows_ and are not editable
    // here.
    for (int c = 0; c < 5; ++c) items << new QStandardItem(FromGbk(row.fld[c]));
    model_->appendRow(items);
  }
  const int widths[] = {125, 90, 80, 120, 225};
  for (int c = 0; c < 5; ++c) suiDBGrid1->setColumnWidth(c, widths[c]);
  if (!rows_.empty()) suiDBGrid1->setCurrentIndex(model_->index(0, 0));
}

int TcheckForm::RowCount() const { return static_cast<int>(rows_.size()); }
// at() throws for a row out of range, a negative one included, since the cast turns it into a very
// large index.
int64_t TcheckForm::RowId(int row) const { return rows_.at(static_cast<size_t>(row)).id; }

// Deletes the current row, or the first one when none is current. onDelete runs while rows_ still
// holds the id; after that the entry and the grid row go together, so the following rows keep
// matching.
void TcheckForm::suiButton1Click() {
  if (rows_.empty()) return;
  const QModelIndex current = suiDBGrid1->currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  if (onDelete) onDelete(rows_[row].id);
  rows_.erase(rows_.begin() + row);
  model_->removeRow(row);
}

void TcheckForm::suiButton4Click() {
  // The list as it stands, through the duplicate-list report.
  class Listed : public report::DataSet {
   public:
    // Keeps only a reference to the dialog's rows, so the data set must not outlive them.
    explicit Listed(const std::vector<cardprint::PrintSetRow>& rows) : rows_(rows) {}
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    QString Text(int row, const QString& field) const override {
      // The column number follows the three letters of the field name: "Fld3" gives 3. A number
      // outside the print set's columns yields an empty text.
      const int c = field.mid(3).toInt();
      return c >= 0 && c < cardprint::kPrintSetColumns ? FromGbk(rows_[row].fld[c]) : QString();
    }
    QImage Picture(int, const QString&) const override { return QImage(); }

   private:
    const std::vector<cardprint::PrintSetRow>& rows_;
  } listed(rows_);
  report::BandReport list = report::DuplicateList();
  // The report needs its rows before Prepare lays them out. It is declared after listed and is
  // therefore destroyed first, so its pointer to the data set does not dangle.
  list.SetDataSet(&listed);
  list.Prepare();
  list.Preview(this);
}

// Any answer but yes returns with the dialog still open and the print set untouched.
void TcheckForm::suiButton3Click() {
  // The whole print set goes, not only the duplicates: the operator confirms first.
  if (platform::ShowPrompt(cardprint::kBoxCaption, "取消将清空全部待打印数据, 是否继续?",
                           platform::PromptButtons::kYesNo, platform::PromptIcon::kQuestion) !=
      platform::PromptAnswer::kYes)
    return;
  if (onClearAll) onClearAll();
  accept();
}
// Builds two condition rows with the join buttons between them. Neither join button is checked at
// first, and suiButton1Click passes that on as kNone.
TqueryFrm::TqueryFrm(QWidget* parent) : QDialog(parent) {
  Name(this, "queryFrm", "组合条件查询窗口");
  setFixedSize(546, 364);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(U("查询字段"), this), 0, 0);
  grid->addWidget(new QLabel(U("操作符"), this), 0, 1);
  grid->addWidget(new QLabel(U("查询值"), this), 0, 2);
  for (int i = 0; i < 2; ++i) {
    const QString n = QString::number(i + 1);
    cbSelectContent[i] = new QComboBox(this);
    cbSelectContent[i]->setObjectName("cbSelectContent" + n);
    cbSelectContent[i]->setEditable(true);
    cbSelectCondition[i] = new QComboBox(this);
    cbSelectCondition[i]->setObjectName("cbSelectCondition" + n);
    cbSelectCondition[i]->setEditable(true);
    // The box is editable, so the operator may also type an operator outside this list; judging it
    // is left to onQuery.
    cbSelectCondition[i]->addItems({"=", "LIKE", ">", "<", ">=", "<="});
    cbSelectCondition[i]->setEditText("=");
    cbCompareContent[i] = new QComboBox(this);
    cbCompareContent[i]->setObjectName("cbCompareContent" + n);
    cbCompareContent[i]->setEditable(true);
    // The conditions take grid rows 1 and 3, which leaves row 2 for the join buttons.
    const int row = i == 0 ? 1 : 3;
    grid->addWidget(cbSelectContent[i], row, 0);
    grid->addWidget(cbSelectCondition[i], row, 1);
    grid->addWidget(cbCompareContent[i], row, 2);
  }
  auto* join = new QHBoxLayout();
  rbAnd = new QRadioButton(U("而且"), this);
  rbAnd->setObjectName("rbAnd");
  rbOr = new QRadioButton(U("或者"), this);
  rbOr->setObjectName("rbOr");
  join->addWidget(rbAnd);
  join->addWidget(rbOr);
  grid->addLayout(join, 2, 0, 1, 3);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  suiButton1 = new QPushButton(U("确定"), this);
  suiButton1->setObjectName("suiButton1");
  suiButton2 = new QPushButton(U("取消"), this);
  suiButton2->setObjectName("suiButton2");
  buttons->addStretch(1);
  buttons->addWidget(suiButton1);
  buttons->addWidget(suiButton2);
  layout->addLayout(buttons);
  connect(suiButton1, &QPushButton::clicked, this, &TqueryFrm::suiButton1Click);
  connect(suiButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TqueryFrm::SetFields(const std::vector<std::string>& fields) {
  for (QComboBox* box : cbSelectContent) {
    box->clear();
    for (const std::string& f : fields) box->addItem(FromGbk(f));
    // Adding items to an empty combo box selects the first one. Clearing the text keeps an
    // unchosen field from passing as a choice.
    box->setEditText(QString());
  }
}

// Gathers both conditions as GBK text and runs the query. The dialog closes after an import only;
// with wrong input or no match it warns and stays open so the conditions can be corrected. For
// kFailed it stays open without a message of its own.
void TqueryFrm::suiButton1Click() {
  if (!onQuery) return;
  cardprint::QueryCondition c[2];
  for (int i = 0; i < 2; ++i)
    c[i] = {ToGbk(cbSelectContent[i]->currentText()), ToGbk(cbSelectCondition[i]->currentText()),
            ToGbk(cbCompareContent[i]->currentText())};
  const cardprint::QueryJoin join = rbAnd->isChecked() ? cardprint::QueryJoin::kAnd
                                    : rbOr->isChecked() ? cardprint::QueryJoin::kOr
                                                        : cardprint::QueryJoin::kNone;
  const auto warn = [](const char* text) {
    platform::ShowPrompt(cardprint::kBoxCaption, text, platform::PromptButtons::kOk, platform::PromptIcon::kWarning);
  };
  switch (onQuery(c[0], c[1], join)) {
    case cardprint::QueryOutcome::kImported: accept(); break;
    case cardprint::QueryOutcome::kInputError: warn("查询条件输入有误!"); break;
    case cardprint::QueryOutcome::kNoMatch: warn("无符合条件的记录!"); break;
    case cardprint::QueryOutcome::kFailed: break;
  }
}

// ------------------------------------------------------------------------------------------------
// Label printing

namespace {

QLineEdit* Edit(QWidget* parent, const char* name, const char* text = "") {
  auto* e = new QLineEdit(U(text), parent);
  e->setObjectName(name);
  return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(U(caption), parent);
  b->setObjectName(name);
  return b;
}

void Box(const char* caption, const std::string& text) {
  platform::ShowPrompt(caption, text, platform::PromptButtons::kOk, platform::PromptIcon::kWarning);
}

}  // namespace

// A read-only grid that selects whole rows, because a choice here concerns a record and not a
// cell. The button and a double click both end in TakeRow.
TsearchResultFrm::TsearchResultFrm(QWidget* parent) : QDialog(parent), model_(new QStandardItemModel(this)) {
  Name(this, "searchResultFrm", "查询结果显示");
  resize(560, 360);
  auto* layout = new QVBoxLayout(this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setModel(model_);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  QFont song;
  // Qt takes the first of these families that is installed, so Chinese text has a suitable font on
  // Windows as well as on Linux.
  song.setFamilies({"宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC"});
  song.setPointSize(12);
  DBGrid1->setFont(song);
  DBGrid1->horizontalHeader()->setStyleSheet("QHeaderView::section { background: #87ceeb; }");
  layout->addWidget(DBGrid1);
  suiButton1 = Button(this, "suiButton1", "返    回");
  layout->addWidget(suiButton1, 0, Qt::AlignRight);
  connect(suiButton1, &QPushButton::clicked, this, &TsearchResultFrm::TakeRow);
  connect(DBGrid1, &QTableView::doubleClicked, this, &TsearchResultFrm::TakeRow);
}

// Copies the found rows into the grid. rows holds indexes into table.rows and is kept in rows_, so
// that TakeRow can turn a grid row back into a source row.
void TsearchResultFrm::Load(const sources::SourceTable& table, const std::vector<size_t>& rows) {
  rows_ = rows;
  model_->clear();
  QStringList heads;
  for (const std::string& f : table.fields) heads << FromGbk(f);
  model_->setHorizontalHeaderLabels(heads);
  for (size_t r : rows_) {
    QList<QStandardItem*> items;
    // A record may have fewer values than the table has fields; the cells left over become empty,
    // which keeps the columns aligned.
    for (size_t c = 0; c < table.fields.size(); ++c)
      items << new QStandardItem(c < table.rows[r].size() ? FromGbk(table.rows[r][c]) : QString());
    model_->appendRow(items);
  }
  if (!rows_.empty()) DBGrid1->setCurrentIndex(model_->index(0, 0));
}

// Translates the grid row into the source row: with rows_ = {4, 9}, grid row 1 passes 9 to onTake.
// Without a current row the first one counts, and with an empty list the dialog stays open.
void TsearchResultFrm::TakeRow() {
  if (rows_.empty()) return;
  const QModelIndex current = DBGrid1->currentIndex();
  const size_t row = rows_[current.isValid() ? static_cast<size_t>(current.row()) : 0];
  if (onTake) onTake(row);
  accept();
}

// Offers three ways to number a label, one radio button each. The edits of the ways not chosen are
// disabled through Enable, and PrintLabel later reads the mode from the buttons.
TprintFrm::TprintFrm(QWidget* parent) : QDialog(parent) {
  Name(this, "printFrm", "打印条码");
  setFixedSize(430, 260);
  auto* grid = new QGridLayout(this);
  suiRadioButton1 = new QRadioButton(U("   手   工   编  号"), this);
  suiRadioButton1->setObjectName("suiRadioButton1");
  suiRadioButton2 = new QRadioButton(U("   自   动   编  号"), this);
  suiRadioButton2->setObjectName("suiRadioButton2");
  suiRadioButton3 = new QRadioButton(U("   命名字段编号"), this);
  suiRadioButton3->setObjectName("suiRadioButton3");
  suiEdit1 = Edit(this, "suiEdit1");
  suiEdit4 = Edit(this, "suiEdit4", "标志符号");
  auto* dash = new QLabel(U("－"), this);
  dash->setObjectName("Label1");
  suiEdit2 = Edit(this, "suiEdit2", "起始号码");
  suiEdit3 = Edit(this, "suiEdit3");
  suiEdit3->installEventFilter(this);
  suiButton1 = Button(this, "suiButton1", "查询");
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  grid->addWidget(suiRadioButton1, 0, 0);
  grid->addWidget(suiEdit1, 0, 1, 1, 3);
  grid->addWidget(suiRadioButton2, 1, 0);
  grid->addWidget(suiEdit4, 1, 1);
  grid->addWidget(dash, 1, 2);
  grid->addWidget(suiEdit2, 1, 3);
  grid->addWidget(suiRadioButton3, 2, 0);
  grid->addWidget(suiEdit3, 2, 1, 1, 2);
  grid->addWidget(suiButton1, 2, 3);
  grid->addWidget(Label2, 3, 0, 1, 4);
  auto* buttons = new QHBoxLayout();
  suiButton5 = Button(this, "suiButton5", "打印预览");
  suiButton2 = Button(this, "suiButton2", "直接打印");
  suiButton3 = Button(this, "suiButton3", "打印设置");
  suiButton4 = Button(this, "suiButton4", "取    消");
  for (QPushButton* b : {suiButton5, suiButton2, suiButton3, suiButton4}) buttons->addWidget(b);
  grid->addLayout(buttons, 4, 0, 1, 4);
  connect(suiRadioButton1, &QRadioButton::clicked, this, &TprintFrm::suiRadioButton1Click);
  connect(suiRadioButton2, &QRadioButton::clicked, this, &TprintFrm::suiRadioButton2Click);
  connect(suiRadioButton3, &QRadioButton::clicked, this, &TprintFrm::suiRadioButton3Click);
  connect(suiButton1, &QPushButton::clicked, this, &TprintFrm::suiButton1Click);
  connect(suiButton5, &QPushButton::clicked, this, [this] { PrintLabel(true); });
  connect(suiButton2, &QPushButton::clicked, this, [this] { PrintLabel(false); });
  connect(suiButton3, &QPushButton::clicked, this, [this] {
    if (printsetFrm) printsetFrm->Open(PrintIniPath());
  });
  connect(suiButton4, &QPushButton::clicked, this, &QDialog::reject);
  // setChecked does not send clicked, so the matching Enable call has to follow by hand.
  suiRadioButton1->setChecked(true);
  Enable(true, false, false);
}

// Puts print.ini into the session's start folder. Without a session the name is relative and
// resolves against the current folder of the process.
std::string TprintFrm::PrintIniPath() const {
  return session ? (std::filesystem::path(session->startFolder) / "print.ini").string() : "print.ini";
}

void TprintFrm::Warn(const std::string& text) { Box(cardprint::kBoxCaption, text); }

// Callers set exactly one flag. The query button goes with the named-field edit because it
// searches for that edit's value.
void TprintFrm::Enable(bool manual, bool automatic, bool named) {
  suiEdit1->setEnabled(manual);
  suiEdit4->setEnabled(automatic);
  suiEdit2->setEnabled(automatic);
  suiEdit3->setEnabled(named);
  suiButton1->setEnabled(named);
}

// Starts each showing in manual mode with an empty number and blocks in exec until the dialog
// closes. The texts of the other two modes are not reset here but in the click handlers.
void TprintFrm::Open() {
  suiRadioButton1->setChecked(true);
  suiEdit1->clear();
  Label2->clear();
  Enable(true, false, false);
  exec();
}

// Puts the placeholder words back into the automatic edits, so a number left from automatic mode
// does not stay on show.
void TprintFrm::suiRadioButton1Click() {
  suiEdit4->setText(U("标志符号"));
  suiEdit2->setText(U("起始号码"));
  suiEdit3->clear();
  Label2->clear();
  Enable(true, false, false);
}

// Switches to automatic numbering and takes the prefix from the first line of print.ini and the
// number from the second.
void TprintFrm::suiRadioButton2Click() {
  suiEdit1->clear();
  // The sequence goes on where print.ini left it; a missing or empty file keeps the texts.
  std::error_code ec;
  // These overloads report trouble through ec instead of throwing, as an exception must not leave
  // a Qt slot.
  const bool hasText = std::filesystem::exists(PrintIniPath(), ec) && std::filesystem::file_size(PrintIniPath(), ec) > 0;
  if (hasText) {
    const auto lines = cardprint::ReadPrintIni(PrintIniPath());
    suiEdit4->setText(FromGbk(lines[0]));
    suiEdit2->setText(FromGbk(lines[1]));
  }
  suiEdit3->clear();
  Label2->clear();
  Enable(false, true, false);
}

void TprintFrm::suiRadioButton3Click() {
  suiEdit1->clear();
  suiEdit4->setText(U("标志符号"));
  suiEdit2->setText(U("起始号码"));
  Enable(false, false, true);
}

bool TprintFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == suiEdit3 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The event is consumed here. If Enter went on to the dialog, it would also press the default
    // button. Key_Enter is the one on the numeric keypad.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      suiEdit3KeyDown();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Looks up the typed number in the code field picked in the main window, shows that record's name
// and makes it the session's current row. The checks run in the order the operator has to act:
// choose the field first, then type a number.
void TprintFrm::suiEdit3KeyDown() {
  if (!session) return;
  const std::string codeField = cardprint::Trim(session->pickers[cardprint::kCode].text);
  if (codeField.empty()) return Warn("请在主窗口选择命名编码字段!");
  if (suiEdit3->text().isEmpty()) return Warn("请在文本框中输入命名字段编号!");
  const sources::SourceTable* table = session->Query();
  // Without an open source the lookup gives nullopt, so the operator sees the same message as for
  // an unknown code.
  const auto row = table ? cardprint::FindCode(*table, codeField, cardprint::Trim(ToGbk(suiEdit3->text())))
                         : std::nullopt;
  if (!row) {
    Label2->clear();
    return Warn("数据库中无此记录！");
  }
  const int name = table->FieldIndex(cardprint::Trim(session->pickers[cardprint::kName].text));
  // A negative index means that the name field is not in the table; the label is then emptied so
  // that it does not show the name of an earlier record.
  Label2->setText(name >= 0 ? FromGbk(table->rows[*row][static_cast<size_t>(name)]) : QString());
  // The session's row moves first and the callback follows, so whoever listens reads the new
  // position.
  session->currentRow = static_cast<int>(*row);
  if (onSourceRowChanged) onSourceRowChanged();
}

void TprintFrm::suiButton1Click() {
  if (!session || !searchFrm) return;
  if (cardprint::Trim(session->pickers[cardprint::kCode].text).empty())
    return Warn("请在主窗口选择命名编码字段!");
  // TsearchFrm keeps its field text across showings, so it is emptied before exec; its FormShow
  // then fills the list and puts the empty text back.
  searchFrm->cbSelectContent1->setEditText(QString());
  searchFrm->cbCompareContent1->clear();
  searchFrm->exec();
}

// Makes the label in a fixed order: collect the request, let LabelRun prepare it, output the
// copies, then advance the number. If Prepare refuses, the message is shown and nothing is printed
// or advanced.
void TprintFrm::PrintLabel(bool preview) {
  if (!session) return;
  cardprint::LabelRequest request;
  // The buttons exclude each other, so the first checked one decides; kNone stands for no button
  // checked.
  request.mode = suiRadioButton1->isChecked()   ? cardprint::LabelMode::kManual
                 : suiRadioButton2->isChecked() ? cardprint::LabelMode::kAutomatic
                 : suiRadioButton3->isChecked() ? cardprint::LabelMode::kNamedField
                                                : cardprint::LabelMode::kNone;
  request.manual = ToGbk(suiEdit1->text());
  request.prefix = ToGbk(suiEdit4->text());
  request.number = ToGbk(suiEdit2->text());
  request.named = ToGbk(suiEdit3->text());
  request.codeField = session->pickers[cardprint::kCode].text;
  request.nameField = session->pickers[cardprint::kName].text;
  cardprint::LabelRun run(session->Query(), session->ProgramFolder(), PrintIniPath());
  cardprint::LabelOutcome outcome;
  if (!run.Prepare(request, outcome)) {
    if (outcome.recordMissing) Label2->clear();
    return Warn(outcome.message);
  }
  // In named-field mode the printed label is itself a code of the source. Its record becomes the
  // current row, as after a lookup with Enter.
  if (request.mode == cardprint::LabelMode::kNamedField && session->Query()) {
    if (const auto row = cardprint::FindCode(*session->Query(), request.codeField, outcome.label)) {
      session->currentRow = static_cast<int>(*row);
      if (onSourceRowChanged) onSourceRowChanged();
    }
  }
  for (int copy = 0; copy < outcome.copies; ++copy) {
    if (preview) {
      run.Report().Preview(this);
    } else if (!pdfOutput.empty()) {
      // Used when pdfOutput names a file; no printer is opened then.
      run.Report().PrintToPdf(QString::fromStdString(pdfOutput));
    } else {
      QPrinter printer(QPrinter::HighResolution);
      if (!run.Report().Print(printer)) {
        Warn("无法打印: 没有可用的打印机!");
        // Leaving the loop keeps the same warning from appearing once for each remaining copy.
        break;
      }
    }
    // Counts previews and PDF output as well as printed copies; a failed print has left the loop
    // before this.
    ++printedLabels;
  }
  run.Advance(request, outcome);
  // Shows the number for the next label, so another press goes on from there. An empty nextNumber
  // leaves the edit alone.
  if (!outcome.nextNumber.empty()) suiEdit2->setText(FromGbk(outcome.nextNumber));
  if (!outcome.message.empty()) Warn(outcome.message);
}

TprintsetFrm::TprintsetFrm(QWidget* parent) : QDialog(parent) {
  Name(this, "printsetFrm", "打印设置");
  setFixedSize(320, 300);
  auto* layout = new QVBoxLayout(this);
  const char* captions[] = {"页面宽度：", "页面高度：", "条码宽度：", "条码高度：", "打印张数："};
  auto* page = new QGroupBox(U("报表页面设置"), this);
  page->setObjectName("suiGroupBox1");
  auto* code = new QGroupBox(U("二维条码设置"), this);
  code->setObjectName("suiGroupBox2");
  auto* pageForm = new QFormLayout(page);
  auto* codeForm = new QFormLayout(code);
  // One loop fills both groups: edits 0 and 1 go to the page group, 2 to 4 to the code group. The
  // last edit is the number of copies and so gets no "mm".
  for (int i = 0; i < 5; ++i) {
    edits[i] = new QLineEdit(this);
    edits[i]->setObjectName(QString("suiEdit%1").arg(i + 1));
    auto* row = new QHBoxLayout();
    row->addWidget(edits[i]);
    if (i < 4) row->addWidget(new QLabel("mm", this));
    (i < 2 ? pageForm : codeForm)->addRow(U(captions[i]), row);
  }
  layout->addWidget(page);
  layout->addWidget(code);
  auto* buttons = new QHBoxLayout();
  suiButton1 = Button(this, "suiButton1", "保存设置");
  suiButton2 = Button(this, "suiButton2", "恢复默认");
  suiButton3 = Button(this, "suiButton3", "取    消");
  for (QPushButton* b : {suiButton1, suiButton2, suiButton3}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(suiButton1, &QPushButton::clicked, this, &TprintsetFrm::suiButton1Click);
  connect(suiButton2, &QPushButton::clicked, this, &TprintsetFrm::suiButton2Click);
  connect(suiButton3, &QPushButton::clicked, this, &QDialog::reject);
}

// Remembers the path for both save handlers, so the dialog has to be shown through this method.
// Edit i shows lines[4 + i], that is indexes 4 to 8; the entries before them include the prefix
// and number that TprintFrm reads.
void TprintsetFrm::Open(const std::string& printIniPath) {
  path_ = printIniPath;
  const auto lines = cardprint::ReadPrintIni(path_);
  for (int i = 0; i < 5; ++i) edits[i]->setText(FromGbk(lines[4 + i]));
  exec();
}

// Saves the five texts in the order of edits, which SaveLabelSettings relies on. If it refuses
// them, its message is shown and the dialog stays open with the texts as typed.
void TprintsetFrm::suiButton1Click() {
  std::vector<std::string> values;
  for (QLineEdit* e : edits) values.push_back(ToGbk(e->text()));
  std::string message;
  if (!cardprint::SaveLabelSettings(path_, values, &message)) return Box("suiDialog", message);
  accept();
}

// Writes the defaults to the file at once, without waiting for the save button. Closing with the
// cancel button afterwards does not bring the old values back.
void TprintsetFrm::suiButton2Click() {
  for (int i = 0; i < 5; ++i) edits[i]->setText(QString::fromStdString(cardprint::kLabelDefaults[i]));
  std::string message;
  if (!cardprint::SaveLabelSettings(path_, cardprint::kLabelDefaults, &message)) Box("suiDialog", message);
}

TsearchFrm::TsearchFrm(QWidget* parent) : QDialog(parent) {
  Name(this, "searchFrm", "查询字段命名编号");
  setFixedSize(460, 150);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(U("查询字段"), this), 0, 0);
  grid->addWidget(new QLabel(U("操作符"), this), 0, 1);
  grid->addWidget(new QLabel(U("查询值"), this), 0, 2);
  cbSelectContent1 = new QComboBox(this);
  cbSelectContent1->setObjectName("cbSelectContent1");
  cbSelectContent1->setEditable(true);
  cbSelectCondition1 = new QComboBox(this);
  cbSelectCondition1->setObjectName("cbSelectCondition1");
  cbSelectCondition1->setEditable(true);
  cbSelectCondition1->addItems({"=", "LIKE"});
  cbSelectCondition1->setEditText("=");
  cbCompareContent1 = Edit(this, "cbCompareContent1");
  grid->addWidget(cbSelectContent1, 1, 0);
  grid->addWidget(cbSelectCondition1, 1, 1);
  grid->addWidget(cbCompareContent1, 1, 2);
  suiButton1 = Button(this, "suiButton1", "确   定");
  suiButton2 = Button(this, "suiButton2", "返   回");
  grid->addWidget(suiButton1, 2, 1);
  grid->addWidget(suiButton2, 2, 2);
  connect(suiButton1, &QPushButton::clicked, this, &TsearchFrm::suiButton1Click);
  connect(cbCompareContent1, &QLineEdit::returnPressed, this, &TsearchFrm::suiButton1Click);
  connect(suiButton2, &QPushButton::clicked, this, &TsearchFrm::suiButton2Click);
}

void TsearchFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Rebuilds the field list at each showing, because another table may have been opened since.
// clear() also empties the edit text, so what was typed is saved first and put back at the end.
void TsearchFrm::FormShow() {
  const QString typed = cbSelectContent1->currentText();
  cbSelectContent1->clear();
  if (session && session->Query() && !cardprint::Trim(session->pickers[cardprint::kTableName].text).empty()) {
    const auto& fields = session->Query()->fields;
    // The table's first field is not offered.
    for (size_t i = 1; i < fields.size(); ++i) cbSelectContent1->addItem(FromGbk(fields[i]));
  }
  cbSelectContent1->setEditText(typed);
}

// Searches the open source and shows the hits in the result dialog. Each missing input ends the
// handler with its own warning and leaves this dialog open.
void TsearchFrm::suiButton1Click() {
  if (!session) return;
  const auto warn = [](const char* text) { Box(cardprint::kBoxCaption, text); };
  if (cardprint::Trim(session->pickers[cardprint::kCode].text).empty()) return warn("请在主窗口选择命名编码字段！");
  if (cbCompareContent1->text().isEmpty()) return warn("请在查询值中输入信息！");
  const sources::SourceTable* table = session->Query();
  if (!table) return warn("搜索失败，数据库中可能无类似记录！");
  // The field and the value are passed as GBK like the table's text; the operator needs no such
  // conversion because the offered ones are plain ASCII.
  const auto rows = cardprint::SearchRows(*table, ToGbk(cbSelectContent1->currentText()),
                                          cbSelectCondition1->currentText().toStdString(),
                                          ToGbk(cbCompareContent1->text()));
  // No result at all means that the condition could not be used, while an empty list means that it
  // was valid but matched nothing.
  if (!rows) return warn("查询条件输入有误!");
  if (rows->empty()) return warn("搜索失败，数据库中可能无类似记录！");
  if (!resultFrm) return;
  resultFrm->Load(*table, *rows);
  // Set anew for each search, because the function holds the table pointer of this one. The
  // pointer is used while exec below is running, so the session must keep the table until the
  // result dialog closes.
  resultFrm->onTake = [this, table](size_t row) {
    const int code = table->FieldIndex(cardprint::Trim(session->pickers[cardprint::kCode].text));
    const int name = table->FieldIndex(cardprint::Trim(session->pickers[cardprint::kName].text));
    if (printFrm) {
      // Fills the label dialog with the chosen record's code and name. The session's current row
      // does not move here; PrintLabel moves it when the label is made.
      printFrm->suiEdit3->setText(code >= 0 ? FromGbk(table->rows[row][static_cast<size_t>(code)]) : QString());
      printFrm->Label2->setText(name >= 0 ? FromGbk(table->rows[row][static_cast<size_t>(name)]) : QString());
    }
    // Closes this search dialog; TakeRow then closes the result dialog, so one choice leads
    // straight back to the label dialog.
    accept();
  };
  resultFrm->exec();
}

// Going back without a choice also removes the name shown for an earlier record.
void TsearchFrm::suiButton2Click() {
  if (printFrm) printFrm->Label2->clear();
  reject();
}

// The OK button only closes the dialog with accept; nothing is written until the caller runs Save.
// Load has to come before that, since it sets the path.
TdataLinkFrm::TdataLinkFrm(QWidget* parent) : QDialog(parent) {
  Name(this, "dataLinkFrm", "数据链接属性");
  auto* form = new QFormLayout;
  cbProvider = new QComboBox(this);
  cbProvider->setObjectName("cbProvider");
  for (const auto& p : kProviders) cbProvider->addItem(U(p.caption));
  form->addRow(U("提供程序"), cbProvider);
  auto* sourceRow = new QHBoxLayout;
  edtDataSource = new QLineEdit(this);
  edtDataSource->setObjectName("edtDataSource");
  auto* browse = new QPushButton(U("..."), this);
  browse->setObjectName("btnBrowse");
  sourceRow->addWidget(edtDataSource, 1);
  sourceRow->addWidget(browse);
  form->addRow(U("数据源"), sourceRow);
  cbDriver = new QComboBox(this);
  cbDriver->setObjectName("cbDriver");
  cbDriver->setEditable(true);
  // The empty first item keeps the first registered driver from being selected by default.
  cbDriver->addItem(QString());
  cbDriver->addItems(OdbcDrivers());
  form->addRow(U("ODBC 驱动程序"), cbDriver);
  edtDatabase = new QLineEdit(this);
  edtDatabase->setObjectName("edtDatabase");
  form->addRow(U("ODBC 数据库"), edtDatabase);
  edtUser = new QLineEdit(this);
  edtUser->setObjectName("edtUser");
  form->addRow(U("用户名称"), edtUser);
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName("edtPassword");
  edtPassword->setEchoMode(QLineEdit::Password);
  form->addRow(U("密码"), edtPassword);
  chkSavePassword = new QCheckBox(U("允许保存密码"), this);
  chkSavePassword->setObjectName("chkSavePassword");
  form->addRow(QString(), chkSavePassword);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(U("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(U("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &TdataLinkFrm::Browse);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  resize(460, layout->sizeHint().height());
}

// The index refers to kProviders. FoxPro (4) takes a folder, because its tables are files within
// one. ODBC (0) fills the database edit, and the other choices fill the data source. Cancelling
// gives an empty text and leaves the edits unchanged.
void TdataLinkFrm::Browse() {
  const int choice = cbProvider->currentIndex();
  QString picked;
  if (choice == 4)
    picked = QFileDialog::getExistingDirectory(this, QString(), edtDataSource->text());
  else if (choice == 0)
    picked = QFileDialog::getOpenFileName(this, QString(), edtDatabase->text());
  else
    picked = QFileDialog::getOpenFileName(this, QString(), edtDataSource->text());
  if (picked.isEmpty()) return;
  (choice == 0 ? edtDatabase : edtDataSource)->setText(picked);
}

// The path is stored before the file is read, so Save can write a file that does not exist yet. If
// the file cannot be read or parsed, the controls stay as they are.
void TdataLinkFrm::Load(const std::string& path) {
  path_ = path;
  const auto text = sources::ReadDataLinkText(path);
  if (!text) return;
  const auto init = sources::ParseInitString(*text);
  if (!init) return;
  const sources::DataLinkFields f = sources::LinkFields(*init);
  for (int i = 0; i < static_cast<int>(std::size(kProviders)); ++i)
    if (sources::EqualsNoCase(f.provider, kProviders[i].provider) && f.excel == kProviders[i].excel)
      cbProvider->setCurrentIndex(i);
  edtDataSource->setText(QString::fromStdString(f.dataSource));
  cbDriver->setEditText(QString::fromStdString(f.odbcDriver));
  edtDatabase->setText(QString::fromStdString(f.odbcDatabase));
  edtUser->setText(QString::fromStdString(f.user));
  edtPassword->setText(QString::fromStdString(f.password));
  chkSavePassword->setChecked(f.savePassword);
}

bool TdataLinkFrm::Save() {
  // currentIndex is -1 when nothing is selected; max turns that into the first entry instead of
  // reading before the array.
  const auto& choice = kProviders[std::max(0, cbProvider->currentIndex())];
  sources::DataLinkFields f;
  f.provider = choice.provider;
  f.excel = choice.excel;
  f.dataSource = edtDataSource->text().trimmed().toStdString();
  f.odbcDriver = cbDriver->currentText().trimmed().toStdString();
  f.odbcDatabase = edtDatabase->text().trimmed().toStdString();
  f.user = edtUser->text().trimmed().toStdString();
  // Unlike the other texts the password is not trimmed, as spaces at its ends may belong to it.
  f.password = edtPassword->text().toStdString();
  f.savePassword = chkSavePassword->isChecked();
  if (sources::WriteDataLink(path_, sources::LinkInitString(f))) return true;
  platform::ShowPrompt(cardprint::kBoxCaption, "数据链接文件无法写入!", platform::PromptButtons::kOk,
                       platform::PromptIcon::kWarning);
  return false;
}

// An empty result does not mean that there is no password: with the box ticked, the password is to
// be taken from the link file that Save writes.
std::string TdataLinkFrm::Password() const {
  return chkSavePassword->isChecked() ? std::string() : edtPassword->text().toStdString();
}
