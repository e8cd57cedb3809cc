// The collection-table road end to end on generated forms (200 dpi, turned, noisy, JPEG 75) with
// the template the generator writes: alignment by the ring marks, every unit's photo named by its
// code (DataMatrix, PDF417, 1-D codes, printed numbers, identity-card copies), by a serial or by
// the source file's name, fill marks read into one row per person, blank photos put aside,
// duplicate codes kept apart, batches with a sheet whose marks are erased, undo during a batch.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

#include "bindings/jpegbmpkit_binding.h"
#include "fitting/fitting.h"
#include "imaging/bitmap.h"
#include "platform/codepage.h"
#include "platform/dispatch.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "picturefiles/picture.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "records/SettingRecord.h"
#include "readers/OcrTxt.h"
#include "road/CollectionTableRoad.h"
#include "scanlink/ScanLink.h"
#include "symbol_fixtures.h"
#include "testkit/CollectionForm.h"
#include "testkit/IdCard.h"
#include "testkit/TestSupport.h"
#include "testkit/TextPage.h"

namespace fs = std::filesystem;
using shelltest::ChangeSettings;
using shelltest::ProgramFolder;

namespace {

// The fonts of the OCR pages and of the identity cards need a GUI application; one per process.
void EnsureGuiApplication() {
  static int argc = 1;
  static char name[] = "road_collection_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

// An environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// Characters to insert, delete or replace to turn one UTF-8 text into another.
size_t CharactersApart(const std::string& a, const std::string& b) {
  const std::u16string x = platform::Utf8ToUtf16(a).value_or(u""), y = platform::Utf8ToUtf16(b).value_or(u"");
  std::vector<size_t> previous(y.size() + 1), current(y.size() + 1);
  std::iota(previous.begin(), previous.end(), size_t(0));
  for (size_t i = 1; i <= x.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= y.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (x[i - 1] != y[j - 1])});
    std::swap(previous, current);
  }
  return previous[y.size()];
}

struct Row {
  std::map<std::string, std::string> values;
};

// Every row of qmtt as column -> value (UTF-8), by 命名号.
std::map<std::string, Row> ReadRows(const std::string& path) {
  std::map<std::string, Row> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM qmtt", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const unsigned char* v = sqlite3_column_text(st, c);
      if (v) row.values[sqlite3_column_name(st, c)] = reinterpret_cast<const char*>(v);
    }
    rows[row.values["命名号"]] = row;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

class CollectionRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    folder.WriteBranding("证照录入");
    shelltest::AddRoadLibraries(folder);
    fs::copy_file(HEADCUT_MODEL, folder.File("res.dat"));
    settings = records::SettingRecord::Defaults();
    settings.customTable = 1;
    settings.autoLocateMarks = 1;
    settings.autoDeleteBlank = 1;
    settings.rotation = 3;
    folder.WriteSettings(settings);
    Naming("0", "0");
    sheets = folder.Path() + "/scans";
    fs::create_directories(sheets);
    bindings::BindJpegBmpKit(folder.Path());
    NewRoad();
  }
  // A road of its own, the last one ended and its workers joined.
  void NewRoad() {
    road.reset();
    road = std::make_unique<road::CollectionTableRoad>(folder.Path());
    road->SetSettings(records::LoadSettings(folder.Path()));
    road->SetFitting({&::FindLocation, &::CalibrateSymbol, &::MakeLoc, &::GetValueXY});
    road->SetProblemReport([this](const std::string& p) { problems.push_back(p); });
  }
  void TearDown() override {
    road.reset();
    bindings::UnbindJpegBmpKit();
    platform::SetPrompter(nullptr);
  }

  void Naming(const std::string& autoNaming, const std::string& barType) {
    folder.WriteText("namingmethod.ini", "[method]\r\nAutoNaming=" + autoNaming +
                                             "\r\nOpenIdRecognition=0\r\nBarType=" + barType +
                                             "\r\nprefix=P\r\nconnect=-\r\nSerialCount=4\r\n"
                                             "SerialStart=1\r\nPostFix=4\r\n");
  }

  testkit::CollectionFormScan Form(const std::string& name, testkit::CollectionFormParams p,
                                   bool writeTemplate = true, int quality = 75) {
    testkit::CollectionFormScan scan = testkit::MakeCollectionForm(p);
    EXPECT_TRUE(testkit::SaveJpeg(scan.sheet, sheets + "/" + name, quality));
    if (writeTemplate) {
      EXPECT_TRUE(testkit::WriteCollectionTemplate(scan, folder.File("regionrect.ini")));
    }
    return scan;
  }

  bool WaitFor(const std::function<bool()>& done, int ms = 120000) {
    auto& loop = static_cast<platform::LoopDispatcher&>(platform::UiDispatcher());
    return loop.RunUntil(done, std::chrono::milliseconds(ms));
  }

  void Open(const std::string& name) {
    ASSERT_TRUE(road->OpenChosenFile(sheets + "/" + name));
    ASSERT_TRUE(WaitFor([&] { return road->Status().state != ssOpening; }));
  }
  void ExtractOne() {
    road->Extract();
    ASSERT_EQ(road->Status().state, ssExtracting);
    ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  }

  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
  }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  records::SettingRecord settings{};
  std::string sheets;
  std::vector<std::string> problems;
  // The OCR reader a test hands the road; it unloads the engine when destroyed, so it lives until
  // TearDown has ended the road and joined its workers, even when a test stops halfway.
  std::unique_ptr<COcrTxt> ocr;
  std::unique_ptr<road::CollectionTableRoad> road;
};

TEST_F(CollectionRoad, ATurnedFormIsAlignedAndEveryUnitNamedByItsCodeWithItsFillMarks) {
  testkit::CollectionFormParams p;
  p.units = 3;
  p.turnDegrees = 1.6;
  p.codes = {"A1001", "A1002", "A1003"};
  p.filledMarks = {0, 4, 5, 8};
  p.photoFiles.assign(3, testkit::TestPicture("astronaut_portrait.jpg"));
  const auto scan = Form("form.jpg", p);
  Open("form.jpg");
  ASSERT_EQ(road->Status().batchCardOk, 1);
  EXPECT_EQ(road->Table().marksLocated, 1);
  EXPECT_EQ(road->Table().locateStatusSum, 4);
  ASSERT_EQ(road->Table().fillResults.size(), 9u);
  EXPECT_EQ(road->Table().fillResults, (std::vector<int>{1, 0, 0, 0, 1, 1, 0, 0, 1}));
  // The work picture was turned straight: its marks now span a level frame.
  double x[4] = {}, y[4] = {};
  int st[4] = {};
  FindLocation(folder.File("src.bmp").c_str(), x, y, st);
  double u = 0, v = 0;
  EXPECT_LT(std::fabs(MakeLoc(x, y, x, y, &u, &v, 1)), 0.3);
  // The template is in preview pixels now.
  EXPECT_EQ(road->Template().width, road->Table().previewWidth);

  ExtractOne();
  EXPECT_EQ(Files(folder.File("PicCut")), (std::set<std::string>{"A1001.jpg", "A1002.jpg", "A1003.jpg"}));
  EXPECT_EQ(Files(folder.File("SavePic")), Files(folder.File("PicCut")));
  EXPECT_EQ(Files(folder.File("UnitPic")), Files(folder.File("PicCut")));
  EXPECT_EQ(Files(folder.File("IdCardPic")), Files(folder.File("PicCut")));
  EXPECT_EQ(road->Files().cutNames[1], "PicCut\\A1002.jpg");
  EXPECT_EQ(road->Files().finishedNames[2], "SavePic\\A1003.jpg");
  // Head photos of the finished size, as real JPEG files.
  for (const std::string& name : Files(folder.File("SavePic"))) {
    const std::string bmp = folder.File("check.bmp");
    ASSERT_EQ(bindings::CallJpgToBmp(platform::Utf8PathToGbk(folder.File("SavePic/" + name)),
                                     platform::Utf8PathToGbk(bmp)), 1) << name;
    C24BitMap head;
    ASSERT_TRUE(head.LoadFromFile(bmp));
    EXPECT_EQ(head.width, road->Settings().photoWidth) << name;
    EXPECT_EQ(head.height, road->Settings().photoHeight) << name;
  }
  const auto rows = ReadRows(folder.File("SaveData/qmtt.mdb"));
  ASSERT_EQ(rows.size(), 3u);
  const std::string expected[3][3] = {{"1", "0", "0"}, {"0", "1", "1"}, {"0", "0", "1"}};
  for (int unit = 0; unit < 3; ++unit) {
    const Row& row = rows.at("A100" + std::to_string(unit + 1));
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(row.values.at("填涂" + std::to_string(k + 1)), expected[unit][k]) << unit << k;
    EXPECT_EQ(row.values.count("填涂4"), 0u);  // no value written beyond the unit's marks
  }
  // The next extraction without new fill readings writes no rows.
  EXPECT_EQ(road->Table().fillResultsValid, 0);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(CollectionRoad, ASkewOfOneDegreeFromTheTemplateIsTurnedAndLessIsNot) {
  testkit::CollectionFormParams p;
  p.turnDegrees = 0.5;
  const auto scan = Form("form.jpg", p);
  // The sheet's own measured skew, as the open measures it.
  const std::string probe = folder.File("probe.bmp");
  bindings::CallJpgToBmp(platform::Utf8PathToGbk(sheets + "/form.jpg"), platform::Utf8PathToGbk(probe));
  double x[4] = {}, y[4] = {};
  int st[4] = {};
  FindLocation(probe.c_str(), x, y, st);
  std::vector<double> fx, fy;
  for (const auto& c : scan.sheet.fillCentres) {
    fx.push_back(std::trunc(c[0]));
    fy.push_back(std::trunc(c[1]));
  }
  std::vector<double> u(fx.size()), v(fx.size());
  // The template's fill points are the generator's, truncated; MakeLoc's angle does not depend on
  // them.
  const double theta = MakeLoc(x, y, fx.data(), fy.data(), u.data(), v.data(), int(fx.size()));
  C24BitMap original;
  ASSERT_TRUE(original.LoadFromFile(probe));
  for (const auto& [delta, turned] : {std::pair{0.99, false}, std::pair{1.0, true}}) {
    SCOPED_TRACE(delta);
    platform::WritePrivateProfileString("pic", "angle", road::FormatAngle(theta - delta).c_str(),
                                        folder.File("regionrect.ini"));
    Open("form.jpg");
    C24BitMap src;
    ASSERT_TRUE(src.LoadFromFile(folder.File("src.bmp")));
    const bool same = src.width == original.width && src.height == original.height &&
                      std::equal(src.pixels.get(), src.pixels.get() + src.ByteSize(), original.pixels.get());
    EXPECT_EQ(!same, turned);
  }
}

TEST_F(CollectionRoad, BlankPhotosGoAsideAndDuplicateCodesNeverShareFilesOrRows) {
  testkit::CollectionFormParams p;
  p.units = 5;
  // "dup" and "DUP" are one file name to the path layer; "../X" can be no file name.
  p.codes = {"B1", "dup", "DUP", "../X", "B5"};
  p.blankUnits = {4};
  p.filledMarks = {1};
  Form("form.jpg", p);
  Open("form.jpg");
  ExtractOne();
  // The two units of one code became unknown-photo names; the unit whose code can be no file name
  // too; the blank
  // photo keeps its code and lies in the blank folder beside the sheet.
  EXPECT_EQ(Files(folder.File("PicCut")),
            (std::set<std::string>{"B1.jpg", "UNKNOWPIC001.jpg", "UNKNOWPIC002.jpg", "UNKNOWPIC003.jpg"}));
  EXPECT_EQ(Files(folder.File("UnitPic")), (std::set<std::string>{"B1.jpg", "B5.jpg", "UNKNOWPIC001.jpg",
                                                                   "UNKNOWPIC002.jpg", "UNKNOWPIC003.jpg"}));
  EXPECT_EQ(Files(sheets + "/空白或非脸照片"), (std::set<std::string>{"B5.jpg"}));
  EXPECT_EQ(road->Table().blankMoved, 1);
  const auto rows = ReadRows(folder.File("SaveData/qmtt.mdb"));
  std::set<std::string> stems;
  for (const auto& [stem, row] : rows) stems.insert(stem);
  EXPECT_EQ(stems, (std::set<std::string>{"B1", "B5", "UNKNOWPIC001", "UNKNOWPIC002", "UNKNOWPIC003"}));
  EXPECT_EQ(rows.at("B1").values.at("填涂2"), "1");
  EXPECT_EQ(road->Files().slotUnnamed[1], 1);
  EXPECT_EQ(road->Files().slotUnnamed[2], 1);
  EXPECT_EQ(road->Files().slotUnnamed[0], 0);
  // The blank folder was announced.
  bool announced = false;
  for (const auto& box : prompter.Shown()) announced |= box.text.find("空白或非脸照片") != std::string::npos;
  EXPECT_TRUE(announced);
}

// A form whose run is killed leaves its rows whole or none of them: killed half-way, it leaves
// none; killed after its rows are committed but before the sheet is logged and moved, it leaves
// them all. Taken again, it has each of its units' rows once.
TEST_F(CollectionRoad, AFormTakenAgainAfterAKillHasEachRowOnce) {
  testkit::CollectionFormParams p;
  p.units = 5;
  p.codes = {"K1", "K2", "K3", "K4", "K5"};
  p.filledMarks = {1};
  Form("kill.jpg", p);
  const std::string database = folder.File("SaveData/qmtt.mdb");
  auto count = [&] {
    sqlite3* db = nullptr;
    int n = -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM qmtt", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  };
  const struct {
    const char* when;
    int killAtUnit;  // 0: once the sheet is extracted, its rows committed
    int rowsLeft;
  } cases[] = {{"half-way", 3, 0}, {"after the commit, before the move", 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    fs::remove(database);
    NewRoad();  // no thread of the last take is left half-way in the child
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The run ends as a kill ends it: nothing is closed, committed or moved after that point.
      struct Killer : road::CollectionTableView {
        int at = 0, finished = 0;
        void UnitFinished(int) override {
          if (++finished == at) _exit(9);
        }
      } killer;
      killer.at = c.killAtUnit;
      road->SetView(&killer);
      if (road->OpenChosenFile(sheets + "/kill.jpg") &&
          WaitFor([&] { return road->Status().state != ssOpening; })) {
        road->Extract();
        if (WaitFor([&] { return road->Status().state == ssExtracted; }) && c.killAtUnit == 0) _exit(9);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    ASSERT_TRUE(fs::exists(database));
    EXPECT_EQ(count(), c.rowsLeft);
    Open("kill.jpg");
    ExtractOne();
    EXPECT_EQ(count(), 5);
    std::set<std::string> stems;
    for (const auto& [stem, row] : ReadRows(database)) stems.insert(stem);
    EXPECT_EQ(stems, (std::set<std::string>{"K1", "K2", "K3", "K4", "K5"}));
  }
}

// A form whose unit pictures cannot be written keeps none of its results: the batch puts it into
// ErrorLoc with the file and the reason, and the form after it goes through.
TEST_F(CollectionRoad, AFormWhoseResultsCannotAllBeWrittenKeepsNoneOfThem) {
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
  testkit::CollectionFormParams p;
  p.units = 3;
  p.codes = {"W1", "W2", "W3"};
  p.filledMarks = {1};
  Form("a.jpg", p);
  p.seed = 2;
  p.codes = {"V1", "V2", "V3"};
  Form("b.jpg", p, false);
  // "UnitPic" is taken by a file while the first form is extracted.
  struct Blocker : road::CollectionTableView {
    shelltest::ProgramFolder* folder = nullptr;
    int extracts = 0;
    void TableExtractStarting() override {
      std::error_code ec;
      fs::remove_all(folder->File("UnitPic"), ec);
      if (++extracts == 1) folder->WriteText("UnitPic", "not a folder");
    }
  } blocker;
  blocker.folder = &folder;
  road->SetView(&blocker);
  Open("a.jpg");
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }));
  EXPECT_EQ(Files(sheets + "/ErrorLoc"), std::set<std::string>{"a.jpg"});
  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"b.jpg", "log.txt"}));
  EXPECT_EQ(road->Status().batchSheetsFailed, 1);
  for (const char* d : {"PicCut", "SavePic", "UnitPic", "IdCardPic"})
    for (const std::string& n : Files(folder.File(d))) EXPECT_EQ(n[0], 'V') << d << "/" << n;
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"V1.jpg", "V2.jpg", "V3.jpg"}));
  std::set<std::string> stems;
  for (const auto& [stem, row] : ReadRows(folder.File("SaveData/qmtt.mdb"))) stems.insert(stem);
  EXPECT_EQ(stems, (std::set<std::string>{"V1", "V2", "V3"}));
  bool told = false;
  for (const std::string& line : problems)
    told |= line.rfind("无法写入" + folder.File("UnitPic/W1.jpg"), 0) == 0 &&
            line.find("：路径中有不是文件夹的文件") != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(problems);
}

// A code an earlier sheet of the batch named a photo after (in any letter case) names no second
// photo: the later unit takes an unknown-photo name, with a row of its own, and is shown as
// unnamed. A sheet taken alone afterwards is named on its own.
TEST_F(CollectionRoad, ACodeOfAnEarlierSheetOfTheBatchGivesTheLaterUnitASerialName) {
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
  testkit::CollectionFormParams p;
  p.units = 3;
  p.codes = {"K1", "K2", "K3"};
  p.filledMarks = {1};
  Form("a.jpg", p);
  p.seed = 2;
  p.codes = {"k2", "M2", "M3"};
  Form("b.jpg", p, false);
  Open("a.jpg");
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }));
  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"a.jpg", "b.jpg", "log.txt"}));
  const std::set<std::string> photos = {"K1.jpg", "K2.jpg", "K3.jpg", "M2.jpg", "M3.jpg", "UNKNOWPIC001.jpg"};
  for (const char* d : {"PicCut", "SavePic", "UnitPic"}) EXPECT_EQ(Files(folder.File(d)), photos) << d;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(folder.File("SaveData/qmtt.mdb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM qmtt", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 6);
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::set<std::string> stems;
  for (const auto& [stem, row] : ReadRows(folder.File("SaveData/qmtt.mdb"))) stems.insert(stem);
  EXPECT_EQ(stems, (std::set<std::string>{"K1", "K2", "K3", "M2", "M3", "UNKNOWPIC001"}));
  // The later unit is shown as unnamed (the last sheet's first slot).
  EXPECT_EQ(road->Files().slotUnnamed[0], 1);
  EXPECT_EQ(road->Files().slotUnnamed[1], 0);

  // Alone, the second form keeps its code's name (and replaces that photo's row).
  fs::rename(sheets + "/SucceedProc/b.jpg", sheets + "/b.jpg");
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 0; });
  Open("b.jpg");
  ExtractOne();
  EXPECT_TRUE(fs::exists(folder.File("SavePic/K2.jpg")));
  EXPECT_EQ(road->Files().slotUnnamed[0], 0);
}

TEST_F(CollectionRoad, ABatchSendsASheetWithoutItsRingMarksToErrorLocAndNumbersSerialsAcrossSheets) {
  Naming("1", "0");
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
  testkit::CollectionFormParams p;
  p.turnDegrees = 0.8;
  Form("a.jpg", p);
  p.seed = 2;
  p.turnDegrees = -0.4;
  p.ringMarks = {false, true, false, true};
  Form("b.JPG", p, false);  // its extension in capitals: still a picture of the batch
  p.seed = 3;
  p.turnDegrees = 1.9;
  p.ringMarks = {true, true, true, true};
  Form("c.jpg", p, false);
  Open("a.jpg");
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }));
  EXPECT_EQ(Files(sheets + "/ErrorLoc"), (std::set<std::string>{"b.JPG"}));
  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"a.jpg", "c.jpg", "log.txt"}));
  EXPECT_EQ(road->Status().batchSheetsFailed, 1);  // counted after the good sheet that followed
  // Serial names run on from sheet to sheet; 4 endings are excluded.
  EXPECT_EQ(Files(folder.File("SavePic")),
            (std::set<std::string>{"P-0001.jpg", "P-0002.jpg", "P-0003.jpg", "P-0005.jpg",
                                   "P-0006.jpg", "P-0007.jpg"}));
  std::ifstream log(folder.File("log.txt"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("P-0007.jpg\tc.jpg\r\n"), std::string::npos);
  EXPECT_EQ(ReadRows(folder.File("SaveData/qmtt.mdb")).size(), 6u);
  EXPECT_EQ(road->Status().state, ssExtracted);
}

TEST_F(CollectionRoad, UndoDuringABatchEndsItWithoutAHang) {
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
  testkit::CollectionFormParams p;
  p.units = 6;
  Form("a.jpg", p);
  for (uint32_t seed : {2u, 3u}) {
    p.seed = seed;
    Form("s" + std::to_string(seed) + ".jpg", p, false);
  }
  Open("a.jpg");
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracting; }));
  road->Undo();
  ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }, 60000));
  EXPECT_EQ(road->Status().state, ssReady);
  // The sheets not reached stay in the folder.
  EXPECT_TRUE(fs::exists(sheets + "/s3.jpg"));
}


// Printed numbers name the photos: every unit's code region holds "编号 " and its number, read by
// the page OCR engine into OcrResult.txt, from which PullCode takes the number after the marker.
TEST_F(CollectionRoad, PrintedNumbersNameEveryPhotoThroughTheOcrEngine) {
  for (const char* dll : {"kxsdk70area.dll", "RowSplit.dll", "Latn20.dll", "gridex.dll", "DocEmit.dll", "PullCode.dll",
                          "convert.dll", "suiteglobalmem.dll"})
    folder.AddLibrary(dll);
  fs::create_directories(folder.File("BIN"));
  fs::copy_file(fs::path(shelltest::LibraryDirectory()) / platform::ModuleFileName("pagesplit.dll"),
                folder.File("BIN/" + platform::ModuleFileName("pagesplit.dll")));
  const std::string marker = platform::Utf8ToGbk("编号").value();
  folder.WriteText("namingmethod.ini", "[method]\r\nAutoNaming=0\r\nOpenIdRecognition=0\r\nBarType=3\r\n"
                                       "OcrAttribute=" + marker + "\r\nOcrPlace=8\r\n");
  ocr = std::make_unique<COcrTxt>();
  ASSERT_TRUE(ocr->Bound());
  road->SetOcr(ocr.get());

  EnsureGuiApplication();
  const std::vector<std::string> numbers = {"12345678", "20481024", "87654321"};
  testkit::CollectionFormParams p;
  p.dpi = 300;
  p.units = 3;
  p.noiseSigma = 1.0;
  p.codes = numbers;
  for (const std::string& n : numbers) {
    testkit::TextPageLayout layout;
    layout.lines = {"编号 " + n};
    layout.pixelSize = 40;
    layout.width = 290;  // square, as the code region: the line fills its width
    layout.height = 290;
    layout.margin = 6;
    const std::string file = sheets + "/code" + n + ".bmp";
    ASSERT_TRUE(testkit::SaveTextPage(layout, file));
    p.codeFiles.push_back(file);
  }
  Form("numbers.jpg", p);
  Open("numbers.jpg");
  ASSERT_EQ(road->Status().batchCardOk, 1);
  ExtractOne();
  EXPECT_EQ(Files(folder.File("PicCut")), (std::set<std::string>{"12345678.jpg", "20481024.jpg", "87654321.jpg"}));
  // The engine's result file, as the code reader read it: UTF-16LE with its byte-order mark.
  std::ifstream result(folder.File("OcrResult.txt"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
}

// A code symbol printed on a square of paper, as the form's square code region shows it: the
// symbol keeps its proportions and fills the square's width, the paper around it is plain.
std::string SquareCodePicture(const fixtures::ModuleGrid& grid, int rowPixels, const std::string& path) {
  fixtures::PrintOptions print;
  print.modulePixels = 4;
  print.rowPixels = rowPixels;
  print.quietModules = 3;
  print.turnDegrees = 0;  // the form is turned as a whole
  print.noise = 6;
  const picturefiles::Picture symbol = fixtures::PrintSymbol(grid, print);
  picturefiles::Picture square = fixtures::Paper(symbol.width, symbol.width, print.paper, 6);
  fixtures::PasteIntoPicture(symbol, square, 0, (square.height - symbol.height) / 2);
  EXPECT_TRUE(picturefiles::SavePng(path, square)) << path;
  return path;
}

// Naming by PDF417 and by 1-D codes: the first two units carry a symbol of the kind the naming
// rules choose, the third keeps its DataMatrix, which the chosen reader does not take, so its
// photo gets an unknown-photo name. Codes are bytes: a PDF417 carries GBK text as it is.
TEST_F(CollectionRoad, PhotosAreNamedByThePdf417OrTheOneDimensionalCodeTheRulesChoose) {
  struct Case {
    const char* barType;
    bool pdf417;
    std::vector<std::string> codes;  // UTF-8
  };
  const Case cases[] = {
      {"1", true, {"岚拓采集0001", "P417-A2"}},
      {"2", false, {"C128X01", "20481024"}},
      {"5", false, {"C128Y02", "300611"}},  // kinds beyond the list read 1-D codes too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barType);
    for (const char* sub : {"PicCut", "SavePic", "UnitPic", "IdCardPic", "SaveData"})
      fs::remove_all(folder.File(sub));
    Naming("0", c.barType);
    testkit::CollectionFormParams p;
    p.dpi = 300;
    p.units = 3;
    p.turnDegrees = 0.7;
    p.noiseSigma = 2.0;
    p.codes = {"", "", "DM3"};
    p.filledMarks = {2, 3};
    for (size_t u = 0; u < c.codes.size(); ++u) {
      const std::string bytes = fixtures::Gbk(c.codes[u]);
      const std::string file = sheets + "/code" + std::to_string(u) + ".png";
      p.codeFiles.push_back(c.pdf417 ? SquareCodePicture(fixtures::Pdf417Grid(bytes), 0, file)
                                     : SquareCodePicture(fixtures::Code128Grid(bytes), 160, file));
    }
    Form("codes.jpg", p);
    Open("codes.jpg");
    ASSERT_EQ(road->Status().batchCardOk, 1);
    ExtractOne();
    const std::set<std::string> expected{c.codes[0] + ".jpg", c.codes[1] + ".jpg", "UNKNOWPIC001.jpg"};
    EXPECT_EQ(Files(folder.File("PicCut")), expected);
    EXPECT_EQ(Files(folder.File("SavePic")), expected);
    const std::vector<int> unnamed = road->Files().slotUnnamed;
    ASSERT_GE(unnamed.size(), 3u);
    EXPECT_EQ(std::vector<int>(unnamed.begin(), unnamed.begin() + 3), (std::vector<int>{0, 0, 1}));
    const auto rows = ReadRows(folder.File("SaveData/qmtt.mdb"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(c.codes[0]).values.at("填涂3"), "1");
    EXPECT_EQ(rows.at(c.codes[1]).values.at("填涂1"), "1");
    EXPECT_EQ(rows.at("UNKNOWPIC001").values.at("填涂1"), "0");
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// Naming by the source file: every photo of a sheet takes the sheet's name and its unit's
// two-digit number, sheet by sheet through a batch; the codes on the form are not read.
TEST_F(CollectionRoad, SourceFileNamesNameThePhotosOfEverySheetOfABatch) {
  Naming("2", "0");
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
  testkit::CollectionFormParams p;
  p.units = 3;
  p.turnDegrees = 0.6;
  p.filledMarks = {0, 8};
  Form("采集表甲.jpg", p);
  p.seed = 2;
  p.turnDegrees = -0.5;
  p.filledMarks = {1};
  Form("采集表乙.jpg", p, false);
  Open("采集表甲.jpg");
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }));
  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"采集表甲.jpg", "采集表乙.jpg", "log.txt"}));
  const std::set<std::string> expected{"采集表甲-01.jpg", "采集表甲-02.jpg", "采集表甲-03.jpg",
                                       "采集表乙-01.jpg", "采集表乙-02.jpg", "采集表乙-03.jpg"};
  EXPECT_EQ(Files(folder.File("PicCut")), expected);
  EXPECT_EQ(Files(folder.File("SavePic")), expected);
  EXPECT_EQ(Files(folder.File("UnitPic")), expected);
  const auto rows = ReadRows(folder.File("SaveData/qmtt.mdb"));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows.at("采集表甲-01").values.at("填涂1"), "1");
  EXPECT_EQ(rows.at("采集表甲-03").values.at("填涂3"), "1");
  EXPECT_EQ(rows.at("采集表乙-01").values.at("填涂2"), "1");
  EXPECT_EQ(rows.at("采集表乙-02").values.at("填涂2"), "0");
  // The batch log holds each photo with its sheet, in GBK, as the delete-card command reads it.
  std::ifstream log(folder.File("log.txt"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(fixtures::Gbk("采集表乙-03.jpg\t采集表乙.jpg\r\n")), std::string::npos);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// A template of more units than the window has slots: every unit is extracted, named and written
// to the database; the slots hold the first thirty.
TEST_F(CollectionRoad, UnitsBeyondTheThirtySlotsAreExtractedToo) {
  Naming("1", "0");
  testkit::CollectionFormParams p;
  p.units = 3;
  Form("many.jpg", p);
  // Units 4 to 33 repeat the regions of the form's three units.
  const std::string ini = folder.File("regionrect.ini");
  constexpr int kUnits = 33;
  for (const char* kind : {"unitRect", "headRect", "barRect", "idcardRect"}) {
    for (int u = 4; u <= kUnits; ++u) {
      const std::string from = kind + std::to_string((u - 1) % 3 + 1), to = kind + std::to_string(u);
      for (const char* key : {"x1", "y1", "x2", "y2"})
        platform::WritePrivateProfileString(to.c_str(), key,
                                            platform::ProfileString(from.c_str(), key, "", ini, 32).c_str(), ini);
    }
  }
  for (const char* count : {"unitCount", "headCount", "barCount", "idcardCount"})
    platform::WritePrivateProfileString("pic", count, std::to_string(kUnits).c_str(), ini);
  Open("many.jpg");
  ASSERT_EQ(road->Status().batchCardOk, 1);
  ExtractOne();
  // Serials 1 to 37 without those ending in 4.
  EXPECT_EQ(Files(folder.File("SavePic")).size(), size_t(kUnits));
  EXPECT_EQ(Files(folder.File("PicCut")).size(), size_t(kUnits));
  EXPECT_EQ(Files(folder.File("SavePic")).count("P-0037.jpg"), 1u);
  EXPECT_EQ(ReadRows(folder.File("SaveData/qmtt.mdb")).size(), size_t(kUnits));
  ASSERT_EQ(road->Files().cutNames.size(), 30u);
  EXPECT_EQ(road->Files().cutNames[29], "PicCut\\P-0033.jpg");
  EXPECT_EQ(road->Files().finishedNames[29], "SavePic\\P-0033.jpg");
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// A database file that is no entry database: the photos are still cut, the file stays as it
// was, and the failure is reported, never passed over.
TEST_F(CollectionRoad, AnUnusableDatabaseIsReportedAndLeftAsItWas) {
  fs::create_directories(folder.File("SaveData"));
  std::ofstream(folder.File("SaveData/qmtt.mdb"), std::ios::binary) << "somebody else's file";
  testkit::CollectionFormParams p;
  p.codes = {"D1", "D2", "D3"};
  p.filledMarks = {0};
  Form("form.jpg", p);
  Open("form.jpg");
  prompter.Clear();
  ExtractOne();
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"D1.jpg", "D2.jpg", "D3.jpg"}));
  std::ifstream kept(folder.File("SaveData/qmtt.mdb"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "somebody else's file");
  bool told = false;
  for (const auto& box : prompter.Shown()) told |= box.text.rfind("写入数据库失败：", 0) == 0;
  EXPECT_TRUE(told);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front().rfind("database: ", 0), 0u) << problems.front();
}

// Identity naming end to end: every unit of the form holds a full-size copy of a person's card;
// the scanner SDK runs on the simulated document camera, so its presence check answers as at
// start-up, and the card reader it hands the road is the real recogniser with the trained data
// the build made. Every photo is named by its card's number, every row holds the card's fields.
TEST_F(CollectionRoad, CardCopiesNameEveryPhotoByTheCardsNumberAndFillTheRow) {
  EnsureGuiApplication();
  for (const char* dll : {"vq_zdv.dll", "ZDV_Image_Process.dll"}) folder.AddLibrary(dll);
  for (const char* file : {"zdvdic.dat", "Dst1.dat", "Dst2.dat"})
    fs::copy_file(fs::path(ZDV_TRAINED_DATA) / file, folder.File(file));
  fs::copy_file(ZDV_IMAGE_PROCESS_INI, folder.File("ZDV_Image_Process.ini"));
  ScopedEnv device("SCANLINK_DEVICE", "simulated");
  platform::Module* sdk = platform::LoadModule(folder.Path(), "ScanLink.dll");
  ASSERT_NE(sdk, nullptr);
  auto hasScanner = platform::GetProcAs<decltype(&::IO_HasScanner)>(sdk, "IO_HasScanner");
  auto identify = platform::GetProcAs<decltype(&::IO_IdentifyCard_File)>(sdk, "IO_IdentifyCard_File");
  auto close = platform::GetProcAs<decltype(&::IO_CloseG1Comm)>(sdk, "IO_CloseG1Comm");
  ASSERT_TRUE(hasScanner && identify && close);
  int window = 0;
  ASSERT_EQ(hasScanner("CardCam", &window), 0);
  road->SetCardReader(identify);
  folder.WriteText("namingmethod.ini",
                   "[method]\r\nAutoNaming=0\r\nOpenIdRecognition=1\r\nBarType=4\r\n");

  testkit::CollectionFormParams p;
  p.dpi = 300;
  p.units = 3;
  p.turnDegrees = 0.4;
  p.noiseSigma = 2.0;
  p.codes = {"", "", ""};
  p.cardSeeds = {7101, 7102, 7103};
  p.filledMarks = {0, 4, 8};
  p.photoFiles.assign(3, testkit::TestPicture("astronaut_portrait.jpg"));
  const auto scan = Form("cards.jpg", p, true, 90);
  Open("cards.jpg");
  ASSERT_EQ(road->Status().batchCardOk, 1);
  ExtractOne();

  std::set<std::string> expected;
  for (const auto& unit : scan.units) {
    const std::string number = unit.card.at("number");
    ASSERT_TRUE(testkit::IsValidIdNumber(number)) << number;
    expected.insert(number + ".jpg");
  }
  EXPECT_EQ(Files(folder.File("PicCut")), expected);
  EXPECT_EQ(Files(folder.File("SavePic")), expected);
  EXPECT_EQ(Files(folder.File("IdCardPic")), expected);
  const auto rows = ReadRows(folder.File("SaveData/qmtt.mdb"));
  ASSERT_EQ(rows.size(), 3u);
  const std::pair<const char*, const char*> columns[] = {
      {"身份证号", "number"}, {"性别", "sex"}, {"民族", "nation"}, {"出生日期", "birth"}};
  for (size_t u = 0; u < scan.units.size(); ++u) {
    const auto& card = scan.units[u].card;
    SCOPED_TRACE(card.at("number"));
    ASSERT_EQ(rows.count(card.at("number")), 1u);
    const Row& row = rows.at(card.at("number"));
    for (const auto& [column, field] : columns)
      EXPECT_EQ(row.values.at(column), platform::GbkToUtf8Lossy(card.at(field))) << column;
    // The name and the address are the card's as the recogniser reads them: a character of
    // either may be misread (the card kit draws the eleventh character of an address line
    // under the photo).
    for (const auto& [column, field] : {std::pair{"姓名", "name"}, {"住址", "address"}}) {
      const std::string value = row.values.at(column), truth = platform::GbkToUtf8Lossy(card.at(field));
      EXPECT_LE(CharactersApart(value, truth), 1u) << column << " " << value;
      EXPECT_FALSE(value.empty()) << column;
    }
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(row.values.at("填涂" + std::to_string(k + 1)), scan.units[u].fills[size_t(k)] ? "1" : "0");
  }
  EXPECT_TRUE(problems.empty()) << problems.front();
  road.reset();
  EXPECT_EQ(close(), 1);
  platform::FreeModule(sdk);
}

}  // namespace

namespace {

TEST_F(CollectionRoad, ExtractRefusesASheetWhoseFourRingMarksWereNotFound) {
  testkit::CollectionFormParams p;
  p.ringMarks = {true, false, false, true};
  Form("form.jpg", p);
  Open("form.jpg");
  EXPECT_EQ(road->Table().marksLocated, 0);
  // The statuses of an alignment that found two marks.
  road->SetLocateStatusForTesting({1, -1, -1, 1});
  prompter.Clear();
  road->Extract();
  EXPECT_EQ(road->Status().state, ssReady);
  ASSERT_EQ(prompter.Shown().size(), 1u);
  EXPECT_EQ(prompter.Shown()[0].text, "未找到完整的四个定位点");
  // Three found and one completed are enough.
  road->SetLocateStatusForTesting({1, 1, 2, 1});
  road->Extract();
  EXPECT_EQ(road->Status().state, ssExtracting);
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
}

}  // namespace
