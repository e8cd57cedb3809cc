// The main window and the photoentry program on generated scans (300 dpi, slightly turned, JPEG
// quality 75): locating by hand with clicks on the preview and the cross patches, and the --batch
// command on good and damaged sheets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "records/SettingRecord.h"
#include "road/CardRules.h"

#include "testkit/HostileFiles.h"
#include "testkit/PasteCard.h"
#include "platform/codepage.h"
#include "pastecard_sheets.h"
#include "picturefiles/picture.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "shell/Form1.h"
#include "shell/Forms.h"

namespace fs = std::filesystem;
using shelltest::Files;
using shelltest::ProgramFolder;
using shelltest::Sheet;

namespace {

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

  // A generated sheet in the scans folder.
  Sheet MakeSheet(const std::string& name, testkit::PasteCardKind kind, uint32_t seed,
                  std::vector<std::string> codes = {}, std::vector<int> blank = {},
                  std::optional<std::string> header = std::nullopt) {
    return shelltest::MakeSheet(sheets + "/" + name, kind, seed, std::move(codes), std::move(blank),
                                std::move(header));
  }

  bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    return QTest::qWaitFor(done, ms);
  }

  void OpenAndLocate(const std::string& path) {
    form1->OpenChosenFile(path);
    ASSERT_EQ(form1->road.Status().state, ssOpening);
    ASSERT_TRUE(WaitFor([&] { return form1->road.Status().state != ssOpening; }));
  }

  std::vector<std::string> BoxTexts() const { return shelltest::BoxTexts(prompter); }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  std::string sheets;
  std::unique_ptr<TForm1> form1;
};

}  // namespace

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
    const road::PasteCardRoad::CardStatus card = form1->road.Card();
    ASSERT_EQ(card.crossPatchTaken[k], 1) << k;
    const auto& patch = card.crossPatch[k];
    form1->CrossMouseDown(k + 1, static_cast<int>(std::lround(cx)) - patch.x,
                          static_cast<int>(std::lround(cy)) - patch.y);
  }
  form1->Button11Click();
  EXPECT_TRUE(prompter.Shown().empty());
  const std::vector<Four_Pt> located = form1->road.Card().photoQuads;
  for (int slot = 0; slot < 30; ++slot)
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_NEAR(located[slot].pt[corner].x, sheet.scan.cells[slot].quad[corner].x, 4.0);
  form1->suitempButton1Click();
  ASSERT_TRUE(WaitFor([&] { return form1->road.Status().state == ssExtracted; }));
  int named = 0;
  const road::SheetFiles files = form1->road.Files();
  for (int i = 0; i < 30; ++i) named += !files.cutNames[i].empty() && !files.slotUnnamed[i];
  EXPECT_EQ(named, 30);
}

namespace {
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}
}  // namespace

// A left drag on the preview selects part of the sheet, drawn green; the cut then takes only the
// cells that meet the selection.
TEST_F(PasteCardRoad, ADragOnThePreviewCutsOnlyTheCellsInsideIt) {
  Sheet sheet = MakeSheet("drag.jpg", testkit::PasteCardKind::OneInch, 4);
  OpenAndLocate(sheet.path);
  ASSERT_EQ(form1->road.Status().batchCardOk, 1);
  const int W = form1->SheetWidth(), H = form1->SheetHeight();
  const int cw = form1->Image16->width(), ch = form1->Image16->height();
  // From the middle of the second cell to the middle of the third, in control pixels.
  auto middle = [&](int slot) {
    double x = 0, y = 0;
    for (const auto& corner : form1->road.Card().photoQuads[slot].pt) x += corner.x / 4, y += corner.y / 4;
    return QPoint(static_cast<int>(x * cw / W), static_cast<int>(y * ch / H));
  };
  const QPoint from = middle(2), to = middle(1);
  Mouse(form1->Image16, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(form1->Image16, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(form1->Image16, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(form1->Image16, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(form1->dragShown, 1);  // the release ended a drag: no cross patch was taken
  const road::PasteCardRoad::Selection selection = form1->road.Card().cutSelection;
  const std::vector<Four_Pt> quads = form1->road.Card().photoQuads;
  ASSERT_GT(selection.left, 0);
  EXPECT_LT(selection.left, selection.right);
  EXPECT_LT(selection.top, selection.bottom);
  // The left edge of the rectangle, a quarter down it, in picture pixels.
  const QImage shown = form1->Image16->pixmap().toImage();
  const int top = std::min(from.y(), to.y()), bottom = std::max(from.y(), to.y());
  EXPECT_EQ(shown.pixel(std::min(from.x(), to.x()) * shown.width() / cw,
                        (top + (bottom - top) / 4) * shown.height() / ch),
            qRgb(0, 128, 0));
  std::set<int> meeting;
  for (int slot = 0; slot < 30; ++slot)
    if (pastecard::SlotMeetsSelection(quads[slot], selection.left, selection.top,
                                      selection.right, selection.bottom))
      meeting.insert(slot);
  EXPECT_TRUE(meeting.count(1) && meeting.count(2));
  EXPECT_LT(meeting.size(), 30u);

  form1->suitempButton1Click();
  ASSERT_TRUE(WaitFor([&] { return form1->road.Status().state == ssExtracted; }));
  std::set<int> cut;
  const road::SheetFiles files = form1->road.Files();
  for (int slot = 0; slot < 30; ++slot)
    if (!files.cutNames[slot].empty()) cut.insert(slot);
  EXPECT_EQ(cut, meeting);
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

// setting.dat that is no record, or holds a value no road can use, starts no batch: the file
// and the value are named, and every sheet stays where it is.
TEST_F(PasteCardRoad, TheBatchCommandStartsNothingOnDamagedSettings) {
  form1.reset();
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  const std::string command = "env -u DISPLAY -u QT_QPA_PLATFORM " + program + " --home " +
                              folder.Path() + " --batch ";
  Sheet sheet = MakeSheet("s1.jpg", testkit::PasteCardKind::TwoInch, 33);
  std::string noise(records::kSettingRecordSize, '\0');
  uint32_t state = 99;
  for (char& b : noise) {
    state = state * 1103515245u + 12345u;
    b = char(state >> 24);
  }
  auto with = [](void (*change)(records::SettingRecord&)) {
    records::SettingRecord r = records::SettingRecord::Defaults();
    change(r);
    const auto bytes = r.ToBytes();
    return std::string(bytes.begin(), bytes.end());
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* named;
  } cases[] = {
      {"random bytes", noise, "setting.dat: "},
      {"NaN ratio", with([](records::SettingRecord& r) { r.boxWidthRatio = std::nanf(""); }),
       "boxWidthRatio = nan"},
      {"huge ratio", with([](records::SettingRecord& r) { r.eyeRatio[2] = 1e30f; }),
       "eyeRatio[2] = 1e+30"},
      {"negative size", with([](records::SettingRecord& r) { r.photoWidth = -237; }),
       "photoWidth = -237"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.WriteText("setting.dat", c.bytes);
    std::string output;
    EXPECT_EQ(RunProgram(command + sheet.path, output), 2) << output;
    EXPECT_NE(output.find(c.named), std::string::npos) << output;
    EXPECT_NE(output.find("the batch does not start"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(sheet.path));
    EXPECT_FALSE(fs::exists(sheets + "/SucceedProc"));
    EXPECT_FALSE(fs::exists(sheets + "/空白或非脸照片"));
  }
}

// One batch at a time in a program folder and on a sheet folder; a holder's end frees both.
TEST_F(PasteCardRoad, TheBatchCommandRunsAloneInItsFolders) {
  form1.reset();
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  const std::string command = "env -u DISPLAY -u QT_QPA_PLATFORM " + program + " --home " +
                              folder.Path() + " --batch ";
  Sheet sheet = MakeSheet("l1.jpg", testkit::PasteCardKind::TwoInch, 34);
  const struct {
    const char* what;
    std::string held;
    const char* told;
  } cases[] = {
      {"program folder", folder.Path(), "another photoentry runs in this program folder"},
      {"sheet folder", sheets, "another photoentry runs on this sheet folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FolderLock other(c.held);
    ASSERT_TRUE(other.Held());
    std::string output;
    EXPECT_EQ(RunProgram(command + sheet.path, output), 2) << output;
    EXPECT_NE(output.find(c.told), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(sheet.path));
    EXPECT_FALSE(fs::exists(sheets + "/SucceedProc"));
  }
  std::string output;
  EXPECT_EQ(RunProgram(command + sheet.path, output), 0) << output;
  EXPECT_TRUE(fs::exists(sheets + "/SucceedProc/l1.jpg"));
}

namespace {
// A JPEG file that is whole: it decodes and ends with its end marker.
bool WholeJpeg(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xD8) return false;
  if (uint8_t(bytes[bytes.size() - 2]) != 0xFF || uint8_t(bytes.back()) != 0xD9) return false;
  picturefiles::Picture picture;
  return picturefiles::LoadPicture(path, picture) && picture.width > 0;
}
}  // namespace

// The program folder on a file system with little room left: whatever the room, no photo is
// broken or lost. A sheet is finished with all its photos whole, or it is in ErrorLoc with none
// of its photos left, the run's output names the failure and its exit status counts it.
TEST_F(PasteCardRoad, TheBatchCommandOnAFullDiskLeavesNoBrokenPhoto) {
  form1.reset();
  std::string probe;
  if (RunProgram("unshare -rm sh -c 'mount -t tmpfs tmpfs /mnt && echo mounted'", probe) != 0 ||
      probe.find("mounted") == std::string::npos)
    GTEST_SKIP() << "no private mount of a small file system here: " << probe;
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  const std::vector<Sheet> made = {MakeSheet("d1.jpg", testkit::PasteCardKind::TwoInch, 35),
                                   MakeSheet("d2.jpg", testkit::PasteCardKind::TwoInch, 36)};
  const std::string store = folder.Path() + "/store";
  fs::create_directories(store);
  for (const Sheet& s : made) fs::copy_file(s.path, store + "/" + platform::FileNameOf(s.path));
  uintmax_t used = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder.Path()))
    if (e.is_regular_file() && e.path().string().find("/scans") == std::string::npos &&
        e.path().string().find("/store") == std::string::npos)
      used += (e.file_size() + 4095) / 4096 * 4096;
  // The work bitmap of a sheet (tt.dat) takes most of the room a sheet needs.
  const uintmax_t work = uintmax_t(made[0].scan.width) * uintmax_t(made[0].scan.height) * 3;
  const long long kB = 1024;
  const long long w = static_cast<long long>(work) / kB;
  for (long long room : {w - 2048, w + 256, w + 1024, w + 2560, w + 5000, w + 9000, w + 40000}) {
    SCOPED_TRACE("room " + std::to_string(room) + " kB");
    for (const char* d : {"SucceedProc", "ErrorLoc", "空白或非脸照片"}) fs::remove_all(sheets + "/" + d);
    for (const Sheet& s : made) fs::copy_file(store + "/" + platform::FileNameOf(s.path), s.path,
                                              fs::copy_options::overwrite_existing);
    const std::string out = folder.Path() + "/out";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string mnt = folder.Path() + "/mnt";
    fs::create_directories(mnt);
    const long long size = static_cast<long long>(used) / kB + room + 64;
    const std::string script =
        "set -e; mount -t tmpfs -o size=" + std::to_string(size) + "k tmpfs " + mnt + "; " +
        "for f in " + folder.Path() + "/*; do case \"$f\" in */scans|*/store|*/mnt|*/out) ;; " +
        "*) cp -a \"$f\" " + mnt + "/ ;; esac; done; set +e; " +
        "env -u DISPLAY -u QT_QPA_PLATFORM timeout 300 " + program + " --home " + mnt +
        " --batch " + made[0].path + "; echo \"exit=$?\"; " +
        "for d in PicCut SavePic; do [ -d " + mnt + "/$d ] && cp -a " + mnt + "/$d " + out + "/; done; " +
        "ls -a " + mnt + "; true";
    std::string output;
    ASSERT_EQ(RunProgram("unshare -rm sh -c '" + script + "'", output), 0) << output;
    const size_t at = output.find("exit=");
    ASSERT_NE(at, std::string::npos) << output;
    const int exitCode = std::atoi(output.c_str() + at + 5);

    // Every photo left is whole.
    std::set<std::string> cut = Files(out + "/PicCut"), finished = Files(out + "/SavePic");
    for (const std::string& n : cut) EXPECT_TRUE(WholeJpeg(out + "/PicCut/" + n)) << n << output;
    for (const std::string& n : finished) EXPECT_TRUE(WholeJpeg(out + "/SavePic/" + n)) << n << output;
    // A sheet is finished with all its photos, or none of its photos is left.
    int done = 0;
    for (const Sheet& s : made) {
      const std::string name = platform::FileNameOf(s.path);
      const bool succeeded = fs::exists(sheets + "/SucceedProc/" + name);
      EXPECT_FALSE(succeeded && fs::exists(sheets + "/ErrorLoc/" + name)) << name;
      int present = 0, cells = 0;
      for (const auto& cell : s.scan.cells) {
        if (cell.empty || cell.code.empty()) continue;
        ++cells;
        const std::string photo = platform::GbkToUtf8Lossy(cell.code) + ".jpg";
        present += cut.count(photo) != 0 && finished.count(photo) != 0;
      }
      if (succeeded) {
        ++done;
        EXPECT_EQ(present, cells) << name << output;
      } else {
        EXPECT_EQ(present, 0) << name << output;
      }
    }
    EXPECT_EQ(exitCode == 0, done == 2) << output;
    if (done < 2 && fs::exists(sheets + "/ErrorLoc")) {
      EXPECT_NE(output.find("磁盘空间不足"), std::string::npos) << output;
    }
    // No work file of the run is left beside the photos.
    EXPECT_EQ(output.find(".part"), std::string::npos) << output;
  }
}

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST_F(PasteCardRoad, TheBatchCommandSortsOutDamagedSheetsAndPassesOverOtherEntries) {
  form1.reset();
  const std::string program = std::string(std::getenv("SUITE_BUILD_DIR")) + "/bin/photoentry";
  Sheet first = MakeSheet("a_good.jpg", testkit::PasteCardKind::OneInch, 61);
  Sheet last = MakeSheet("z_good.jpg", testkit::PasteCardKind::OneInch, 62);
  const std::string jpeg = ReadAll(first.path);
  ASSERT_GT(jpeg.size(), 4000u);

  // Damaged sheets, each made from a good one or from nothing.
  folder.WriteText("scans/b_truncated.jpg", jpeg.substr(0, jpeg.size() / 3));
  std::string flipped = jpeg;
  for (size_t i = 700; i < flipped.size(); i += 5) flipped[i] = char(flipped[i] ^ 0x5a);
  folder.WriteText("scans/c_flipped.jpg", flipped);
  folder.WriteText("scans/d_empty.jpg", "");
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.WriteText("scans/" + name, std::string(bytes.begin(), bytes.end()));
  };
  write("e_huge.jpg", testkit::hostile::JpegDeclaring(60000, 60000, false));
  // 1.3 kB asking a decoder without limits for some 12 GB of coefficient buffers.
  write("e_bomb.jpg", testkit::hostile::JpegDeclaring(65500, 65500, true));
  folder.WriteText("scans/f_text.jpg", "photo list\r\n4401\r\n");
  write("g_hostile.jpg", testkit::hostile::BmpHeadersOnly(0x7fffffff, 10));
  fs::create_directories(sheets + "/dir.jpg");
  ASSERT_EQ(::mkfifo((sheets + "/m_fifo.jpg").c_str(), 0600), 0);
  // 4 GB that start as the good sheet does, nearly all of it a hole in the file.
  folder.WriteText("scans/h_sparse.jpg", jpeg.substr(0, 4096));
  fs::resize_file(sheets + "/h_sparse.jpg", uintmax_t(4) << 30);

  std::string output;
  EXPECT_EQ(RunProgram("env -u DISPLAY -u QT_QPA_PLATFORM timeout 300 " + program + " --home " +
                           folder.Path() + " --batch " + first.path,
                       output),
            1);
  EXPECT_NE(output.find("a_good.jpg\t30 photos, 30 named"), std::string::npos) << output;
  EXPECT_NE(output.find("z_good.jpg\t30 photos, 30 named"), std::string::npos) << output;
  EXPECT_EQ(Files(sheets + "/SucceedProc"),
            (std::set<std::string>{"a_good.jpg", "z_good.jpg", "log.txt"}));
  EXPECT_EQ(Files(sheets + "/ErrorLoc"),
            (std::set<std::string>{"b_truncated.jpg", "c_flipped.jpg", "d_empty.jpg", "e_bomb.jpg",
                                   "e_huge.jpg", "f_text.jpg", "g_hostile.jpg", "h_sparse.jpg"}));
  // The sparse sheet was moved, not copied: it still takes next to no room.
  struct stat sparse {};
  ASSERT_EQ(::stat((sheets + "/ErrorLoc/h_sparse.jpg").c_str(), &sparse), 0);
  EXPECT_EQ(uintmax_t(sparse.st_size), uintmax_t(4) << 30);
  EXPECT_LT(int64_t(sparse.st_blocks) * 512, int64_t(1) << 20);
  for (const char* name : {"dir.jpg", "m_fifo.jpg"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(sheets + "/" + name))) << name;
    EXPECT_NE(output.find(std::string(name) + "\tpassed over"), std::string::npos) << output;
  }
  EXPECT_NE(output.find("[提示信息] 部分粘贴卡无法自动处理"), std::string::npos) << output;
  // No sheet was decoded at its declared size: the program's peak stays that of a real scan.
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 1024L * 1024) << "kB";
}
