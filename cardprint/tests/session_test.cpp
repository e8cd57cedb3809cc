// cardprint's logic driven without its window, in fresh program folders: start-up and work
// files, opening sources, the print set, saved settings and data links.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cardprint/CardPrintSession.h"
#include "cardprint/SourceKinds.h"
#include "platform/codepage.h"
#include "platform/prompt.h"
#include "platform/records.h"
#include "sources/DataLink.h"
#include "support.h"

using cardprint::CardPrintSession;
using cptest::G;
namespace fs = std::filesystem;

namespace {

// Drives CardPrintSession through its public fields and methods and checks what it leaves behind:
// picker states, message boxes, print set rows and files on disk. Tests usually get a session from
// Started or WithPeople, set the picker texts with Pick, then call one command. Failures arrive by
// two separate paths: boxes go to the scripted prompter and are read with Texts, while onError
// texts collect in errors. Both keep growing within a test, so a test that counts boxes clears the
// prompter first.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetPrompter(&prompter); }
  void TearDown() override { platform::SetPrompter(nullptr); }

  // A started session; errors of the framework's box are collected.
  std::unique_ptr<CardPrintSession> Started() {
    auto s = std::make_unique<CardPrintSession>();
    const auto start = s->Start();
    EXPECT_TRUE(start.ok) << start.message;
    // The callbacks are attached after Start, so a start-up failure shows only in the returned
    // result. They capture the fixture, and sessions started in the same test share its errors and
    // progress lists.
    s->onError = [this](const std::string& text) { errors.push_back(text); };
    s->onProgress = [this](int value) { progress.push_back(value); };
    return s;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : prompter.Shown()) texts.push_back(box.text);
    return texts;
  }

  // people.dbf in the start folder's "data" folder, opened.
  std::unique_ptr<CardPrintSession> WithPeople(const sources::SourceTable& table = cptest::PeopleTable()) {
    // The file has to exist before OpenSourceFile, which isn't checked here: callers look at
    // SourceOpen themselves. The table is later known by the file's stem, "people".
    fs::create_directories(folder.StartFolder() + "/data");
    cptest::WriteDbf(folder.StartFolder() + "/data/people.dbf", table);
    auto s = Started();
    s->OpenSourceFile(folder.StartFolder() + "/data/people.dbf");
    return s;
  }

  static void Pick(CardPrintSession& s, const std::string& code, const std::string& name,
                   const std::string& sex = "", const std::string& aux1 = "") {
    // Only texts are set; item lists and the enabled flags stay as they are. An omitted sex or
    // auxiliary 1 is reset to empty, while auxiliary 2 and 3 and the order pickers keep their old
    // text.
    s.pickers[cardprint::kCode].text = code;
    s.pickers[cardprint::kName].text = name;
    s.pickers[cardprint::kSex].text = sex;
    s.pickers[cardprint::kAux1].text = aux1;
  }

  cptest::ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::vector<std::string> errors;
  std::vector<int> progress;
};

}  // namespace

TEST_F(SessionTest, StartMakesTheWorkDatabasesInTheProgramFolderAndReadsTheCaption) {
  auto s = Started();
  EXPECT_EQ(s->branding.Text(records::BrandingSlot::kCaption), G("证照粘贴卡打印"));
  EXPECT_EQ(s->startFolder, fs::current_path().string());
  for (const char* f : {"temp.mdb", "dispPic/temp.mdb", "tempxls.mdb", "dispPic/tempxls.mdb"})
    EXPECT_TRUE(fs::exists(folder.File(f))) << f;
  // Work files belong to the program folder even though the process runs in another one, the start
  // folder.
  EXPECT_FALSE(fs::exists(folder.StartFolder() + "/temp.mdb"));
  EXPECT_FALSE(s->SourceOpen());
  EXPECT_EQ(s->lblCount, 0);
  // The work database holds the print set and one page of blank cards per card size.
  sqlite3* db = nullptr;
  // The work database is an SQLite file in spite of its extension, so it can be examined without
  // the session. SQLite ignores case in table names, which is why the mixed spellings below all
  // resolve.
  ASSERT_EQ(sqlite3_open(folder.File("temp.mdb").c_str(), &db), SQLITE_OK);
  for (const auto& [sql, count] : std::vector<std::pair<const char*, int>>{
           {"select count(*) from qmcode", 0}, {"select count(*) from QMBLANK", 30},
           {"select count(*) from qmblank2", 20}, {"select count(*) from qmcheck", 0}}) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sql;
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), count) << sql;
    // A statement left unfinalized would make sqlite3_close fail with SQLITE_BUSY and keep the
    // file open.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

TEST_F(SessionTest, AReadOnlyBrandingFileStartsAndAMissingOneEndsWithAMessage) {
  // The default option replaces the whole mode, so the file loses its write permission and Start
  // has to manage with reading alone. Removing it afterwards still works, because that depends on
  // the folder's permissions.
  fs::permissions(folder.File("printsys.conf"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(CardPrintSession().Start().ok);
  fs::remove(folder.File("printsys.conf"));
  const auto start = CardPrintSession().Start();
  EXPECT_FALSE(start.ok);
  EXPECT_NE(start.exitCode, 0);
  EXPECT_NE(start.message.find("printsys.conf"), std::string::npos);
}

TEST_F(SessionTest, ConfigGivesTheCardTypeAndRemarksCutAt259Bytes) {
  // The value is 300 bytes and 259 of them must survive. The key flaginfo fills index 0 and
  // flaginfo2 fills index 2; index 1 has no key in this file and stays empty.
  const std::string long_ = std::string(300, 'r');
  folder.WriteText("config.ini", "[configuration]\r\ncardtype=3\r\nflaginfo=" + G("备注") +
                                     "\r\nflaginfo2=" + long_ + "\r\n");
  auto s = Started();
  const auto config = s->ReadCardConfig();
  EXPECT_EQ(config.cardType, 3);
  EXPECT_EQ(config.flagInfo[0], G("备注"));
  EXPECT_EQ(config.flagInfo[1], "");
  EXPECT_EQ(config.flagInfo[2], std::string(259, 'r'));
  // The configuration is read anew on each call, so the started session notices that the file is
  // gone and falls back to card type 0.
  fs::remove(folder.File("config.ini"));
  EXPECT_EQ(s->ReadCardConfig().cardType, 0);
}

TEST_F(SessionTest, OpeningADbfFileListsItsFolderAndFillsThePickers) {
  auto s = WithPeople();
  ASSERT_TRUE(s->SourceOpen()) << (Texts().empty() ? "" : Texts().back());
  EXPECT_EQ(s->sourceKind, "dbf");
  EXPECT_EQ(s->pickers[cardprint::kTableName].text, "people");
  EXPECT_EQ(s->pickers[cardprint::kTableName].items, std::vector<std::string>{"people"});
  // The connection string names the folder, not the file: each dBASE file in a folder counts as a
  // table, and the file's own name appears only in the table picker.
  EXPECT_EQ(s->connectionString, "Provider=VFPOLEDB;Data Source=" + folder.StartFolder() +
                                     "/data;Password=\"\";Collating Sequence=\"\"");
  // The field pickers receive the column list but no preselected column. Code that needs a picked
  // field must therefore expect empty text after opening.
  for (int p = cardprint::kSex; p < cardprint::kPickerCount; ++p) {
    EXPECT_EQ(s->pickers[p].items.size(), 6u) << p;
    EXPECT_EQ(s->pickers[p].text, "") << p;
  }
  EXPECT_EQ(s->pickers[cardprint::kCode].items[1], G("姓名"));
  EXPECT_EQ(s->lblState, "数据文件打开成功,请选择相应数据表名!");
  // All five source rows are visible here, blank ones included; rows are dropped only on import,
  // which keeps three of them.
  EXPECT_EQ(s->Query()->rows.size(), 5u);
}

TEST_F(SessionTest, EachKindThatCannotConnectShowsItsMessage) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* message;
  };
  const Case cases[] = {{"a.mdb", "garbage", "数据连接出错,请安装JET驱动!!"},
                        {"a.accdb", "garbage", "数据连接出错,请安装ACE驱动!!"},
                        {"a.gdb", "garbage", "数据连接出错,请安装INTERBASE驱动!!"}};
  auto s = Started();
  for (const Case& c : cases) {
    // Without this the last box of the previous case could pass for this one's message.
    prompter.Clear();
    folder.WriteText(c.name, c.bytes);
    s->OpenSourceFile(folder.File(c.name));
    ASSERT_FALSE(Texts().empty()) << c.name;
    EXPECT_EQ(Texts().back(), c.message) << c.name;
    EXPECT_FALSE(s->SourceOpen()) << c.name;
  }
  prompter.Clear();
  s->OpenSourceFile(folder.File("people.txt"));
  EXPECT_EQ(Texts().size(), 1u);
  EXPECT_FALSE(s->SourceOpen());
}

TEST_F(SessionTest, DamagedDbaseAndExcelFilesSayWhatIsWrongWithWhichFile) {
  // A good dBASE file, the first bytes of whose header make a damaged one.
  cptest::WriteDbf(folder.File("good.dbf"), cptest::PeopleTable());
  const auto good = platform::ReadWholeFile(folder.File("good.dbf"));
  ASSERT_TRUE(good);
  // A dBASE header starts with 32 fixed bytes, followed by 32 bytes for each field. Forty bytes
  // therefore end 8 bytes into the first field's description.
  const std::string cutHeader(good->begin(), good->begin() + 40);
  // A folder with a .dbf name exists on disk but is no table, so the message reports a missing
  // table in the parent folder instead of a bad file.
  fs::create_directories(folder.File("folder.dbf"));
  cptest::WriteZip(folder.File("no-workbook.xlsx"), {{"xl/worksheets/sheet1.xml", "<worksheet/>"}});
  // The workbook part is complete and names a sheet, so the fault only comes up when the sheet's
  // own XML breaks off inside a cell.
  cptest::WriteZip(folder.File("cut-sheet.xlsx"),
                   {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"people\"/></sheets></workbook>"},
                    {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1"}});
  struct Case {
    const char* name;
    std::string bytes;  // written unless empty
    const char* named;  // the file or folder the message names
    const char* fault;
  };
  const Case cases[] = {
      {"text.dbf", "not a table", "text.dbf", "is not a dBASE table"},
      {"cut.dbf", cutHeader, "cut.dbf", "is not a dBASE table"},
      {"folder.dbf", "", "", "no dBASE table \"folder\" in"},
      {"gone/people.dbf", "", "gone", "no folder"},
      {"text.xlsx", "not a zip package", "text.xlsx", "is not an Excel 2007 workbook"},
      {"no-workbook.xlsx", "", "no-workbook.xlsx", "has no part xl/workbook.xml"},
      {"cut-sheet.xlsx", "", "cut-sheet.xlsx", "is damaged or not well formed"},
  };
  auto s = Started();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) folder.WriteText(c.name, c.bytes);
    prompter.Clear();
    s->OpenSourceFile(folder.File(c.name));
    // Exactly one box: a failure in a lower layer must not be reported a second time by the
    // caller.
    ASSERT_EQ(Texts().size(), 1u);
    const std::string text = Texts().back();
    EXPECT_EQ(text.rfind("数据文件无法读取: ", 0), 0u) << text;
    // An empty name in the case table stands for the program folder itself, used where the fault
    // lies in the folder's contents.
    EXPECT_NE(text.find(*c.named ? folder.File(c.named) : folder.Path()), std::string::npos) << text;
    EXPECT_NE(text.find(c.fault), std::string::npos) << text;
    EXPECT_FALSE(s->SourceOpen());
  }
}

TEST_F(SessionTest, ADataLinkThatCannotBeOpenedShowsTheLinkAndTheReason) {
  auto s = Started();
  const auto link = s->PrepareDataLink();
  ASSERT_TRUE(link);
  // Each string fails at a different step: a provider without a reader, a folder that does not
  // exist, a driver that is not registered, and a quote that is never closed.
  struct Case {
    const char* initString;
    const char* reason;
  } const cases[] = {
      {"Provider=SQLOLEDB.1;Data Source=server", "no reader serves the provider SQLOLEDB.1"},
      {"Provider=VFPOLEDB.1;Data Source=/nonexistent/folder", "no folder /nonexistent/folder"},
      {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={No Such Driver};DATABASE=x\"",
       "\"No Such Driver\" is not registered"},
      {"Provider=MSDASQL.1;Data Source=\"x", "its connection string cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.initString);
    // The same link file is overwritten for each case, and TakeUpDataLink reads it from disk, so
    // nothing else needs resetting but the prompter.
    ASSERT_TRUE(sources::WriteDataLink(*link, c.initString));
    prompter.Clear();
    s->TakeUpDataLink();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts().back().rfind("数据链接无法打开: " + *link + "\n", 0), 0u) << Texts().back();
    EXPECT_NE(Texts().back().find(c.reason), std::string::npos) << Texts().back();
    EXPECT_FALSE(s->SourceOpen());
  }
}

TEST_F(SessionTest, ADataLinkWhoseDriverIsALibraryPathIsRefusedAndTheLibraryNeverLoads) {
  const std::string library = std::string(std::getenv("SUITE_LIB_DIR")) + "/libtest_marker_odbc_driver.so";
  // The library has to be there, otherwise the refusal could be put down to a missing file and
  // would prove nothing about loading.
  ASSERT_TRUE(fs::exists(library));
  const std::string marker = folder.StartFolder() + "/loaded.txt";
  ::setenv("CARDPRINT_MARKER_FILE", marker.c_str(), 1);
  // The database the link names is real and readable, which leaves the driver as the one reason
  // for the refusal.
  cptest::WriteSqlite(folder.StartFolder() + "/people.db", "people", {"code"}, {{"A1"}});
  auto s = Started();
  const auto link = s->PrepareDataLink();
  ASSERT_TRUE(link);
  sources::DataLinkFields f;
  f.provider = sources::kOdbcProvider;
  f.odbcDriver = library;
  f.odbcDatabase = folder.StartFolder() + "/people.db";
  ASSERT_TRUE(sources::WriteDataLink(*link, sources::LinkInitString(f)));
  s->TakeUpDataLink();
  EXPECT_FALSE(s->SourceOpen());
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_NE(Texts().back().find(*link), std::string::npos) << Texts().back();
  EXPECT_NE(Texts().back().find(library + "\" is not registered"), std::string::npos) << Texts().back();
  // The same through a saved setting.
  fs::copy_file(*link, folder.File("dispPic/save.udl"), fs::copy_options::overwrite_existing);
  cardprint::WriteLineFile(folder.File("dispPic/qmdata.ini"), {"udllink", " ", " ", "people"});
  prompter.Clear();
  s->ReopenSettings();
  EXPECT_FALSE(s->SourceOpen());
  ASSERT_FALSE(Texts().empty());
  EXPECT_NE(Texts().back().find("is not registered"), std::string::npos) << Texts().back();
  // Nothing of the library reached the process: no mark, no mapping.
  EXPECT_FALSE(fs::exists(marker));
  // The kernel lists each mapped file of the process here. This also catches a library that was
  // mapped without having written its mark.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("libtest_marker_odbc_driver"), std::string::npos);
  // The library does leave its mark when it is loaded.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  // This control gives the earlier check its meaning: it shows that the variable and the path
  // work, so the missing mark was not caused by a broken set-up. It must come before the variable
  // is unset.
  EXPECT_TRUE(fs::exists(marker));
  ::dlclose(handle);
  ::unsetenv("CARDPRINT_MARKER_FILE");
}

TEST_F(SessionTest, ImportAllStoresTrimmedRowsSkipsBlankOnesAndReportsItsProgress) {
  auto s = WithPeople();
  Pick(*s, G("编码"), G("姓名"), G("性别"), "SFZH");
  s->ImportAll();
  // The values come from the callback in order. The last one puts the bar back to 0, so a listener
  // must not take a falling value for an error.
  EXPECT_EQ(progress, (std::vector<int>{10, 20, 100, 0}));
  const auto rows = s->PrintSetRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fld[0], "A001");
  EXPECT_EQ(rows[1].fld[0], "b002");
  EXPECT_EQ(rows[1].fld[1], G("李四"));
  // Field positions in a print set row are fixed: 0 code, 1 name, 2 sex, then 3 to 5 for auxiliary
  // 1 to 3.
  EXPECT_EQ(rows[1].fld[3], "110101199202020022");
  EXPECT_EQ(rows[2].fld[1], G("王五"));
  EXPECT_EQ(rows[2].fld[2], "");
  EXPECT_EQ(rows[0].fld[4], "");  // no picker: empty
  EXPECT_EQ(rows[0].fld[6], "");
  EXPECT_EQ(s->lblCount, 3);
  // Importing everything locks auxiliary 3 as well, unlike QueryImport, which leaves that picker
  // enabled.
  for (int p : {cardprint::kCode, cardprint::kName, cardprint::kSex, cardprint::kAux1,
                cardprint::kAux2, cardprint::kAux3})
    EXPECT_FALSE(s->pickers[p].enabled) << p;
  EXPECT_TRUE(s->lblState.empty());
  EXPECT_EQ(s->progress, 0);
}

TEST_F(SessionTest, ImportAllNeedsCodeAndNameAndRefusesAFieldTheTableLacks) {
  auto s = WithPeople();
  // A picker holding only blanks counts as not picked. This complaint comes as a box, so errors is
  // still empty when the next import adds its single entry.
  Pick(*s, G("编码"), "  ");
  s->ImportAll();
  EXPECT_EQ(Texts().back(), "请选择编码字段和姓名字段!");
  // The picker text is compared with the table's columns before anything is stored, so SQL in it
  // is just an unknown name and the print set stays at 0 rows.
  Pick(*s, G("编码"), G("姓名"), "sex; drop table qmcode");
  s->ImportAll();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(s->WorkDb()->Count(), 0);
}

TEST_F(SessionTest, AFailedImportKeepsTheOldPrintSet) {
  auto s = WithPeople();
  Pick(*s, G("编码"), G("姓名"));
  s->ImportAll();
  ASSERT_EQ(s->WorkDb()->Count(), 3);
  // The second import stops at its third row.
  sqlite3* db = nullptr;
  // A second connection plants the trigger in the database file, where the session's own
  // connection meets it on its next insert.
  ASSERT_EQ(sqlite3_open(folder.File("temp.mdb").c_str(), &db), SQLITE_OK);
  // In SQLite, ABORT undoes just the failing statement and leaves earlier ones of the transaction
  // in force. The import has to undo its first two inserts itself, or the set would no longer be
  // the old three rows.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER stop BEFORE INSERT ON QMCode WHEN NEW.fld0 = 'D004' "
                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  s->ImportAll();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("disk full"), std::string::npos);
  const auto rows = s->PrintSetRows();
  ASSERT_EQ(rows.size(), 3u);
  // The trigger blocks any new D004, so this row can only come from the first import.
  EXPECT_EQ(rows[2].fld[0], "D004");
}

TEST_F(SessionTest, ValuesLongerThanAColumnAreCutBetweenCharacters) {
  sources::SourceTable t;
  t.fields = {"CODE", "NAME"};
  // The column limit counts characters, not bytes. The name has 56 characters; the cut keeps 50,
  // that is "A" and 49 two-byte ones, 99 bytes in all. The code shrinks from 60 digits to 50.
  std::string longName = "A";
  for (int i = 0; i < 55; ++i) longName += G("长");
  t.rows = {{std::string(60, '7'), longName}};
  auto s = WithPeople(t);
  Pick(*s, "CODE", "NAME");
  s->ImportAll();
  const auto rows = s->PrintSetRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fld[0], std::string(50, '7'));
  EXPECT_EQ(rows[0].fld[1], longName.substr(0, 1 + 49 * 2));  // "A" and 49 characters
  // Three characters here are four bytes: a, b and one double-byte character. A limit taken as
  // bytes would split that character.
  EXPECT_EQ(cardprint::CutToColumn("ab" + G("汉字"), 3), "ab" + G("汉"));
}

TEST_F(SessionTest, AddOneAsksBeforeAddingACodeAgainInAnyCase) {
  auto s = WithPeople();
  Pick(*s, G("编码"), G("姓名"));
  // AddOne takes the source row at currentRow, counted from 0 over all source rows, blank ones
  // included.
  s->currentRow = 1;  // b002
  s->AddOne();
  ASSERT_EQ(s->WorkDb()->Count(), 1);
  EXPECT_FALSE(s->pickers[cardprint::kCode].enabled);
  // The same code in capitals: asked, and "取消" adds nothing.
  s->pickers[cardprint::kCode].enabled = true;
  // The answer has to be queued before AddOne runs, because the box is answered while the call is
  // in progress.
  prompter.Answer(platform::PromptAnswer::kCancel);
  s->Find("B002");
  EXPECT_EQ(s->currentRow, 1);
  s->AddOne();
  EXPECT_EQ(Texts().back(), "已有相同记录存在于集合中,是否继\n续添加?");
  EXPECT_EQ(s->WorkDb()->Count(), 1);
  // The picker was enabled by hand above, so this shows that a refused add doesn't lock anything.
  // Only a row that is really added does.
  EXPECT_TRUE(s->pickers[cardprint::kCode].enabled);
  prompter.Answer(platform::PromptAnswer::kOk);
  s->AddOne();
  EXPECT_EQ(s->WorkDb()->Count(), 2);
}

TEST_F(SessionTest, DeletingTheLastRowOrClearingUnlocksThePickers) {
  auto s = WithPeople();
  Pick(*s, G("编码"), G("姓名"));
  s->ImportAll();
  // DeleteRow takes a row's id, not its position, so the ids read once here stay usable while rows
  // disappear.
  auto rows = s->PrintSetRows();
  s->DeleteRow(rows[0].id);
  EXPECT_EQ(s->lblCount, 2);
  EXPECT_FALSE(s->pickers[cardprint::kName].enabled);
  s->DeleteRow(rows[1].id);
  s->DeleteRow(rows[2].id);
  EXPECT_EQ(s->lblCount, 0);
  EXPECT_TRUE(s->pickers[cardprint::kName].enabled);
  // The picker texts outlive the unlocking, which lets this import run without a new Pick. It also
  // locks the pickers again, so ClearAll has something to unlock.
  s->ImportAll();
  s->ClearAll();
  EXPECT_EQ(s->WorkDb()->Count(), 0);
  EXPECT_TRUE(s->pickers[cardprint::kCode].enabled);
}

TEST_F(SessionTest, FindNeedsTheCodePickerAndMovesToTheWholeValue) {
  auto s = WithPeople();
  s->Find("A001");
  EXPECT_EQ(Texts().back(), "请选择编码字段!!");
  Pick(*s, G("编码"), "");
  // The search text is trimmed and compared without regard to case. D004 is source row 4 but third
  // in a full import, as rows 2 and 3 are skipped there.
  s->Find(" d004 ");
  EXPECT_EQ(s->currentRow, 4);
  // A mere beginning of a code is no match, and a failed search leaves the current row where it
  // was.
  s->Find("D00");
  EXPECT_EQ(s->currentRow, 4);
}

TEST_F(SessionTest, PickerRulesOrderCaptionsPageBoxAndTheReservedCodeName) {
  auto s = WithPeople();
  Pick(*s, G("编码"), G("姓名"));
  // The order list offers captions of the picked fields, not column names, and leaves out fields
  // without a pick; sex and auxiliary 1 are empty here.
  EXPECT_EQ(s->OrderItems(), (std::vector<std::string>{G("编码字段"), G("姓名字段")}));
  s->checkPage = true;
  // A page break needs an order field to break on. With none picked, the click handler takes the
  // tick back and shows a box.
  s->CheckPageClicked();
  EXPECT_FALSE(s->checkPage);
  EXPECT_EQ(Texts().back(), "请选择排序字段!!");
  s->pickers[cardprint::kCode].text = " no ";
  EXPECT_FALSE(s->CodeFieldLeft());
  EXPECT_EQ(Texts().back(), "no为关键字,容易引起程序出错,请修改字段名称!");
  // The reserved name is matched after trimming but by case: " no " is refused, while "No" passes.
  s->pickers[cardprint::kCode].text = "No";
  EXPECT_TRUE(s->CodeFieldLeft());
}

TEST_F(SessionTest, AHostileTableNameIsRefusedAndTheTablesStay) {
  auto s = WithPeople();
  s->pickers[cardprint::kTableName].text = "people; drop table people";
  // The text is looked up among the known tables and refused as a whole. The refusal also closes
  // the source that was open, so a valid name has to be chosen before anything else works.
  s->TableChanged();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(s->SourceOpen());
  // Table names match in any case, and a valid one reopens the source and fills the field pickers
  // again.
  s->pickers[cardprint::kTableName].text = "PEOPLE";
  s->TableChanged();
  EXPECT_TRUE(s->SourceOpen());
  EXPECT_EQ(s->pickers[cardprint::kCode].items.size(), 6u);
}

TEST_F(SessionTest, SavedSettingsComeBackAsTheyWere) {
  auto s = WithPeople();
  Pick(*s, G("编码"), G("姓名"), G("性别"), "SFZH");
  s->pickers[cardprint::kAux3].text = " BIRTH ";
  s->pickers[cardprint::kOrder1].text = G("姓名字段");
  s->checkPage = true;
  s->SaveSettings();
  EXPECT_EQ(s->lblState, "设置保存成功");
  const auto lines = cardprint::ReadLineFile(folder.File("dispPic/qmdata.ini"));
  ASSERT_TRUE(lines);
  // The layout is by position: 0 route, 1 connection, 2 kind, 3 table, 4 to 9 code, name, sex and
  // auxiliary 1 to 3, 10 and 11 the order fields, 12 the page mark. Inserting a line would shift
  // everything that readers pick by index.
  ASSERT_EQ(lines->size(), 13u);
  EXPECT_EQ((*lines)[0], "file");
  EXPECT_EQ((*lines)[1], "Provider=VFPOLEDB;Data Source=" + folder.StartFolder() +
                             "/data;Password=\"\";Collating Sequence=\"\"");
  EXPECT_EQ((*lines)[2], "dbf");
  // The text is saved with its blanks and trimmed only on reopening, as the second session shows
  // below.
  EXPECT_EQ((*lines)[9], " BIRTH ");
  EXPECT_EQ((*lines)[12], G("换页"));
  const auto raw = platform::ReadWholeFile(folder.File("dispPic/qmdata.ini"));
  EXPECT_EQ(std::string(raw->begin(), raw->begin() + 6), "file\r\n");

  // A new session has no memory of the first, so whatever it shows must have come from the saved
  // file.
  auto again = Started();
  again->ReopenSettings();
  ASSERT_TRUE(again->SourceOpen());
  EXPECT_EQ(again->sourceKind, "dbf");
  EXPECT_EQ(again->pickers[cardprint::kTableName].text, "people");
  EXPECT_EQ(again->pickers[cardprint::kCode].text, G("编码"));
  EXPECT_EQ(again->pickers[cardprint::kName].text, G("姓名"));
  EXPECT_EQ(again->pickers[cardprint::kSex].text, G("性别"));
  EXPECT_EQ(again->pickers[cardprint::kAux1].text, "SFZH");
  EXPECT_EQ(again->pickers[cardprint::kAux3].text, "BIRTH");
  EXPECT_EQ(again->pickers[cardprint::kOrder1].text, G("姓名字段"));
  EXPECT_TRUE(again->checkPage);
  EXPECT_EQ(again->pickers[cardprint::kCode].items.size(), 6u);
  // Reopening connects the source and restores the pickers but imports nothing.
  EXPECT_EQ(again->lblCount, 0);
}

TEST_F(SessionTest, SavingReportsWhatItCannotDoAndKeepsTheOldFile) {
  auto s = Started();
  s->SaveSettings();
  EXPECT_EQ(Texts().back(), "请连接需要的数据表!");
  EXPECT_FALSE(fs::exists(folder.File("dispPic/qmdata.ini")));
  s->ReopenSettings();
  EXPECT_EQ(prompter.Shown().back().caption, "File Error");
  EXPECT_EQ(Texts().back(), "读取INI文件失败!");

  auto opened = WithPeople();
  // A folder of that name makes the write fail whatever rights the user has, which a read-only
  // file would not do for an administrator.
  fs::create_directories(folder.File("dispPic/qmdata.ini"));  // a folder where the file goes
  opened->SaveSettings();
  EXPECT_NE(opened->lblState, "设置保存成功");
  EXPECT_NE(Texts().back().find("设置保存失败"), std::string::npos) << Texts().back();
}

TEST_F(SessionTest, AnXlsxWorkbookListsEverySheetInBracketsAndOpensTheFirst) {
  cptest::WriteXlsx(folder.StartFolder() + "/book.xlsx",
                    {{"名单", {{"编码", "姓名", "出生 日期"}, {"A1", "张三", "#n:19900101"}}},
                     {"Sheet2", {{"x"}}}});
  auto s = Started();
  s->OpenSourceFile(folder.StartFolder() + "/book.xlsx");
  ASSERT_TRUE(s->SourceOpen()) << (Texts().empty() ? "" : Texts().back());
  EXPECT_EQ(s->pickers[cardprint::kTableName].items,
            (std::vector<std::string>{"[" + G("名单") + "]", "[Sheet2]"}));
  EXPECT_EQ(s->pickers[cardprint::kTableName].text, "[" + G("名单") + "]");
  EXPECT_EQ(s->pickers[cardprint::kCode].items.size(), 3u);  // a blank in a name is no fault here
  Pick(*s, G("编码"), G("姓名"));
  s->pickers[cardprint::kAux3].text = G("出生 日期");
  s->ImportAll();
  const auto rows = s->PrintSetRows();
  // The first sheet row supplies the field names, so two written rows give one person.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fld[5], "19900101");
  s->SaveSettings();
  auto again = Started();
  again->ReopenSettings();
  EXPECT_TRUE(again->SourceOpen());
  // After reopening, the sheet names come without brackets, although the first opening listed them
  // with brackets. Code that compares table names has to cope with both forms.
  EXPECT_EQ(again->pickers[cardprint::kTableName].items,
            (std::vector<std::string>{G("名单"), "Sheet2"}));
}

TEST_F(SessionTest, ADataLinkIsTakenUpClearsAnEarlierXlsKindAndReopensThroughItsCopy) {
  const std::string db = folder.StartFolder() + "/people.db";
  cptest::WriteSqlite(db, "people", {"code", "name"}, {{"L001", "张三"}, {"L002", "李四"}});
  auto s = Started();
  // Without the link template the dialog is not opened.
  fs::rename(folder.File("dispPic/qmdata.udl"), folder.File("template.udl"));
  // The link is prepared from a template in dispPic. When that is missing the result is empty and
  // the reason goes to onError.
  EXPECT_FALSE(s->PrepareDataLink());
  EXPECT_EQ(errors.size(), 1u);
  fs::rename(folder.File("template.udl"), folder.File("dispPic/qmdata.udl"));
  // Leftovers of an earlier Excel source are set by hand. Taking up a link must clear the kind, or
  // later steps would treat the link as a workbook.
  s->sourceKind = "xls";
  s->excelSheet = "[tempxls]";
  const auto link = s->PrepareDataLink();
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, folder.File("qmdata.udl"));
  EXPECT_FALSE(s->LinkFileReady());  // the template is empty: a cancelled dialog changes nothing
  // An unfilled link is passed over without opening anything.
  s->TakeUpDataLink();
  EXPECT_FALSE(s->SourceOpen());

  sources::DataLinkFields f;
  f.provider = sources::kOdbcProvider;
  f.odbcDriver = "SQLite3";
  f.odbcDatabase = db;
  f.user = "clerk";
  f.password = "secret";
  ASSERT_TRUE(sources::WriteDataLink(*link, sources::LinkInitString(f)));
  // The password reaches the session through this field, since the link files are not allowed to
  // hold it.
  s->linkPassword = "secret";
  s->TakeUpDataLink();
  ASSERT_TRUE(s->SourceOpen());
  EXPECT_TRUE(s->sourceIsLink);
  EXPECT_EQ(s->sourceKind, "");
  EXPECT_EQ(s->TableText(), "people");
  EXPECT_EQ(s->lblState, "数据源链接成功,请选择相应数据表名!");
  for (const char* f : {"qmdata.udl", "connect.udl"}) {
    struct stat st{};
    ASSERT_EQ(::stat(folder.File(f).c_str(), &st), 0) << f;
    // The mask keeps the permission bits: the owner may read and write, others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    const auto bytes = platform::ReadWholeFile(folder.File(f));
    const std::string text(bytes->begin(), bytes->end());
    // Link files store their text as UTF-16, so the search uses the little-endian bytes of the
    // password. A search for the plain letters would find nothing even if it were there.
    EXPECT_EQ(text.find(platform::Utf16ToLeBytes(u"secret")), std::string::npos) << f;
  }
  Pick(*s, "code", "name");
  s->ImportAll();
  ASSERT_EQ(s->WorkDb()->Count(), 2);
  EXPECT_EQ(s->PrintSetRows()[0].fld[0], "L001");

  s->SaveSettings();
  const auto lines = cardprint::ReadLineFile(folder.File("dispPic/qmdata.ini"));
  EXPECT_EQ((*lines)[0], "udllink");
  EXPECT_EQ((*lines)[1], " ");
  // The edited link changes later; the saved setting still reopens through its copy.
  ASSERT_TRUE(sources::WriteDataLink(*link, "Provider=MSDASQL.1;Data Source=nothing"));
  auto again = Started();
  again->ReopenSettings();
  // The working link now names a source that doesn't lead to people.db, so success here proves
  // that the saved copy was used.
  ASSERT_TRUE(again->SourceOpen());
  EXPECT_EQ(again->pickers[cardprint::kCode].text, "code");
  EXPECT_EQ(again->Query()->rows.size(), 2u);
}

TEST(SourceKindsTest, KindsFoldersAndHeaderNames) {
  EXPECT_EQ(cardprint::SourceKindOf("/a/b.XLSX"), "xlsx");
  // A dot in a folder name is no extension; only the last path component counts.
  EXPECT_EQ(cardprint::SourceKindOf("/a.b/c"), "");
  // A root keeps its separator, because "" or "C:" would mean something else; deeper folders lose
  // theirs.
  EXPECT_EQ(cardprint::ConnectionFolder("/people.dbf"), "/");
  EXPECT_EQ(cardprint::ConnectionFolder("C:\\people.dbf"), "C:\\");
  EXPECT_EQ(cardprint::ConnectionFolder("/a/b/people.dbf"), "/a/b");
  for (const char* bad : {"a b", "a+b", "a-b", "a*b", "a(b", "a)b", "a.b"})
    EXPECT_TRUE(cardprint::HasBadHeaderChar(bad)) << bad;
  // Letters beyond ASCII and the underscore are accepted. None of the refused signs can occur as
  // the second byte of a GBK character, as those start at 0x40.
  EXPECT_FALSE(cardprint::HasBadHeaderChar(G("姓名_1")));
  // A semicolon separates the parts of a connection string, so a path containing one is put in
  // quotes; the plain path in the next case stays bare.
  EXPECT_EQ(cardprint::FileConnectionString("mdb", "/d/a;b.mdb", "/p"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/a;b.mdb\";Persist Security Info=False");
  EXPECT_EQ(cardprint::FileConnectionString("xlsx", "/d/a.xlsx", "/p"),
            "Provider=Microsoft.ACE.OLEDB.12.0; Data Source=/d/a.xlsx; Extended Properties='Excel 12.0'");
  // An .xls source is reached through the dBASE provider in the folder given last, with its
  // trailing slash removed. The workbook's own path does not appear.
  EXPECT_EQ(cardprint::FileConnectionString("xls", "/d/a.xls", "/p/"),
            "Provider=VFPOLEDB;Data Source=/p;Password=\"\";Collating Sequence=\"\"");
}
