// The batch optimisation run on the real engine: progress, copies before change, stop, restore.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dispatch.h"
#include "tools/optimise.h"
#include "work_test_support.h"

using namespace entrytools;
using namespace toolstest;

namespace {

// Sets up the program folder, the engine library and the dispatcher for one test and collects what
// the run reports. Its callbacks arrive through loop, so nothing is recorded until the test runs
// the loop. Declare it before the OptimiseRun, so that the run is destroyed first.
struct Bench {
  testkit::ProgramFolder dir;
  platform::LoopDispatcher loop;
  std::vector<int> bar;
  std::vector<std::string> labels;
  int finished = 0;
  Bench() {
    dir.AddLibrary("JpegBmpKit.dll");
    platform::SetProgramFolder(dir.Path());
    platform::SetUiDispatcher(&loop);
    ns_DIGITAL_IMG_CUT::ResetDigitalImgModule();
  }
  // The folder and dispatcher are process-wide. They are put back here because loop dies with the
  // bench and a later test would otherwise hold a dangling pointer. The engine module is reset
  // while both are still set.
  ~Bench() {
    ns_DIGITAL_IMG_CUT::ResetDigitalImgModule();
    platform::SetUiDispatcher(nullptr);
    platform::SetProgramFolder("");
  }
  // The callbacks hold a pointer to this bench, so it must outlive the run's use of them.
  void Attach(OptimiseRun& run) {
    run.barPosition = [this](int p) { bar.push_back(p); };
    run.label = [this](const std::string& t) { labels.push_back(t); };
    run.finished = [this] { ++finished; };
  }
  std::string Bytes(const std::string& rel) {
    std::ifstream in(dir.File(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

OptimiseOptions Contrast() {
  OptimiseOptions o;
  o.contrastAdjust = 1;
  o.autoContrast = 0;
  o.lightness = 30;
  o.brightness = 35;
  return o;
}

}  // namespace

TEST(Optimise, ThreePhotosAreCopiedThenOptimisedWithTheBarAt33And66) {
  Bench t;
  for (const char* n : {"a.b.jpg", "c.jpg", "x.JPG"}) WriteJpeg(t.dir.File(std::string("SavePic/") + n), Photo(90, 120, 3));
  const std::string before = t.Bytes("SavePic/c.jpg");
  OptimiseRun run(t.dir.Path());
  t.Attach(run);
  ASSERT_TRUE(run.Start(Contrast()));
  ASSERT_TRUE(t.loop.RunUntil([&] { return t.finished > 0; }, std::chrono::seconds(60)));
  // The worker is joined before the files are compared, so nothing can still be writing them.
  run.StopAndJoin();
  // The bar shows whole percentages rounded down: 1/3 gives 33, 2/3 gives 66, and the last photo
  // gives 100.
  EXPECT_EQ(t.bar, (std::vector<int>{0, 33, 66, 100}));
  EXPECT_EQ(t.labels.back(), kOptimiseDone);
  // The copy of x.JPG has its extension in lower case; the stem of a.b.jpg keeps its dot.
  EXPECT_EQ(Names(t.dir.File("SavePicBat")), (std::vector<std::string>{"a.b.jpg", "c.jpg", "x.jpg"}));
  EXPECT_EQ(t.Bytes("SavePicBat/c.jpg"), before);
  EXPECT_NE(t.Bytes("SavePic/c.jpg"), before) << "optimised in place";

  // The restore puts every copy back.
  std::vector<int> restoreBar;
  EXPECT_EQ(RestoreBackups(t.dir.Path(), [&](int p) { restoreBar.push_back(p); }), 3);
  EXPECT_EQ(restoreBar, (std::vector<int>{0, 33, 66, 100}));
  EXPECT_EQ(t.Bytes("SavePic/c.jpg"), before);
}

TEST(Optimise, StopAtOnceLeavesTheNextPhotoUntouched) {
  Bench t;
  WriteJpeg(t.dir.File("SavePic/a.jpg"), Photo(90, 120, 3));
  WriteJpeg(t.dir.File("SavePic/b.jpg"), Photo(90, 120, 4));
  const std::string before = t.Bytes("SavePic/a.jpg");
  OptimiseRun run(t.dir.Path());
  t.Attach(run);
  ASSERT_TRUE(run.Start(Contrast()));
  // The stop is requested before the loop has run once. Running() must be false at once, although
  // the worker still has to be joined.
  run.RequestStop();
  EXPECT_FALSE(run.Running());
  t.loop.RunUntil([&] { return !t.labels.empty(); }, std::chrono::seconds(30));
  run.StopAndJoin();
  ASSERT_FALSE(t.labels.empty());
  EXPECT_EQ(t.labels.front(), kOptimiseStopped);
  // A stopped run also ends with the bar at 100, so only the label tells it from a finished one.
  EXPECT_EQ(t.bar.back(), 100);
  EXPECT_EQ(t.Bytes("SavePic/a.jpg"), before);
  EXPECT_FALSE(fs::exists(t.dir.File("SavePicBat/a.jpg")));
}

TEST(Optimise, OwnerCanGoAwayDuringARun) {
  Bench t;
  for (int i = 0; i < 6; ++i) WriteJpeg(t.dir.File("SavePic/p" + std::to_string(i) + ".jpg"), Photo(90, 120, i));
  auto run = std::make_unique<OptimiseRun>(t.dir.Path());
  t.Attach(*run);
  ASSERT_TRUE(run->Start(Contrast()));
  t.loop.RunUntil([&] { return t.labels.size() >= 2; }, std::chrono::seconds(30));
  // At least two labels have arrived out of six photos, so the run is probably still busy when its
  // owner goes.
  run.reset();  // stops the engine and waits for its worker
  // Calls queued before the reset are delivered now, after the object is gone. They must not touch
  // it; the test passes by getting through this line.
  t.loop.RunPending();
  SUCCEED();
}

TEST(Optimise, BackupNamesAndNothingToRestore) {
  EXPECT_EQ(BackupName("a.b.jpg"), "a.b.jpg");
  EXPECT_EQ(BackupName("x.JPG"), "x.jpg");
  testkit::TempFolder dir;
  // Neither a backup folder nor a progress callback is given, and both must be tolerated.
  EXPECT_EQ(RestoreBackups(dir.Path(), {}), 0);
}
