// The main window in collection-table mode and the photoentry program's --batch command on a
// generated collection form with the template the generator writes: the template loaded at
// start-up, the open with alignment, the extraction with every photo named by its code and one
// row per person. And the window and the --batch command in digital-photo mode over a folder of
// portraits.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "records/SettingRecord.h"
#include "shell/Form1.h"
#include "testkit/CollectionForm.h"
#include "testkit/TestSupport.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

namespace {

// Returns -1 when the database cannot be opened or the query fails, so a missing file or table
// differs from an empty table, which gives 0. Opening read-only also keeps the check from creating
// the file.
int CountRows(const std::string& path) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM qmtt", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  // SQLite can hand out a handle even when opening fails, so it is closed on both paths; closing a
  // null handle does nothing.
  sqlite3_close(db);
  return rows;
}

// One column of the row named `stem` in qmtt, or "" when there is none.
std::string ColumnOf(const std::string& path, const std::string& stem, const std::string& column) {
  std::string value;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // A column name cannot be bound as a parameter, so it is quoted into the text, while the row's
    // name is bound.
    const std::string sql = "SELECT \"" + column + "\" FROM qmtt WHERE 命名号 = ?";
    // A NULL column gives "" just as a missing row does. The text belongs to the statement, so it
    // is copied into value before the statement is finalized.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, stem.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr)
      value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

// Runs a shell command with its error output merged into output, so that warnings can be searched
// too. Returns the exit code, or -1 when the command could not be started or did not exit
// normally, for example when a signal ended it.
int RunProgram(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  // A line longer than 511 characters arrives in several pieces, which the appending joins again.
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds a program folder for the collection-table road and two scanned forms beside it. Each test
// gets a new fixture, so a test can rewrite settings, template and sheets without affecting the
// next.
class CollectionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before any window exists, so the questions and notices raised in a test go to the
    // scripted prompter.
    platform::SetPrompter(&prompter);
    shell::FreeFitting();
    folder.WriteBranding("证照录入");
    shelltest::AddRoadLibraries(folder);
    folder.AddLibrary("fitting.dll");
    fs::copy_file(HEADCUT_MODEL, folder.File("res.dat"));
    // The baseline is the collection table with automatic mark location; the digital-photo tests
    // load these settings and change them.
    records::SettingRecord s = records::SettingRecord::Defaults();
    s.customTable = 1;
    s.autoLocateMarks = 1;
    s.rotation = 3;
    folder.WriteSettings(s);
    folder.WriteText("namingmethod.ini", "[method]\r\nAutoNaming=0\r\nBarType=0\r\n");
    sheets = folder.Path() + "/scans";
    fs::create_directories(sheets);
    // Four units on a sheet turned by 1.2 degrees, so that opening it has something to align. The
    // filled marks 2, 3, 7 and 11 come back as the ones in fillResults in the last test.
    testkit::CollectionFormParams p;
    p.units = 4;
    p.turnDegrees = 1.2;
    p.codes = {"W1", "W2", "W3", "W4"};
    p.filledMarks = {2, 3, 7, 11};
    p.photoFiles.assign(4, testkit::TestPicture("astronaut_portrait.jpg"));
    const testkit::CollectionFormScan scan = testkit::MakeCollectionForm(p);
    ASSERT_TRUE(testkit::SaveJpeg(scan.sheet, sheets + "/form1.jpg", 75));
    // The second form reuses the turn, the marks and the portraits; only the seed and the codes
    // differ, so the codes tell which form a finished photo came from.
    p.seed = 2;
    p.codes = {"V1", "V2", "V3", "V4"};
    ASSERT_TRUE(testkit::SaveJpeg(testkit::MakeCollectionForm(p).sheet, sheets + "/form2.jpg", 75));
    // The template is taken from the first form's scan and has to serve for the second form as
    // well.
    ASSERT_TRUE(testkit::WriteCollectionTemplate(scan, folder.File("regionrect.ini")));
  }
  // The window goes first, while the prompter and the program folder still exist. The prompter is
  // a member of the fixture, so the global pointer to it has to be cleared before the fixture is
  // destroyed.
  void TearDown() override {
    form1.reset();
    platform::SetPrompter(nullptr);
    shell::FreeFitting();
  }

  // Lists one level of a folder, subfolder names included. A folder that does not exist gives an
  // empty set instead of an exception, so the comparison fails with a readable difference.
  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
  }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::string sheets;
  std::unique_ptr<TForm1> form1;
};

}  // namespace

TEST_F(CollectionWindow, TheWindowOpensAlignsAndExtractsAFormWithTheSavedTemplate) {
  form1 = std::make_unique<TForm1>();
  ASSERT_FALSE(form1->StartupFailed());
  form1->FormCreate();
  form1->FormShow();
  EXPECT_EQ(form1->tableRoad.Template().GetUnitCount(), 4u);  // loaded at start-up
  EXPECT_TRUE(form1->plCard2->isVisibleTo(form1.get()));

  form1->OpenChosenFile(sheets + "/form1.jpg");
  // OpenChosenFile returns while the sheet is still opening. The wait below runs the event loop
  // for up to two minutes, which lets the rest of the opening reach the window.
  ASSERT_EQ(form1->road.Status().state, ssOpening);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssReady; }, 120000));
  EXPECT_EQ(form1->tableRoad.Table().marksLocated, 1);
  EXPECT_EQ(form1->Label1->text().toStdString(), sheets + "/form1.jpg已打开");
  ASSERT_FALSE(form1->previewPicture.isNull());
  EXPECT_EQ(form1->previewPicture.width(), form1->tableRoad.Table().previewWidth);

  // Browsing the finished photos hides the sheet; extract shows it again as it starts.
  const std::set<std::string> photos{"W1.jpg", "W2.jpg", "W3.jpg", "W4.jpg", "earlier.jpg"};
  QImage earlier(60, 80, QImage::Format_RGB32);
  earlier.fill(Qt::gray);
  // A photo placed here before the extraction gives the browse page something to show. It also
  // proves that extracting keeps older files: five photos are expected below, but only four rows,
  // since this one has none.
  fs::create_directories(folder.File("SavePic"));
  ASSERT_TRUE(earlier.save(QString::fromStdString(folder.File("SavePic/earlier.jpg")), "JPEG"));
  form1->BitBtn1->click();
  EXPECT_FALSE(form1->SheetViewShown());
  form1->suitempButton1Click();
  EXPECT_TRUE(form1->SheetViewShown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssExtracted; }, 120000));
  EXPECT_EQ(Files(folder.File("SavePic")), photos);
  // The thumbnails and the finished names follow the order of the units, so index 2 is W3 and
  // index 3 is W4.
  EXPECT_EQ(form1->thumbEdits[2]->text().toStdString(), "W3.jpg");
  EXPECT_EQ(form1->road.Files().finishedNames[3], "SavePic\\W4.jpg");
  EXPECT_EQ(form1->Label3->text().toStdString(), "已提取4张");
  EXPECT_EQ(CountRows(folder.File("SaveData/qmtt.mdb")), 4);
  // While the page browses all photos, undo does nothing: no question, every photo stays.
  form1->BitBtn1->click();
  // Cleared first, so that an empty list afterwards means no question was asked. The waiting Yes
  // would let a wrongly asked undo go ahead, and the missing photos would then show it as well.
  prompter.Clear();
  prompter.Answer(platform::PromptAnswer::kYes);
  form1->Button8->click();
  EXPECT_TRUE(prompter.Shown().empty());
  EXPECT_EQ(Files(folder.File("SavePic")), photos);
}

// 整体旋转 steps its progress (about five seconds, a second's pause, 50, a second, 80) before the
// turned work picture opens again.
TEST_F(CollectionWindow, TheTurnStepsThroughItsProgressThenOpensTheTurnedSheet) {
  form1 = std::make_unique<TForm1>();
  form1->FormCreate();
  form1->FormShow();
  form1->OpenChosenFile(sheets + "/form1.jpg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssReady; }, 120000));
  std::vector<int> steps;
  // Connected only once the sheet is ready, so that the progress of the opening itself is not
  // recorded.
  QObject::connect(form1->ProgressBar1, &QProgressBar::valueChanged, [&](int value) { steps.push_back(value); });
  form1->suiEdtDegree->setText("0");
  form1->suiBtnRotate->click();
  form1->suiBtnRotate->click();  // a second press while it steps does nothing
  // The state is still ready while the progress steps. Waiting for ssReady at this point would
  // succeed at once, so the test waits for the eight steps first.
  EXPECT_EQ(form1->road.Status().state, ssReady);
  ASSERT_TRUE(QTest::qWaitFor([&] { return steps.size() >= 8; }, 20000));
  // The signal comes only when the value changes, so each step appears once. A second run started
  // by the second press would put further values among these eight.
  EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 50, 80}));
  EXPECT_EQ(form1->Label1->text().toStdString(), sheets + "/form1.jpg旋转中...");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssReady; }, 120000));
  EXPECT_EQ(form1->tableRoad.Table().marksLocated, 1);
}

// Only form1.jpg is named on the command line, but the whole folder is processed: two forms of
// four units give eight photos and eight rows. The program is looked up under SUITE_BUILD_DIR,
// which has to be set.
TEST_F(CollectionWindow, TheBatchCommandTakesTheCollectionTableRoadOfTheSavedSettings) {
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  std::string output;
  // Both display variables are removed from the environment, so the run also shows that the
  // command works without a screen.
  const int code = RunProgram("env -u DISPLAY -u QT_QPA_PLATFORM " + program + " --home " +
                                  folder.Path() + " --batch " + sheets + "/form1.jpg",
                              output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("form1.jpg\t4 photos, 4 named"), std::string::npos) << output;
  EXPECT_NE(output.find("form2.jpg\t4 photos, 4 named"), std::string::npos) << output;
  EXPECT_EQ(Files(folder.File("SavePic")),
            (std::set<std::string>{"V1.jpg", "V2.jpg", "V3.jpg", "V4.jpg", "W1.jpg", "W2.jpg",
                                   "W3.jpg", "W4.jpg"}));
  EXPECT_EQ(CountRows(folder.File("SaveData/qmtt.mdb")), 8);
  // Both finished sheets end up in SucceedProc beside a log, and the saved batch setting is still
  // 0 after the run.
  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"form1.jpg", "form2.jpg", "log.txt"}));
  EXPECT_EQ(records::LoadSettings(folder.Path()).batch, 0);
}

// Naming by identity number in a batch: the command opens the scanner SDK as the window's
// start-up does; on the simulated document camera the card copies name the photos and fill the
// rows, without a camera the run warns and goes on with unknown-photo names.
TEST_F(CollectionWindow, TheBatchCommandNamesPhotosByTheirCardCopiesWhenTheCameraAnswers) {
  for (const char* dll : {"vq_zdv.dll", "ZDV_Image_Process.dll"}) folder.AddLibrary(dll);
  for (const char* file : {"zdvdic.dat", "Dst1.dat", "Dst2.dat"})
    fs::copy_file(fs::path(ZDV_TRAINED_DATA) / file, folder.File(file));
  fs::copy_file(ZDV_IMAGE_PROCESS_INI, folder.File("ZDV_Image_Process.ini"));
  folder.WriteText("namingmethod.ini",
                   "[method]\r\nAutoNaming=0\r\nOpenIdRecognition=1\r\nBarType=4\r\n");
  testkit::CollectionFormParams p;
  p.dpi = 300;
  p.units = 2;
  p.noiseSigma = 2.0;
  // With empty codes the photos cannot be named by code, so a name other than the unknown-photo
  // names has to come from the card copy.
  p.codes = {"", ""};
  p.cardSeeds = {7101, 7103};
  p.photoFiles.assign(2, testkit::TestPicture("astronaut_portrait.jpg"));
  const testkit::CollectionFormScan scan = testkit::MakeCollectionForm(p);
  // The sheet gets a folder of its own because the command works through every form beside the
  // chosen one, and form1 and form2 lie in the folder above. The kept copy stays outside that
  // folder.
  const std::string cards = sheets + "/cards";
  fs::create_directories(cards);
  const std::string sheet = cards + "/cards.jpg", kept = sheets + "/cards.jpg";
  ASSERT_TRUE(testkit::SaveJpeg(scan.sheet, kept, 90));
  // Replaces the four-unit template of SetUp with the one for this two-unit sheet.
  ASSERT_TRUE(testkit::WriteCollectionTemplate(scan, folder.File("regionrect.ini")));
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  // The device text is placed among the arguments of env, either as an option that removes the
  // variable or as an assignment that sets it; its trailing blank separates it from the program.
  // The sheet is copied in again before each run, since a finished sheet does not stay in its
  // folder.
  auto run = [&](const std::string& device, std::string& output) {
    fs::copy_file(kept, sheet, fs::copy_options::overwrite_existing);
    return RunProgram("env -u DISPLAY -u QT_QPA_PLATFORM " + device + program + " --home " +
                          folder.Path() + " --batch " + sheet,
                      output);
  };

  std::string output;
  // A missing camera is no failure: the exit code is still 0, and the two photos get the serials
  // 001 and 002.
  EXPECT_EQ(run("-u SCANLINK_DEVICE ", output), 0) << output;
  EXPECT_NE(output.find("OCR设备连接失败."), std::string::npos) << output;
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"UNKNOWPIC001.jpg", "UNKNOWPIC002.jpg"}));

  // Removes the first run's photos, so that the set compared below holds only those of the second.
  // The database may keep earlier rows, because the checks look rows up by identity number.
  fs::remove_all(folder.File("SavePic"));
  EXPECT_EQ(run("SCANLINK_DEVICE=simulated ", output), 0) << output;
  EXPECT_EQ(output.find("OCR设备连接失败."), std::string::npos) << output;
  std::set<std::string> named;
  for (const testkit::CollectionUnitTruth& unit : scan.units) named.insert(unit.card.at("number") + ".jpg");
  EXPECT_EQ(Files(folder.File("SavePic")), named);
  const std::string database = folder.File("SaveData/qmtt.mdb");
  for (const testkit::CollectionUnitTruth& unit : scan.units) {
    const std::string number = unit.card.at("number");
    EXPECT_EQ(ColumnOf(database, number, "身份证号"), number);
    // Pairs each database column with the field of the generated card. The card's text is GBK and
    // the database's is UTF-8, so the expected value is converted before the comparison.
    for (const auto& [column, field] : {std::pair{"姓名", "name"}, {"性别", "sex"}, {"民族", "nation"},
                                        {"出生日期", "birth"}})
      EXPECT_EQ(ColumnOf(database, number, column), platform::GbkToUtf8Lossy(unit.card.at(field))) << column;
  }
}

// Switches the settings written by SetUp to digital photos before the window is created, because
// the window reads them as it starts.
TEST_F(CollectionWindow, TheWindowCutsAFolderOfDigitalPhotos) {
  records::SettingRecord s = records::LoadSettings(folder.Path());
  s.customTable = 0;
  s.digitalMode = 1;
  s.headMode = 2;
  s.rejectNonFace = 1;
  folder.WriteSettings(s);
  const std::string portraits = folder.Path() + "/portraits";
  fs::create_directories(portraits);
  fs::copy_file(testkit::TestPicture("astronaut_portrait.jpg"), portraits + "/one.jpg");
  fs::copy_file(testkit::TestPicture("astronaut_portrait.jpg"), portraits + "/two.jpg");
  // A file that is no picture lies among the portraits; it must neither stop the cut nor appear in
  // the results.
  std::ofstream(portraits + "/notes.txt") << "not a photo";
  form1 = std::make_unique<TForm1>();
  form1->FormCreate();
  form1->FormShow();
  form1->OpenChosenFile(portraits + "/one.jpg");
  // No wait is needed here: a digital photo is ready when OpenChosenFile returns, unlike a form,
  // which is still opening then. The absence of temprotate.bmp shows that no turned work picture
  // was made.
  EXPECT_EQ(form1->road.Status().state, ssReady);
  EXPECT_FALSE(form1->DigitalImg->pixmap().isNull());
  EXPECT_FALSE(fs::exists(folder.File("temprotate.bmp")));
  form1->suitempButton1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssExtracted; }, 120000));
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"one.jpg", "two.jpg"}));
  EXPECT_EQ(Files(folder.File("PicCut")), (std::set<std::string>{"one.jpg", "two.jpg"}));
  // Browse all shows them on the page, and undo then does nothing: no question, both photos stay.
  EXPECT_EQ(form1->thumbEdits[0]->text().toStdString(), "one.jpg");
  prompter.Clear();
  prompter.Answer(platform::PromptAnswer::kYes);
  form1->Button8->click();
  EXPECT_TRUE(prompter.Shown().empty());
  prompter.Clear();
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"one.jpg", "two.jpg"}));
  // Again: the question first.
  prompter.Answer(platform::PromptAnswer::kNo);
  form1->suitempButton1Click();
  ASSERT_FALSE(prompter.Shown().empty());
  EXPECT_EQ(prompter.Shown().back().text, "该文件夹下的像片已提取，是否继续?");
  EXPECT_EQ(form1->road.Status().state, ssExtracted);
}

TEST_F(CollectionWindow, TheBatchCommandTakesTheDigitalRoadOfTheSavedSettings) {
  records::SettingRecord s = records::LoadSettings(folder.Path());
  s.digitalMode = 1;  // customTable stays set: the digital mode comes first
  s.headMode = 2;
  s.rejectNonFace = 1;
  folder.WriteSettings(s);
  const std::string portraits = folder.Path() + "/portraits";
  fs::create_directories(portraits);
  fs::copy_file(testkit::TestPicture("astronaut_portrait.jpg"), portraits + "/one.jpg");
  fs::copy_file(testkit::TestPicture("astronaut_portrait.jpg"), portraits + "/two.jpg");
  // A plain picture of one colour. With rejectNonFace set it must end up in the folder for blank
  // or non-face photos and not in SavePic.
  QImage plain(474, 632, QImage::Format_RGB32);  // no face to crop
  plain.fill(QColor(190, 200, 210));
  ASSERT_TRUE(plain.save(QString::fromStdString(portraits + "/three.jpg"), "JPG", 90));
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  std::string output;
  const int code = RunProgram("env -u DISPLAY -u QT_QPA_PLATFORM " + program + " --home " +
                                  folder.Path() + " --batch " + portraits + "/one.jpg",
                              output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("finished photos: "), std::string::npos) << output;
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"one.jpg", "two.jpg"}));
  EXPECT_EQ(Files(portraits + "/空白或非脸照片"), (std::set<std::string>{"three.jpg"}));
  // Neither the collection-table road nor the paste-card road ran.
  EXPECT_FALSE(fs::exists(folder.File("SaveData/qmtt.mdb")));
  EXPECT_FALSE(fs::exists(portraits + "/SucceedProc"));
}

namespace {

// sendEvent delivers the event directly, so the widget has handled it when this returns. button is
// the one that changed and buttons are those held down afterwards: a press names the left button
// in both, a move has no changed button, and a release has none held.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}
void Drag(QWidget* w, const Rect32& r) {
  // From the bottom right to the top left, as an operator may drag.
  Mouse(w, QEvent::MouseButtonPress, {r.right, r.bottom}, Qt::LeftButton, Qt::LeftButton);
  // One stop halfway makes the drag pass through an intermediate rectangle. For left 10, top 20,
  // right 110, bottom 220 the path is (110, 220), (60, 120), (10, 20).
  Mouse(w, QEvent::MouseMove, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, {r.left, r.top}, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, {r.left, r.top}, Qt::LeftButton, Qt::NoButton);
}
void Click(QWidget* w, const Point32& p) {
  Mouse(w, QEvent::MouseButtonPress, {p.x, p.y}, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, {p.x, p.y}, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

TEST_F(CollectionWindow, ATemplateDrawnWithTheMouseOnASampleSheetExtractsTheForms) {
  // The regions the operator means, from the generator's own template, in preview pixels.
  const std::string reference = folder.File("reference.ini");
  // Moved away, not copied, so that the window starts without a template and every region has to
  // come from the mouse. The moved file remains the yardstick for the result.
  fs::rename(folder.File("regionrect.ini"), reference);
  form1 = std::make_unique<TForm1>();
  form1->FormCreate();
  form1->FormShow();
  form1->resize(1400, 1000);
  form1->OpenChosenFile(sheets + "/form1.jpg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssReady; }, 120000));
  CHeadRegion meant;
  road::RegionFlags flags;
  road::LoadRegionTemplate(reference, meant, flags);
  // Scales the regions in place to the width of the preview, so that their coordinates can be used
  // as mouse positions. The width check below confirms that one widget pixel is one preview pixel.
  road::MapRegions(meant, meant, unsigned(form1->tableRoad.Table().previewWidth), 100000);
  QWidget* preview = form1->Image16;
  ASSERT_EQ(preview->width(), form1->tableRoad.Table().previewWidth);

  // A right press opens the region menu, never places a mark.
  form1->ChooseRegionKind(road::kKindLocate);
  Mouse(preview, QEvent::MouseButtonPress, {40, 40}, Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(form1->regionMenu->isVisible());
  form1->regionMenu->hide();
  EXPECT_EQ(form1->tableRoad.Template().LocatePointCount(), 0u);
  Point32 p;
  // The kind stays chosen between clicks, so one choice serves all four locate marks, and the fill
  // marks after them.
  for (unsigned i = 0; i < 4; ++i) {
    meant.LocatePointAt(i, p);
    Click(preview, p);
  }
  form1->ChooseRegionKind(road::kKindFill);
  for (unsigned i = 0; i < meant.GetFillPointCount(); ++i) {
    meant.GetFillPoint(i, p);
    Click(preview, p);
  }
  form1->ChooseRegionKind(road::kKindTitle);
  Drag(preview, meant.GetTitleRect());
  form1->ChooseRegionKind(road::kKindBackground);
  Drag(preview, meant.GetBackgroundRect());
  // Three kinds alternate within a unit, so the kind is chosen again before each drag: first the
  // unit, then its photo, then its bar.
  for (unsigned i = 0; i < meant.GetUnitCount(); ++i) {
    form1->ChooseRegionKind(road::kKindUnit);
    Drag(preview, meant.GetUnitRect(i));
    form1->ChooseRegionKind(road::kKindPhoto);
    Drag(preview, meant.GetHeadRect(i));
    form1->ChooseRegionKind(road::kKindPhotoBar);
    Drag(preview, meant.GetBarRect(i));
  }
  EXPECT_EQ(form1->tableRoad.Template().GetUnitCount(), 4u);
  // Exact equality although the drag ran from bottom right to top left, so the stored rectangle
  // must have its corners put in order and lose no pixel.
  EXPECT_EQ(form1->tableRoad.Template().GetTitleRect(), meant.GetTitleRect());
  form1->btnSaveRgnClick();
  EXPECT_EQ(platform::GetPrivateProfileInt("pic", "unitCount", 0, folder.File("regionrect.ini")), 4);

  // Opened again, the sheet is aligned by the marks; the fill marks placed again are calibrated
  // by the next save.
  form1->OpenChosenFile(sheets + "/form1.jpg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssReady; }, 120000));
  EXPECT_EQ(form1->tableRoad.Table().locateStatusSum, 4);
  // The old fill marks are cleared first, so that the new clicks replace them instead of adding to
  // them.
  form1->ClearKindClick(road::kKindFill);
  form1->ChooseRegionKind(road::kKindFill);
  // The marks where the aligned preview shows them: beside the first ring mark found.
  Point32 ring, meantRing;
  form1->tableRoad.Template().LocatePointAt(0, ring);
  meant.LocatePointAt(0, meantRing);
  for (unsigned i = 0; i < meant.GetFillPointCount(); ++i) {
    meant.GetFillPoint(i, p);
    // Shifts each mark by the distance between the ring found on the sheet and the ring of the
    // reference. With the found ring at (105, 52), the reference ring at (100, 50) and a mark at
    // (300, 400), the click lands on (305, 402).
    Click(preview, {ring.x + p.x - meantRing.x, ring.y + p.y - meantRing.y});
  }
  form1->btnSaveRgnClick();
  const std::string ini = folder.File("regionrect.ini");
  EXPECT_EQ(platform::ProfileString("pic", "squarewidth", "", ini), "70");
  // Both templates are read back from their files, so this checks what was saved, not what the
  // window holds. Six units of tolerance on each axis allow for marks placed by mouse on an
  // aligned picture.
  for (unsigned i = 0; i < meant.GetFillPointCount(); ++i) {
    CHeadRegion saved;
    road::LoadRegionTemplate(ini, saved, flags);
    Point32 got, want;
    saved.GetFillFramePos(i, got);
    CHeadRegion ref;
    road::LoadRegionTemplate(reference, ref, flags);
    ref.GetFillFramePos(i, want);
    EXPECT_NEAR(got.x, want.x, 6) << i;
    EXPECT_NEAR(got.y, want.y, 6) << i;
  }

  // The second form, opened and extracted with the drawn template.
  form1->OpenChosenFile(sheets + "/form2.jpg");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssReady; }, 120000));
  // The ones stand at indexes 2, 3, 7 and 11, the marks SetUp had filled in on both forms.
  EXPECT_EQ(form1->tableRoad.Table().fillResults,
            (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  form1->suitempButton1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form1->road.Status().state == ssExtracted; }, 120000));
  // The first form was opened in this test but never extracted, so only the V codes appear, with
  // one row each.
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"V1.jpg", "V2.jpg", "V3.jpg", "V4.jpg"}));
  EXPECT_EQ(CountRows(folder.File("SaveData/qmtt.mdb")), 4);
}
