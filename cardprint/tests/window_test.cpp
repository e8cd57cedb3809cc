// The main window as a view of the session: its controls, caption, start, and one print-set run
// through its buttons; the program entry without a branding file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "cardprint/CardPrintSession.h"
#include "forms/Dialogs.h"
#include "forms/mainFrm.h"
#include "platform/prompt.h"
#include "sources/OdbcDrivers.h"
#include "support.h"

using cptest::G;
namespace fs = std::filesystem;

namespace {

// Drives the real widgets and checks both what they show and what the session holds. Each test
// gets a new program folder and a scripted prompter, which records message boxes in place of a
// user, so a test can ask afterwards which ones came up. In the window tests a session is started
// first and a main window is built on it; clicks, edits and focus events are then sent to the
// widgets directly. The prompter is taken out in TearDown, before the fixture that owns it is
// destroyed.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetPrompter(&prompter); }
  void TearDown() override { platform::SetPrompter(nullptr); }

  cptest::ProgramFolder folder{"岚拓证照粘贴卡打印系统"};
  platform::ScriptedPrompter prompter;
};

}  // namespace

TEST_F(WindowTest, TheWindowHoldsItsControlsAndShowsTheBrandingCaption) {
  // Must be in place before Start so that the session finds it. The hint is stored in GBK and is
  // compared below as Unicode text.
  folder.WriteText("config.ini", "[configuration]\r\ncardtype=2\r\nflaginfo1=" + G("第二行") + "\r\n");
  cardprint::CardPrintSession session;
  ASSERT_TRUE(session.Start().ok);
  // The other forms take this window's address and are declared after it, so they are destroyed
  // before it.
  TmainFrm mainFrm(session);
  TaboutFrm about(&mainFrm);
  TcheckForm check(&mainFrm);
  TsearchResultFrm searchResult(&mainFrm);
  TprintFrm print(&mainFrm);
  TprintsetFrm printset(&mainFrm);
  TsearchFrm search(&mainFrm);
  mainFrm.SetForms(&about, &check, &searchResult, &print, &printset, &search);
  mainFrm.show();
  // The caption was written to the branding file in GBK, so this also checks its conversion on the
  // way to the title.
  EXPECT_EQ(mainFrm.windowTitle(), QString::fromUtf8("岚拓证照粘贴卡打印系统"));
  // The lookup goes by object name and type, so a renamed control or one of another class fails
  // here.
  for (const char* name : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "ToolButton5",
                           "ToolButton6", "ToolButton7", "ToolButton8"})
    EXPECT_NE(mainFrm.findChild<QToolButton*>(name), nullptr) << name;
  for (const char* name : {"cbTableName", "ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4",
                           "ComboBox5", "ComboBox6", "cbOrder1", "cbOrder2"})
    EXPECT_NE(mainFrm.findChild<QComboBox*>(name), nullptr) << name;
  for (const char* name : {"suiButton1", "suiButton6", "suiButton7", "suiButton8", "suiButton9",
                           "suiButton10", "btnCheck"})
    EXPECT_NE(mainFrm.findChild<QPushButton*>(name), nullptr) << name;
  EXPECT_NE(mainFrm.findChild<QTableView*>("DBGrid1"), nullptr);
  EXPECT_NE(mainFrm.findChild<QTableView*>("DBGrid2"), nullptr);
  // The button exists, as the list above has shown, but is hidden in this state.
  EXPECT_TRUE(mainFrm.btnCheck->isHidden());
  // Card type 2 (a collection form) checks its radio button and shows the hints.
  EXPECT_TRUE(about.checkSocialCard->isChecked());
  EXPECT_FALSE(mainFrm.LblID->isHidden());
  EXPECT_EQ(about.flagEdits[1]->text(), QString::fromUtf8("第二行"));
  // F1 belongs to this program only.
  bool f1 = false;
  // f1 stays false if there is no such shortcut or if its context is narrower than the
  // application.
  for (QShortcut* s : mainFrm.findChildren<QShortcut*>())
    if (s->key() == QKeySequence(Qt::Key_F1)) f1 = s->context() == Qt::ApplicationShortcut;
  EXPECT_TRUE(f1);
}

TEST_F(WindowTest, ASourceFileAndImportAllFillBothGrids) {
  fs::create_directories(folder.StartFolder() + "/data");
  cptest::WriteDbf(folder.StartFolder() + "/data/people.dbf", cptest::PeopleTable());
  cardprint::CardPrintSession session;
  ASSERT_TRUE(session.Start().ok);
  TmainFrm mainFrm(session);
  mainFrm.show();
  EXPECT_FALSE(mainFrm.memo->isHidden());
  // Called directly with a path, which leaves out the file dialog.
  mainFrm.OpenChosenFile(folder.StartFolder() + "/data/people.dbf");
  EXPECT_TRUE(mainFrm.memo->isHidden());
  // The upper grid shows the source as it is, including the rows that the import below will drop.
  EXPECT_EQ(mainFrm.DBGrid1->model()->rowCount(), 5);
  EXPECT_EQ(mainFrm.pickers[cardprint::kTableName]->currentText(), "people");
  // One entry for each of the table's six fields.
  EXPECT_EQ(mainFrm.pickers[cardprint::kCode]->count(), 6);
  mainFrm.pickers[cardprint::kCode]->setEditText(QString::fromUtf8("编码"));
  mainFrm.pickers[cardprint::kName]->setEditText(QString::fromUtf8("姓名"));
  mainFrm.suiButton9->click();
  // Five source rows give three: one has no code and one has a name of blanks only.
  EXPECT_EQ(mainFrm.DBGrid2->model()->rowCount(), 3);
  // The source holds this name with a blank on either side, so the import has trimmed it.
  EXPECT_EQ(mainFrm.DBGrid2->model()->index(1, 1).data().toString(), QString::fromUtf8("李四"));
  EXPECT_EQ(mainFrm.lblCount->text(), "3");
  // While the print set has rows the mapping is locked, since those rows were built with it. It
  // opens again once the set is empty.
  EXPECT_FALSE(mainFrm.pickers[cardprint::kCode]->isEnabled());
  // An edited cell is written to its row.
  ASSERT_TRUE(mainFrm.DBGrid2->model()->setData(mainFrm.DBGrid2->model()->index(0, 1),
                                                QString::fromUtf8("赵六"), Qt::EditRole));
  // The edit has to reach the session's own row, in GBK, and not only the grid's display.
  EXPECT_EQ(session.PrintSetRows()[0].fld[1], G("赵六"));
  // The same table name again changes nothing; another one opens afresh with an empty set.
  QComboBox* table = mainFrm.pickers[cardprint::kTableName];
  // Emitted by hand, because setEditText and a test without a keyboard do not finish an edit.
  emit table->lineEdit()->editingFinished();
  EXPECT_EQ(mainFrm.DBGrid2->model()->rowCount(), 3);
  table->setEditText("others");
  emit table->lineEdit()->editingFinished();
  EXPECT_EQ(mainFrm.DBGrid2->model()->rowCount(), 0);
  EXPECT_EQ(mainFrm.DBGrid1->model()->rowCount(), 0);  // no such table: the box said so
  EXPECT_FALSE(prompter.Shown().empty());
  EXPECT_TRUE(mainFrm.pickers[cardprint::kCode]->isEnabled());
  // The mapping belonged to the old table, so it is cleared together with the print set.
  EXPECT_EQ(mainFrm.pickers[cardprint::kCode]->currentText(), "");
  // The set is already empty here, so this click shows that clearing it again does no harm to the
  // count or the pickers.
  mainFrm.suiButton10->click();
  EXPECT_EQ(mainFrm.DBGrid2->model()->rowCount(), 0);
  EXPECT_EQ(mainFrm.lblCount->text(), "0");
  EXPECT_TRUE(mainFrm.pickers[cardprint::kCode]->isEnabled());
}

TEST_F(WindowTest, TheCodePickerRefusesNoAndTheOrderPickersListTheMappedFields) {
  cardprint::CardPrintSession session;
  ASSERT_TRUE(session.Start().ok);
  TmainFrm mainFrm(session);
  mainFrm.show();
  QComboBox* code = mainFrm.pickers[cardprint::kCode];
  code->setEditText("no");
  QFocusEvent out(QEvent::FocusOut);
  // sendEvent runs the handler before it returns, so the check has been made by the next line and
  // no real focus is needed.
  QCoreApplication::sendEvent(code, &out);
  // Fatal, because the next line takes the first box.
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "no为关键字,容易引起程序出错,请修改字段名称!");
  code->setEditText(QString::fromUtf8("编码"));
  mainFrm.pickers[cardprint::kName]->setEditText(QString::fromUtf8("姓名"));
  // The second auxiliary field is mapped and the first is left empty, so a list that went by
  // position would show up below.
  mainFrm.pickers[cardprint::kAux2]->setEditText("NATION");
  QFocusEvent in(QEvent::FocusIn);
  QComboBox* order = mainFrm.pickers[cardprint::kOrder2];
  // Gaining focus is what fills the list, from the pickers as they stand at that moment.
  QCoreApplication::sendEvent(order, &in);
  QStringList items;
  for (int i = 0; i < order->count(); ++i) items << order->itemText(i);
  // The entries are the labels of the roles and not the field names: NATION appears as auxiliary
  // field 2. Roles without a field are left out.
  EXPECT_EQ(items, (QStringList{QString::fromUtf8("编码字段"), QString::fromUtf8("姓名字段"),
                                QString::fromUtf8("辅助字段2")}));
  // Still the one box from the refused name.
  EXPECT_EQ(prompter.Shown().size(), 1u);
}

// 打印粘贴卡 with no source open previews the blank cards: on the first start, which makes the
// work database, and on every later one.
TEST_F(WindowTest, PrintingWithNoSourcePreviewsBlankCardsOnEveryStart) {
  // The session and the window are new in each round while the folder stays, so the second round
  // finds the work database that the first one left.
  for (int start = 1; start <= 2; ++start) {
    cardprint::CardPrintSession session;
    ASSERT_TRUE(session.Start().ok);
    TmainFrm mainFrm(session);
    mainFrm.show();
    // Stays -1 if the preview was never seen, which differs from 0 for a preview without its page
    // view.
    int pages = -1;
    // The preview is modal; the watch finds it among the windows (the offscreen platform names
    // no active modal widget), counts its pages and closes it.
    QTimer watch;
    // Runs inside the preview's own event loop, because the click below does not return until the
    // preview is closed.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QPrintPreviewDialog* preview = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d != nullptr && d->isVisible()) preview = d;
      // The preview is not up yet; the next tick, 20 ms later, looks again.
      if (preview == nullptr) return;
      auto* view = preview->findChild<QPrintPreviewWidget*>();
      pages = view != nullptr ? view->pageCount() : 0;
      // Without this the click would never return.
      preview->reject();
    });
    // Must run before the click, since nothing after the click is reached while the preview is
    // open.
    watch.start(20);
    prompter.Clear();
    mainFrm.findChild<QToolButton*>("ToolButton3")->click();
    watch.stop();
    const auto shown = prompter.Shown();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(shown.empty()) << "start " << start << ": " << shown.front().text;
    EXPECT_EQ(pages, 1) << "start " << start;
  }
}

TEST_F(WindowTest, TheDataLinkDialogWritesAPrivateLinkAndReadsItBack) {
  const std::string path = folder.File("qmdata.udl");
  TdataLinkFrm dialog;
  dialog.Load(path);  // no file yet: the defaults
  // The driver picker offers the drivers registered with the ODBC manager.
  QStringList offered;
  // Starts at 1 because the first entry is not one of the registered drivers. The order has to
  // match the driver manager's list as well.
  for (int i = 1; i < dialog.cbDriver->count(); ++i) offered << dialog.cbDriver->itemText(i);
  QStringList registered;
  for (const std::string& name : sources::RegisteredOdbcDrivers()) registered << QString::fromStdString(name);
  EXPECT_EQ(offered, registered);
  EXPECT_TRUE(offered.contains("SQLite3"));
  dialog.cbProvider->setCurrentIndex(0);
  dialog.cbDriver->setEditText("SQLite3");
  // The semicolon has to come through the file as part of the path.
  dialog.edtDatabase->setText(QString::fromUtf8("/数据/a;b.db"));
  dialog.edtUser->setText("clerk");
  dialog.edtPassword->setText("secret");
  ASSERT_TRUE(dialog.Save());
  EXPECT_EQ(dialog.Password(), "secret");  // kept for this run only
  // Read and write for the owner and nothing for others, compared over all permission bits.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A second dialog has only the file to go by, so it shows what was really stored.
  TdataLinkFrm again;
  again.Load(path);
  EXPECT_EQ(again.cbDriver->currentText(), "SQLite3");
  EXPECT_EQ(again.edtDatabase->text(), QString::fromUtf8("/数据/a;b.db"));
  EXPECT_EQ(again.edtUser->text(), "clerk");
  // The box for saving the password was not ticked in the first dialog, so the password did not
  // reach the file.
  EXPECT_TRUE(again.edtPassword->text().isEmpty());
  EXPECT_FALSE(again.chkSavePassword->isChecked());
}

TEST(ProgramTest, WithoutItsBrandingFileTheProgramSaysSoAndEndsWithAnError) {
  // The folder is made without its branding file; the caption goes unused.
  cptest::ProgramFolder folder("", false);
  QProcess program;
  // The child gets this process's environment, including the offscreen platform that main sets, so
  // it needs no display.
  program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  // The CARDPRINT variable names the program to run, and --home points it at the folder made
  // above.
  program.start(qEnvironmentVariable("CARDPRINT"), {"--home", QString::fromStdString(folder.Path())});
  // A program that waited for a user here would run into the 30 seconds and fail the test.
  ASSERT_TRUE(program.waitForFinished(30000));
  // Checked before the exit code, which means nothing after a crash.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 2);
  // The message has to name the file that is absent, on standard error.
  EXPECT_TRUE(program.readAllStandardError().contains("printsys.conf"));
}
