// Serial names, unknown-photo numbers and the entry database's rows.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "road/EntryDatabase.h"
#include "road/SerialName.h"
#include "testkit/TestSupport.h"

namespace {

// Feeds each name back in as the previous one, as a run of photos would; the chain starts from the
// given name, or from none when it is empty.
std::vector<std::string> Names(road::SerialRule rule, int count, std::string previous = "") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(previous = road::MakeSerialName(previous, rule));
  return names;
}

}  // namespace

// The list holds endings, not whole numbers: 4 drops 0004 and would drop 0014 and 0024 too, while
// 13 drops numbers ending in those two digits.
TEST(SerialName, EndingsOnTheExclusionListAreSkipped) {
  road::SerialRule rule{"P", "-", "4,13,14", 4, 1};
  EXPECT_EQ(Names(rule, 8), (std::vector<std::string>{"P-0001.jpg", "P-0002.jpg", "P-0003.jpg",
                                                    "P-0005.jpg", "P-0006.jpg", "P-0007.jpg",
                                                    "P-0008.jpg", "P-0009.jpg"}));
  // 0013 and 0014 are both excluded, so one call has to step over two numbers in a row.
  EXPECT_EQ(road::MakeSerialName("P-0012.jpg", rule), "P-0015.jpg");
  EXPECT_EQ(road::MakeSerialName("P-0023.jpg", rule), "P-0025.jpg");
  // The full-width comma, in GBK, must separate entries just like the ASCII one.
  rule.postFix = platform::Utf8ToGbkLossy("4，13，14");
  EXPECT_EQ(road::MakeSerialName("P-0012.jpg", rule), "P-0015.jpg");
  // An entry longer than the four-digit serial matches none of these numbers, so 0012 is given
  // out.
  rule.postFix = "12345";
  EXPECT_EQ(road::MakeSerialName("P-0011.jpg", rule), "P-0012.jpg");
  rule.postFix = "";
  EXPECT_EQ(Names(rule, 2, "P-0003.jpg"), (std::vector<std::string>{"P-0004.jpg", "P-0005.jpg"}));
}

// The width is a minimum: a two-digit serial goes from 99 to 100 without wrapping or being cut.
TEST(SerialName, ASerialOutgrowingItsWidthGoesOnAndNoListLoopsForEver) {
  road::SerialRule rule{"P", "-", "", 2, 1};
  EXPECT_EQ(Names(rule, 2, "P-99.jpg"), (std::vector<std::string>{"P-100.jpg", "P-101.jpg"}));
  // A list that excludes every ending is told, and its use gives up with no name.
  rule.postFix = "0,1,2,3,4,5,6,7,8,9";
  EXPECT_TRUE(road::SerialListExcludesAll(rule.postFix));
  // The empty name is how a caller learns that no serial is left.
  EXPECT_EQ(road::MakeSerialName("", rule), "");
  // 0 to 8 cover nine last digits, and the ten two-digit entries cover each number ending in 9.
  // Without 99, as in the next check, numbers such as 99 and 199 stay free.
  EXPECT_TRUE(road::SerialListExcludesAll("0,1,2,3,4,5,6,7,8,09,19,29,39,49,59,69,79,89,99"));
  EXPECT_FALSE(road::SerialListExcludesAll("0,1,2,3,4,5,6,7,8,09,19,29,39,49,59,69,79,89"));
  EXPECT_FALSE(road::SerialListExcludesAll("4,13,14"));
  // Entries that are not digits exclude nothing.
  EXPECT_FALSE(road::SerialListExcludesAll("a,b"));
}

TEST(SerialName, UnknownPhotoNumbersAboveNineHundredNinetyNineParseRight) {
  EXPECT_EQ(road::NextNumber({}, "UNKNOWPIC"), 1);
  EXPECT_EQ(road::NextNumber({"UNKNOWPIC007.jpg"}, "UNKNOWPIC"), 8);
  // Byte order puts 1000 before 999; the greatest number wins.
  EXPECT_EQ(road::NextNumber({"UNKNOWPIC1000.jpg", "UNKNOWPIC999.jpg", "UNKNOWPICx.jpg"}, "UNKNOWPIC"),
            1001);
  // The prefix matches in either letter case, and 012 is read as decimal: read as octal it would
  // be 10 and give 11.
  EXPECT_EQ(road::NextNumber({"blankpic012.jpg"}, "BLANKPIC"), 13);
}

// Writes through EntryDatabase, then reads the file over a separate SQLite connection, so the
// checks rest on what was stored and not on the class's own view of it.
TEST(EntryDatabase, RowsGoInAsParametersWithTheUnitsFillColumns) {
  testkit::TempFolder dir("entrydb");
  road::EntryDatabase db(dir.Path());
  // The fields go in as GBK and are expected back as UTF-8. The address carries a quote and a
  // statement that would drop the table if it were pasted into the SQL.
  road::IdentityFields id{platform::Utf8ToGbkLossy("张三"), platform::Utf8ToGbkLossy("男"),
                          platform::Utf8ToGbkLossy("汉"), "19900101",
                          "x'); DROP TABLE qmtt; --", "E110101199001011234"};
  // Receives the row id of the first insert, which the rename below uses to find its row.
  int64_t first = 0;
  ASSERT_TRUE(db.Insert(road::MakeQmttRow("A1", {1, 0, 1, 1}, true, id, true), &first)) << db.Error();
  // 32 fill marks: the table grows the columns it lacks.
  ASSERT_TRUE(db.Insert(road::MakeQmttRow("A2", std::vector<int>(32, 1), true, id, false)))
      << db.Error();
  // With both flags off there is nothing to store, and the row comes back empty.
  EXPECT_TRUE(road::MakeQmttRow("A3", {1}, false, id, false).empty());
  ASSERT_TRUE(db.Rename(first, "UNKNOWPIC001"));
  // Closed before the second connection opens the same file.
  db.Close();

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // Naming the 32nd fill column is itself a check: the statement does not prepare if the table
  // failed to grow.
  ASSERT_EQ(sqlite3_prepare_v2(raw,
                               "SELECT 命名号, 填涂1, 填涂4, 姓名, 住址, 身份证号, 填涂32 FROM qmtt "
                               "ORDER BY rowid",
                               -1, &st, nullptr),
            SQLITE_OK);
  // SQLite's text pointer is valid only until the next step, so it is copied; a NULL column
  // becomes the word NULL to tell it from an empty text.
  auto text = [&](int c) {
    const unsigned char* v = sqlite3_column_text(st, c);
    return v ? std::string(reinterpret_cast<const char*>(v)) : std::string("NULL");
  };
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(text(0), "UNKNOWPIC001");
  EXPECT_EQ(text(2), "1");
  EXPECT_EQ(text(3), "张三");
  EXPECT_EQ(text(4), "x'); DROP TABLE qmtt; --");
  EXPECT_EQ(text(5), "E110101199001011234");
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(text(0), "A2");
  // The last flag was false for A2, so its identity columns stay NULL although the fields were
  // passed in.
  EXPECT_EQ(text(3), "NULL");
  EXPECT_EQ(text(6), "1");
  // Exactly two rows exist.
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  // The statement is finalized first, as sqlite3_close refuses a connection with open statements.
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

// A row put in place of the rows of its photo name: those rows go whatever their letter case,
// the name is a value and no SQL, and the rows of other names stay.
TEST(EntryDatabase, AReplacedRowTakesThePlaceOfTheRowsOfItsName) {
  testkit::TempFolder dir("entrydb");
  road::EntryDatabase db(dir.Path());
  // Pasted into a WHERE clause, this name would match all rows, and replacing it would wipe the
  // table.
  const std::string quoted = "x' OR '1'='1";
  // Plain inserts do not look for twins, so a1 and A1 both go in, with fill mark 1; the replacing
  // rows carry 0, which tells old from new.
  for (const char* stem : {"a1", "A1", "B1"})
    ASSERT_TRUE(db.Insert(road::MakeQmttRow(stem, {1}, true, {}, false))) << db.Error();
  ASSERT_TRUE(db.Insert(road::MakeQmttRow(quoted, {1}, true, {}, false))) << db.Error();
  ASSERT_TRUE(db.Begin()) << db.Error();
  // Takes out two rows, a1 and A1, and puts one in.
  ASSERT_TRUE(db.Replace(road::MakeQmttRow("A1", {0}, true, {}, false))) << db.Error();
  ASSERT_TRUE(db.Replace(road::MakeQmttRow(quoted, {0}, true, {}, false))) << db.Error();
  // No row has this name yet, so the replacement amounts to an insert.
  ASSERT_TRUE(db.Replace(road::MakeQmttRow("C1", {0}, true, {}, false))) << db.Error();
  ASSERT_TRUE(db.Commit()) << db.Error();
  db.Close();

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT 命名号, 填涂1 FROM qmtt ORDER BY rowid", -1, &st, nullptr),
            SQLITE_OK);
  std::vector<std::pair<std::string, std::string>> rows;
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  sqlite3_close(raw);
  // B1 keeps its old row and comes first by row id; the replaced rows were added again after it,
  // in the order of the calls.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                      {"B1", "1"}, {"A1", "0"}, {quoted, "0"}, {"C1", "0"}}));
}

// Constructing the object does not report the bad template; the first insert does, by returning
// false with an error text.
TEST(EntryDatabase, AForeignTemplateIsRefusedWithAMessage) {
  testkit::TempFolder dir("entrydb");
  std::filesystem::create_directories(dir.File("dispPic"));
  std::ofstream(dir.File("dispPic/qmtttemp.mdb"), std::ios::binary) << "Standard Jet DB\0 not sqlite";
  road::EntryDatabase db(dir.Path());
  EXPECT_FALSE(db.Insert(road::MakeQmttRow("A1", {1}, true, {}, false)));
  EXPECT_FALSE(db.Error().empty());
}

// The template is written under the process's temporary name and then takes its own; what a
// stopped run left beside it (an older run's ".part", a dead process's temporary file) goes.
TEST(EntryDatabase, AMadeTemplateLeavesNothingBesideItAndClearsWhatARunLeft) {
  namespace fs = std::filesystem;
  testkit::TempFolder dir("entrydb");
  fs::create_directories(dir.File("dispPic"));
  // The child process makes a temporary name carrying a process id that is really dead by the time
  // the database looks.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The unnamed stream is closed at the end of this statement, which matters because _exit
    // flushes nothing.
    std::ofstream(platform::TemporaryName(dir.File("dispPic/qmtttemp.mdb"))) << "part";
    // Leaves without running the test program's exit handlers a second time.
    _exit(0);
  }
  // Reaping the child matters: until then its id still belongs to a zombie process and could pass
  // for a live one.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  std::ofstream(dir.File("dispPic/qmtttemp.mdb.part")) << "part";
  road::EntryDatabase db(dir.Path());
  // The first insert creates the template, and the clearing happens by then too.
  ASSERT_TRUE(db.Insert(road::MakeQmttRow("A1", {1}, true, {}, false))) << db.Error();
  db.Close();
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.File("dispPic")))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"qmtttemp.mdb"}));
}
