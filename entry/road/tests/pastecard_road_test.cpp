// The paste-card road end to end on generated scans (300 dpi, slightly turned, JPEG quality 75),
// driven as the window and the --batch command drive it: open, locate, cut, head extraction, the
// blank-photo folder, serial names, unknown cards, batches with their log and folders, undo during
// a batch, a fault inside the cut, and sheets a batch must sort out or pass over.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "bindings/jpegbmpkit_binding.h"
#include "bindings/levels_binding.h"
#include "face/face_search.h"
#include "imaging/resample.h"
#include "pastecard_sheets.h"
#include "platform/codepage.h"
#include "platform/dispatch.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "records/SettingRecord.h"
#include "road/PasteCardRoad.h"
#include "testkit/HostileFiles.h"
#include "testkit/PasteCard.h"

namespace fs = std::filesystem;
using shelltest::Files;
using shelltest::ChangeSettings;
using shelltest::ProgramFolder;
using shelltest::Sheet;

namespace {

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }

// What the view is told, as far as these tests look at it.
struct CountingView : road::PasteCardView {
  int located = 0, finished = 0, undone = 0, batches = 0;
  std::vector<std::string> steps;  // names and steps of the progress, in the order told
  std::function<void()> onStep;    // what the operator does when a step is told
  std::function<void()> onCut;     // what happens when a cut starts
  void SlotNamed(int slot, bool named) override {
    steps.push_back("slot " + std::to_string(slot) + (named ? " named" : " unnamed"));
  }
  void Stepped() override {
    steps.push_back("step");
    if (onStep) onStep();
  }
  void HeadsStarting() override { steps.push_back("heads"); }
  void CutStarting() override {
    if (onCut) onCut();
  }
  void Located(bool) override { ++located; }
  void HeadsFinished(int) override { ++finished; }
  void Undone() override { ++undone; }
  void BatchFinished() override { ++batches; }
};

class PasteCardRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    folder.WriteBranding("证照录入");
    shelltest::AddRoadLibraries(folder);
    records::SettingRecord s = records::SettingRecord::Defaults();
    s.autoDeleteBlank = 1;
    folder.WriteSettings(s);
    sheets = folder.Path() + "/scans";
    fs::create_directories(sheets);
    bindings::BindJpegBmpKit(folder.Path());
    road = std::make_unique<road::PasteCardRoad>(folder.Path());
    road->SetSettings(records::LoadSettings(folder.Path()));
    road->SetView(&view);
  }
  void TearDown() override {
    road.reset();
    bindings::UnbindJpegBmpKit();
    platform::SetPrompter(nullptr);
  }

  // A generated sheet in the scans folder.
  Sheet MakeSheet(const std::string& name, testkit::PasteCardKind kind, uint32_t seed,
                  std::vector<std::string> codes = {}, std::vector<int> blank = {},
                  std::optional<std::string> header = std::nullopt) {
    return shelltest::MakeSheet(sheets + "/" + name, kind, seed, std::move(codes), std::move(blank),
                                std::move(header));
  }

  // Runs the UI thread's calls until done.
  bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    auto& loop = static_cast<platform::LoopDispatcher&>(platform::UiDispatcher());
    return loop.RunUntil(done, std::chrono::milliseconds(ms));
  }

  void OpenAndLocate(const std::string& path) {
    ASSERT_TRUE(road->OpenChosenFile(path));
    ASSERT_EQ(road->Status().state, ssOpening);
    ASSERT_TRUE(WaitFor([&] { return road->Status().state != ssOpening; }));
  }

  // Runs a batch from its first sheet until it ends; the batch's report lines go into report.
  void RunBatch(const std::string& first, std::vector<std::string>* report = nullptr) {
    if (report)
      road->SetBatchReport([report](const std::string& line) { report->push_back(line); });
    ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
    OpenAndLocate(first);
    road->Extract();
    ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }, 180000));
  }

  std::vector<std::string> BoxTexts() const { return shelltest::BoxTexts(prompter); }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::string sheets;
  CountingView view;
  std::unique_ptr<road::PasteCardRoad> road;
};

// A BMP file of 54 bytes, its header declaring width x height at 24 bits and no pixels.
std::string HostileBmp(int32_t width, int32_t height) {
  const std::vector<uint8_t> bytes = testkit::hostile::BmpHeadersOnly(width, height);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(PasteCardRoad, EachCardKindGivesOnePhotoPerGluedPhotoNamedByItsCode) {
  struct Case {
    const char* name;
    testkit::PasteCardKind kind;
    std::vector<int> blank;    // print indices without a photo
    int unreadable;            // print index whose code is missing, or -1
    const char* unknownName;   // the serial name it gets
    const char* blankName;     // the serial name of the blank photo (no PDF417 on the card)
  };
  const Case cases[] = {
      {"one.jpg", testkit::PasteCardKind::OneInch, {3}, 7, "UNKNOWPIC001.jpg", "BLANKPIC001.jpg"},
      {"two.jpg", testkit::PasteCardKind::TwoInch, {}, 2, "UNKNOWPIC002.jpg", ""},
      {"generic.jpg", testkit::PasteCardKind::Generic, {12}, -1, "", "BLANKPIC002.jpg"},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int cells = testkit::PasteCardColumns(c.kind) * testkit::PasteCardRows(c.kind);
    std::vector<std::string> codes;
    for (int k = 0; k < cells; ++k)
      codes.push_back(k == c.unreadable ? "" : "K" + std::to_string(seed) + "-" + std::to_string(k));
    Sheet sheet = MakeSheet(c.name, c.kind, seed++, codes, c.blank);
    OpenAndLocate(sheet.path);
    ASSERT_EQ(road->Status().state, ssReady);
    road->Extract();
    ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));

    std::set<std::string> expectedCut, expectedBlank;
    for (const auto& cell : sheet.scan.cells) {
      if (cell.empty) continue;
      if (cell.photo == "blank") {
        expectedBlank.insert(c.blankName);
        continue;
      }
      if (!cell.code.empty()) expectedCut.insert(Utf8(cell.code) + ".jpg");
    }
    if (c.unreadable >= 0) expectedCut.insert(c.unknownName);
    std::set<std::string> cut;
    const road::SheetFiles files = road->Files();
    for (const std::string& n : files.cutNames)
      if (!n.empty()) cut.insert(Utf8(n.substr(7)));
    EXPECT_EQ(cut, expectedCut);
    for (const std::string& n : expectedCut) {
      EXPECT_TRUE(fs::exists(folder.File("PicCut/" + n))) << n;
      // The finished photo is a JPEG file, smaller than the cut cell.
      std::ifstream finished(folder.File("SavePic/" + n), std::ios::binary);
      unsigned char magic[2] = {};
      finished.read(reinterpret_cast<char*>(magic), 2);
      EXPECT_TRUE(magic[0] == 0xFF && magic[1] == 0xD8) << n;
    }
    EXPECT_EQ(BoxTexts().size(), c.unreadable >= 0 ? 1u : 0u);  // no head failed
    prompter.Clear();
    const std::string blankFolder = sheets + "/空白或非脸照片";
    for (const std::string& n : expectedBlank) EXPECT_TRUE(fs::exists(blankFolder + "/" + n)) << n;
    // The operator's picture stays where it was.
    EXPECT_TRUE(fs::exists(sheet.path));
  }
}

TEST_F(PasteCardRoad, CodesThatAreNoFileNamesGetSerialNames) {
  std::vector<std::string> codes(30);
  for (int k = 0; k < 30; ++k) codes[k] = "P" + std::to_string(k);
  codes[0] = "../x";
  codes[5] = "a\\b";
  Sheet sheet = MakeSheet("odd.jpg", testkit::PasteCardKind::OneInch, 5, codes);
  fs::create_directories(folder.File("PicCut"));
  folder.WriteText("PicCut/UNKNOWPIC007.jpg", "old");
  // The folder above the program folder is shared with others: nothing may appear or change there.
  const fs::path above = fs::path(folder.Path()).parent_path() / "x.jpg";
  std::error_code ec;
  const auto aboveBefore = fs::exists(above) ? fs::last_write_time(above, ec) : fs::file_time_type::min();
  OpenAndLocate(sheet.path);
  // More frames than slots: only the 30 slots are cut.
  std::vector<Four_Pt> quads = road->Card().photoQuads;
  quads.resize(40, quads[1]);
  road->SetSlotsForTesting(quads);
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  EXPECT_EQ(road->Files().cutNames.size(), 30u);
  const auto cut = Files(folder.File("PicCut"));
  EXPECT_TRUE(cut.count("UNKNOWPIC008.jpg"));
  EXPECT_TRUE(cut.count("UNKNOWPIC009.jpg"));
  EXPECT_FALSE(fs::exists(folder.File("x.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("PicCut/a")));
  EXPECT_EQ(fs::exists(above) ? fs::last_write_time(above, ec) : fs::file_time_type::min(), aboveBefore);
  // Unnamed photos are reported once head extraction is done.
  const auto texts = BoxTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "部分像片名解码有误，请修改红色显示的像片名！"),
            texts.end());

  // Undo after the extraction asks first, then deletes the photos of the sheet; once more it says
  // so and deletes again.
  prompter.Clear();
  prompter.Answer(platform::PromptAnswer::kNo);
  road->Undo();
  EXPECT_TRUE(fs::exists(folder.File("PicCut/P1.jpg")));
  prompter.Answer(platform::PromptAnswer::kYes);
  road->Undo();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"确定删除本次所提取像片？", "确定删除本次所提取像片？"}));
  EXPECT_FALSE(fs::exists(folder.File("PicCut/P1.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("SavePic/P1.jpg")));
  EXPECT_TRUE(fs::exists(folder.File("PicCut/UNKNOWPIC007.jpg")));  // not of this sheet
  EXPECT_EQ(road->Status().state, ssExtracted);
  prompter.Clear();
  road->Undo();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"撤销操作已经执行!"});
}

TEST_F(PasteCardRoad, ABmpSheetOpensWhereItIs) {
  Sheet sheet = MakeSheet("scan.bmp", testkit::PasteCardKind::TwoInch, 4);
  OpenAndLocate(sheet.path);
  EXPECT_EQ(road->Status().state, ssReady);
  EXPECT_TRUE(prompter.Shown().empty());
  EXPECT_TRUE(fs::exists(sheet.path));
  EXPECT_FALSE(fs::exists(sheets + "/ErrorLoc"));
  EXPECT_FALSE(road->Card().photoQuads[0].IsEmpty());
}

TEST_F(PasteCardRoad, AForeignHeaderIsAnUnknownCard) {
  Sheet sheet = MakeSheet("foreign.jpg", testkit::PasteCardKind::OneInch, 7, {}, {},
                          platform::Utf8ToGbkLossy("岚拓1证照 "));
  OpenAndLocate(sheet.path);
  EXPECT_EQ(road->Status().state, ssReady);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"非本系统粘贴卡片或图片有问题!请放弃或手工定位后继续!"});
  for (const Four_Pt& q : road->Card().photoQuads) EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(road->Status().batchCardOk, 1);  // it can still be located by hand
  prompter.Clear();
  road->Extract();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"定位有问题，请先手工重新定位!"});
  EXPECT_EQ(road->Status().state, ssReady);
}

TEST_F(PasteCardRoad, ABatchLogsFinishedSheetsAndSortsOutForeignOnes) {
  Sheet a = MakeSheet("a1.jpg", testkit::PasteCardKind::OneInch, 11);
  Sheet b = MakeSheet("b2.jpg", testkit::PasteCardKind::OneInch, 12, {}, {}, std::string("XYZ"));
  Sheet c = MakeSheet("c3.jpg", testkit::PasteCardKind::OneInch, 13);
  folder.WriteText("other.bmp", "");  // another extension is not part of the batch
  fs::copy_file(folder.File("other.bmp"), sheets + "/other.bmp");
  ASSERT_NO_FATAL_FAILURE(RunBatch(a.path));

  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"a1.jpg", "c3.jpg", "log.txt"}));
  EXPECT_EQ(Files(sheets + "/ErrorLoc"), std::set<std::string>{"b2.jpg"});
  EXPECT_TRUE(fs::exists(sheets + "/other.bmp"));
  EXPECT_FALSE(fs::exists(a.path));

  std::ifstream log(sheets + "/SucceedProc/log.txt", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  const std::string utf8 = Utf8(text.str());
  std::vector<std::string> headers;
  size_t photoLines = 0;
  std::istringstream lines(utf8);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("---", 0) == 0) headers.push_back(line);
    if (line.find(".jpg\ta1.jpg\r") != std::string::npos ||
        line.find(".jpg\tc3.jpg\r") != std::string::npos)
      ++photoLines;
  }
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_NE(headers[0].find("年"), std::string::npos);
  EXPECT_NE(headers[0].find(" a1.jpg---"), std::string::npos);
  EXPECT_NE(headers[1].find(" c3.jpg---"), std::string::npos);
  EXPECT_EQ(photoLines, 60u);
  // The program folder's log holds this run.
  EXPECT_TRUE(fs::exists(folder.File("log.txt")));

  const auto texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(),
            "部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!");
  EXPECT_EQ(road->Status().batchFramesOk, 0);
  EXPECT_EQ(road->Status().batchAllNamed, 1);
}

// A batch decodes each sheet after the first while the sheet before it is cut; the sheets'
// photos are the bytes the same sheets give opened and extracted one after the other.
TEST_F(PasteCardRoad, ABatchGivesThePhotosOfItsSheetsWorkedOneByOne) {
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto photos = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& d : {folder.File("PicCut"), folder.File("SavePic")})
      for (const auto& e : fs::directory_iterator(d))
        files[fs::path(d).filename().string() + "/" + e.path().filename().string()] = read(e.path());
    return files;
  };
  const std::vector<Sheet> made = {MakeSheet("p1.jpg", testkit::PasteCardKind::TwoInch, 71),
                                   MakeSheet("p2.jpg", testkit::PasteCardKind::TwoInch, 72),
                                   MakeSheet("p3.jpg", testkit::PasteCardKind::TwoInch, 73)};
  road->SetCellWorkers(3);
  ResetFaceSearchProcess();
  for (const Sheet& sheet : made) {
    OpenAndLocate(sheet.path);
    road->Extract();
    ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  }
  const auto oneByOne = photos();
  EXPECT_EQ(oneByOne.size(), 2u * 3 * 20);
  for (const std::string& d : {folder.File("PicCut"), folder.File("SavePic")}) fs::remove_all(d);

  ResetFaceSearchProcess();
  ASSERT_NO_FATAL_FAILURE(RunBatch(made[0].path));
  EXPECT_EQ(Files(sheets + "/SucceedProc"),
            (std::set<std::string>{"p1.jpg", "p2.jpg", "p3.jpg", "log.txt"}));
  const auto batch = photos();
  ASSERT_EQ(batch.size(), oneByOne.size());
  for (const auto& [name, bytes] : oneByOne) {
    ASSERT_TRUE(batch.count(name)) << name;
    EXPECT_TRUE(batch.at(name) == bytes) << name;
  }
  ResetFaceSearchProcess();
}

TEST_F(PasteCardRoad, UndoDuringABatchEndsIt) {
  Sheet a = MakeSheet("u1.jpg", testkit::PasteCardKind::OneInch, 21);
  Sheet b = MakeSheet("u2.jpg", testkit::PasteCardKind::OneInch, 22);
  ChangeSettings(*road, [](records::SettingRecord& s) { s.batch = 1; });
  OpenAndLocate(a.path);
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracting; }));
  road->Undo();
  EXPECT_EQ(road->Status().state, ssReady);
  ASSERT_TRUE(WaitFor([&] { return !road->Status().batchRunning; }, 30000));
  EXPECT_EQ(road->Status().state, ssReady);
  for (const std::string& t : BoxTexts()) EXPECT_EQ(t.find("批量处理完成"), std::string::npos);
  EXPECT_FALSE(fs::exists(sheets + "/SucceedProc/u2.jpg"));
}

TEST_F(PasteCardRoad, AFaultInsideTheCutEndsItWithAMessageAndTheRoadStaysUsable) {
  Sheet sheet = MakeSheet("fault.jpg", testkit::PasteCardKind::TwoInch, 41);
  OpenAndLocate(sheet.path);
  // The cut photos cannot be written: PicCut is a file.
  folder.WriteText("PicCut", "not a folder");
  prompter.Clear();
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state != ssExtracting; }));
  EXPECT_EQ(road->Status().state, ssReady);
  // The message names the photo that could not be written and why.
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("无法写入" + folder.File("PicCut/"), 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("：路径中有不是文件夹的文件"), std::string::npos) << texts[0];
  EXPECT_EQ(view.finished, 0);
  // Once the folder can be made, the same sheet is cut.
  fs::remove(folder.File("PicCut"));
  prompter.Clear();
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  EXPECT_EQ(Files(folder.File("SavePic")).size(), 20u);
}

TEST_F(PasteCardRoad, ABatchSortsOutSheetsItCannotMeasureOrCutAndPassesOverOtherEntries) {
  // The good sheets are BMP files, so that the hostile BMP is one of the batch.
  Sheet a = MakeSheet("a.bmp", testkit::PasteCardKind::TwoInch, 51);
  folder.WriteText("scans/b_wide.bmp", HostileBmp(0x7fffffff, 10));
  ASSERT_EQ(::mkfifo((sheets + "/c_fifo.bmp").c_str(), 0600), 0);
  fs::create_directories(sheets + "/d_folder.bmp");
  Sheet e = MakeSheet("e.bmp", testkit::PasteCardKind::TwoInch, 52);
  std::vector<std::string> report;
  ASSERT_NO_FATAL_FAILURE(RunBatch(a.path, &report));

  EXPECT_EQ(Files(sheets + "/SucceedProc"), (std::set<std::string>{"a.bmp", "e.bmp", "log.txt"}));
  EXPECT_EQ(Files(sheets + "/ErrorLoc"), std::set<std::string>{"b_wide.bmp"});
  // The pipe and the folder stay where they are, and the report names them.
  EXPECT_TRUE(fs::is_fifo(sheets + "/c_fifo.bmp"));
  EXPECT_TRUE(fs::is_directory(sheets + "/d_folder.bmp"));
  const std::vector<std::string> expected = {
      "a.bmp\t20 photos, 20 named", "b_wide.bmp\tErrorLoc",
      "c_fifo.bmp\tpassed over (not a regular file)",
      "d_folder.bmp\tpassed over (not a regular file)", "e.bmp\t20 photos, 20 named"};
  EXPECT_EQ(report, expected);
  EXPECT_EQ(view.batches, 1);
  EXPECT_EQ(road->Status().batchFramesOk, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!"});
}

TEST_F(PasteCardRoad, ASheetWithoutAUsableSizeIsNotLocated) {
  for (auto [w, h] : {std::pair{0x7fffffff, 10}, std::pair{-1610611494, 10}, std::pair{10, 0}}) {
    SCOPED_TRACE(w);
    folder.WriteText("scans/odd.bmp", HostileBmp(w, h));
    prompter.Clear();
    // Opened by the batch (the open command's own check may already refuse it).
    road->OpenSheet(sheets + "/odd.bmp");
    ASSERT_TRUE(WaitFor([&] { return road->Status().state != ssOpening; }));
    EXPECT_EQ(road->Status().state, ssReady);
    EXPECT_EQ(road->SheetWidth(), 0);
    for (const Four_Pt& q : road->Card().photoQuads) EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"非本系统粘贴卡片或图片有问题!请放弃或手工定位后继续!"});
  }
}

TEST_F(PasteCardRoad, AFaultInsideTheCutOfABatchPutsTheSheetAsideAndTheBatchGoesOn) {
  Sheet a = MakeSheet("f1.jpg", testkit::PasteCardKind::TwoInch, 53);
  Sheet b = MakeSheet("f2.jpg", testkit::PasteCardKind::TwoInch, 54);
  folder.WriteText("PicCut", "not a folder");  // no cut photo can be written
  std::vector<std::string> report;
  ASSERT_NO_FATAL_FAILURE(RunBatch(a.path, &report));
  EXPECT_EQ(Files(sheets + "/ErrorLoc"), (std::set<std::string>{"f1.jpg", "f2.jpg"}));
  EXPECT_EQ(report, (std::vector<std::string>{"f1.jpg\tErrorLoc", "f2.jpg\tErrorLoc"}));
  EXPECT_EQ(road->Status().batchCardOk, 0);
  EXPECT_EQ(view.batches, 1);
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 3u);
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(texts[k].rfind("无法写入", 0), 0u) << texts[k];
  EXPECT_EQ(texts[2], "部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!");
}

// Sheets that fail in a batch are counted to its end, whatever sheets go through after them.
TEST_F(PasteCardRoad, ABatchSummaryCountsEveryFailedSheetWhenGoodSheetsFollow) {
  struct Case {
    const char* name;
    std::vector<const char*> fails;  // the sheets whose cut photos cannot be written
  };
  const Case cases[] = {
      {"first fails", {"g1.jpg"}},
      {"middle fails", {"g2.jpg"}},
      {"two fail", {"g1.jpg", "g2.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Sheet> made = {MakeSheet("g1.jpg", testkit::PasteCardKind::TwoInch, 55),
                                     MakeSheet("g2.jpg", testkit::PasteCardKind::TwoInch, 56),
                                     MakeSheet("g3.jpg", testkit::PasteCardKind::TwoInch, 57)};
    // The cut of a failing sheet finds "PicCut" taken by a file.
    std::vector<std::string> order;
    view.onCut = [&] {
      const std::string sheet = platform::FileNameOf(road->Files().sheetPath);
      order.push_back(sheet);
      std::error_code ec;
      fs::remove_all(folder.File("PicCut"), ec);
      if (std::find(c.fails.begin(), c.fails.end(), sheet) != c.fails.end())
        folder.WriteText("PicCut", "not a folder");
      else
        fs::create_directories(folder.File("PicCut"));
    };
    std::vector<std::string> report;
    prompter.Clear();
    ASSERT_NO_FATAL_FAILURE(RunBatch(made[0].path, &report));
    EXPECT_EQ(order, (std::vector<std::string>{"g1.jpg", "g2.jpg", "g3.jpg"}));
    std::set<std::string> failed(c.fails.begin(), c.fails.end());
    EXPECT_EQ(Files(sheets + "/ErrorLoc"), failed);
    EXPECT_EQ(road->Status().batchSheetsFailed, int(failed.size()));
    const auto texts = BoxTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "部分粘贴卡无法自动处理，请手工处理于粘贴卡文件夹下ErrorLoc目录中的图片!");
    for (const std::string& t : texts) EXPECT_EQ(t.find("批量处理完成"), std::string::npos);
    // The next run starts with nothing counted.
    view.onCut = nullptr;
    road->Stop();
    for (const std::string& d : {sheets, folder.File("PicCut"), folder.File("SavePic")}) {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
    fs::create_directories(sheets);
  }
}

// Twin codes (the same code twice, codes that differ only in letter case, a code of an earlier
// sheet of the batch) never give two photos one file: the later photo takes a serial name.
TEST_F(PasteCardRoad, TwinCodesOfABatchGiveTheLaterPhotoASerialName) {
  std::vector<std::string> first(30), second(30);
  for (int k = 0; k < 30; ++k) {
    first[k] = "T" + std::to_string(k);
    second[k] = "V" + std::to_string(k);
  }
  first[2] = "abc";
  first[11] = "ABC";   // the path layer finds abc.jpg for ABC.jpg
  first[5] = "dup";
  first[20] = "dup";
  second[7] = "T3";    // a photo of the first sheet
  const Sheet a = MakeSheet("t1.jpg", testkit::PasteCardKind::OneInch, 58, first);
  const Sheet b = MakeSheet("t2.jpg", testkit::PasteCardKind::OneInch, 59, second);
  std::vector<std::string> report;
  ASSERT_NO_FATAL_FAILURE(RunBatch(a.path, &report));
  EXPECT_EQ(report, (std::vector<std::string>{"t1.jpg\t30 photos, 28 named",
                                              "t2.jpg\t30 photos, 29 named"}));
  // Sixty photos in sixty files, each cut photo with its head photo.
  const auto cut = Files(folder.File("PicCut"));
  EXPECT_EQ(cut.size(), 60u);
  EXPECT_EQ(Files(folder.File("SavePic")), cut);
  EXPECT_EQ(cut.count("UNKNOWPIC001.jpg") + cut.count("UNKNOWPIC002.jpg") +
                cut.count("UNKNOWPIC003.jpg"),
            3u);
  EXPECT_EQ(cut.count("abc.jpg") + cut.count("ABC.jpg"), 1u);
  EXPECT_EQ(cut.count("dup.jpg"), 1u);
  EXPECT_EQ(cut.count("T3.jpg"), 1u);
  // The log names every photo once.
  std::ifstream log(sheets + "/SucceedProc/log.txt", std::ios::binary);
  std::multiset<std::string> logged;
  for (std::string line; std::getline(log, line);)
    if (line.find('\t') != std::string::npos) logged.insert(line.substr(0, line.find('\t')));
  EXPECT_EQ(logged.size(), 60u);
  EXPECT_EQ(std::set<std::string>(logged.begin(), logged.end()).size(), 60u);
  const auto texts = BoxTexts();
  EXPECT_EQ(texts, std::vector<std::string>{"部分像片名解码有误,请修改包含UNKNOWNPIC字样的文件名!"});
}

// Blank photos go beside the sheet being cut, whatever regionrect.ini names as the last open.
TEST_F(PasteCardRoad, BlankPhotosGoBesideTheSheetBeingCut) {
  Sheet sheet = MakeSheet("blank.jpg", testkit::PasteCardKind::TwoInch, 60, {}, {4});
  OpenAndLocate(sheet.path);
  const std::string older = folder.Path() + "/older";
  fs::create_directories(older);
  folder.WriteText("regionrect.ini", "[pic]\r\nLastOpenFile=" + older + "/old.jpg\r\n");
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  EXPECT_EQ(Files(sheets + "/空白或非脸照片"), std::set<std::string>{"BLANKPIC001.jpg"});
  EXPECT_TRUE(Files(older).empty());
}

// A sheet's run killed at a chosen step leaves no photo of the sheet under its own name, only
// files held under the killed process's id, which the next run removes; the sheet taken again
// gives all its photos.
TEST_F(PasteCardRoad, ASheetKilledHalfWayLeavesNoPhotoUnderItsOwnName) {
  const Sheet sheet = MakeSheet("kill.jpg", testkit::PasteCardKind::OneInch, 62, {}, {4});
  const std::string blankFolder = sheets + "/空白或非脸照片";
  const std::vector<std::string> photoFolders = {folder.File("PicCut"), folder.File("SavePic"), blankFolder};
  // Thirty cut steps (the blank cell's too), then 29 head steps; with several workers the heads
  // are made beside the cut.
  const struct {
    const char* when;
    int workers;
    int killAtStep;
  } cases[] = {{"at the first cut photo", 1, 1},
               {"after the blank photo", 1, 12},
               {"in the head extraction", 1, 45},
               {"cut and heads side by side", 3, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    for (const std::string& d : photoFolders) fs::remove_all(d);
    road = std::make_unique<road::PasteCardRoad>(folder.Path());  // no worker of the last take
    road->SetSettings(records::LoadSettings(folder.Path()));
    road->SetView(&view);
    road->SetCellWorkers(c.workers);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The run ends as a kill ends it: nothing is moved or removed after that step.
      int steps = 0;
      view.onStep = [&] {
        if (++steps == c.killAtStep) _exit(9);
      };
      if (road->OpenChosenFile(sheet.path) && WaitFor([&] { return road->Status().state != ssOpening; })) {
        road->Extract();
        WaitFor([&] { return road->Status().state == ssExtracted; });
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    size_t held = 0;
    for (const std::string& d : photoFolders)
      for (const std::string& name : Files(d)) {
        EXPECT_NE(name.find(".~" + std::to_string(child) + "-"), std::string::npos) << d << "/" << name;
        ++held;
      }
    EXPECT_GT(held, 0u);
    // The program folder's held photos go at the next batch's start, the blank folder's at the
    // next cut beside it.
    EXPECT_GT(road::RemoveLeftWorkFiles(folder.Path()), 0);
    EXPECT_TRUE(Files(folder.File("PicCut")).empty());
    EXPECT_TRUE(Files(folder.File("SavePic")).empty());

    road->SetCellWorkers(c.workers);
    OpenAndLocate(sheet.path);
    road->Extract();
    ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
    const auto cut = Files(folder.File("PicCut"));
    EXPECT_EQ(cut.size(), 29u);
    EXPECT_EQ(Files(folder.File("SavePic")), cut);
    EXPECT_EQ(Files(blankFolder), std::set<std::string>{"BLANKPIC001.jpg"});
  }
}

TEST_F(PasteCardRoad, CellsWorkedSideBySideGiveTheFilesNamesAndStepsOfOneWorker) {
  std::vector<std::string> codes(30);
  for (int k = 0; k < 30; ++k) codes[k] = "W" + std::to_string(k);
  codes[4] = "";     // no code: a serial name
  codes[9] = "a/b";  // no file name: a serial name
  Sheet sheet = MakeSheet("side.jpg", testkit::PasteCardKind::OneInch, 31, codes, {6});
  const std::string blankFolder = sheets + "/空白或非脸照片";
  struct Run {
    std::map<std::string, std::string> files;  // folder/name -> bytes
    std::vector<std::string> cut, finished, steps;
    std::vector<int> unnamed;
  };
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto run = [&](int workers) {
    Run r;
    for (const std::string& d : {folder.File("PicCut"), folder.File("SavePic"), blankFolder})
      fs::remove_all(d);
    // Each run starts as a fresh process does.
    ResetFaceSearchProcess();
    road->SetCellWorkers(workers);
    OpenAndLocate(sheet.path);
    // Slot 2 becomes a strip far wider than tall: its photo is too small for the face search,
    // so the photos after it start their searches from another state than foreseen.
    // The strip crosses the middle of the photo, so it is no blank cell.
    std::vector<Four_Pt> quads = road->Card().photoQuads;
    Four_Pt& q = quads[2];
    const float x0 = q.pt[0].x, y0 = (q.pt[0].y + q.pt[1].y) / 2;
    const float w = 0.7f * (q.pt[2].x - q.pt[0].x);
    q.pt[0] = {x0, y0};
    q.pt[1] = {x0, y0 + 40};
    q.pt[2] = {x0 + w, y0};
    q.pt[3] = {x0 + w, y0 + 40};
    road->SetSlotsForTesting(quads);
    view.steps.clear();
    road->Extract();
    EXPECT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
    for (const std::string& d : {folder.File("PicCut"), folder.File("SavePic"), blankFolder})
      for (const auto& e : fs::directory_iterator(d))
        r.files[fs::path(d).filename().string() + "/" + e.path().filename().string()] = read(e.path());
    const road::SheetFiles files = road->Files();
    r.cut = files.cutNames;
    r.finished = files.finishedNames;
    r.unnamed = files.slotUnnamed;
    r.steps = view.steps;
    // No work file of a cell or of a second worker stays behind.
    for (const auto& e : fs::directory_iterator(folder.Path())) {
      const std::string n = e.path().filename().string();
      EXPECT_TRUE(n.find("cell") == std::string::npos && n.find("-w") == std::string::npos) << n;
    }
    return r;
  };
  const Run serial = run(1);
  // The sheet's work bitmap is what the image kit's conversion to a 24-bit bitmap gives.
  const std::string converted = folder.File("converted.bmp");
  ASSERT_EQ(bindings::CallJpgToBmp(sheet.path, converted), 1);
  ASSERT_EQ(bindings::CallIncreaseBpp(converted, converted, 24), 1);
  EXPECT_TRUE(read(folder.File("tt.dat")) == read(converted));
  fs::remove(converted);
  const Run side = run(6);
  EXPECT_EQ(serial.files.size(), 29u * 2 + 1);  // 29 cut and head photos, one blank photo
  EXPECT_EQ(side.cut, serial.cut);
  EXPECT_EQ(side.finished, serial.finished);
  EXPECT_EQ(side.unnamed, serial.unnamed);
  EXPECT_EQ(side.steps, serial.steps);
  ASSERT_EQ(side.files.size(), serial.files.size());
  for (const auto& [name, bytes] : serial.files) {
    ASSERT_TRUE(side.files.count(name)) << name;
    EXPECT_TRUE(side.files.at(name) == bytes) << name;
  }
  EXPECT_EQ(std::count(serial.unnamed.begin(), serial.unnamed.end(), 1), 3);
  ResetFaceSearchProcess();
}

TEST_F(PasteCardRoad, UndoWhileTheCutRunsKeepsNothingOfTheHeadsMadeBesideIt) {
  Sheet sheet = MakeSheet("undo-cut.jpg", testkit::PasteCardKind::OneInch, 33);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto finishedPhotos = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder.File("SavePic")))
      files[e.path().filename().string()] = read(e.path());
    return files;
  };
  road->SetCellWorkers(3);
  ResetFaceSearchProcess();
  OpenAndLocate(sheet.path);
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  const auto fresh = finishedPhotos();
  ASSERT_EQ(fresh.size(), 30u);

  fs::remove_all(folder.File("PicCut"));
  fs::remove_all(folder.File("SavePic"));
  ResetFaceSearchProcess();
  OpenAndLocate(sheet.path);
  view = CountingView{};
  // The operator undoes at the first cut photo, while the heads of the first cells are made.
  view.onStep = [&] {
    view.onStep = nullptr;
    road->Undo();
  };
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return view.undone == 1; }));
  EXPECT_EQ(road->Status().state, ssReady);
  // The cut ended at that photo: the heads were never started for the view, none was finished.
  EXPECT_EQ(std::count(view.steps.begin(), view.steps.end(), "heads"), 0);
  EXPECT_EQ(view.finished, 0);
  road->Stop();
  EXPECT_TRUE(!fs::exists(folder.File("SavePic")) || Files(folder.File("SavePic")).empty());
  for (const auto& e : fs::directory_iterator(folder.Path())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n.find("cell") == std::string::npos && n.find("-w") == std::string::npos) << n;
  }

  // The face search's generator is where the undone sheet found it: the sheet extracted again
  // gives the bytes of the first extraction.
  fs::remove_all(folder.File("PicCut"));
  road = std::make_unique<road::PasteCardRoad>(folder.Path());
  road->SetSettings(records::LoadSettings(folder.Path()));
  road->SetView(&view);
  road->SetCellWorkers(3);
  OpenAndLocate(sheet.path);
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  EXPECT_TRUE(finishedPhotos() == fresh);
  ResetFaceSearchProcess();
}

// The opened sheet's preview, levelled by IS.dll in memory, is written once as test.bmp: the
// bytes of the file road (the sheet converted by the kit, scaled to 500 pixels, written, levelled
// by IS.dll in its file); the header is read from the strip's pixels, without Barhead.bmp.
TEST_F(PasteCardRoad, ThePreviewLevelledInMemoryIsTheFileRoadsTestBmp) {
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto kind : {testkit::PasteCardKind::OneInch, testkit::PasteCardKind::TwoInch}) {
    Sheet sheet = MakeSheet("preview.jpg", kind, kind == testkit::PasteCardKind::OneInch ? 4 : 5);
    OpenAndLocate(sheet.path);
    ASSERT_EQ(road->Status().state, ssReady);
    EXPECT_EQ(road->CardType(), kind == testkit::PasteCardKind::OneInch ? 1 : 2);
    EXPECT_TRUE(road->Card().cardMarksFound);
    EXPECT_FALSE(fs::exists(folder.File("Barhead.bmp")));

    const std::string converted = folder.File("converted.bmp"), byFile = folder.File("byfile.bmp");
    ASSERT_EQ(bindings::CallJpgToBmp(sheet.path, converted), 1);
    C24BitMap whole, small;
    ASSERT_TRUE(whole.LoadFromFile(converted));
    ASSERT_TRUE(ScaleNearest24(whole, 500, int(int64_t(whole.height) * 500 / whole.width), small));
    ASSERT_TRUE(small.SaveToFile(byFile));
    ASSERT_TRUE(bindings::LevelColours(byFile, folder.Path()));
    const std::string levelled = read(folder.File("test.bmp"));
    EXPECT_FALSE(levelled.empty());
    EXPECT_TRUE(levelled == read(byFile));
    fs::remove(converted);
    fs::remove(byFile);
  }
}

// The open command reads a sheet's header code while the rows below it are decoded; the open of
// the same sheet by itself (decoding it and reading the header after) names the same card and
// finds the same frames: one-inch, two-inch and generic cards, a header of another text.
TEST_F(PasteCardRoad, TheHeaderReadWhileTheSheetIsDecodedIsTheOpensOwn) {
  struct Case {
    testkit::PasteCardKind kind;
    std::optional<std::string> header;
  };
  const Case cases[] = {{testkit::PasteCardKind::OneInch, std::nullopt},
                        {testkit::PasteCardKind::TwoInch, std::nullopt},
                        {testkit::PasteCardKind::Generic, std::nullopt},
                        {testkit::PasteCardKind::OneInch, platform::Utf8ToGbkLossy("别的卡片")}};
  uint32_t seed = 31;
  for (const Case& c : cases) {
    SCOPED_TRACE(seed);
    Sheet sheet = MakeSheet("header.jpg", c.kind, seed++, {}, {}, c.header);
    OpenAndLocate(sheet.path);
    ASSERT_EQ(road->Status().state, ssReady);
    const std::string kind = road->Card().cardKind;
    const std::vector<Four_Pt> quads = road->Card().photoQuads;
    EXPECT_EQ(kind, sheet.scan.headerCode);
    road->OpenSheet(sheet.path);
    ASSERT_TRUE(WaitFor([&] { return road->Status().state != ssOpening; }));
    const road::PasteCardRoad::CardStatus again = road->Card();
    EXPECT_EQ(again.cardKind, kind);
    ASSERT_EQ(again.photoQuads.size(), quads.size());
    for (size_t i = 0; i < quads.size(); ++i)
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(again.photoQuads[i].pt[k].x, quads[i].pt[k].x);
        EXPECT_EQ(again.photoQuads[i].pt[k].y, quads[i].pt[k].y);
      }
  }
}

// Without a number set, a sheet's cells are worked on one thread per core the process may run
// on: bound to one core (taskset), one worker.
TEST_F(PasteCardRoad, CellWorkersAreTheCoresTheProcessMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) cores.push_back(c);
  for (size_t n = 1; n <= std::min<size_t>(2, cores.size()); ++n) {
    cpu_set_t bound;
    CPU_ZERO(&bound);
    for (size_t k = 0; k < n; ++k) CPU_SET(cores[k], &bound);
    ASSERT_EQ(sched_setaffinity(0, sizeof bound, &bound), 0);
    EXPECT_EQ(road->CellWorkers(), int(n));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(road->CellWorkers(), int(cores.size()));
  road->SetCellWorkers(3);
  EXPECT_EQ(road->CellWorkers(), 3);
}

// The cut photos are rewritten after their head photos (JpgToBmp, Mix2, BmpToJpg at quality
// 100): from the pixels the cut kept, through the kit's in-memory Mix2Bitmap, they are the same
// bytes as along the kit's files, and so are the head photos; without a Mix2 the rewrite is the
// two conversions.
TEST_F(PasteCardRoad, CutPhotosRewrittenInMemoryAreTheBytesTheKitsFilesGive) {
  std::vector<std::string> codes(20);
  std::vector<int> blank;
  for (int k = 0; k < 20; ++k) {
    codes[k] = "M" + std::to_string(k);
    if (k != 3 && k != 8) blank.push_back(k);
  }
  Sheet sheet = MakeSheet("mix.jpg", testkit::PasteCardKind::TwoInch, 67, codes, blank);
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  bindings::JpegBmpKitLibrary inMemory, byFiles;
  ASSERT_TRUE(inMemory.Load(folder.Path()));
  ASSERT_TRUE(byFiles.Load(folder.Path()));
  ASSERT_NE(inMemory.mix2Bitmap, nullptr);
  byFiles.mix2Bitmap = nullptr;  // a kit whose Mix2 takes files only
  struct Case {
    const char* name;
    const bindings::JpegBmpKitLibrary* kit;
  };
  std::map<std::string, std::string> first;
  for (const Case& c : {Case{"Mix2 by files", &byFiles}, Case{"Mix2 in memory", &inMemory},
                        Case{"no Mix2", nullptr}}) {
    SCOPED_TRACE(c.name);
    for (const std::string& d : {folder.File("PicCut"), folder.File("SavePic")}) fs::remove_all(d);
    ResetFaceSearchProcess();
    road->SetMixKit(c.kit);
    road->SetCellWorkers(2);
    OpenAndLocate(sheet.path);
    road->Extract();
    ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
    std::map<std::string, std::string> files;
    for (const std::string& d : {folder.File("PicCut"), folder.File("SavePic")})
      for (const auto& e : fs::directory_iterator(d))
        files[fs::path(d).filename().string() + "/" + e.path().filename().string()] = read(e.path());
    EXPECT_EQ(files.size(), 4u);
    for (const auto& [name, bytes] : files) EXPECT_EQ(bytes.compare(0, 2, "\xFF\xD8"), 0) << name;
    if (first.empty()) first = files;
    EXPECT_TRUE(files == first);
    // No work file of the rewrite stays behind.
    for (const auto& e : fs::directory_iterator(folder.Path()))
      EXPECT_EQ(e.path().filename().string().find("mixcell"), std::string::npos);
  }
  road->SetMixKit(nullptr);
  ResetFaceSearchProcess();
}

// A small sheet worked by several workers, so that the cut, the head extraction, their engines
// and the calls to the window's thread are checked under ThreadSanitizer in little time: three
// photos glued on a two-inch card, the other cells left blank.
TEST_F(PasteCardRoad, AFewPhotosWorkedByFourWorkersAreCutNamedAndFinished) {
  const std::set<int> glued = {0, 6, 13};
  std::vector<std::string> codes(20);
  std::vector<int> blank;
  for (int k = 0; k < 20; ++k) {
    codes[k] = "F" + std::to_string(k);
    if (!glued.count(k)) blank.push_back(k);
  }
  Sheet sheet = MakeSheet("few.jpg", testkit::PasteCardKind::TwoInch, 61, codes, blank);
  road->SetCellWorkers(4);
  OpenAndLocate(sheet.path);
  ASSERT_EQ(road->Status().state, ssReady);
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));

  const std::set<std::string> named = {"F0.jpg", "F6.jpg", "F13.jpg"};
  EXPECT_EQ(Files(folder.File("PicCut")), named);
  EXPECT_EQ(Files(folder.File("SavePic")), named);
  std::set<std::string> cut;
  const road::SheetFiles files = road->Files();
  for (const std::string& n : files.cutNames)
    if (!n.empty() && n.find("BLANKPIC") == std::string::npos) cut.insert(Utf8(n.substr(7)));
  EXPECT_EQ(cut, named);
  // Every blank cell went to the blank-photo folder under a serial name of its own.
  const auto blanks = Files(sheets + "/空白或非脸照片");
  EXPECT_EQ(blanks.size(), blank.size());
  for (const std::string& n : blanks) EXPECT_EQ(n.rfind("BLANKPIC", 0), 0u) << n;
  EXPECT_EQ(view.finished, 1);
  EXPECT_TRUE(BoxTexts().empty());
}
