// "系统工具": the card type and remarks saved in config.ini, reloaded at every showing, and the
// main window's field-meaning labels following the card type.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cardprint/CardPrintSession.h"
#include "forms/Dialogs.h"
#include "forms/mainFrm.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "support.h"

using cptest::G;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    ASSERT_TRUE(session.Start().ok);
    mainFrm = std::make_unique<TmainFrm>(session);
    about = new TaboutFrm(mainFrm.get());
    mainFrm->SetForms(about, new TcheckForm(mainFrm.get()), new TsearchResultFrm(mainFrm.get()),
                      new TprintFrm(mainFrm.get()), new TprintsetFrm(mainFrm.get()), new TsearchFrm(mainFrm.get()));
  }
  void TearDown() override {
    mainFrm.reset();
    platform::SetPrompter(nullptr);
  }
  // Shows the dialog as the tool button does; then reads what it holds.
  void Open() {
    about->show();
    about->hide();
  }
  std::string Saved(const char* key) {
    char buffer[400] = {};
    platform::GetPrivateProfileString("configuration", key, "<none>", buffer, sizeof buffer,
                                      folder.File("config.ini"));
    return buffer;
  }
  bool LabelsShown() { return !mainFrm->findChild<QLabel*>("LblName")->isHidden(); }

  cptest::ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  cardprint::CardPrintSession session;
  std::unique_ptr<TmainFrm> mainFrm;
  TaboutFrm* about = nullptr;
};

TEST_F(SettingsTest, WithoutAFileTheOneInchCardIsChecked) {
  Open();
  EXPECT_TRUE(about->suiRadioButton1->isChecked());
  for (QLineEdit* e : about->flagEdits) EXPECT_TRUE(e->text().isEmpty());
}

TEST_F(SettingsTest, ShowingLoadsTheSavedTypeAndRemarks) {
  folder.WriteText("config.ini", "[configuration]\r\ncardtype=4\r\nflaginfo2=" + G("单位") + "\r\n");
  Open();
  EXPECT_TRUE(about->checkSocialCard2->isChecked());
  EXPECT_EQ(about->flagEdits[2]->text(), QString("单位"));
  EXPECT_TRUE(LabelsShown());
  // A type outside 0 .. 4 leaves the checked button as it was.
  folder.WriteText("config.ini", "[configuration]\r\ncardtype=9\r\n");
  Open();
  EXPECT_TRUE(about->checkSocialCard2->isChecked());
}

TEST_F(SettingsTest, ConfirmSavesAndTheCloseButtonDoesNot) {
  about->checkSocialCard1->click();
  about->flagEdits[0]->setText("  A  ");
  EXPECT_TRUE(LabelsShown());
  about->suiButton1Click();
  EXPECT_EQ(Saved("cardtype"), "3");
  // Written with its blanks; reading a profile value strips them, as the profile functions do.
  std::ifstream ini(folder.File("config.ini"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("flaginfo=  A  "), std::string::npos) << text;
  // Changed and closed without "确定": nothing written, the controls keep the choice.
  about->checkPhoto->click();
  EXPECT_FALSE(LabelsShown());
  about->reject();
  EXPECT_EQ(Saved("cardtype"), "3");
  EXPECT_EQ(about->CheckedCardType(), 1);
  // The next showing brings the saved type back.
  Open();
  EXPECT_EQ(about->CheckedCardType(), 3);
  EXPECT_TRUE(LabelsShown());
}

TEST_F(SettingsTest, ALongRemarkComesBackAsItsFirst259Bytes) {
  const std::string remark(300, 'x');
  about->flagEdits[3]->setText(QString::fromStdString(remark));
  about->suiButton1Click();
  Open();
  EXPECT_EQ(about->flagEdits[3]->text().toStdString(), remark.substr(0, 259));
}

TEST_F(SettingsTest, LabelDialogModes) {
  auto* print = mainFrm->findChild<TprintFrm*>();
  ASSERT_NE(print, nullptr);
  // Automatic numbering without print.ini keeps the placeholder texts.
  print->suiRadioButton2->click();
  EXPECT_EQ(print->suiEdit4->text(), QString("标志符号"));
  EXPECT_EQ(print->suiEdit2->text(), QString("起始号码"));
  EXPECT_TRUE(print->suiEdit2->isEnabled());
  EXPECT_FALSE(print->suiButton1->isEnabled());
  // With print.ini the sequence goes on where it stopped.
  folder.WriteText("print.ini", "K\r\n42\r\n\r\n\r\n35\r\n13\r\n29\r\n8\r\n1\r\n");
  std::filesystem::copy_file(folder.File("print.ini"), folder.StartFolder() + "/print.ini");
  print->suiRadioButton2->click();
  EXPECT_EQ(print->suiEdit4->text(), "K");
  EXPECT_EQ(print->suiEdit2->text(), "42");
  print->suiRadioButton3->click();
  EXPECT_EQ(print->suiEdit4->text(), QString("标志符号"));
  EXPECT_TRUE(print->suiButton1->isEnabled());
  EXPECT_FALSE(print->suiEdit1->isEnabled());
  print->suiRadioButton1->click();
  EXPECT_TRUE(print->suiEdit1->isEnabled());
  EXPECT_FALSE(print->suiEdit3->isEnabled());
}

// A named-field label whose number is not in the source: the message, and the name line of the
// lookup before is emptied.
TEST_F(SettingsTest, ANamedLabelNotInTheSourceEmptiesTheNameLine) {
  std::filesystem::copy_file(
      std::filesystem::path(std::getenv("SUITE_LIB_DIR")) / platform::ModuleFileName("DmForge.dll"),
      folder.File(platform::ModuleFileName("DmForge.dll")));
  cptest::WriteDbf(folder.StartFolder() + "/people.dbf", cptest::PeopleTable());
  mainFrm->OpenChosenFile(folder.StartFolder() + "/people.dbf");
  session.pickers[cardprint::kCode].text = G("编码");
  session.pickers[cardprint::kName].text = G("姓名");
  auto* print = mainFrm->findChild<TprintFrm*>();
  print->suiRadioButton3->click();
  print->suiEdit3->setText("A001");
  print->suiEdit3KeyDown();
  EXPECT_EQ(print->Label2->text(), QString::fromUtf8("张三"));
  prompter.Clear();
  print->suiEdit3->setText("Z999");
  print->suiButton5->click();  // preview
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "数据库不存在该记录！");
  EXPECT_TRUE(print->Label2->text().isEmpty());
}

}  // namespace
