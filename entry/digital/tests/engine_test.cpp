// Tests of the digital-photo engine: the folder cut's records, stop, pacing, display copies,
// the single cut, and the lifetime of its worker.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "digital/digital_img.h"
#include "face/face_search.h"
#include "face/head_crop.h"
#include "imaging/resample.h"
#include "test_support.h"

namespace {

using namespace ns_DIGITAL_IMG_CUT;
using testsupport::ProgramHome;
using testsupport::Recorder;
using testsupport::Seen;
using testsupport::TempDir;
using testsupport::UiLoop;

// A folder of n plain JPEG (or BMP) photos p0.jpg, p1.jpg, ...
std::string PhotoFolder(const TempDir& dir, int n, bool jpeg = true, int w = 120, int h = 160) {
  // A second call with the same dir adds to the same folder, which the empty-folder case uses to
  // put a BMP there.
  const std::string folder = dir.Sub("photos");
  C24BitMap photo;
  testsupport::PlainPhoto(photo, w, h);
  for (int i = 0; i < n; ++i) {
    const std::string name = folder + "p" + std::to_string(i) + (jpeg ? ".jpg" : ".bmp");
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(jpeg ? testsupport::SaveJpeg(photo, name) : photo.SaveToFile(name));
  }
  return folder;
}

DigitalImgParam CutParam(Recorder& receiver, const std::string& folder, int mode) {
  DigitalImgParam p;
  // The parameters hold a bare pointer to the receiver, so the receiver has to outlive the run.
  p.notifyWindow = &receiver;
  p.message = WM_CUT_PROGRESS;
  p.sourcePath = folder;
  p.inputKind = kKindJpg;
  p.outputKind = kOutputKeep;
  p.rotation = 3;
  p.headMode = mode;
  p.boxRatios[0] = 2.2;
  p.boxRatios[1] = 3.08;
  p.boxRatios[2] = 0.3;
  // Zero eye ratios serve the tests of modes 1 and 2; the tests that cut with mode 0 put
  // kDefaultEyeRatios here first.
  for (int i = 0; i < 3; ++i) p.eyeRatios[i] = 0;
  p.quality = 100;
  p.outWidth = 90;
  p.outHeight = 120;
  p.ffOption = 1;
  return p;
}

// A clock whose tick moves 100 ms at every reading and that keeps the pauses asked of it.
class StepClock : public DigitalClock {
 public:
  // Two successive readings are 100 ms apart whatever the real time, so work timed by one reading
  // before and one after seems to last exactly 100 ms.
  int64_t TickMs() override { return now_ += 100; }
  void SleepMs(int64_t ms) override {
    // The engine's worker may add a pause while the test thread reads the list, hence the lock and
    // the copy returned by Sleeps. No real waiting takes place, which keeps the test quick.
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.push_back(ms);
  }
  std::vector<int64_t> Sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

 private:
  std::atomic<int64_t> now_{0};
  std::mutex mutex_;
  std::vector<int64_t> sleeps_;
};

std::vector<std::pair<int, int>> StatesAndIndices(const std::vector<Seen>& seen) {
  std::vector<std::pair<int, int>> out;
  for (const Seen& s : seen) out.emplace_back(s.state, s.index);
  return out;
}

TEST(DigitalCut, FolderCutSendsThreeRecordsPerPhotoAndEndsAtTheTotal) {
  ProgramHome home;
  struct Case {
    uint8_t outputKind;
    std::string magic;
  };
  for (const Case& c : {Case{kOutputKeep, "BM"}, Case{kOutputJpeg, "\xFF\xD8"}}) {
    TempDir dir;
    const std::string folder = PhotoFolder(dir, 3);
    Recorder receiver;
    receiver.outputFolder = dir.Sub("out");
    std::vector<int> bar;
    receiver.hook = [&](DigitalImgProgress* r) {
      // The finished record of the last photo has index equal to total and is left out, as it
      // marks the end of the run: 1 * 100 / 3 = 33 and 2 * 100 / 3 = 66 remain.
      if (r->state == kStateFinished && r->index != r->total) bar.push_back(r->index * 100 / r->total);
    };
    // The worker's records are handled while RunUntilIdle serves this loop. The engine is declared
    // after the loop and the receiver, so it is destroyed before them.
    UiLoop ui;
    CDigitalImg engine;
    ASSERT_TRUE(engine.ImageKitBound());
    DigitalImgParam p = CutParam(receiver, folder, 1);
    p.outputKind = c.outputKind;
    engine.SetParam(&p);
    ASSERT_TRUE(engine.StartCut(10000));
    ASSERT_TRUE(ui.RunUntilIdle(engine));

    const auto seen = receiver.Records();
    // Photo i gives state 0 with index i, state 2 with index i, then state 1 with index i + 1,
    // because the finished record counts the photos done.
    EXPECT_EQ(StatesAndIndices(seen),
              (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {1, 1}, {0, 1}, {2, 1}, {1, 2},
                                                {0, 2}, {2, 2}, {1, 3}}));
    EXPECT_EQ(bar, (std::vector<int>{33, 66}));
    EXPECT_EQ(receiver.lastMessage, WM_CUT_PROGRESS);
    for (const Seen& s : seen) {
      EXPECT_EQ(s.total, 3);
      EXPECT_EQ(s.kind, kKindJpg);
      if (s.state == kStateCutting) {
        // While a photo is being cut the record names the temporary bitmap in the program's home,
        // not the photo, and the path is in GBK.
        EXPECT_EQ(s.path, platform::Utf8PathToGbk(home.File("cuttempbmpfile.bmp")));
      } else {
        // Subtracting the state undoes the count in the finished record: state 1 with index 2
        // belongs to p1.jpg, and so does state 0 with index 1.
        EXPECT_EQ(s.path, folder + "p" + std::to_string(s.index - s.state) + ".jpg");
      }
      if (s.state == kStateFinished) {
        EXPECT_EQ(s.done, 1);
      }
    }
    ASSERT_EQ(receiver.Outputs().size(), 3u);
    // kOutputKeep gives BMP data even though the source is a JPEG; kOutputJpeg gives a file with
    // the JPEG start marker.
    for (const std::string& out : receiver.Outputs())
      EXPECT_EQ(testsupport::ReadBytes(out).substr(0, c.magic.size()), c.magic) << out;
    EXPECT_FALSE(testsupport::fs::exists(home.File("cuttempbmpfile.bmp")));
    EXPECT_FALSE(testsupport::fs::exists(home.File("srcresamplepic.bmp")));
  }
}

TEST(DigitalCut, EmptyFolderStopAndStopRequest) {
  ProgramHome home;
  struct Case {
    const char* name;
    int photos;
    // The value -1 matches no photo, so in those cases the receiver never asks for a stop.
    int stopAtIndex;      // the receiver sets stop at this photo's state-0 record
    bool engineStop;      // the engine's Stop during the first photo's cut
    std::vector<std::pair<int, int>> want;
  };
  // A stop set by the receiver at a state-0 record ends the run before that photo is cut. An
  // engine stop during the first cut lets that photo finish, and the next photo's state-0 record
  // still goes out before the run ends.
  const std::vector<Case> cases = {
      {"empty", 0, -1, false, {{0, 0}}},
      {"receiver stops at the second photo", 3, 1, false, {{0, 0}, {2, 0}, {1, 1}, {0, 1}}},
      {"receiver stops at once", 2, 0, false, {{0, 0}}},
      {"engine stop", 3, -1, true, {{0, 0}, {2, 0}, {1, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = PhotoFolder(dir, c.photos);
    if (c.photos == 0) PhotoFolder(dir, 1, false);  // a BMP is not what the cut asks for
    Recorder receiver;
    receiver.outputFolder = dir.Sub("out");
    receiver.stopAtIndex = c.stopAtIndex;
    UiLoop ui;
    CDigitalImg engine;
    if (c.engineStop) {
      receiver.hook = [&](DigitalImgProgress* r) {
        if (r->state == kStateCutting) engine.Stop();
      };
    }
    DigitalImgParam p = CutParam(receiver, folder, 1);
    engine.SetParam(&p);
    ASSERT_TRUE(engine.StartCut(10000));
    ASSERT_TRUE(ui.RunUntilIdle(engine));
    const auto seen = receiver.Records();
    EXPECT_EQ(StatesAndIndices(seen), c.want);
    if (c.photos == 0) {
      ASSERT_EQ(seen.size(), 1u);
      // An empty folder still sends one record, marked as empty, so the receiver learns that the
      // run is over.
      EXPECT_TRUE(seen[0].empty);
    }
    EXPECT_FALSE(testsupport::fs::exists(home.File("cuttempbmpfile.bmp")));
  }
}

TEST(DigitalCut, BothKindsNumberOnAcrossThePasses) {
  ProgramHome home;
  TempDir dir;
  const std::string folder = PhotoFolder(dir, 2);
  C24BitMap photo;
  testsupport::PlainPhoto(photo, 120, 160);
  ASSERT_TRUE(photo.SaveToFile(folder + "q.bmp"));
  Recorder receiver;
  receiver.outputFolder = dir.Sub("out");
  UiLoop ui;
  CDigitalImg engine;
  DigitalImgParam p = CutParam(receiver, folder, 1);
  p.inputKind = kKindBmp | kKindJpg;
  engine.SetParam(&p);
  ASSERT_TRUE(engine.StartCut(10000));
  ASSERT_TRUE(ui.RunUntilIdle(engine));
  std::vector<std::pair<int, int>> finished;
  for (const Seen& s : receiver.Records())
    if (s.state == kStateFinished) finished.emplace_back(s.kind, s.index);
  // The BMP pass comes first and the JPEG pass goes on from its count, so q.bmp is 1 and the two
  // JPEGs are 2 and 3. The total covers both kinds from the start of the numbering to its end.
  EXPECT_EQ(finished, (std::vector<std::pair<int, int>>{{kKindBmp, 1}, {kKindJpg, 2}, {kKindJpg, 3}}));
  EXPECT_EQ(receiver.Records().back().total, 3);
}

TEST(DigitalCut, ModeTwoIsPacedAndShownFromAShrunkCopy) {
  ProgramHome home;
  StepClock clock;
  // The clock is a local object set globally, so it has to be taken out again at the end of the
  // test.
  SetDigitalClock(&clock);
  struct Case {
    bool group;
    int shownWidth;
    size_t records;
  };
  // The folder run cuts two photos and sends 2 * 3 = 6 records; the group run is given a single
  // file and sends 3. Dividing records by 3 below therefore gives the number of photos.
  for (const Case c : {Case{false, 300, 6}, Case{true, 1000, 3}}) {
    SCOPED_TRACE(c.group);
    TempDir dir;
    const std::string folder = PhotoFolder(dir, 2, true, 1200, 900);
    Recorder receiver;
    receiver.outputFolder = dir.Sub("out");
    std::vector<int> shown;
    receiver.hook = [&](DigitalImgProgress* r) {
      int w = 0, h = 0;
      // The size is read inside the hook because the bitmap is temporary and may be gone once the
      // run goes on.
      if (r->state == kStateCutting && GetBmpFileSize(platform::GbkPathToUtf8(r->path), w, h))
        shown.push_back(w);
    };
    UiLoop ui;
    CDigitalImg engine;
    ASSERT_TRUE(engine.HeadCutBound());
    DigitalImgParam p = CutParam(receiver, folder, 2);
    if (c.group) {
      p.multiPhoto = 1;
      p.sourcePath = folder + "p0.jpg";
    }
    // Both cases share one clock, so the pauses already kept are counted first and skipped in the
    // comparison.
    const size_t before = clock.Sleeps().size();
    engine.SetParam(&p);
    ASSERT_TRUE(engine.StartCut(10000));
    ASSERT_TRUE(ui.RunUntilIdle(engine));
    const auto seen = receiver.Records();
    ASSERT_EQ(seen.size(), c.records);
    EXPECT_EQ(seen.back().index, seen.back().total);
    EXPECT_EQ(seen.back().done, 0);  // no face in a plain photo: the head cut fails
    EXPECT_EQ(shown, std::vector<int>(c.records / 3, c.shownWidth));
    // Every head cut "took" 100 ms of the 760 ms pace.
    const auto sleeps = clock.Sleeps();
    // The head cut uses up 100 ms of the 760 ms pace, which leaves a pause of 660 ms for each
    // photo.
    EXPECT_EQ(std::vector<int64_t>(sleeps.begin() + long(before), sleeps.end()),
              std::vector<int64_t>(c.records / 3, 660));
  }
  // The single cut's pace is no pause at this limit.
  TempDir dir;
  const std::string folder = PhotoFolder(dir, 1, true, 1200, 900);
  Recorder receiver;
  CDigitalImg engine;
  DigitalImgParam p = CutParam(receiver, folder, 2);
  p.sourcePath = folder + "p0.jpg";
  p.outputPath = dir.File("one.bmp");
  const size_t before = clock.Sleeps().size();
  EXPECT_FALSE(engine.CutOne(&p, 10000));
  EXPECT_EQ(clock.Sleeps().size(), before);
  SetDigitalClock(nullptr);
}

TEST(DigitalCut, CutOneRefusesConvertsAndNeverReusesAPhoto) {
  ProgramHome home;
  TempDir dir;
  // A real portrait, as a JPEG and as an 8-bit grey BMP.
  picturefiles::Picture portrait;
  ASSERT_TRUE(picturefiles::LoadPicture(testsupport::DataFile("astronaut_portrait.jpg"), portrait));
  const std::string jpeg = dir.File("face.jpg");
  ASSERT_TRUE(picturefiles::SaveJpeg(jpeg, portrait, 95));
  C24BitMap colour;
  // The lambda writes the portrait as a 24-bit BMP and hands over its path, since C24BitMap is
  // loaded from a file here.
  ASSERT_TRUE(colour.LoadFromFile([&] {
    const std::string bmp = dir.File("face24.bmp");
    EXPECT_TRUE(picturefiles::SaveBmp24(bmp, portrait));
    return bmp;
  }()));
  C256BitMap grey;
  GrayWeighted(colour, grey);
  const std::string grey8 = dir.File("face8.bmp");
  ASSERT_TRUE(grey.SaveToFile(grey8));

  struct Case {
    const char* name;
    std::string source;
    uint8_t kind;
    int mode;
    bool result;
  };
  // The order matters: the case without a source follows two successful cuts, so a photo kept from
  // them would wrongly turn its failure into a success.
  const std::vector<Case> cases = {
      {"jpeg, eyes", jpeg, kKindJpg, 0, true},
      {"8-bit bmp, eyes", grey8, kKindBmp, 0, true},
      {"after a photo, no source", "", kKindJpg, 0, false},
      {"box ratios", jpeg, kKindJpg, 1, false},
      {"no kind", jpeg, 0, 0, false},
      {"missing photo", dir.File("none.jpg"), kKindJpg, 0, false},
  };
  Recorder receiver;
  // One engine serves all the cases, so state left by one cut would show in the next.
  CDigitalImg engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DigitalImgParam p = CutParam(receiver, "", c.mode);
    for (int i = 0; i < 3; ++i) p.eyeRatios[i] = kDefaultEyeRatios[i];
    p.sourcePath = c.source;
    p.inputKind = c.kind;
    // A file for each case keeps an earlier result from passing as the result of a cut that
    // failed.
    p.outputPath = dir.File(std::string(c.name) + ".jpg");
    EXPECT_EQ(engine.CutOne(&p, 10000), c.result);
    C24BitMap result;
    EXPECT_EQ(result.LoadFromFile(p.outputPath), c.result);  // BMP data whatever the name
    if (c.result) {
      EXPECT_GT(result.width, 40);
      EXPECT_LT(result.width, portrait.width);
    }
    EXPECT_FALSE(testsupport::fs::exists(home.File("cuttempbmpfile.bmp")));
    EXPECT_FALSE(testsupport::fs::exists(home.File("_FIND_EYE_TEMP.bmp")));
  }
  // The single cut reports by its return value alone, even though the parameters name a receiver.
  EXPECT_TRUE(receiver.Records().empty());
}

TEST(DigitalCut, TaggedSingleCutsSideBySideGiveThePlainCutsBytes) {
  ProgramHome home;
  TempDir dir;
  picturefiles::Picture portrait;
  ASSERT_TRUE(picturefiles::LoadPicture(testsupport::DataFile("astronaut_portrait.jpg"), portrait));
  const std::string jpeg = dir.File("face.jpg");
  ASSERT_TRUE(picturefiles::SaveJpeg(jpeg, portrait, 95));
  Recorder receiver;
  auto cut = [&](const std::string& out, const std::string& tag) {
    CDigitalImg engine;
    DigitalImgParam p = CutParam(receiver, "", 0);
    for (int i = 0; i < 3; ++i) p.eyeRatios[i] = kDefaultEyeRatios[i];
    p.sourcePath = jpeg;
    p.outputPath = dir.File(out);
    // Each search of these cuts starts from the same state of its thread's generator.
    FaceRandom::ForThisThread().Reset(FaceRandom::SeededState());
    return engine.CutOne(&p, 10000, tag);
  };
  ASSERT_TRUE(cut("plain.jpg", ""));
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  // The number k is captured by value, because the loop changes it while the threads are already
  // running.
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      if (cut("tagged" + std::to_string(k) + ".jpg", "-w" + std::to_string(k))) ++made;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(made, 4);
  const std::string plain = testsupport::ReadBytes(dir.File("plain.jpg"));
  // Unreadable files could compare equal as empty strings, so the reference must have content.
  ASSERT_FALSE(plain.empty());
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(testsupport::ReadBytes(dir.File("tagged" + std::to_string(k) + ".jpg")), plain) << k;
  // The outputs lie in another folder, so a name with the tag found here would be a working file
  // left behind.
  for (const auto& e : testsupport::fs::directory_iterator(home.Dir().Path()))
    EXPECT_EQ(e.path().filename().string().find("-w"), std::string::npos) << e.path();
}

TEST(DigitalCut, EngineGoingAwayStopsItsWorker) {
  ProgramHome home;
  TempDir dir;
  const std::string folder = PhotoFolder(dir, 3);
  Recorder receiver;
  receiver.outputFolder = dir.Sub("out");
  UiLoop ui;
  {
    CDigitalImg engine;
    DigitalImgParam p = CutParam(receiver, folder, 1);
    engine.SetParam(&p);
    ASSERT_TRUE(engine.StartCut(10000));
    ASSERT_FALSE(engine.StartCut(10000));  // one run at a time
    // The pause gives the worker time to reach its first record, so that the engine is destroyed
    // while the worker waits and not before it has begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Nobody serves the UI loop: the worker waits for its first record when the engine goes.
  }
  // The loop is served after the engine has gone: a record still queued must be dropped without
  // touching the engine or the receiver.
  ui.Loop().RunPending();  // the dropped record reaches nobody
  EXPECT_TRUE(receiver.Records().empty());
}

}  // namespace
