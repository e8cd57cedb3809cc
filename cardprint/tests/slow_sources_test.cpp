// Sources that need an outside program: Excel 97-2003 workbooks converted by LibreOffice, and a
// Firebird database made with isql-fb and read through the embedded engine this process starts.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cardprint/CardPrintSession.h"
#include "platform/prompt.h"
#include "sources/XlsConverter.h"
#include "support.h"

using cardprint::CardPrintSession;
using cptest::G;
namespace fs = std::filesystem;

namespace {

// True only when the program starts, ends normally within 120 seconds and returns exit code 0; a
// missing program, a timeout and a crash all give false.
bool RunProgram(const QString& program, const QStringList& args, const std::string& input = "") {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted()) return false;
  if (!input.empty()) p.write(input.data(), static_cast<qint64>(input.size()));
  // Closing standard input gives the child its end of file. A tool that reads its script from
  // there, as isql-fb does below, would otherwise keep waiting for more until the timeout.
  p.closeWriteChannel();
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Each test gets its own program folder. Messages shown to the user collect in prompter, while
// texts passed to a session's onError collect in errors.
class SlowSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    // The embedded Firebird engine keeps its lock files here.
    fs::create_directories(folder.StartFolder() + "/fblock");
    setenv("FIREBIRD_LOCK", (folder.StartFolder() + "/fblock").c_str(), 1);
  }
  // The prompter is a member of the fixture, so the global pointer to it must be cleared before
  // the fixture is destroyed.
  void TearDown() override { platform::SetPrompter(nullptr); }

  // Uses EXPECT because ASSERT cannot return from a function with a result. The onError handler
  // captures the fixture, so a session must not outlive it, and it is attached after Start, so
  // errors holds nothing from the start itself.
  std::unique_ptr<CardPrintSession> Started() {
    auto s = std::make_unique<CardPrintSession>();
    EXPECT_TRUE(s->Start().ok);
    s->onError = [this](const std::string& text) { errors.push_back(text); };
    return s;
  }

  // An .xls workbook made by LibreOffice from CSV rows (UTF-8); false when no office is here.
  bool MakeXls(const std::string& path, const std::string& csv) {
    const std::string dir = folder.StartFolder() + "/xlsmake";
    fs::create_directories(dir);
    const std::string stem = fs::path(path).stem().string();
    // The temporary stream closes at the end of this statement, so the rows are on disk before the
    // converter reads them.
    std::ofstream(dir + "/" + stem + ".csv", std::ios::binary) << csv;
    // The private profile folder keeps this run apart from an office already open on the user's
    // profile. The filter numbers are the comma (44), the double quote (34) and UTF-8 (76).
    const bool ok = RunProgram(QString::fromStdString(sources::OfficeProgram()),
                        {"-env:UserInstallation=file://" + QString::fromStdString(dir) + "/profile",
                         "--headless", "--infilter=CSV:44,34,76", "--convert-to", "xls", "--outdir",
                         QString::fromStdString(dir), QString::fromStdString(dir + "/" + stem + ".csv")});
    if (!ok) return false;
    // The converter names its output after the CSV stem, so the CSV was given the stem of the
    // wanted path and the result only has to be moved.
    fs::rename(dir + "/" + stem + ".xls", path);
    return true;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : prompter.Shown()) texts.push_back(box.text);
    return texts;
  }

  cptest::ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::vector<std::string> errors;
};

bool HaveProgram(const std::string& name) {
  return !QStandardPaths::findExecutable(QString::fromStdString(name)).isEmpty();
}

}  // namespace

TEST_F(SlowSourcesTest, AnXlsWorkbookIsConvertedAndReadAsTempxlsByName) {
  if (!HaveProgram(sources::OfficeProgram())) GTEST_SKIP() << "no LibreOffice here";
  const std::string book = folder.StartFolder() + "/people.xls";
  // Three data rows go in and two come out: the row with an empty code is dropped, the blanks
  // around the first name are stripped, and b002 keeps its lower case.
  ASSERT_TRUE(MakeXls(book, "编码,姓名,性别\nA001, 张三 ,男\n,空码,女\nb002,李四,女\n"));
  // Another dBASE table in the program folder that sorts before tempxls is never read.
  cptest::WriteDbf(folder.File("aaa.dbf"), {{"X"}, {{"wrong"}}});
  auto s = Started();
  s->OpenSourceFile(book);
  ASSERT_TRUE(s->SourceOpen()) << (Texts().empty() ? "" : Texts().back());
  EXPECT_EQ(s->sourceKind, "xls");
  EXPECT_EQ(s->excelSheet, "[tempxls]");
  EXPECT_EQ(s->excelPath, book);
  EXPECT_EQ(s->pickers[cardprint::kTableName].text, "people");
  EXPECT_TRUE(s->pickers[cardprint::kTableName].items.empty());
  EXPECT_EQ(s->pickers[cardprint::kCode].items,
            (std::vector<std::string>{G("编码"), G("姓名"), G("性别")}));
  // The pickers tell the import which columns to read, so they are set before ImportAll.
  s->pickers[cardprint::kCode].text = G("编码");
  s->pickers[cardprint::kName].text = G("姓名");
  s->ImportAll();
  const auto rows = s->PrintSetRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fld[1], G("张三"));
  EXPECT_EQ(rows[1].fld[0], "b002");

  s->SaveSettings();
  const auto lines = cardprint::ReadLineFile(folder.File("dispPic/qmdata.ini"));
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[2], "xls:" + book);
  // With the converted table deleted, a second session can only reopen the source by converting
  // the workbook again from the path saved in the settings.
  fs::remove(folder.File("tempxls.dbf"));
  auto again = Started();
  again->ReopenSettings();
  ASSERT_TRUE(again->SourceOpen());
  EXPECT_TRUE(fs::exists(folder.File("tempxls.dbf")));
  EXPECT_EQ(again->pickers[cardprint::kTableName].items, std::vector<std::string>{"people"});
  EXPECT_EQ(again->pickers[cardprint::kCode].text, G("编码"));
}

TEST_F(SlowSourcesTest, XlsHeadersThatBreakStatementsAndBadWorkbooksAreRefused) {
  if (!HaveProgram(sources::OfficeProgram())) GTEST_SKIP() << "no LibreOffice here";
  const std::string book = folder.StartFolder() + "/blank.xls";
  // The blank inside the second header is what gets this workbook refused; the row below it is
  // ordinary.
  ASSERT_TRUE(MakeXls(book, "编码,姓 名\nA001,张三\n"));
  auto s = Started();
  s->OpenSourceFile(book);
  EXPECT_FALSE(s->SourceOpen());
  ASSERT_FALSE(Texts().empty());
  EXPECT_NE(Texts().back().find("非法字符"), std::string::npos);
  EXPECT_TRUE(s->pickers[cardprint::kCode].items.empty());
  EXPECT_FALSE(s->PrintSetOpen());
  // The blank cards print without the print set: their work database is still there.
  std::string error;
  const auto blankCards = s->ConnectWorkDatabase(&error);
  ASSERT_NE(blankCards, nullptr) << error;
  EXPECT_FALSE(blankCards->BlankCardRows(false).empty());

  // A file that is no workbook, or an office that cannot convert: the open stops with a
  // message, and the earlier converted table is gone rather than read in its place.
  std::ofstream(folder.StartFolder() + "/broken.xls") << "this is not a workbook";
  // The empty entry pairs the unreadable file with the normal office; the other pairs the good
  // workbook with an office path that does not exist.
  for (const char* office : {"", "/nonexistent/soffice"}) {
    const std::string workbook = *office ? book : folder.StartFolder() + "/broken.xls";
    if (*office) setenv("SUITE_SOFFICE", office, 1);
    // The later check that the table is gone means something only if it was there before. The
    // first pass finds the one converted from blank.xls, the second the stale file written at the
    // end of the first.
    ASSERT_TRUE(fs::exists(folder.File("tempxls.dbf"))) << office;
    prompter.Clear();
    s->OpenSourceFile(workbook);
    // Unset before the checks, since a failing ASSERT leaves the test at once and the variable
    // would stay set for later tests.
    unsetenv("SUITE_SOFFICE");
    EXPECT_FALSE(s->SourceOpen()) << office;
    ASSERT_FALSE(Texts().empty()) << office;
    EXPECT_NE(Texts().back().find("EXCEL文件转换失败"), std::string::npos) << Texts().back();
    EXPECT_FALSE(fs::exists(folder.File("tempxls.dbf"))) << office;
    std::ofstream(folder.File("tempxls.dbf")) << "stale";
  }
}

TEST_F(SlowSourcesTest, AFirebirdDatabaseIsReadThroughTheEmbeddedEngine) {
  if (!HaveProgram("isql-fb")) GTEST_SKIP() << "no Firebird tools here";
  const std::string gdb = folder.StartFolder() + "/people.gdb";
  const std::string script = "CREATE DATABASE '" + gdb +
                             "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n"
                             "CREATE TABLE people (code VARCHAR(20), name VARCHAR(20));\n"
                             "CREATE TABLE other (x INTEGER);\n"
                             "INSERT INTO people VALUES ('F001', '张三');\n"
                             "INSERT INTO people VALUES ('F002', ' 李四 ');\n"
                             "INSERT INTO people VALUES (NULL, '无码');\n"
                             "COMMIT;\n";
  // No database is named on the command line because the script creates it; the character set
  // option makes the names in the script be read as UTF-8.
  ASSERT_TRUE(RunProgram("isql-fb", {"-q", "-ch", "UTF8"}, script));
  auto s = Started();
  s->OpenSourceFile(gdb);
  ASSERT_TRUE(s->SourceOpen()) << (Texts().empty() ? "" : Texts().back());
  EXPECT_EQ(s->sourceKind, "gdb");
  // Firebird stores unquoted names in upper case, hence PEOPLE for the table created as people.
  // The lower-case name chosen next still opens it.
  EXPECT_EQ(s->pickers[cardprint::kTableName].items, (std::vector<std::string>{"PEOPLE", "OTHER"}));
  s->pickers[cardprint::kTableName].text = "people";
  s->TableChanged();
  ASSERT_TRUE(s->SourceOpen());
  s->pickers[cardprint::kCode].text = "CODE";
  s->pickers[cardprint::kName].text = "NAME";
  s->ImportAll();
  const auto rows = s->PrintSetRows();
  // Of three inserted rows the one with a NULL code is left out, and the second name loses its
  // surrounding blanks.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].fld[1], G("李四"));
  s->pickers[cardprint::kTableName].text = "PEOPLE\"; DELETE FROM PEOPLE; --";
  s->TableChanged();
  EXPECT_FALSE(s->SourceOpen());
  // The count covers the whole test, so it also shows that the earlier steps reported nothing
  // through onError.
  EXPECT_EQ(errors.size(), 1u);
}
