// The digital-photo road over a folder of photos with the engine of the build: every photo is cut
// or sorted by the result rules (no face, too small, background not white, black and white), a
// photo of the finished size is kept as it is, undo stops the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "bindings/jpegbmpkit_binding.h"
#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "platform/codepage.h"
#include "platform/dispatch.h"
#include "platform/prompt.h"
#include "program_folder.h"
#include "road/DigitalRoad.h"
#include "testkit/TestSupport.h"

namespace fs = std::filesystem;
using shelltest::ChangeSettings;
using shelltest::ProgramFolder;

namespace {

// Paths passed to the kit calls and stored in the progress records go through this conversion;
// std::filesystem, the bitmap class and the road take the UTF-8 path unchanged.
std::string G(const std::string& path) { return platform::Utf8PathToGbk(path); }

struct FinishView : road::DigitalView {
  int finished = 0, undone = 0;
  void DigitalFinished(bool) override { ++finished; }
  void DigitalUndone() override { ++undone; }
};

// Each test gets a fresh program folder and a fresh road. The road works in the background, so
// tests start it, run the UI loop with WaitFor, and then look at folders, state and boxes.
class DigitalRoad : public ::testing::Test {
 protected:
  // The order matters: the prompter is in place before the road exists, and the kit is bound
  // before the portrait is converted with it.
  void SetUp() override {
    platform::SetPrompter(&prompter);
    folder.WriteBranding("证照录入");
    shelltest::AddRoadLibraries(folder);
    fs::copy_file(HEADCUT_MODEL, folder.File("res.dat"));
    photos = folder.Path() + "/photos";
    fs::create_directories(photos);
    bindings::BindJpegBmpKit(folder.Path());
    road = std::make_unique<road::DigitalRoad>(folder.Path());
    records::SettingRecord settings = records::SettingRecord::Defaults();
    settings.digitalMode = 1;
    settings.headMode = 2;
    settings.rotation = 3;
    road->SetSettings(settings);
    road->SetView(&view);
    const std::string bmp = folder.File("astronaut.bmp");
    // The conversion's result is not looked at here; a failed one shows at the load below, which
    // finds no bitmap.
    bindings::CallJpgToBmp(G(testkit::TestPicture("astronaut_portrait.jpg")), G(bmp));
    ASSERT_TRUE(face.LoadFromFile(bmp));
  }
  // The road goes first, while the kit, the prompter and the view it may still use are there.
  void TearDown() override {
    road.reset();
    bindings::UnbindJpegBmpKit();
    platform::SetPrompter(nullptr);
  }

  // The portrait at w x h, its top corners white or not, grey or in colour, as a JPEG.
  void Photo(const std::string& name, int w, int h, bool whiteCorners = true, bool grey = false) {
    C24BitMap p;
    ASSERT_TRUE(Resize24(face, w, h, p));
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        uint8_t* q = p.PixelAt(x, y);
        // The white patches are 50 x 50 pixels in the two upper corners: at width 474 they cover x
        // 0 to 49 and 424 to 473.
        if (whiteCorners && y < 50 && (x < 50 || x >= p.width - 50)) q[0] = q[1] = q[2] = 255;
        // The weighted grey is computed from all three channels before one of them is overwritten.
        if (grey) q[0] = q[1] = q[2] = GrayWeightedPixel(q[0], q[1], q[2]);
      }
    // The work bitmap lies in the program folder, outside photos, so a run over photos does not
    // meet it.
    const std::string bmp = folder.File("photo.bmp");
    ASSERT_TRUE(p.SaveToFile(bmp));
    ASSERT_EQ(bindings::CallBmpToJpg(G(bmp), G(photos + "/" + name), 95), 1);
  }
  // A near-white 480 x 640 picture with a single dark pixel: its background is light, but there is
  // no face to find.
  void PlainPhoto(const std::string& name) {
    C24BitMap p;
    p.Create(480, 640);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.SetPixel(x, y, 250, 250, 250);
    p.SetPixel(200, 300, 20, 20, 20);
    const std::string bmp = folder.File("plain.bmp");
    ASSERT_TRUE(p.SaveToFile(bmp));
    ASSERT_EQ(bindings::CallBmpToJpg(G(bmp), G(photos + "/" + name), 95), 1);
  }

  // Runs the UI loop on the calling thread, where the road's results arrive, for up to two minutes
  // by default. The cast is unchecked and relies on the UI dispatcher being a LoopDispatcher.
  bool WaitFor(const std::function<bool()>& done, int ms = 120000) {
    auto& loop = static_cast<platform::LoopDispatcher&>(platform::UiDispatcher());
    return loop.RunUntil(done, std::chrono::milliseconds(ms));
  }

  // A missing folder gives an empty set, because the error code overload does not throw.
  // Subfolders are left out, so a folder of sorted-out photos inside another does not count.
  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Bytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  ProgramFolder folder;
  platform::ScriptedPrompter prompter;
  FinishView view;
  C24BitMap face;
  std::string photos;
  // Declared last, so it is destroyed before the view and the prompter it was given.
  std::unique_ptr<road::DigitalRoad> road;
};

}  // namespace

// Each rejected photo is made to break one rule, with the rest of it kept as close to the good
// photo as its size allows, so a photo in the wrong folder points at its rule.
TEST_F(DigitalRoad, AFolderIsCutAndSortedByTheResultRules) {
  ChangeSettings(*road, [](records::SettingRecord& s) {
    s.rejectNonFace = 1;
    s.rejectSmall = 1;
    s.rejectNonWhiteBg = 1;
    s.rejectBlackWhite = 1;
    s.noRecutSameSize = 1;
    s.greyTolerance = 30;
  });
  // 474 x 632 is 3:4, while the finished size 237 x 330 is not: halving this photo would give 237
  // x 316, so the size checked further down cannot come from plain halving.
  Photo("a_good.jpg", 474, 632);
  PlainPhoto("b_noface.jpg");
  Photo("c_small.jpg", 200, 300);
  Photo("d_darkbg.jpg", 474, 632, false);
  Photo("e_grey.jpg", 474, 632, true, true);
  Photo("f_size.jpg", 237, 330);
  ASSERT_TRUE(road->OpenPhoto(photos + "/a_good.jpg"));
  // SetUp asks for a rotation, yet opening alone must not leave this work file.
  EXPECT_FALSE(fs::exists(folder.File("temprotate.bmp")));
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  EXPECT_EQ(view.finished, 1);
  EXPECT_EQ(Files(folder.File("SavePic")), (std::set<std::string>{"a_good.jpg", "f_size.jpg"}));
  EXPECT_EQ(Files(folder.File("PicCut")), (std::set<std::string>{"a_good.jpg", "f_size.jpg"}));
  EXPECT_EQ(Files(photos + "/空白或非脸照片"),
            (std::set<std::string>{"b_noface.jpg", "c_small.jpg", "d_darkbg.jpg", "e_grey.jpg"}));
  // The photo of the finished size is kept byte for byte; the other is a head photo of that size.
  EXPECT_EQ(Bytes(folder.File("SavePic/f_size.jpg")), Bytes(photos + "/f_size.jpg"));
  EXPECT_EQ(Bytes(folder.File("PicCut/f_size.jpg")), Bytes(photos + "/f_size.jpg"));
  const std::string check = folder.File("check.bmp");
  // The finished JPEG is turned back into a bitmap, as the size is read from a BMP header.
  ASSERT_EQ(bindings::CallJpgToBmp(G(folder.File("SavePic/a_good.jpg")), G(check)), 1);
  int w = 0, h = 0;
  ASSERT_TRUE(GetBmpFileSize(check, w, h));
  EXPECT_EQ(w, 237);
  EXPECT_EQ(h, 330);
  // A failed head cut is announced at the end of the run.
  bool announced = false;
  for (const auto& box : prompter.Shown()) announced |= box.text == "部分像片无法自动提取头像，请手工提取！";
  EXPECT_TRUE(announced);

  // A second extract asks first; declined, nothing runs.
  prompter.Answer(platform::PromptAnswer::kNo);
  // The answer was queued beforehand and the state is read without running the loop, so question
  // and refusal both have to happen inside this call.
  road->Extract();
  EXPECT_EQ(road->Status().state, ssExtracted);
  EXPECT_EQ(prompter.Shown().back().text, "该文件夹下的像片已提取，是否继续?");
}

// Relies on the default settings leaving the reject rules off: a failed head cut is then counted,
// but the photo still gets a finished file.
TEST_F(DigitalRoad, WithoutTheRejectRulesAFaceLessPhotoIsFinishedWholeAsJpeg) {
  PlainPhoto("noface.jpg");
  ASSERT_TRUE(road->OpenPhoto(photos + "/noface.jpg"));
  road->Extract();
  ASSERT_TRUE(WaitFor([&] { return road->Status().state == ssExtracted; }));
  const std::string finished = folder.File("SavePic/noface.jpg");
  ASSERT_TRUE(fs::exists(finished));
  // FF D8 is the marker a JPEG file starts with.
  EXPECT_EQ(Bytes(finished).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(road->Digital().headFailed, 1);
  EXPECT_FALSE(fs::exists(photos + "/空白或非脸照片"));
}

TEST_F(DigitalRoad, UndoStopsTheRunAtTheNextPhoto) {
  for (int i = 0; i < 6; ++i) Photo("p" + std::to_string(i) + ".jpg", 474, 632);
  ASSERT_TRUE(road->OpenPhoto(photos + "/p0.jpg"));
  road->Extract();
  // Waiting for the first finished photo makes sure that the undo meets a run in progress.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder.File("SavePic/p0.jpg")); }));
  road->Undo();
  ASSERT_TRUE(WaitFor([&] { return view.undone > 0; }, 60000));
  EXPECT_EQ(road->Status().state, ssReady);
  // Fewer than six files prove the run stopped early; the exact number depends on how far it got.
  EXPECT_LT(Files(folder.File("SavePic")).size(), 6u);
}

// Here the engine is not started: hand-made progress records go straight into OnProgress, so each
// ending can be checked by itself.
TEST_F(DigitalRoad, ProgressRecordsEndEmptyRunsAndFitGroupPhotosIntoThePhotoSize) {
  struct PercentView : road::DigitalView {
    std::vector<int> percents;
    int finished = 0, group = 0;
    void DigitalProgress(int p) override { percents.push_back(p); }
    void DigitalFinished(bool g) override {
      ++finished;
      group += g ? 1 : 0;
    }
  } seen;
  road->SetView(&seen);
  road->NameSheet(photos + "/a.jpg");
  // A folder without photos: one all-zero record ends the run.
  ns_DIGITAL_IMG_CUT::DigitalImgProgress none;
  // The state is set by hand because no Extract came before the record.
  road->MarkState(ssExtracting);
  road->OnProgress(ns_DIGITAL_IMG_CUT::WM_CUT_PROGRESS, &none);
  EXPECT_EQ(road->Status().state, ssExtracted);
  EXPECT_EQ(seen.finished, 1);
  EXPECT_TRUE(prompter.Shown().empty());

  // Group photos: the head result is fitted into 237 x 330 keeping its proportions, or set to it
  // when they are close.
  ChangeSettings(*road, [](records::SettingRecord& s) { s.multiPhoto = 1; });
  // At width 237, 300 x 410 would be 324 high, close enough to be set to 330. 300 x 400 becomes
  // 400 * 237 / 300 = 316 high. 200 x 400 is bound by its height: 200 * 330 / 400 = 165 wide.
  struct Case {
    int w, h, outW, outH;
  } cases[] = {{300, 410, 237, 330}, {300, 400, 237, 316}, {200, 400, 165, 330}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    Photo("group.jpg", 600, 800);
    const std::string result = folder.File("SavePic/group.jpg");
    fs::create_directories(folder.File("SavePic"));
    C24BitMap head;
    ASSERT_TRUE(Resize24(face, c.w, c.h, head));
    // The bitmap is saved under the .jpg name, standing in for the engine's head result; the later
    // JPEG conversion succeeds because OnProgress has rewritten it.
    ASSERT_TRUE(head.SaveToFile(result));
    ns_DIGITAL_IMG_CUT::DigitalImgParam block;
    block.outputPath = G(result);
    ns_DIGITAL_IMG_CUT::DigitalImgProgress last;
    last.state = ns_DIGITAL_IMG_CUT::kStateFinished;
    last.kind = ns_DIGITAL_IMG_CUT::kKindJpg;
    last.path = G(photos + "/group.jpg");
    last.total = last.index = 1;
    // The record holds just a pointer, so block has to live until OnProgress returns.
    last.param = &block;
    last.done = 1;
    road->MarkState(ssExtracting);
    road->OnProgress(ns_DIGITAL_IMG_CUT::WM_CUT_PROGRESS, &last);
    EXPECT_EQ(road->Status().state, ssExtracted);
    EXPECT_EQ(road->Files().finishedNames[0], "SavePic\\group.jpg");
    const std::string check = folder.File("check.bmp");
    ASSERT_EQ(bindings::CallJpgToBmp(G(result), G(check)), 1);
    int w = 0, h = 0;
    ASSERT_TRUE(GetBmpFileSize(check, w, h));
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
  }
  // Four runs finished, but the empty one came before multiPhoto was set, so three count as group
  // runs.
  EXPECT_EQ(seen.group, 3);
}
