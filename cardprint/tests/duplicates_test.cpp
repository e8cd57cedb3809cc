// The duplicate-code check after "导入全部": which rows are listed, and what the window's
// commands do to the print set.
#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>

#include "cardprint/WorkDatabase.h"
#include "forms/Dialogs.h"
#include "platform/prompt.h"
#include "support.h"

using cptest::G;

namespace {

class Duplicates : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(cardprint::CreateWorkDatabase(folder.File("temp.mdb"), &error)) << error;
    db = cardprint::WorkDatabase::Open(folder.File("temp.mdb"), &error);
    ASSERT_TRUE(db) << error;
  }
  void Add(const std::string& code, const std::string& name) {
    ASSERT_TRUE(db->Append({code, name, "", "", "", "", ""}));
  }
  std::vector<std::string> Codes(const std::vector<cardprint::PrintSetRow>& rows) {
    std::vector<std::string> codes;
    for (const auto& r : rows) codes.push_back(r.fld[0]);
    return codes;
  }

  cptest::ProgramFolder folder;
  std::unique_ptr<cardprint::WorkDatabase> db;
};

TEST_F(Duplicates, RepeatedCodesAreListedByCode) {
  for (const char* code : {"B2", "A1", "C3", "B2", "a1", "B2", "D4"}) Add(code, G("张三"));
  ASSERT_TRUE(db->AppendFillers(3));  // rows without a code are never duplicates
  const auto rows = db->DuplicateRows();
  ASSERT_TRUE(rows);
  EXPECT_EQ(Codes(*rows), (std::vector<std::string>{"A1", "a1", "B2", "B2", "B2"}));
  db->DeleteAll();
  for (const char* code : {"A1", "B2"}) Add(code, "x");
  EXPECT_TRUE(db->DuplicateRows()->empty());
}

TEST_F(Duplicates, TheWindowEditsDeletesAndClears) {
  for (const char* code : {"K1", "K1", "K2", "K2"}) Add(code, "x");
  TcheckForm check;
  check.onEdit = [&](int64_t id, int column, const std::string& gbk) { db->SetCell(id, column, gbk); };
  check.onDelete = [&](int64_t id) { db->DeleteRow(id); };
  bool cleared = false;
  check.onClearAll = [&] {
    cleared = true;
    db->DeleteAll();
  };
  check.Load(*db->DuplicateRows());
  ASSERT_EQ(check.RowCount(), 4);
  // An edit reaches the print set at once.
  auto* model = qobject_cast<QStandardItemModel*>(check.suiDBGrid1->model());
  model->item(1, 1)->setText(QString::fromUtf8("李四"));
  EXPECT_EQ(db->Rows()[1].fld[1], G("李四"));
  // Deleting one of K1's rows leaves the other listed.
  check.suiDBGrid1->setCurrentIndex(model->index(0, 0));
  check.suiButton1Click();
  EXPECT_EQ(check.RowCount(), 3);
  EXPECT_EQ(db->Count(), 3);
  EXPECT_EQ(model->item(0, 0)->text(), "K1");
  // "取消" empties the whole print set once confirmed; "否" keeps it.
  platform::ScriptedPrompter prompter;
  platform::SetPrompter(&prompter);
  prompter.Answer(platform::PromptAnswer::kNo);
  check.suiButton3Click();
  EXPECT_FALSE(cleared);
  EXPECT_EQ(db->Count(), 3);
  prompter.Answer(platform::PromptAnswer::kYes);
  check.suiButton3Click();
  platform::SetPrompter(nullptr);
  EXPECT_TRUE(cleared);
  EXPECT_EQ(db->Count(), 0);
  // "删除" on an empty list does nothing.
  check.Load({});
  check.suiButton1Click();
  EXPECT_EQ(check.RowCount(), 0);
}

}  // namespace
