// The paste-card road end to end on generated scans (300 dpi, slightly turned, JPEG quality 75):
// open, locate, cut, head extraction, the blank-photo folder, serial names, unknown cards,
// batches with their log and folders, and undo during a batch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>

#include "records/SettingRecord.h"

#include "testkit/PasteCard.h"
#include "platform/codepage.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

namespace fs = std::filesystem;
using shelltest::ProgramFolder;

namespace {

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8Lossy(gbk); }

struct Sheet {
  std::string path;
  testkit::PasteCardScan scan;
};

class PasteCardRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrompter(&prompter);
    shell::FreeFitting();
    folder.WriteBranding("证照录入");
    shelltest::AddRoadLibraries(folder);
    records::SettingRecord s = records::SettingRecord::Defaults();
    s.autoDeleteBlank = 1;
    folder.WriteSettings(s);
    sheets = folder.Path() + "/scans";
    fs::create_directories(sheets);
    form1 = std::make_unique<TForm1>();
    ASSERT_FALSE(form1->StartupFailed());
    form1->FormCreate();
    form1->FormShow();
    ASSERT_FALSE(form1->TerminateRequested());
  }
  void TearDown() override {
    form1.reset();
    platform::SetPrompter(nullptr);
    shell::FreeFitting();
  }

  Sheet MakeSheet(const std::string& name, testkit::PasteCardKind kind, uint32_t seed,
                  std::vector<std::string> codes = {}, std::vector<int> blank = {},
                  std::optional<std::string> header = std::nullopt) {
    testkit::PasteCardParams p;
    p.kind = kind;
    p.dpi = 300;
    p.seed = seed;
    p.turnDegrees = (seed % 3) * 0.9;  // 0 to 1.8 degrees
    p.jpegQuality = 75;
    p.blankCells = std::move(blank);
    p.headerCode = std::move(header);
    if (codes.empty()) {
      const int cells = testkit::PasteCardColumns(kind) * testkit::PasteCardRows(kind);
      for (int k = 0; k < cells; ++k) codes.push_back("S" + std::to_string(seed * 100 + k));
    }
    p.codes = std::move(codes);
    Sheet sheet{sheets + "/" + name, testkit::MakePasteCard(p)};
    EXPECT_TRUE(testkit::SavePasteCardImage(sheet.scan, sheet.path));
    return sheet;
  }

  bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    return QTest::qWaitFor(done, ms);
  }

  void OpenAndLocate(const std::string& path) {
    form1->OpenChosenFile(path);
    ASSERT_EQ(form1->sheetState, ssOpening);
    ASSERT_TRUE(WaitFor([&] { return form1->sheetState != ssOpening; }));
  }

  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : prompter.Shown()) texts.push_back(box.text);
    return texts;
  }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::string sheets;
  std::unique_ptr<TForm1> form1;
};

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
    ASSERT_EQ(form1->sheetState, ssReady);
    form1->suitempButton1Click();
    ASSERT_TRUE(WaitFor([&] { return form1->sheetState == ssExtracted; }));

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
    for (const std::string& n : form1->cutNames)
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
  OpenAndLocate(sheet.path);
  // More frames than slots: only the 30 slots are cut.
  form1->photoQuads.resize(40, form1->photoQuads[1]);
  form1->suitempButton1Click();
  ASSERT_TRUE(WaitFor([&] { return form1->sheetState == ssExtracted; }));
  EXPECT_EQ(form1->cutNames.size(), 30u);
  const auto cut = Files(folder.File("PicCut"));
  EXPECT_TRUE(cut.count("UNKNOWPIC008.jpg"));
  EXPECT_TRUE(cut.count("UNKNOWPIC009.jpg"));
  EXPECT_FALSE(fs::exists(folder.File("x.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("PicCut/a")));
  EXPECT_FALSE(fs::exists(folder.Path() + "/../x.jpg"));
  // Unnamed photos are reported once head extraction is done.
  const auto texts = BoxTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "部分像片名解码有误，请修改红色显示的像片名！"),
            texts.end());

  // Undo after the extraction asks first, then deletes the photos of the sheet; once more it says
  // so and deletes again.
  prompter.Clear();
  prompter.Answer(platform::PromptAnswer::kNo);
  form1->suitempButton8Click();
  EXPECT_TRUE(fs::exists(folder.File("PicCut/P1.jpg")));
  prompter.Answer(platform::PromptAnswer::kYes);
  form1->suitempButton8Click();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"确定删除本次所提取像片？", "确定删除本次所提取像片？"}));
  EXPECT_FALSE(fs::exists(folder.File("PicCut/P1.jpg")));
  EXPECT_FALSE(fs::exists(folder.File("SavePic/P1.jpg")));
  EXPECT_TRUE(fs::exists(folder.File("PicCut/UNKNOWPIC007.jpg")));  // not of this sheet
  EXPECT_EQ(form1->sheetState, ssExtracted);
  prompter.Clear();
  form1->suitempButton8Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"撤销操作已经执行!"});
}

TEST_F(PasteCardRoad, AnUnknownCardIsLocatedByHandFromItsFourCrosses) {
  Sheet sheet = MakeSheet("byhand.jpg", testkit::PasteCardKind::OneInch, 9, {}, {},
                          std::string("NOTACARD"));
  OpenAndLocate(sheet.path);
  prompter.Clear();
  const int W = form1->SheetWidth(), H = form1->SheetHeight();
  const int pictureHeight = form1->previewPicture.height();
  const int controlHeight = form1->Image16->height();
  for (int k = 0; k < 4; ++k) {
    const double cx = sheet.scan.crosses[k].x, cy = sheet.scan.crosses[k].y;
    // A click on the preview near the cross, then on the cross centre in its zoomed patch.
    const int px = static_cast<int>(cx * 500 / W);
    const int py = static_cast<int>(cy * pictureHeight / H);
    form1->Image16MouseDown(px, (py * controlHeight + controlHeight - 1) / pictureHeight);
    form1->Image16Click();
    ASSERT_EQ(form1->crossPatchTaken[k], 1) << k;
    const auto& patch = form1->crossPatch[k];
    form1->CrossMouseDown(k + 1, static_cast<int>(std::lround(cx)) - patch.x,
                          static_cast<int>(std::lround(cy)) - patch.y);
  }
  form1->Button11Click();
  EXPECT_TRUE(prompter.Shown().empty());
  for (int slot = 0; slot < 30; ++slot)
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_NEAR(form1->photoQuads[slot].pt[corner].x, sheet.scan.cells[slot].quad[corner].x, 4.0);
  form1->suitempButton1Click();
  ASSERT_TRUE(WaitFor([&] { return form1->sheetState == ssExtracted; }));
  int named = 0;
  for (int i = 0; i < 30; ++i) named += !form1->cutNames[i].empty() && !form1->slotUnnamed[i];
  EXPECT_EQ(named, 30);
}

TEST_F(PasteCardRoad, ABmpSheetOpensWhereItIs) {
  Sheet sheet = MakeSheet("scan.bmp", testkit::PasteCardKind::TwoInch, 4);
  OpenAndLocate(sheet.path);
  EXPECT_EQ(form1->sheetState, ssReady);
  EXPECT_TRUE(prompter.Shown().empty());
  EXPECT_TRUE(fs::exists(sheet.path));
  EXPECT_FALSE(fs::exists(sheets + "/ErrorLoc"));
  EXPECT_FALSE(form1->photoQuads[0].IsEmpty());
}

TEST_F(PasteCardRoad, AForeignHeaderIsAnUnknownCard) {
  Sheet sheet = MakeSheet("foreign.jpg", testkit::PasteCardKind::OneInch, 7, {}, {},
                          platform::Utf8ToGbkLossy("岚拓1证照 "));
  OpenAndLocate(sheet.path);
  EXPECT_EQ(form1->sheetState, ssReady);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"非本系统粘贴卡片或图片有问题!请放弃或手工定位后继续!"});
  for (const Four_Pt& q : form1->photoQuads) EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(form1->batchCardOk, 1);  // it can still be located by hand
  prompter.Clear();
  form1->suitempButton1Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"定位有问题，请先手工重新定位!"});
  EXPECT_EQ(form1->sheetState, ssReady);
}

TEST_F(PasteCardRoad, ABatchLogsFinishedSheetsAndSortsOutForeignOnes) {
  Sheet a = MakeSheet("a1.jpg", testkit::PasteCardKind::OneInch, 11);
  Sheet b = MakeSheet("b2.jpg", testkit::PasteCardKind::OneInch, 12, {}, {}, std::string("XYZ"));
  Sheet c = MakeSheet("c3.jpg", testkit::PasteCardKind::OneInch, 13);
  folder.WriteText("other.bmp", "");  // another extension is not part of the batch
  fs::copy_file(folder.File("other.bmp"), sheets + "/other.bmp");
  form1->settings.batch = 1;
  OpenAndLocate(a.path);
  form1->suitempButton1Click();
  ASSERT_TRUE(WaitFor([&] { return !form1->batchRunning; }, 120000));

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
  EXPECT_EQ(form1->batchFramesOk, 0);
  EXPECT_EQ(form1->batchAllNamed, 1);
}

TEST_F(PasteCardRoad, UndoDuringABatchEndsIt) {
  Sheet a = MakeSheet("u1.jpg", testkit::PasteCardKind::OneInch, 21);
  Sheet b = MakeSheet("u2.jpg", testkit::PasteCardKind::OneInch, 22);
  form1->settings.batch = 1;
  OpenAndLocate(a.path);
  form1->suitempButton1Click();
  ASSERT_TRUE(WaitFor([&] { return form1->sheetState == ssExtracting; }));
  form1->suitempButton8Click();
  EXPECT_EQ(form1->sheetState, ssReady);
  ASSERT_TRUE(WaitFor([&] { return !form1->batchRunning; }, 30000));
  EXPECT_EQ(form1->sheetState, ssReady);
  for (const std::string& t : BoxTexts()) EXPECT_EQ(t.find("批量处理完成"), std::string::npos);
  EXPECT_FALSE(fs::exists(sheets + "/SucceedProc/u2.jpg"));
}

namespace {
// Runs the program; its exit code and what it printed.
int RunProgram(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST_F(PasteCardRoad, TheBatchCommandRunsWithoutADisplay) {
  form1.reset();
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  const std::string command = "env -u DISPLAY -u QT_QPA_PLATFORM " + program + " --home " +
                              folder.Path() + " --batch ";
  Sheet good = MakeSheet("g1.jpg", testkit::PasteCardKind::OneInch, 31);
  Sheet foreign = MakeSheet("g2.jpg", testkit::PasteCardKind::OneInch, 32, {}, {},
                            std::string("OTHER"));
  std::string output;
  EXPECT_EQ(RunProgram(command + good.path, output), 1);
  EXPECT_NE(output.find("g1.jpg\t30 photos, 30 named"), std::string::npos) << output;
  EXPECT_NE(output.find("g2.jpg\tErrorLoc"), std::string::npos) << output;
  EXPECT_NE(output.find("[提示信息] 部分粘贴卡无法自动处理"), std::string::npos) << output;
  // The saved setting stays as it was.
  EXPECT_EQ(records::LoadSettings(folder.Path()).batch, 0);

  const std::string again = sheets + "/again";
  fs::create_directories(again);
  fs::rename(sheets + "/SucceedProc/g1.jpg", again + "/g1.jpg");
  EXPECT_EQ(RunProgram(command + again + "/g1.jpg", output), 0) << output;
  EXPECT_NE(output.find("[提示信息] 批量处理完成，请人工核对!"), std::string::npos) << output;
}
