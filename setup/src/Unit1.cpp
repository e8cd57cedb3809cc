// Unit1.cpp - the window of entrysetup: layout, texts and the two buttons.
#include "setup/Unit1.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

#include "platform/codepage.h"

namespace {

// The nearest Debian faces come after each design face.
QFont Face(const QStringList& families, int pixels, bool bold) {
  // Families are tried in list order. The size is in pixels, not points, so the text keeps its
  // proportion to the fixed pixel layout at any screen resolution.
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Chinese and Latin names of a face stand side by side, as a system may know it by either. Only
// names are kept here, because these lists are initialised before main creates the application;
// the fonts are built later by Face.
const QStringList kSong = {"宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC", "Noto Sans CJK SC"};
const QStringList kXingKai = {"华文行楷", "STXingkai", "AR PL UKai CN", "Noto Serif CJK SC"};
const QStringList kKai = {"楷体_GB2312", "KaiTi_GB2312", "KaiTi", "AR PL UKai CN", "Noto Serif CJK SC"};

// A quiet blue background drawn for the window's size.
QPixmap Background(int width, int height) {
  QPixmap picture(width, height);
  QPainter painter(&picture);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0.0, QColor(214, 232, 250));
  sky.setColorAt(0.55, QColor(240, 247, 255));
  sky.setColorAt(1.0, QColor(196, 218, 242));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(QPen(QColor(150, 182, 220), 2));
  // The line runs just below the subtitle, which ends at 104 + 41 = 145. For a width of 577 it
  // goes from x 40 to 537.
  painter.drawLine(40, 150, width - 40, 150);
  return picture;
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Joined without a line end after the last line, so a single driver line appears as exactly that
// text.
QString Lines(const std::vector<std::string>& gbkLines) {
  QStringList lines;
  for (const std::string& line : gbkLines) lines << Q(platform::GbkToUtf8Lossy(line));
  return lines.join('\n');
}

}  // namespace

// The controls get this window as parent, so Qt deletes them with it and the pointers own nothing.
// EntrySetup keeps a reference to opener, which must therefore outlive the window.
TForm1::TForm1(const std::string& programFolder, const std::string& systemFolder,
               setup::Opener& opener, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      setup_(std::make_unique<setup::EntrySetup>(programFolder, systemFolder, opener)) {
  setObjectName("Form1");
  setFixedSize(577, 427);
  setFont(Face(kSong, 16, false));
  setWindowTitle("Form1");

  // Created first, because later siblings are stacked above earlier ones; otherwise the picture
  // would cover the other controls.
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, 577, 427);
  Image1->setPixmap(Background(577, 427));
  Image1->setScaledContents(true);

  Label1 = new QLabel("岚拓证照录入系统", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(0, 40, 577, 59);
  Label1->setFont(Face(kXingKai, 56, true));
  Label1->setAlignment(Qt::AlignCenter);

  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setGeometry(0, 104, 577, 41);
  Label3->setFont(Face(kKai, 29, true));
  Label3->setAlignment(Qt::AlignCenter);

  suiButton1 = new QPushButton("安装岚拓证照录入系统", this);
  suiButton1->setObjectName("suiButton1");
  suiButton1->setGeometry(164, 252, 253, 36);

  cbDriver = new QComboBox(this);
  cbDriver->setObjectName("cbDriver");
  cbDriver->setGeometry(164, 312, 177, 24);
  // Editable so that the box can show the initial text, which is not an item of the list.
  cbDriver->setEditable(true);
  // Otherwise Enter would add the typed text as an item, and item indexes would no longer match
  // the driver lines.
  cbDriver->setInsertPolicy(QComboBox::NoInsert);
  cbDriver->setEditText(setup::kNoDriverChosen);

  suiButton2 = new QPushButton("安装", this);
  suiButton2->setObjectName("suiButton2");
  suiButton2->setGeometry(358, 310, 66, 27);

  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(0, 368, 577, 24);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setStyleSheet("color: red;");

  // The line lists are kept as controls outside the client area, never shown.
  inimemo = new QPlainTextEdit(this);
  inimemo->setObjectName("inimemo");
  inimemo->setGeometry(600, 0, 100, 100);
  inimemo->hide();
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName("Memo2");
  Memo2->setGeometry(600, 110, 100, 100);
  Memo2->hide();

  connect(suiButton1, &QPushButton::clicked, this, &TForm1::suiButton1Click);
  connect(suiButton2, &QPushButton::clicked, this, &TForm1::suiButton2Click);
}

void TForm1::LoadContents() {
  // The result is not needed: Load has already shown its error box, and whatever it read before
  // failing is still displayed below.
  setup_->Load();
  inimemo->setPlainText(Lines(setup_->DriverLines()));
  Memo2->setPlainText(Lines(setup_->ConfigLines()));
  const setup::SetupTexts& texts = setup_->Texts();
  // Only texts that were read replace the ones set in the constructor.
  if (texts.caption) setWindowTitle(Q(*texts.caption));
  if (texts.title) Label1->setText(Q(*texts.title));
  if (texts.subtitle) Label3->setText(Q(*texts.subtitle));
  if (texts.installCaption) suiButton1->setText(Q(*texts.installCaption));
  if (texts.remark) Label2->setText(Q(*texts.remark));
  // Appends in driver line order to what the list already holds, so this runs once per window.
  for (const std::string& item : setup_->DriverItems()) cbDriver->addItem(Q(item));
  // Adding an item to an empty box selects it. Clearing the selection also empties the edit field,
  // so the initial text has to be set after this call.
  cbDriver->setCurrentIndex(-1);
  cbDriver->setEditText(setup::kNoDriverChosen);
}

void TForm1::suiButton1Click() { setup_->LaunchSetups(); }

void TForm1::suiButton2Click() {
  const QString text = cbDriver->currentText();
  // A typed text chooses an item only when it is one; the chosen item wins among equal texts.
  int item = cbDriver->currentIndex();
  // The current index can be out of date once the user types over a chosen item. Lines
  // "MSSQL\a.exe" and "MSSQL\b.exe" give equal texts: choosing the second keeps index 1, where a
  // search alone would return 0. Without a match the index is -1, which InstallDriver reports
  // unless the text is one of its two special ones.
  if (item < 0 || cbDriver->itemText(item) != text) item = cbDriver->findText(text, Qt::MatchExactly);
  setup_->InstallDriver(text.toStdString(), item);
}
