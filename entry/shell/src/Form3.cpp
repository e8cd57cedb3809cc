// Form3.cpp - the system tools dialog TForm3: its six tabs, their filling when the dialog is
// shown, and the handlers of the configuration, naming, recognition and about tabs.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "qt_text.h"
#include "shell/Forms.h"
#include "tools/naming_rules.h"
#include "tools/optimise.h"

namespace {

using shelltext::U;
using shelltext::FromGbk;
using shelltext::ToGbk;
using shelltext::Named;


// The widget helpers below take the parent at construction, so Qt deletes each widget together
// with its page and the returned pointer is a plain, non-owning one.
QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  return Named(new QPushButton(U(text), parent), name);
}
QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
  return Named(new QCheckBox(U(text), parent), name);
}
QRadioButton* Radio(QWidget* parent, const char* name, const char* text) {
  return Named(new QRadioButton(U(text), parent), name);
}
// The range has to come before the value. A fresh QSpinBox accepts 0 to 99 and setValue clamps to
// the range in force, so a value of 100 or more set first would be stored as 99.
QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int value) {
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(low, high);
  s->setValue(value);
  return s;
}
// The button group is exclusive by default, so checking one toggle unchecks its neighbours, and a
// click on the checked one leaves it checked. Tool buttons with the same parent do not do this by
// themselves.
QToolButton* Toggle(QWidget* parent, const char* name, const char* text, QButtonGroup* group) {
  auto* b = Named(new QToolButton(parent), name);
  b->setText(U(text));
  b->setToolTip(U(text));
  b->setCheckable(true);
  group->addButton(b);
  return b;
}

// Sets a check box from code; its click handler runs when the state changes.
void SetChecked(QCheckBox* box, bool on, const std::function<void()>& handler = {}) {
  // setChecked does not emit clicked(), the signal the handlers of this dialog are connected to,
  // so the handler has to be passed in and called here. When the state already matches, the
  // handler does not run either; a caller that needs its side effects must call it directly.
  if (box->isChecked() == on) return;
  box->setChecked(on);
  if (handler) handler();
}
// Checks a radio button from code; its click handler runs when it becomes checked.
void CheckRadio(QRadioButton* radio, const std::function<void()>& handler = {}) {
  // The old state must be read before setChecked. Read afterwards it would be true each time and
  // the handler would not run at all.
  const bool was = radio->isChecked();
  radio->setChecked(true);
  if (!was && handler) handler();
}

const char* const kExitCaption = "退    出";


}  // namespace

// ------------------------------------------------------------------------------------------------
// Construction

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  // Both records get defined values before the tabs are built, because building already runs
  // handlers such as RadioButton2Click, and FormShow would read these values if the dialog were
  // shown without a call to Prepare.
  setObjectName("Form3");
  setWindowTitle(U("系统工具"));
  settings = records::SettingRecord::Defaults();
  branding = records::BrandingRecord::Zeroed();
  auto* layout = new QVBoxLayout(this);
  tabs = Named(new QTabWidget(this), "PageControl1");
  layout->addWidget(tabs);
  BuildExportTab();
  BuildConfigTab();
  BuildNamingTab();
  BuildRecognitionTab();
  BuildOptimiseTab();
  BuildAboutTab();
  tabs->setCurrentIndex(0);
  resize(760, 560);
}

// The call stands in the destructor body, so it runs while the members and child widgets still
// exist; those are destroyed only after the body ends.
TForm3::~TForm3() { StopOptimisation(); }

// Radio buttons exclude each other within one parent widget. rbPic and rbUnit sit in rgContent,
// the two format buttons in suiRadioGroup1, so the two choices are independent. Moving a button to
// another parent would break its pairing.
void TForm3::BuildExportTab() {
  TabSheet1 = Named(new QWidget(tabs), "TabSheet1");
  tabs->addTab(TabSheet1, U("结果导出"));
  auto* grid = new QGridLayout(TabSheet1);
  grid->addWidget(new QLabel(U("导出目录"), TabSheet1), 0, 0);
  // A placeholder until the dialog is shown; FormShow then replaces it with the export folder from
  // the settings record.
  Edit6 = Named(new QLineEdit(U("FinPic"), TabSheet1), "Edit6");
  grid->addWidget(Edit6, 0, 1, 1, 3);
  SpeedButton1 = Named(new QToolButton(TabSheet1), "SpeedButton1");
  SpeedButton1->setText(U("导出路径"));
  grid->addWidget(SpeedButton1, 0, 4);

  CheckBox1 = Check(TabSheet1, "CheckBox1", "导出后清空");
  CheckBox1->setChecked(true);
  cbReNaming = Check(TabSheet1, "cbReNaming", "重新编号");
  grid->addWidget(CheckBox1, 1, 0, 1, 2);
  grid->addWidget(cbReNaming, 1, 2, 1, 2);

  rgContent = Named(new QGroupBox(U("导出内容"), TabSheet1), "rgContent");
  {
    auto* h = new QHBoxLayout(rgContent);
    rbPic = Radio(rgContent, "rbPic", "仅照片");
    rbUnit = Radio(rgContent, "rbUnit", "所有信息");
    rbPic->setChecked(true);
    h->addWidget(rbPic);
    h->addWidget(rbUnit);
  }
  grid->addWidget(rgContent, 2, 0, 1, 5);

  suiRadioGroup1 = Named(new QGroupBox(U("照片格式"), TabSheet1), "suiRadioGroup1");
  {
    auto* g = new QGridLayout(suiRadioGroup1);
    RadioButton2 = Radio(suiRadioGroup1, "RadioButton2", "JPG");
    RadioButton1 = Radio(suiRadioGroup1, "RadioButton1", "其他");
    RadioButton2->setChecked(true);
    lbQuality = Named(new QLabel(U("品质"), suiRadioGroup1), "lbQuality");
    seQuality = Spin(suiRadioGroup1, "seQuality", 1, 100, 80);
    Label27 = Named(new QLabel(U("%"), suiRadioGroup1), "Label27");
    cbImgetype = Named(new QComboBox(suiRadioGroup1), "cbImgetype");
    cbImgetype->addItems({"PNG", "BMP", "TIFF", "TGA"});
    btnOption = Button(suiRadioGroup1, "btnOption", "选项");
    cbTransparent = Check(suiRadioGroup1, "cbTransparent", "透明背景(仅限纯白背景)");
    cbTransparent->setChecked(true);
    g->addWidget(RadioButton2, 0, 0);
    g->addWidget(lbQuality, 0, 1);
    g->addWidget(seQuality, 0, 2);
    g->addWidget(Label27, 0, 3);
    g->addWidget(RadioButton1, 1, 0);
    g->addWidget(cbImgetype, 1, 1, 1, 2);
    g->addWidget(btnOption, 1, 3);
    g->addWidget(cbTransparent, 2, 1, 1, 3);
    g->setColumnStretch(4, 1);
  }
  grid->addWidget(suiRadioGroup1, 3, 0, 1, 5);
  ProgressBar1 = Named(new QProgressBar(TabSheet1), "ProgressBar1");
  ProgressBar1->setValue(0);
  grid->addWidget(ProgressBar1, 4, 0, 1, 5);
  grid->setRowStretch(5, 1);
  auto* buttons = new QHBoxLayout;
  Button1 = Button(TabSheet1, "Button1", "开始导出");
  btnResultSave = Button(TabSheet1, "btnResultSave", "保存设置");
  btnResultDefault = Button(TabSheet1, "btnResultDefault", "默认参数");
  btnResultExit = Button(TabSheet1, "btnResultExit", kExitCaption);
  for (QPushButton* b : {Button1, btnResultSave, btnResultDefault, btnResultExit}) buttons->addWidget(b);
  grid->addLayout(buttons, 6, 0, 1, 5);
  // RadioButton2 was checked from code above, which sends no clicked(), so its handler is called
  // by hand to bring the format controls into line with the JPG choice.
  RadioButton2Click();

  connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
  connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
  // activated is sent when the user picks an item, not when code calls setCurrentIndex. The combo
  // boxes on the other tabs rely on the same difference, so FormShow can select an item without
  // starting the handler.
  connect(cbImgetype, &QComboBox::activated, this, [this] { cbImgetypeChange(); });
  connect(btnOption, &QPushButton::clicked, this, [this] { btnOptionClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(btnResultSave, &QPushButton::clicked, this, [this] { btnResultSaveClick(); });
  connect(btnResultDefault, &QPushButton::clicked, this, [this] { btnResultDefaultClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { suitempButton1Click(); });
  connect(btnResultExit, &QPushButton::clicked, this, [this] { reject(); });
}

void TForm3::BuildConfigTab() {
  suiTabSheet2 = Named(new QWidget(tabs), "suiTabSheet2");
  tabs->addTab(suiTabSheet2, U("配置信息"));
  auto* grid = new QGridLayout(suiTabSheet2);

  // The two buttons share this parent and exclude each other, so other methods test chbCard alone
  // and take unchecked to mean digital photos.
  auto* kind = new QGroupBox(U("处理类型"), suiTabSheet2);
  {
    auto* v = new QVBoxLayout(kind);
    chbCard = Radio(kind, "chbCard", "粘贴卡");
    chbDigitalImg = Radio(kind, "chbDigitalImg", "数码照片");
    chbCard->setChecked(true);
    v->addWidget(chbCard);
    v->addWidget(chbDigitalImg);
  }
  grid->addWidget(kind, 0, 0);

  auto* options = new QGroupBox(U("处理选项"), suiTabSheet2);
  {
    auto* g = new QGridLayout(options);
    cbAutoDelBlankPic = Check(options, "cbAutoDelBlankPic", "自动剔除空白照片");
    cbMultiPic = Check(options, "cbMultiPic", "单张多人像");
    // Hidden and left out of the grid, yet still in use as a value holder: FormShow loads it from
    // the record, the mode handlers enable or disable it, and btnApplySizeClick writes it back.
    cbMultiPic->setVisible(false);
    cbCardBat = Check(options, "cbCardBat", "批量处理");
    cbSelfdefine = Check(options, "cbSelfdefine", "自定义采集表");
    cbAutolocate = Check(options, "cbAutolocate", "自动定位标记定位");
    cbAutoDelNotface = Check(options, "cbAutoDelNotface", "剔除非脸照片");
    cbDelSmallPic = Check(options, "cbDelSmallPic", "剔除偏小照片");
    cbDelBlackAndWhitePic = Check(options, "cbDelBlackAndWhitePic", "剔除黑白照片");
    cbDelNoWhitebgPic = Check(options, "cbDelNoWhitebgPic", "剔除非白背景照片");
    g->addWidget(cbAutoDelBlankPic, 0, 0);
    g->addWidget(cbCardBat, 0, 1);
    g->addWidget(cbSelfdefine, 1, 0);
    g->addWidget(cbAutolocate, 1, 1);
    g->addWidget(cbAutoDelNotface, 2, 0);
    g->addWidget(cbDelSmallPic, 2, 1);
    g->addWidget(cbDelBlackAndWhitePic, 3, 0);
    g->addWidget(cbDelNoWhitebgPic, 3, 1);
  }
  grid->addWidget(options, 0, 1, 1, 2);

  auto* size = new QGroupBox(U("提取尺寸"), suiTabSheet2);
  {
    auto* g = new QGridLayout(size);
    g->addWidget(new QLabel(U("尺寸"), size), 0, 0);
    cbSize = Named(new QComboBox(size), "cbSize");
    // The order of the items is a contract. The index is what settings.sizePreset stores and what
    // ChoosePreset receives: 0 to 3 are the fixed presets, and the last one, index 4, is the free
    // size that opens the width and height fields.
    cbSize->addItems({U("默认"), U("一寸照"), U("二寸照"), U("身份证"), U("自定义")});
    g->addWidget(cbSize, 0, 1);
    g->addWidget(new QLabel(U("宽度"), size), 1, 0);
    edtPicWidth = Named(new QLineEdit(size), "edtPicWidth");
    g->addWidget(edtPicWidth, 1, 1);
    g->addWidget(new QLabel(U("高度"), size), 2, 0);
    edtPicHeight = Named(new QLineEdit(size), "edtPicHeight");
    g->addWidget(edtPicHeight, 2, 1);
    auto* units = new QGroupBox(U("单位"), size);
    auto* uh = new QHBoxLayout(units);
    // The group makes the three unit buttons exclusive. btnPix starts checked, and FormShow checks
    // it again after it has rebuilt the size editor, so that button and displayed numbers agree.
    auto* unitGroup = new QButtonGroup(this);
    btnInc = Toggle(units, "btnInc", "英寸", unitGroup);
    btnCM = Toggle(units, "btnCM", "厘米", unitGroup);
    btnPix = Toggle(units, "btnPix", "像素", unitGroup);
    btnPix->setChecked(true);
    for (QToolButton* b : {btnInc, btnCM, btnPix}) uh->addWidget(b);
    g->addWidget(units, 0, 2, 2, 1);
    auto* dpiRow = new QHBoxLayout;
    dpiRow->addWidget(new QLabel(U("打印质量"), size));
    cmbDPI = Named(new QComboBox(size), "cmbDPI");
    cmbDPI->setEditable(true);
    cmbDPI->addItems({"100", "200", "300", "350", "400", "600"});
    dpiRow->addWidget(cmbDPI);
    dpiRow->addWidget(new QLabel(U("dpi"), size));
    g->addLayout(dpiRow, 2, 2);
    cbNoGetSameSize = Check(size, "cbNoGetSameSize", "同尺寸数码照片不再重提头像");
    g->addWidget(cbNoGetSameSize, 3, 0, 1, 3);
  }
  grid->addWidget(size, 1, 0, 1, 2);

  auto* turn = new QGroupBox(U("原图旋转"), suiTabSheet2);
  {
    auto* v = new QVBoxLayout(turn);
    auto* turnGroup = new QButtonGroup(this);
    btnLeftRol90 = Toggle(turn, "btnLeftRol90", "左转90度", turnGroup);
    btnLeftRol180 = Toggle(turn, "btnLeftRol180", "左转180度", turnGroup);
    btnRightRol90 = Toggle(turn, "btnRightRol90", "右转90度", turnGroup);
    btnNotRol = Toggle(turn, "btnNotRol", "保持原来位置", turnGroup);
    // Top to bottom this is also the order of the stored rotation numbers 0 to 3. FormShow and
    // btnApplySizeClick each list the buttons in this order again, so a change here alone does not
    // alter what is saved.
    for (QToolButton* b : {btnLeftRol90, btnLeftRol180, btnRightRol90, btnNotRol}) {
      b->setMinimumWidth(110);
      v->addWidget(b);
    }
  }
  grid->addWidget(turn, 1, 2);
  grid->setRowStretch(2, 1);
  auto* buttons = new QHBoxLayout;
  btnApplySize = Button(suiTabSheet2, "btnApplySize", "保存设置");
  btnDefaultSize = Button(suiTabSheet2, "btnDefaultSize", "默认参数");
  btnClose = Button(suiTabSheet2, "btnClose", kExitCaption);
  buttons->addStretch(1);
  for (QPushButton* b : {btnApplySize, btnDefaultSize, btnClose}) buttons->addWidget(b);
  grid->addLayout(buttons, 3, 0, 1, 3);

  connect(chbCard, &QRadioButton::clicked, this, [this] { chbCardClick(); });
  connect(chbDigitalImg, &QRadioButton::clicked, this, [this] { chbDigitalImgClick(); });
  connect(cbSelfdefine, &QCheckBox::clicked, this, [this] { cbSelfdefineClick(); });
  connect(cbCardBat, &QCheckBox::clicked, this, [this] { cbCardBatClick(); });
  connect(cbAutolocate, &QCheckBox::clicked, this, [this] { cbCardBatClick(); });
  connect(cbSize, &QComboBox::activated, this, [this] { cbSizeChange(); });
  connect(btnInc, &QToolButton::clicked, this, [this] { btnIncClick(); });
  connect(btnCM, &QToolButton::clicked, this, [this] { btnCMClick(); });
  connect(btnPix, &QToolButton::clicked, this, [this] { btnPixClick(); });
  // editingFinished comes on Enter or when the field loses focus, not on setText. ShowWorkSize can
  // therefore rewrite both fields without being taken for typed input.
  connect(edtPicWidth, &QLineEdit::editingFinished, this, [this] { edtPicWidthExit(); });
  connect(edtPicHeight, &QLineEdit::editingFinished, this, [this] { edtPicHeightExit(); });
  // The resolution can be picked or typed. Picking sends activated from the combo box and typing
  // sends editingFinished from its inner line edit, so both are needed to catch a change.
  connect(cmbDPI, &QComboBox::activated, this, [this] { cmbDPIExit(); });
  connect(cmbDPI->lineEdit(), &QLineEdit::editingFinished, this, [this] { cmbDPIExit(); });
  connect(btnApplySize, &QPushButton::clicked, this, [this] { btnApplySizeClick(); });
  connect(btnDefaultSize, &QPushButton::clicked, this, [this] { btnDefaultSizeClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// The three naming radio buttons are placed in different layouts but have the same parent,
// tsNaming, and that is what makes them exclude each other. Putting one of them inside
// rgAutoNaming would break this, and would also disable it along with the box.
void TForm3::BuildNamingTab() {
  tsNaming = Named(new QWidget(tabs), "tsNaming");
  tabs->addTab(tsNaming, U("命名规则"));
  auto* v = new QVBoxLayout(tsNaming);
  rbAutoNaming = Radio(tsNaming, "rbAutoNaming", "自动命名规则[示例:QMpic_0001]");
  rbAutoNaming->setChecked(true);
  v->addWidget(rbAutoNaming);
  rgAutoNaming = Named(new QGroupBox(tsNaming), "rgAutoNaming");
  {
    auto* g = new QGridLayout(rgAutoNaming);
    g->addWidget(Named(new QLabel(U("示例:QMpic_0001"), rgAutoNaming), "Label32"), 0, 0, 1, 4);
    g->addWidget(Named(new QLabel(U("文件前缀(<=16个字符)"), rgAutoNaming), "Label8"), 1, 0);
    edtPrefix = Named(new QLineEdit(U("QMpic"), rgAutoNaming), "edtPrefix");
    // The limit holds for typing and for setText alike: a longer prefix loaded by FormShow is cut
    // to this length in the field.
    edtPrefix->setMaxLength(static_cast<int>(entrytools::kPrefixMaxChars));
    g->addWidget(edtPrefix, 1, 1);
    g->addWidget(Named(new QLabel(U("连接符"), rgAutoNaming), "Label19"), 1, 2);
    edtConnect = Named(new QLineEdit(rgAutoNaming), "edtConnect");
    g->addWidget(edtConnect, 1, 3);
    g->addWidget(Named(new QLabel(U("分配序列号"), rgAutoNaming), "Label9"), 2, 0, 1, 4);
    g->addWidget(Named(new QLabel(U("数字位数"), rgAutoNaming), "Label10"), 3, 0);
    edtSerialCount = Named(new QLineEdit(U("4"), rgAutoNaming), "edtSerialCount");
    g->addWidget(edtSerialCount, 3, 1);
    g->addWidget(Named(new QLabel(U("开始号码"), rgAutoNaming), "Label18"), 3, 2);
    edtSerialStart = Named(new QLineEdit(U("1"), rgAutoNaming), "edtSerialStart");
    g->addWidget(edtSerialStart, 3, 3);
    g->addWidget(Named(new QLabel(U("剔除尾数"), rgAutoNaming), "Label33"), 4, 0);
    edtPostFix = Named(new QLineEdit(U("4,13,14"), rgAutoNaming), "edtPostFix");
    g->addWidget(edtPostFix, 4, 1);
    g->addWidget(Named(new QLabel(U("(以 , 分隔)"), rgAutoNaming), "Label34"), 4, 2, 1, 2);
  }
  v->addWidget(rgAutoNaming);
  auto* codeRow = new QGridLayout;
  rbBarcode = Radio(tsNaming, "rbBarcode", "条码命名");
  codeRow->addWidget(rbBarcode, 0, 0);
  cbBarcodeType = Named(new QComboBox(tsNaming), "cbBarcodeType");
  // The position of an item is the barItem value of the naming rules, in both directions.
  // cbBarcodeTypeChange, however, recognises the OCR and ID number items by their caption, so
  // rewording one of these means changing the comparison there as well.
  cbBarcodeType->addItems({"DataMatrix", "PDF417", U("一维条码"), U("OCR识别"), U("二代证号码")});
  codeRow->addWidget(cbBarcodeType, 0, 1);
  Lblocr1 = Named(new QLabel(U("属性"), tsNaming), "Lblocr1");
  sEdtAttr = Named(new QLineEdit(tsNaming), "sEdtAttr");
  Lblocr2 = Named(new QLabel(U("位数"), tsNaming), "Lblocr2");
  sEdtPlace = Named(new QLineEdit(tsNaming), "sEdtPlace");
  Lblocr3 = Named(new QLabel(U("( 0 时位数不限)"), tsNaming), "Lblocr3");
  codeRow->addWidget(Lblocr1, 1, 0);
  codeRow->addWidget(sEdtAttr, 1, 1);
  codeRow->addWidget(Lblocr2, 1, 2);
  codeRow->addWidget(sEdtPlace, 1, 3);
  codeRow->addWidget(Lblocr3, 1, 4);
  codeRow->setColumnStretch(5, 1);
  v->addLayout(codeRow);
  rbOriExt = Radio(tsNaming, "rbOriExt", "原图扩展命名");
  v->addWidget(rbOriExt);
  chkBarRename = Check(tsNaming, "chkBarRename", "单张条码命名时,以条码信息重命名原图");
  // Not shown and not in the layout. It carries the barRename value from the naming file through
  // FormShow and back through btnSaveNamingClick.
  chkBarRename->setVisible(false);
  chkOpenIDRec = Check(tsNaming, "chkOpenIDRec", "开启二代证复印件识别");
  v->addWidget(chkOpenIDRec);
  v->addStretch(1);
  auto* buttons = new QHBoxLayout;
  btnSaveNaming = Button(tsNaming, "btnSaveNaming", "保存设置");
  btnDefaultNaming = Button(tsNaming, "btnDefaultNaming", "默认参数");
  btnExit = Button(tsNaming, "btnExit", kExitCaption);
  buttons->addStretch(1);
  for (QPushButton* b : {btnSaveNaming, btnDefaultNaming, btnExit}) buttons->addWidget(b);
  v->addLayout(buttons);
  // This and the disabled type box match the state rbAutoNamingClick produces, since automatic
  // naming is the choice checked at the start and no click handler has run for it.
  for (QWidget* w : std::initializer_list<QWidget*>{Lblocr1, Lblocr2, Lblocr3, sEdtAttr, sEdtPlace})
    w->setVisible(false);
  cbBarcodeType->setEnabled(false);

  connect(rbAutoNaming, &QRadioButton::clicked, this, [this] { rbAutoNamingClick(); });
  connect(rbBarcode, &QRadioButton::clicked, this, [this] { rbBarcodeClick(); });
  connect(rbOriExt, &QRadioButton::clicked, this, [this] { rbOriExtClick(); });
  connect(cbBarcodeType, &QComboBox::activated, this, [this] { cbBarcodeTypeChange(); });
  connect(btnDefaultNaming, &QPushButton::clicked, this, [this] { btnDefaultNamingClick(); });
  connect(btnSaveNaming, &QPushButton::clicked, this, [this] { btnSaveNamingClick(); });
  connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
}

void TForm3::BuildRecognitionTab() {
  TabSheet2 = Named(new QWidget(tabs), "TabSheet2");
  tabs->addTab(TabSheet2, U("识别参数"));
  auto* h = new QHBoxLayout(TabSheet2);
  auto* left = new QVBoxLayout;
  // Adds one row of caption, field and unit. The field pointer is taken by reference so that the
  // row also sets the dialog's member, for example Edit2, which has no value before this call.
  auto ratioRow = [](QGridLayout* g, int row, QWidget* parent, const char* caption, QLineEdit*& edit,
                     const char* name, const char* unit) {
    g->addWidget(new QLabel(U(caption), parent), row, 0);
    edit = Named(new QLineEdit(parent), name);
    edit->setMaximumWidth(80);
    g->addWidget(edit, row, 1);
    g->addWidget(new QLabel(U(unit), parent), row, 2);
  };
  // Both mode buttons are siblings of the group boxes, not children. chbEyeClick and chbFaceClick
  // disable the children of a box, and a mode button placed inside could then no longer be clicked
  // to switch back.
  chbEye = Radio(TabSheet2, "chbEye", "眼睛定位");
  left->addWidget(chbEye);
  gbCard = Named(new QGroupBox(TabSheet2), "gbCard");
  {
    auto* g = new QGridLayout(gbCard);
    ratioRow(g, 0, gbCard, "上高", Edit2, "Edit2", "眼距");
    ratioRow(g, 1, gbCard, "下高", Edit3, "Edit3", "眼距");
    ratioRow(g, 2, gbCard, "宽度", Edit1, "Edit1", "眼距");
  }
  left->addWidget(gbCard);
  chbFace = Radio(TabSheet2, "chbFace", "脸颊定位(推荐)");
  left->addWidget(chbFace);
  gbDigitalImg = Named(new QGroupBox(TabSheet2), "gbDigitalImg");
  {
    auto* g = new QGridLayout(gbDigitalImg);
    ratioRow(g, 0, gbDigitalImg, "高度", edtDHeight, "edtDHeight", "脸宽");
    ratioRow(g, 1, gbDigitalImg, "偏移", edtDOffset, "edtDOffset", "脸宽");
    ratioRow(g, 2, gbDigitalImg, "宽度", edtDWidth, "edtDWidth", "脸宽");
  }
  // This width follows from the height ratio through edtDHeightChange, so it is not open for
  // typing. chbFaceClick has to disable it again after enabling the rest of the box.
  edtDWidth->setEnabled(false);
  left->addWidget(gbDigitalImg);
  left->addStretch(1);
  auto* buttons = new QHBoxLayout;
  Button3 = Button(TabSheet2, "Button3", "保存设置");
  Button4 = Button(TabSheet2, "Button4", "默认参数");
  btnClose2 = Button(TabSheet2, "btnClose2", kExitCaption);
  for (QPushButton* b : {Button3, Button4, btnClose2}) buttons->addWidget(b);
  left->addLayout(buttons);
  h->addLayout(left);
  Image1 = Named(new QLabel(TabSheet2), "Image1");
  Image1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Image1->setMinimumSize(210, 280);
  h->addWidget(Image1, 1);

  auto* modeGroup = new QButtonGroup(this);
  modeGroup->addButton(chbEye);
  modeGroup->addButton(chbFace);
  connect(chbEye, &QRadioButton::clicked, this, [this] { chbEyeClick(); });
  connect(chbFace, &QRadioButton::clicked, this, [this] { chbFaceClick(); });
  // textChanged fires for setText as well as for typing. Code that writes Edit2, Edit3 or
  // edtDHeight therefore has the matching width recalculated, unless it blocks signals as FormShow
  // does or sets the width again afterwards as suitempButton4Click does.
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
  connect(Edit3, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
  connect(edtDHeight, &QLineEdit::textChanged, this, [this] { edtDHeightChange(); });
  connect(Button3, &QPushButton::clicked, this, [this] { suitempButton3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { suitempButton4Click(); });
  connect(btnClose2, &QPushButton::clicked, this, [this] { reject(); });
}

void TForm3::BuildOptimiseTab() {
  suiTabSheet1 = Named(new QWidget(tabs), "suiTabSheet1");
  tabs->addTab(suiTabSheet1, U("像片优化"));
  auto* grid = new QGridLayout(suiTabSheet1);

  rgAutoContrast = Named(new QGroupBox(U("对比度"), suiTabSheet1), "rgAutoContrast");
  {
    auto* g = new QGridLayout(rgAutoContrast);
    chbAutoContrast = Check(rgAutoContrast, "chbAutoContrast", "自动调整对比度");
    chbAutoContrast->setChecked(true);
    g->addWidget(chbAutoContrast, 0, 0, 1, 4);
    // Builds one slider row and returns the slider. The range is set first because a new slider
    // runs from 0 to 99: the -1 of tbLightness would be clamped to 0 and stay there after the
    // range was widened to -10.
    auto bar = [&](int row, const char* caption, const char* name, int low, int high, int pos) {
      g->addWidget(new QLabel(U(caption), rgAutoContrast), row, 0);
      g->addWidget(new QLabel("+", rgAutoContrast), row, 1);
      auto* s = Named(new QSlider(Qt::Horizontal, rgAutoContrast), name);
      s->setRange(low, high);
      s->setValue(pos);
      s->setInvertedAppearance(true);  // "+" at the left end, "-" at the right end
      g->addWidget(s, row, 2);
      g->addWidget(new QLabel("-", rgAutoContrast), row, 3);
      return s;
    };
    tbLightness = bar(1, "明暗度", "tbLightness", -10, 10, -1);
    tbBrightness = bar(2, "鲜艳度", "tbBrightness", 0, 20, 4);
  }
  cbSetContrast = Check(suiTabSheet1, "cbSetContrast", "对比度调整");
  grid->addWidget(cbSetContrast, 0, 0);
  grid->addWidget(rgAutoContrast, 1, 0);

  chbBK = Check(suiTabSheet1, "chbBK", "背景替换");
  grid->addWidget(chbBK, 0, 1);
  rgBK = Named(new QGroupBox(U("背景"), suiTabSheet1), "rgBK");
  {
    auto* g = new QGridLayout(rgBK);
    suiRadioGroup3 = Named(new QGroupBox(U("背景特征"), rgBK), "suiRadioGroup3");
    auto* rg = new QGridLayout(suiRadioGroup3);
    rabAverage = Radio(suiRadioGroup3, "rabAverage", "均匀背景");
    rabShade = Radio(suiRadioGroup3, "rabShade", "渐变背景");
    rabAverage->setChecked(true);
    seAverage = Spin(suiRadioGroup3, "seAverage", 10, 80, 50);
    seShade = Spin(suiRadioGroup3, "seShade", 5, 30, 8);
    rg->addWidget(rabAverage, 0, 0);
    rg->addWidget(new QLabel(U("相似度"), suiRadioGroup3), 0, 1);
    rg->addWidget(seAverage, 0, 2);
    rg->addWidget(rabShade, 1, 0);
    rg->addWidget(new QLabel(U("相似度"), suiRadioGroup3), 1, 1);
    rg->addWidget(seShade, 1, 2);
    g->addWidget(suiRadioGroup3, 0, 0, 1, 3);
    btSelectColor = Button(rgBK, "btSelectColor", "替换颜色");
    edtBKColor = Named(new QLineEdit(rgBK), "edtBKColor");
    edtBKColor->setEnabled(false);
    edtBKColor->setMaximumWidth(80);
    g->addWidget(btSelectColor, 1, 0);
    g->addWidget(edtBKColor, 1, 1);
    chbBlur = Check(rgBK, "chbBlur", "边缘柔化");
    chbBlur->setChecked(true);
    seBlur = Spin(rgBK, "seBlur", 0, 6, 4);
    g->addWidget(chbBlur, 2, 0);
    g->addWidget(new QLabel(U("柔化度"), rgBK), 2, 1);
    g->addWidget(seBlur, 2, 2);
  }
  grid->addWidget(rgBK, 1, 1);
  auto* white = new QHBoxLayout;
  chbWhiteNotOptimize = Check(suiTabSheet1, "chbWhiteNotOptimize",
                              "替换颜色为白色时对白背景照片不做处理,允许偏差值");
  // The spin box clamps what FormShow loads into it, so a stored tolerance of 0 would appear as 1.
  seGrey = Spin(suiTabSheet1, "seGrey", 1, 255, 1);
  white->addWidget(chbWhiteNotOptimize);
  white->addWidget(seGrey);
  white->addStretch(1);
  grid->addLayout(white, 2, 0, 1, 2);
  proOptimize = Named(new QProgressBar(suiTabSheet1), "proOptimize");
  proOptimize->setRange(0, 100);
  proOptimize->setValue(0);
  lbOp = Named(new QLabel(suiTabSheet1), "lbOp");
  grid->addWidget(proOptimize, 3, 0, 1, 2);
  grid->addWidget(lbOp, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  auto* buttons = new QHBoxLayout;
  btnApply = Button(suiTabSheet1, "btnApply", "批量优化");
  btnCancel = Button(suiTabSheet1, "btnCancel", "优化还原");
  suiButton1 = Button(suiTabSheet1, "suiButton1", "保存设置");
  btnDefaultSet = Button(suiTabSheet1, "btnDefaultSet", "默认设置");
  btnClose3 = Button(suiTabSheet1, "btnClose3", kExitCaption);
  for (QPushButton* b : {btnApply, btnCancel, suiButton1, btnDefaultSet, btnClose3}) buttons->addWidget(b);
  grid->addLayout(buttons, 6, 0, 1, 2);
  SetBkColour(bkColour);

  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(suiButton1, &QPushButton::clicked, this, [this] { suiButton1Click(); });
  connect(btnDefaultSet, &QPushButton::clicked, this, [this] { btnDefaultSetClick(); });
  connect(btnClose3, &QPushButton::clicked, this, [this] { reject(); });
  connect(chbBK, &QCheckBox::clicked, this, [this] { chbBKClick(); });
  connect(chbBlur, &QCheckBox::clicked, this, [this] { chbBKClick(); });
  connect(rabAverage, &QRadioButton::clicked, this, [this] { chbBKClick(); });
  connect(rabShade, &QRadioButton::clicked, this, [this] { chbBKClick(); });
  // The lambda runs on a user click only. Code that checks cbSetContrast by setChecked has to set
  // the enabled state of rgAutoContrast itself.
  connect(cbSetContrast, &QCheckBox::clicked, this,
          [this] { rgAutoContrast->setEnabled(cbSetContrast->isChecked()); });
  connect(btSelectColor, &QPushButton::clicked, this, [this] { btSelectColorClick(); });
}

// The labels without text here are filled in FormShow, because the branding record arrives with
// Prepare, after construction.
void TForm3::BuildAboutTab() {
  TabSheet3 = Named(new QWidget(tabs), "TabSheet3");
  tabs->addTab(TabSheet3, U("关于"));
  auto* v = new QVBoxLayout(TabSheet3);
  Panel1 = Named(new QWidget(TabSheet3), "Panel1");
  auto* pv = new QVBoxLayout(Panel1);
  Image3 = Named(new QLabel(Panel1), "Image3");
  Label11 = Named(new QLabel(Panel1), "Label11");
  Label12 = Named(new QLabel(U("版本  V4.8"), Panel1), "Label12");
  Label13 = Named(new QLabel(Panel1), "Label13");
  suiURLLabel1 = Named(new QLabel(Panel1), "suiURLLabel1");
  suiURLLabel1->setTextFormat(Qt::RichText);
  // With this off, QLabel emits linkActivated instead of opening the link itself, which gives
  // LinkAllowed its say over the target.
  suiURLLabel1->setOpenExternalLinks(false);
  QFont title = Label11->font();
  title.setPointSize(title.pointSize() + 6);
  title.setBold(true);
  Label11->setFont(title);
  for (QLabel* l : {Image3, Label11, Label12, Label13, suiURLLabel1}) {
    l->setAlignment(Qt::AlignHCenter);
    pv->addWidget(l);
  }
  v->addStretch(1);
  v->addWidget(Panel1);
  v->addStretch(1);
  connect(suiURLLabel1, &QLabel::linkActivated, this, [](const QString& url) {
    if (LinkAllowed(url)) QDesktopServices::openUrl(QUrl(url));
  });
}

// Accepts absolute web addresses only. Text without a scheme has no host and is refused, as are
// file and mailto targets. Strict parsing makes malformed input invalid instead of repairing it.
// The branding record supplies the target, so a text that fails here shows as a link that does
// nothing when clicked.
bool TForm3::LinkAllowed(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  return u.isValid() && !u.host().isEmpty() &&
         (u.scheme().compare("http", Qt::CaseInsensitive) == 0 ||
          u.scheme().compare("https", Qt::CaseInsensitive) == 0);
}

// ------------------------------------------------------------------------------------------------
// Opening

void TForm3::Prepare(const std::string& programFolder, const records::SettingRecord& settingsCopy,
                     const records::BrandingRecord& brandingCopy, const QImage& sample,
                     const entrytools::EyePoints& eyes) {
  // Must run before the dialog is first shown, because FormShow reads these members and runs once.
  // The trailing slash is made uniform: "/opt/app" and "/opt/app/" are both kept as "/opt/app/".
  // The eye points are pixel positions within the sample picture, so the two have to be passed as
  // a matching pair.
  exeDir = programFolder;
  if (exeDir.empty() || exeDir.back() != '/') exeDir += '/';
  settings = settingsCopy;
  branding = brandingCopy;
  Image2 = sample;
  sampleEyes = eyes;
  ResetPreview();
}

// Gives the folder without the trailing slash that Prepare ensured, "/opt/app/" becoming
// "/opt/app". An empty exeDir means Prepare has not run, and the platform's program folder is used
// instead.
std::string TForm3::Folder() const {
  return exeDir.empty() ? platform::ProgramFolder() : exeDir.substr(0, exeDir.size() - 1);
}

void TForm3::Message(const std::string& text, bool stopIcon) {
  platform::ShowPrompt("信息", text, platform::PromptButtons::kOk,
                       stopIcon ? platform::PromptIcon::kError : platform::PromptIcon::kInformation);
}

// Qt sends show events again whenever the dialog is reopened or restored, so shown_ limits the
// filling to the first one. It happens before the base class call, so the controls hold their
// values when the event is processed.
void TForm3::showEvent(QShowEvent* event) {
  if (!shown_) FormShow();
  QDialog::showEvent(event);
}

// Loads the records into the controls, and the order of the steps matters. The mode handlers
// called in step 6 reset several boxes, the locating mode and the rotation to defaults, so
// whatever the record says about those must come after it. Step 10 reads controls set in steps 6,
// 8 and 9.
void TForm3::FormShow() {
  shown_ = true;
  // 1. The about tab.
  cleared = 0;
  Label11->setText(FromGbk(branding.Text(records::BrandingSlot::kProductTitle)));
  Label13->setText(FromGbk(branding.Text(records::BrandingSlot::kMakerLine)));
  const QString linkCaption = FromGbk(branding.Text(records::BrandingSlot::kLinkCaption));
  const QString linkTarget = FromGbk(branding.Text(records::BrandingSlot::kLinkTarget));
  // Both texts are escaped because the label shows HTML; a quote or an angle bracket in them would
  // otherwise end the attribute or start a tag. Passing both to one arg call replaces them in a
  // single pass, so a "%2" inside the target stays as it is.
  suiURLLabel1->setText(QString("<a href=\"%1\">%2</a>")
                            .arg(linkTarget.toHtmlEscaped(), linkCaption.toHtmlEscaped()));
  suiURLLabel1->setToolTip(linkTarget);

  // 2. Export check boxes; the optimisation controls.
  CheckBox1->setChecked(settings.clearAfterExport != 0);
  cbReNaming->setChecked(settings.renumberOnExport != 0);
  OptimiseControlsFromRecord();

  // 3. Size presets and the working size.
  presetSizes = entrytools::LoadSizePresets(platform::JoinPath(Folder(), entrytools::kSizePresetFile));
  edtPicWidth->setEnabled(false);
  edtPicHeight->setEnabled(false);
  // Values 0 to 3 select a fixed preset and lock the size fields; any other stored number counts
  // as the free size. Selecting by code does not run cbSizeChange, so the stored width and height
  // used below are not replaced by those of the preset.
  if (settings.sizePreset >= 0 && settings.sizePreset <= 3) {
    cbSize->setCurrentIndex(settings.sizePreset);
  } else {
    cbSize->setCurrentIndex(entrytools::kPresetCustom);
    edtPicWidth->setEnabled(true);
    edtPicHeight->setEnabled(true);
  }
  // The editor has to hold the size before the ratios, the size fields and the handlers below use
  // it, as the derived widths depend on work.width and work.height.
  work = entrytools::PhotoSizeEditor(settings.photoWidth, settings.photoHeight, settings.dpi);
  btnPix->setChecked(true);

  // 4. The six ratios as saved.
  {
    // Without the blockers, setting Edit2 or Edit3 would run Edit2Change and overwrite the saved
    // Edit1 with a derived width, and edtDHeight would do the same to edtDWidth. The blockers end
    // with this block, so later edits derive widths again.
    const QSignalBlocker b1(Edit1), b2(Edit2), b3(Edit3), b4(edtDWidth), b5(edtDHeight), b6(edtDOffset);
    Edit1->setText(QString::fromStdString(entrytools::FormatRatio(settings.eyeRatio[0])));
    Edit2->setText(QString::fromStdString(entrytools::FormatRatio(settings.eyeRatio[1])));
    Edit3->setText(QString::fromStdString(entrytools::FormatRatio(settings.eyeRatio[2])));
    edtDWidth->setText(QString::fromStdString(entrytools::FormatRatio(settings.boxWidthRatio)));
    edtDHeight->setText(QString::fromStdString(entrytools::FormatRatio(settings.boxHeightRatio)));
    edtDOffset->setText(QString::fromStdString(entrytools::FormatRatio(settings.boxTopRatio)));
  }

  // 5. The size in pixels and the resolution.
  ShowWorkSize();
  cmbDPI->setCurrentText(QString::number(work.dpi));

  // 6. The work mode's radio button, clicked.
  if (settings.digitalMode != 0) {
    // The handler is called outright rather than through CheckRadio, because its resets are needed
    // even if the button was checked already, as chbCard is from construction.
    chbDigitalImg->setChecked(true);
    chbDigitalImgClick();
  } else {
    chbCard->setChecked(true);
    chbCardClick();
  }
  // 7. Eye locating where the record has it.
  if (settings.digitalMode == 0 && settings.headMode == 0) {
    chbEye->setChecked(true);
    chbEyeClick();
  }

  // 8. Check boxes, turn buttons, export format and folder.
  SetChecked(cbAutoDelBlankPic, settings.autoDeleteBlank != 0);
  SetChecked(cbMultiPic, settings.multiPhoto != 0);
  SetChecked(cbCardBat, settings.batch != 0, [this] { cbCardBatClick(); });
  // If this turns the box on, its handler also selects rbUnit. The export content is therefore set
  // from the record further down, after this call.
  SetChecked(cbSelfdefine, settings.customTable != 0, [this] { cbSelfdefineClick(); });
  SetChecked(cbAutolocate, settings.autoLocateMarks != 0, [this] { cbCardBatClick(); });
  SetChecked(cbAutoDelNotface, settings.rejectNonFace != 0);
  SetChecked(cbDelSmallPic, settings.rejectSmall != 0);
  SetChecked(cbDelBlackAndWhitePic, settings.rejectBlackWhite != 0);
  SetChecked(cbDelNoWhitebgPic, settings.rejectNonWhiteBg != 0);
  SetChecked(cbNoGetSameSize, settings.noRecutSameSize != 0);
  chbWhiteNotOptimize->setChecked(settings.whiteNoOptimize != 0);
  seGrey->setValue(settings.greyTolerance);
  // The array index is the stored rotation. The test below keeps a value above 3 from reading past
  // the four entries; in that case btnNotRol stays checked, as both mode handlers of step 6 leave
  // it.
  QToolButton* turns[] = {btnLeftRol90, btnLeftRol180, btnRightRol90, btnNotRol};
  if (settings.rotation <= 3) turns[settings.rotation]->setChecked(true);
  if (settings.exportFormat == records::SettingRecord::kExportOtherFormat) {
    RadioButton1->setChecked(true);
    RadioButton1Click();
  } else {
    RadioButton2->setChecked(true);
    RadioButton2Click();
    // The JPG quality is stored multiplied by 16, so dividing drops the low four bits: 1280 gives
    // 80, and so does 1287. The spin box then limits the result to 1 to 100.
    seQuality->setValue(static_cast<int>(static_cast<uint32_t>(settings.exportFormat) / 16));
  }
  Edit6->setText(FromGbk(settings.ExportFolderText()));
  (settings.exportData != 0 ? rbUnit : rbPic)->setChecked(true);

  // 9. The naming rules.
  const entrytools::NamingTab naming = entrytools::FillNamingTab(
      entrytools::ReadNamingRules(platform::JoinPath(Folder(), entrytools::kNamingFile)));
  // Must precede the next lines: rbBarcodeClick sets the type back to item 0 and hides the OCR
  // fields, and the stored type and visibility are then put in place over that. The stored type is
  // set without cbBarcodeTypeChange running, hence the separate use of ocrShown.
  if (naming.kind == entrytools::NamingKind::kByCode) CheckRadio(rbBarcode, [this] { rbBarcodeClick(); });
  cbBarcodeType->setCurrentIndex(naming.barItem);
  for (QWidget* w : std::initializer_list<QWidget*>{Lblocr1, Lblocr2, Lblocr3, sEdtAttr, sEdtPlace})
    w->setVisible(naming.ocrShown);
  sEdtAttr->setText(FromGbk(naming.attribute));
  sEdtPlace->setText(FromGbk(naming.place));
  edtPrefix->setText(FromGbk(naming.prefix));
  edtConnect->setText(FromGbk(naming.connect));
  edtSerialCount->setText(FromGbk(naming.serialCount));
  edtSerialStart->setText(FromGbk(naming.serialStart));
  edtPostFix->setText(FromGbk(naming.postFix));
  if (naming.kind == entrytools::NamingKind::kSerial) {
    if (!rbAutoNaming->isChecked()) CheckRadio(rbAutoNaming, [this] { rbAutoNamingClick(); });
  }
  // rbOriExtClick resets the code type to item 0 and hides the OCR fields, so under source naming
  // these defaults win over the values set above.
  if (naming.kind == entrytools::NamingKind::kSourceName) CheckRadio(rbOriExt, [this] { rbOriExtClick(); });
  chkBarRename->setChecked(naming.barRename);
  chkOpenIDRec->setChecked(naming.openIdRec);

  // 10. What the work mode shows.
  ApplyModeVisibility();
}

// ------------------------------------------------------------------------------------------------
// 识别参数

void TForm3::chbEyeClick() {
  // Works on the children and leaves the boxes themselves alone, whose enabled state belongs to
  // the work mode. In digital mode gbCard is disabled as a whole, and children enabled here stay
  // inactive until it is enabled again.
  for (QWidget* w : gbCard->findChildren<QWidget*>()) w->setEnabled(true);
  for (QWidget* w : gbDigitalImg->findChildren<QWidget*>()) w->setEnabled(false);
}

// The loop enables every child of the box, including the derived width, so edtDWidth has to be
// switched off again after it.
void TForm3::chbFaceClick() {
  for (QWidget* w : gbCard->findChildren<QWidget*>()) w->setEnabled(false);
  for (QWidget* w : gbDigitalImg->findChildren<QWidget*>()) w->setEnabled(true);
  edtDWidth->setEnabled(false);
}

// Recalculates the width ratio from the upper and lower ratios and the proportions of the working
// size. When no width can be derived, Edit1 keeps its last text. Edit1 stays open for typing, but
// the next change to Edit2 or Edit3 replaces what was typed. ratioGuard turns away a nested call
// while Edit1 is being written.
void TForm3::Edit2Change() {
  if (ratioGuard) return;
  const auto derived = entrytools::DerivedEyeWidth(Edit2->text().toStdString(),
                                                   Edit3->text().toStdString(), work.width, work.height);
  if (!derived) return;
  ratioGuard = true;
  Edit1->setText(QString::fromStdString(*derived));
  ratioGuard = false;
}

// The counterpart for the face box. It needs no guard, because edtDWidth has no change handler
// that could lead back here.
void TForm3::edtDHeightChange() {
  const auto derived =
      entrytools::DerivedBoxWidth(edtDHeight->text().toStdString(), work.width, work.height);
  if (derived) edtDWidth->setText(QString::fromStdString(*derived));
}

// To be called after work has its new width or height; both handlers read the size from there, not
// from the size fields.
void TForm3::DeriveWidths() {
  Edit2Change();
  edtDHeightChange();
}

// Shows the sample without any frame. This suffices to remove old marks because DrawPreview paints
// on a copy and leaves Image2 untouched.
void TForm3::ResetPreview() {
  if (Image2.isNull()) {
    Image1->clear();
    return;
  }
  Image1->setPixmap(QPixmap::fromImage(Image2));
}

// Runs the drawing at once on a copy of the sample, so callers may capture locals by reference.
// The conversion matters because QPainter cannot paint on images with a colour table. Without a
// sample nothing is drawn, and the caller still goes on to save.
void TForm3::DrawPreview(const std::function<void(QPainter&)>& draw) {
  if (Image2.isNull()) return;
  QImage picture = Image2.convertToFormat(QImage::Format_RGB32);
  {
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
  }
  Image1->setPixmap(QPixmap::fromImage(picture));
}

// Checks the six ratios, shows their effect on the sample and saves. It returns false after a
// message, with the focus on the first bad field, when one is not a number; btnApplySizeClick uses
// that to stop.
bool TForm3::suitempButton3Click() {
  // Every ratio is checked before anything changes.
  QLineEdit* edits[] = {Edit1, Edit2, Edit3, edtDWidth, edtDHeight, edtDOffset};
  // The indices follow the edits array: 0 to 2 are the eye ratios in the order of
  // settings.eyeRatio (width, upper, lower), 3 to 5 the width, height and offset of the face box.
  // The uses below depend on this order.
  float values[6] = {};
  for (int i = 0; i < 6; ++i) {
    const auto v = entrytools::ParseRatio(edits[i]->text().toStdString());
    if (!v) {
      Message("\"" + edits[i]->text().toStdString() + "\" 不是一个合法的数字!");
      edits[i]->setFocus();
      return false;
    }
    values[i] = static_cast<float>(*v);
  }
  const bool eyes = chbEye->isChecked();
  if (eyes) {
    const entrytools::PreviewRect r =
        entrytools::EyePreviewRect(sampleEyes, values[0], values[1], values[2]);
    DrawPreview([&](QPainter& p) {
      // A QRect built from two points includes both corners, hence the -1 on the right and bottom
      // sides. With a radius of 5 around x = 100 the corners are 95 and 104, which is 10 pixels.
      // The frame rectangles treat right and bottom as exclusive in the same way.
      const int rad = entrytools::kEyeCircleRadius;
      p.drawEllipse(QRect(QPoint(sampleEyes.leftX - rad, sampleEyes.leftY - rad),
                          QPoint(sampleEyes.leftX + rad - 1, sampleEyes.leftY + rad - 1)));
      p.drawEllipse(QRect(QPoint(sampleEyes.rightX - rad, sampleEyes.rightY - rad),
                          QPoint(sampleEyes.rightX + rad - 1, sampleEyes.rightY + rad - 1)));
      p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    });
  } else {
    const entrytools::PreviewRect r = entrytools::FacePreviewRect(values[3], values[4], values[5]);
    DrawPreview([&](QPainter& p) {
      p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    });
  }
  for (int i = 0; i < 3; ++i) settings.eyeRatio[i] = values[i];
  settings.boxWidthRatio = values[3];
  settings.boxHeightRatio = values[4];
  settings.boxTopRatio = values[5];
  settings.headMode = eyes ? records::SettingRecord::kHeadByEyes : records::SettingRecord::kHeadByBoxRatio;
  // The mode is stored with the ratios, so saving on the recognition tab also saves the choice
  // made on the configuration tab. The next line writes the whole record, including fields that
  // btnApplySizeClick has set beforehand.
  settings.digitalMode = chbCard->isChecked() ? 0 : 1;
  records::SaveSettings(Folder(), settings);
  return true;
}

// Restores the ratios and saves them at once through suitempButton3Click. Writing Edit2, Edit3 and
// edtDHeight triggers the handlers that derive new widths from the current size, so both widths
// are set a second time at the end; without that the derived numbers would be saved in place of
// 3.66 and 1.36.
void TForm3::suitempButton4Click() {
  const QSignalBlocker guard(Edit1);
  Edit1->setText("3.66");
  Edit2->setText("2.30");
  Edit3->setText("2.80");
  edtDWidth->setText("1.36");
  edtDHeight->setText("1.90");
  edtDOffset->setText("0.05");
  Edit1->setText("3.66");
  edtDWidth->setText("1.36");
  suitempButton3Click();
}

// ------------------------------------------------------------------------------------------------
// 配置信息

void TForm3::SetTabShown(QWidget* page, bool shown) {
  // indexOf gives -1 for a widget that is not a page of the tab control, and the call then does
  // nothing. A hidden tab keeps its index, so the page is found again when it is to be shown.
  const int index = tabs->indexOf(page);
  if (index < 0) return;
  page->setEnabled(shown);
  tabs->setTabEnabled(index, shown);
  tabs->setTabVisible(index, shown);
}

// The one place that decides what custom tables unlock. Both conditions are needed: switching to
// digital photos disables cbSelfdefine but leaves it checked, so the box alone would keep the
// naming tab visible. Going back to card mode brings the tab back without another click.
void TForm3::ApplyModeVisibility() {
  const bool custom = cbSelfdefine->isChecked() && chbCard->isChecked();
  SetTabShown(tsNaming, custom);
  cbReNaming->setEnabled(custom && rbAutoNaming->isChecked());
  cbReNaming->setVisible(custom && rbAutoNaming->isChecked());
  rgContent->setEnabled(custom);
  rgContent->setVisible(custom);
}

// Sets up card mode with its defaults: blank removal on, batch off, face locating, no rotation. It
// overwrites the user's choices for these, so code that restores stored values has to do so after
// calling it.
void TForm3::chbCardClick() {
  for (QCheckBox* b : {cbCardBat, cbAutoDelBlankPic, cbSelfdefine, cbAutolocate}) b->setEnabled(true);
  SetChecked(cbAutoDelBlankPic, true);
  SetChecked(cbCardBat, false, [this] { cbCardBatClick(); });
  if (cbSelfdefine->isChecked()) SetTabShown(tsNaming, true);
  for (QCheckBox* b : {cbMultiPic, cbAutoDelNotface, cbDelBlackAndWhitePic, cbDelSmallPic})
    b->setEnabled(false);
  gbCard->setEnabled(true);
  chbEye->setEnabled(true);
  gbDigitalImg->setEnabled(true);
  chbFace->setEnabled(true);
  chbFace->setChecked(true);
  // Checking chbFace by code sends no clicked(), so its handler is called to switch the fields of
  // the two ratio boxes.
  chbFaceClick();
  // A frame drawn for the earlier mode would no longer fit the choice, so the plain sample is
  // shown again.
  ResetPreview();
  btnNotRol->setChecked(true);
  ApplyModeVisibility();
}

// Sets up digital mode. The boxes that belong to cards are disabled but keep their check marks,
// which btnApplySizeClick still saves and which count again after a return to card mode. Eye
// locating is closed here, leaving face locating as the only way.
void TForm3::chbDigitalImgClick() {
  for (QCheckBox* b : {cbCardBat, cbAutoDelBlankPic, cbSelfdefine, cbAutolocate}) b->setEnabled(false);
  SetTabShown(tsNaming, false);
  for (QCheckBox* b : {cbAutoDelNotface, cbDelBlackAndWhitePic, cbDelSmallPic, cbMultiPic})
    b->setEnabled(true);
  SetChecked(cbMultiPic, false);
  gbCard->setEnabled(false);
  chbEye->setEnabled(false);
  gbDigitalImg->setEnabled(true);
  chbFace->setEnabled(true);
  chbFace->setChecked(true);
  chbFaceClick();
  ResetPreview();
  rgContent->setEnabled(false);
  rgContent->setVisible(false);
  btnNotRol->setChecked(true);
  ApplyModeVisibility();
}

// Switching on also moves the export content to rbUnit; switching off leaves that choice as it is.
// The closing call applies the mode rule, which overrides the tab state set here if card mode is
// not active.
void TForm3::cbSelfdefineClick() {
  const bool on = cbSelfdefine->isChecked();
  SetTabShown(tsNaming, on);
  if (on) rbUnit->setChecked(true);
  ApplyModeVisibility();
}

// Serves both cbCardBat and cbAutolocate, and reports the state of cbAutolocate whichever of them
// was clicked. The callback is optional and skipped when not set.
void TForm3::cbCardBatClick() {
  if (autoLocateChanged) autoLocateChanged(cbAutolocate->isChecked());
}

void TForm3::ShowWorkSize() {
  edtPicWidth->setText(QString::fromStdString(work.widthText));
  edtPicHeight->setText(QString::fromStdString(work.heightText));
}

// The editor takes over the chosen preset and tells whether the size may be typed, which decides
// if the fields open. The widths are derived last, since they depend on the size the editor holds
// after the choice.
void TForm3::cbSizeChange() {
  edtPicWidth->setEnabled(false);
  edtPicHeight->setEnabled(false);
  const bool open = work.ChoosePreset(cbSize->currentIndex(), presetSizes);
  edtPicWidth->setEnabled(open);
  edtPicHeight->setEnabled(open);
  ShowWorkSize();
  DeriveWidths();
}

// The unit buttons change how the size is shown and rewrite the two fields. The ratios are not
// derived again, in contrast to a new size.
void TForm3::btnIncClick() {
  work.ShowIn(entrytools::SizeUnit::kInch);
  ShowWorkSize();
}
void TForm3::btnCMClick() {
  work.ShowIn(entrytools::SizeUnit::kCm);
  ShowWorkSize();
}
void TForm3::btnPixClick() {
  work.ShowIn(entrytools::SizeUnit::kPixel);
  ShowWorkSize();
}

// When the editor does not take the text, the ratios and the preview stay as they are. Otherwise
// it must hold the new width before DeriveWidths reads it, and the sample is shown without its old
// frame, which was drawn for the earlier size.
void TForm3::edtPicWidthExit() {
  if (!work.TypeWidth(edtPicWidth->text().toStdString())) return;
  DeriveWidths();
  ResetPreview();
}

void TForm3::edtPicHeightExit() {
  if (!work.TypeHeight(edtPicHeight->text().toStdString())) return;
  DeriveWidths();
  ResetPreview();
}

// Refused input brings up a message and returns the focus to the field. After an accepted change
// the size texts are rewritten only while pixels are shown; in inches or centimetres they are left
// standing.
bool TForm3::cmbDPIExit() {
  if (!work.ApplyDpi(cmbDPI->currentText().toStdString())) {
    Message("打印质量只能是大于0的整数", true);
    cmbDPI->setFocus();
    return false;
  }
  if (work.unit == entrytools::SizeUnit::kPixel) ShowWorkSize();
  return true;
}

void TForm3::btnApplySizeClick() {
  settings.digitalMode = chbCard->isChecked() ? 0 : 1;
  settings.autoDeleteBlank = cbAutoDelBlankPic->isChecked();
  settings.batch = cbCardBat->isChecked();
  settings.customTable = cbSelfdefine->isChecked();
  settings.autoLocateMarks = cbAutolocate->isChecked();
  settings.multiPhoto = cbMultiPic->isChecked();
  settings.rejectNonFace = cbAutoDelNotface->isChecked();
  settings.rejectSmall = cbDelSmallPic->isChecked();
  settings.rejectBlackWhite = cbDelBlackAndWhitePic->isChecked();
  settings.rejectNonWhiteBg = cbDelNoWhitebgPic->isChecked();
  settings.noRecutSameSize = cbNoGetSameSize->isChecked();
  // Resolution and size come from the editor, not from the fields, so what is stored is the last
  // accepted input and does not depend on the unit on display. FormShow feeds the same three
  // values back to the editor.
  settings.dpi = work.dpi;
  settings.photoHeight = work.height;
  settings.photoWidth = work.width;
  // Same order as in FormShow, the position being the stored number. The search stops at the first
  // checked button, and if none is checked the record keeps its earlier rotation.
  QToolButton* turns[] = {btnLeftRol90, btnLeftRol180, btnRightRol90, btnNotRol};
  for (uint8_t i = 0; i < 4; ++i)
    if (turns[i]->isChecked()) {
      settings.rotation = i;
      break;
    }
  // Stops here with the message already shown if a ratio is not a number. On success the record
  // has been written once with the fields above; sizePreset is set only afterwards and needs the
  // second save to reach the disk.
  if (!suitempButton3Click()) return;
  settings.sizePreset = cbSize->currentIndex();
  records::SaveSettings(Folder(), settings);
}

void TForm3::btnDefaultSizeClick() {
  cmbDPI->setCurrentText("350");
  // Setting the combo text by code does not run cmbDPIExit, so the editor is given the resolution
  // directly. This happens before cbSizeChange, which works on the editor's values.
  work.dpi = 350;
  work.width = entrytools::kDefaultPhotoWidth;
  work.height = entrytools::kDefaultPhotoHeight;
  chbCard->setChecked(true);
  chbCardClick();
  // Has to follow chbCardClick, which has just checked this box.
  SetChecked(cbAutoDelBlankPic, false);
  SetChecked(cbCardBat, false, [this] { cbCardBatClick(); });
  SetChecked(cbAutoDelNotface, false);
  cbSize->setCurrentIndex(entrytools::kPresetDefault);
  cbSizeChange();
  // Goes straight into the record because suitempButton4Click ends by saving it; checking the
  // button alone would change only the display.
  settings.rotation = records::SettingRecord::kRotationNone;
  btnNotRol->setChecked(true);
  suitempButton4Click();
}

// ------------------------------------------------------------------------------------------------
// 命名规则

void TForm3::rbAutoNamingClick() {
  const bool custom = cbSelfdefine->isChecked() && chbCard->isChecked();
  cbReNaming->setEnabled(custom);
  cbReNaming->setVisible(custom);
  rgAutoNaming->setEnabled(true);
  cbBarcodeType->setCurrentIndex(0);
  cbBarcodeType->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{Lblocr1, Lblocr2, Lblocr3, sEdtAttr, sEdtPlace})
    w->setVisible(false);
}

void TForm3::rbBarcodeClick() {
  cbReNaming->setEnabled(false);
  cbReNaming->setVisible(false);
  rgAutoNaming->setEnabled(false);
  cbBarcodeType->setCurrentIndex(0);
  cbBarcodeType->setEnabled(true);
  // Selecting item 0 by code sends no signal, so the handler is called to hide OCR fields that an
  // earlier choice may have left visible.
  cbBarcodeTypeChange();
}

void TForm3::rbOriExtClick() {
  const bool custom = cbSelfdefine->isChecked() && chbCard->isChecked();
  cbReNaming->setEnabled(custom);
  cbReNaming->setVisible(custom);
  rgAutoNaming->setEnabled(false);
  cbBarcodeType->setCurrentIndex(0);
  cbBarcodeType->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{Lblocr1, Lblocr2, Lblocr3, sEdtAttr, sEdtPlace})
    w->setVisible(false);
}

// The OCR fields follow the selected item. Choosing the ID number item also checks chkOpenIDRec,
// and choosing another item later does not uncheck it again.
void TForm3::cbBarcodeTypeChange() {
  const bool ocr = cbBarcodeType->currentText() == U("OCR识别");
  for (QWidget* w : std::initializer_list<QWidget*>{Lblocr1, Lblocr2, Lblocr3, sEdtAttr, sEdtPlace})
    w->setVisible(ocr);
  if (cbBarcodeType->currentText() == U("二代证号码")) chkOpenIDRec->setChecked(true);
}

// Resets the five text fields only. The naming kind, the code type and the check boxes stay as
// they are, and nothing is written until the save button is used.
void TForm3::btnDefaultNamingClick() {
  entrytools::NamingTab defaults;
  defaults.Defaults();
  edtPrefix->setText(FromGbk(defaults.prefix));
  edtConnect->setText(FromGbk(defaults.connect));
  edtSerialCount->setText(FromGbk(defaults.serialCount));
  edtSerialStart->setText(FromGbk(defaults.serialStart));
  edtPostFix->setText(FromGbk(defaults.postFix));
}

// Collects the tab, has it checked and writes it. The result is false after a failed check, with a
// message and the focus on the field concerned; otherwise it is whatever SaveNamingTab reports.
// Texts go to GBK here, the reverse of the conversion in FormShow.
bool TForm3::btnSaveNamingClick() {
  entrytools::NamingTab tab;
  tab.kind = rbBarcode->isChecked()  ? entrytools::NamingKind::kByCode
             : rbOriExt->isChecked() ? entrytools::NamingKind::kSourceName
                                     : entrytools::NamingKind::kSerial;
  // The captions in the list are distinct, so searching for the current one gives back its own
  // index, the barItem number that FormShow selects by.
  tab.barItem = cbBarcodeType->findText(cbBarcodeType->currentText());
  tab.attribute = ToGbk(sEdtAttr->text());
  tab.place = ToGbk(sEdtPlace->text());
  tab.prefix = ToGbk(edtPrefix->text());
  tab.connect = ToGbk(edtConnect->text());
  tab.serialCount = ToGbk(edtSerialCount->text());
  tab.serialStart = ToGbk(edtSerialStart->text());
  tab.postFix = ToGbk(edtPostFix->text());
  tab.barRename = chkBarRename->isChecked();
  tab.openIdRec = chkOpenIDRec->isChecked();
  const entrytools::NamingProblem problem = entrytools::CheckNamingTab(tab);
  if (problem != entrytools::NamingProblem::kNone) {
    Message(entrytools::NamingProblemText(problem));
    switch (problem) {
      case entrytools::NamingProblem::kSerialCount: edtSerialCount->setFocus(); break;
      case entrytools::NamingProblem::kSerialStart: edtSerialStart->setFocus(); break;
      case entrytools::NamingProblem::kPrefix: edtPrefix->setFocus(); break;
      case entrytools::NamingProblem::kConnect: edtConnect->setFocus(); break;
      case entrytools::NamingProblem::kPostFix: edtPostFix->setFocus(); break;
      case entrytools::NamingProblem::kOcrPlace: sEdtPlace->setFocus(); break;
      case entrytools::NamingProblem::kNone: break;
    }
    return false;
  }
  return entrytools::SaveNamingTab(tab, sheetBaseName,
                                   platform::JoinPath(Folder(), entrytools::kNamingFile));
}
