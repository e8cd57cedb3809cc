// "产生集合": the combined-condition query over the open source, appended to the print set.
#include <gtest/gtest.h>

#include <filesystem>

#include "cardprint/CardPrintSession.h"
#include "platform/prompt.h"
#include "support.h"

using cardprint::QueryCondition;
using cardprint::QueryJoin;
using cardprint::QueryOutcome;
using cptest::G;
namespace fs = std::filesystem;

namespace {

// Runs QueryImport against a real dBASE file with five rows and compares the codes that reach the
// print set. SetUp writes the file, starts the session, opens the file and picks code, name and
// sex, in that order, since a query needs an open source. Two rows can't be imported: one has no
// code, the other a blank name, so a query that takes every row yields A1, a2 and B3. Both tests
// read the result back through Codes.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    sources::SourceTable t;
    t.fields = {"BH", "XM", "XB", "AGE", "NOTE"};
    t.rows = {{"A1", G("张三"), G("男"), "30", "it's"},  {"a2", G("李四"), G("女"), "9", "x"},
              {"B3", G("王五"), G("男"), "100", "y"},    {"", G("无码"), G("男"), "40", "z"},
              {"C4", "  ", G("女"), "50", "q"}};
    fs::create_directories(folder.StartFolder() + "/data");
    cptest::WriteDbf(folder.StartFolder() + "/data/people.dbf", t);
    ASSERT_TRUE(session.Start().ok);
    session.OpenSourceFile(folder.StartFolder() + "/data/people.dbf");
    ASSERT_TRUE(session.SourceOpen());
    session.pickers[cardprint::kCode].text = "BH";
    session.pickers[cardprint::kName].text = "XM";
    session.pickers[cardprint::kSex].text = "XB";
  }
  void TearDown() override { platform::SetPrompter(nullptr); }
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (const auto& row : session.PrintSetRows()) codes.push_back(row.fld[0]);
    return codes;
  }

  // Members are destroyed from the bottom up, so the session goes before the prompter and the
  // folder declared above it. TearDown has already taken the prompter out of global use by then.
  cptest::ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  cardprint::CardPrintSession session;
};

TEST_F(QueryTest, ConditionsSelectTheRowsToAppend) {
  // The ages 9, 30 and 100 tell number from text order: AGE < 10 must give a2, while as text "9"
  // sorts after "10". BH = A2 finding a2 shows that equality ignores case.
  struct Case {
    const char* name;
    QueryCondition first, second;
    QueryJoin join;
    std::vector<std::string> codes;
  } cases[] = {
      {"incomplete first: every row", {"BH", "=", " "}, {"XB", "=", G("女")}, QueryJoin::kAnd, {"A1", "a2", "B3"}},
      {"no join: first only", {"XB", "=", G("男")}, {"AGE", "=", "30"}, QueryJoin::kNone, {"A1", "B3"}},
      {"and", {"XB", "=", G("男")}, {"AGE", ">", "50"}, QueryJoin::kAnd, {"B3"}},
      {"or", {"BH", "=", "A2"}, {"AGE", ">=", "100"}, QueryJoin::kOr, {"a2", "B3"}},
      {"like one character", {"XM", "LIKE", G("四")}, {}, QueryJoin::kNone, {"a2"}},
      {"numbers compare as numbers", {"AGE", "<", "10"}, {}, QueryJoin::kNone, {"a2"}},
      {"a quote is a value", {"NOTE", "=", "it's"}, {}, QueryJoin::kNone, {"A1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A query appends, so without clearing the codes of earlier cases would still be in the set.
    session.ClearAll();
    EXPECT_EQ(session.QueryImport(c.first, c.second, c.join), QueryOutcome::kImported);
    EXPECT_EQ(Codes(), c.codes);
  }
}

TEST_F(QueryTest, InputErrorsNoMatchAndAppending) {
  EXPECT_EQ(session.QueryImport({"NOPE", "=", "1"}, {}, QueryJoin::kNone), QueryOutcome::kInputError);
  // Operators are matched by case: "LIKE" was accepted above, "like" is an input error.
  EXPECT_EQ(session.QueryImport({"BH", "like", "A"}, {}, QueryJoin::kNone), QueryOutcome::kInputError);
  EXPECT_EQ(session.QueryImport({"BH", "=", "Z9"}, {}, QueryJoin::kNone), QueryOutcome::kNoMatch);
  EXPECT_TRUE(Codes().empty());
  // The same query twice appends twice; the pickers but auxiliary 3 are locked.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(session.QueryImport({"BH", "=", "B3"}, {}, QueryJoin::kNone), QueryOutcome::kImported);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"B3", "B3"}));
  EXPECT_EQ(session.lblCount, 2);
  EXPECT_FALSE(session.pickers[cardprint::kCode].enabled);
  EXPECT_TRUE(session.pickers[cardprint::kAux3].enabled);
}

}  // namespace
