// Speed of the digital-photo engine: a folder cut of 30 camera photos (640 x 853, made from the
// test portraits) in each head mode. Reports the median time per photo (from its state-0 to its
// state-1 record); the head cut's pacing is switched off, so the figures are the work itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "digital/digital_img.h"
#include "imaging/bitmap.h"
#include "picturefiles/picture.h"
#include "platform/dispatch.h"
#include "platform/paths.h"

namespace {

using namespace ns_DIGITAL_IMG_CUT;
namespace fs = std::filesystem;

// The portraits are reused in turn for these: 30 photos over four portraits give the first two 8
// photos and the last two 7.
constexpr int kPhotos = 30;

// Time still runs on the real steady clock, so what the engine measures stays true, but a sleep
// asked for through this clock returns at once and adds nothing to the figures.
class NoPause : public DigitalClock {
 public:
  int64_t TickMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepMs(int64_t) override {}
};

// The face box is in pixels of the source file. CameraPhoto reads it for .pgm files alone, so the
// zeros of the colour portrait are not used; a .pgm entry needs faceRight > faceLeft and chinY >
// faceTop, because half of each span is a divisor there.
struct Portrait {
  const char* file;
  int faceLeft, faceTop, faceRight, chinY;
};
const Portrait kPortraits[] = {
    {"astronaut_portrait.jpg", 0, 0, 0, 0},
    {"orl_s1.pgm", 11, 15, 82, 108},
    {"orl_s3.pgm", 12, 22, 85, 108},
    {"orl_s4.pgm", 9, 19, 81, 104},
};

// The portrait scaled to 400 px wide in the lower middle of a 640 x 853 plain wall; a grey
// portrait gets the skin tone on its face ellipse.
picturefiles::Picture CameraPhoto(const Portrait& portrait) {
  picturefiles::Picture src, photo;
  picturefiles::LoadPicture(std::string(DIGITAL_BENCH_DATA) + "/" + portrait.file, src);
  const bool grey = std::string(portrait.file).find(".pgm") != std::string::npos;
  const int w = 640, h = 853, pw = 400, ox = 120, oy = h / 8;
  photo.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = photo.Row(y) + x * 3;
      // Both axes scale by src.width / pw, which keeps the aspect ratio. With a source 92 px wide,
      // x = 320 gives u = 200 * 92 / 400 = 46.
      const int u = (x - ox) * src.width / pw;
      // Rows past the end of the source repeat its last row, so the body runs down to the lower
      // edge of the photo.
      const int v = std::min((y - oy) * src.width / pw, src.height - 1);
      // Left of and above the portrait u or v can be negative; this test must come before they
      // index the source.
      if (x < ox || y < oy || u >= src.width) {
        q[0] = grey ? 210 : 215, q[1] = grey ? 140 : 205, q[2] = grey ? 90 : 195;
        continue;
      }
      const uint8_t* p = src.Row(v) + u * 3;
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
      if (!grey) continue;
      // For orl_s1.pgm the half axes are 35.5 and 46.5, which puts the centre of the ellipse at
      // (46.5, 61.5).
      const double rx = (portrait.faceRight - portrait.faceLeft) / 2.0;
      const double ry = (portrait.chinY - portrait.faceTop) / 2.0;
      const double dx = (u - portrait.faceLeft - rx) / rx, dy = (v - portrait.faceTop - ry) / ry;
      if (dx * dx + dy * dy <= 1) {
        // Blue, green and red all derive from the one grey value: 200 becomes 110, 150, 220. Red
        // would pass 255 from grey 232 on, hence the cap.
        q[0] = uint8_t(p[0] * 0.55);
        q[1] = uint8_t(p[0] * 0.75);
        q[2] = uint8_t(std::min(255.0, p[0] * 1.1));
      }
    }
  return photo;
}

// One start time serves all photos, so the engine has to report a photo's finish before the next
// one starts.
class Timer : public ProgressReceiver {
 public:
  std::string outputFolder;
  std::vector<double> perPhoto;
  int done = 0;
  void OnProgress(uint32_t, DigitalImgProgress* r) override {
    const auto now = std::chrono::steady_clock::now();
    if (r->state == kStateAbout && r->param) {
      start_ = now;
      const std::string name = platform::FileNameOf(r->path);
      // The start record is also where the output file is named: "photo100.jpg" goes to
      // outputFolder + "photo100.jpg". The folder must end in a slash.
      r->param->outputPath = outputFolder + name.substr(0, name.rfind('.')) + ".jpg";
    } else if (r->state == kStateFinished) {
      perPhoto.push_back(std::chrono::duration<double, std::milli>(now - start_).count());
      done += r->done;
    }
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

struct Fixture {
  std::string root, home, photos;
  Fixture() {
    std::random_device rd;
    root = (fs::temp_directory_path() / ("digital-bench-" + std::to_string(rd()))).string();
    home = root + "/home";
    photos = root + "/photos/";
    fs::create_directories(home);
    fs::create_directories(photos);
    fs::copy_file(std::string(DIGITAL_BENCH_LIB_DIR) + "/libJpegBmpKit.so", home + "/libJpegBmpKit.so");
    fs::copy_file(std::string(DIGITAL_BENCH_LIB_DIR) + "/libff.so", home + "/libff.so");
    fs::copy_file(DIGITAL_BENCH_MODEL, home + "/res.dat");
    for (int i = 0; i < kPhotos; ++i) {
      // Numbering from 100 keeps the names equally long, so sorting by name is also sorting by
      // number.
      const picturefiles::Picture photo = CameraPhoto(kPortraits[i % std::size(kPortraits)]);
      picturefiles::SaveJpeg(photos + "photo" + std::to_string(100 + i) + ".jpg", photo, 92);
    }
  }
  ~Fixture() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on first use and shared by the three head modes, so the photos are made once and outside
// the timed loop.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_FolderCut(benchmark::State& state) {
  const int mode = int(state.range(0));
  Fixture& f = TheFixture();
  platform::SetProgramFolder(f.home);
  NoPause clock;
  SetDigitalClock(&clock);
  platform::LoopDispatcher loop;
  platform::SetUiDispatcher(&loop);
  std::vector<double> all;
  int done = 0, photos = 0;
  for (auto _ : state) {
    // Declared before the engine, so it is destroyed after it and the receiver outlives its
    // sender.
    Timer timer;
    timer.outputFolder = f.root + "/out" + std::to_string(mode) + "/";
    fs::create_directories(timer.outputFolder);
    CDigitalImg engine;
    DigitalImgParam p;
    p.notifyWindow = &timer;
    p.message = WM_CUT_PROGRESS;
    p.sourcePath = f.photos;
    p.inputKind = kKindJpg;
    p.outputKind = kOutputJpeg;
    p.rotation = 3;
    p.headMode = mode;
    const double box[3] = {2.2, 3.08, 0.3};
    // Mode 2 takes the ratios 2.0, 0.5, 0.5; the other modes take those of box.
    for (int i = 0; i < 3; ++i) p.boxRatios[i] = mode == 2 ? (i == 0 ? 2.0 : 0.5) : box[i];
    p.eyeRatios[0] = 3.66f, p.eyeRatios[1] = 2.30f, p.eyeRatios[2] = 2.80f;
    p.quality = 100;
    p.outWidth = 237;
    p.outHeight = 330;
    engine.SetParam(&p);
    engine.StartCut(10000);
    // StartCut does not wait for the folder to be done: this loop runs until the engine stops, for
    // ten minutes at most.
    loop.RunUntil([&] { return !engine.Running(); }, std::chrono::minutes(10));
    all.insert(all.end(), timer.perPhoto.begin(), timer.perPhoto.end());
    done += timer.done;
    photos += int(timer.perPhoto.size());
  }
  std::sort(all.begin(), all.end());
  // With 30 times this is the 16th smallest, the upper of the two middle ones.
  state.counters["median_ms_per_photo"] = all.empty() ? 0 : all[all.size() / 2];
  state.counters["photos_cut"] = photos ? double(done) / photos : 0;
  // The loop and the clock are locals of this function, so the global pointers to them must be
  // cleared before it returns.
  platform::SetUiDispatcher(nullptr);
  SetDigitalClock(nullptr);
}
BENCHMARK(BM_FolderCut)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
