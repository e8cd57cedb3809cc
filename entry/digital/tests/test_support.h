// test_support.h - temporary folders, program folders with the outside libraries, generated
// pictures and a progress recorder for the digital-photo tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "digital/digital_img.h"
#include "imaging/bitmap.h"
#include "picturefiles/picture.h"
#include "platform/dispatch.h"
#include "platform/paths.h"
#include "testkit/TestSupport.h"

namespace testsupport {

namespace fs = std::filesystem;

class TempDir : public testkit::TempFolder {
 public:
  TempDir() : testkit::TempFolder("digital-test") {}
  std::string Sub(const std::string& name) const {
    fs::create_directories(File(name));
    return File(name) + "/";
  }
};

inline std::string LibDir() { return testkit::LibraryDirectory(); }

using testkit::SourceRoot;

inline std::string DataFile(const std::string& name) { return testkit::TestPicture(name); }

// A program folder holding JpegBmpKit.dll, ff.dll (when asked) and res.dat; made the process's
// program folder while it lives.
class ProgramHome {
 public:
  explicit ProgramHome(bool withHeadCut = true) {
    fs::copy_file(LibDir() + "/libJpegBmpKit.so", dir_.File("libJpegBmpKit.so"));
    if (withHeadCut) {
      fs::copy_file(LibDir() + "/libff.so", dir_.File("libff.so"));
      fs::copy_file(HEADCUT_MODEL, dir_.File("res.dat"));
    }
    platform::SetProgramFolder(dir_.Path());
    ns_DIGITAL_IMG_CUT::ResetDigitalImgModule();
  }
  ~ProgramHome() {
    ns_DIGITAL_IMG_CUT::ResetDigitalImgModule();
    platform::SetProgramFolder("");
  }
  const TempDir& Dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
};

// A w x h picture filled by f(x, y) -> {blue, green, red}.
struct Bgr {
  uint8_t b, g, r;
};
inline void Fill(C24BitMap& bmp, int w, int h, const std::function<Bgr(int, int)>& f) {
  bmp.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Bgr c = f(x, y);
      bmp.SetPixel(x, y, c.b, c.g, c.r);
    }
}

inline picturefiles::Picture ToPicture(const C24BitMap& bmp) {
  picturefiles::Picture pic;
  pic.Resize(bmp.width, bmp.height);
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      const uint8_t* p = bmp.PixelAt(x, y);
      uint8_t* q = pic.Row(y) + x * 3;
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  return pic;
}

inline bool SaveJpeg(const C24BitMap& bmp, const std::string& path, int quality = 95) {
  return picturefiles::SaveJpeg(path, ToPicture(bmp), quality);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A plain photo: a light background with a skin-coloured oval.
inline void PlainPhoto(C24BitMap& bmp, int w, int h) {
  Fill(bmp, w, h, [&](int x, int y) {
    const double dx = (x - w / 2.0) / (w / 5.0), dy = (y - h / 2.5) / (h / 4.0);
    if (dx * dx + dy * dy < 1) return Bgr{120, 150, 210};
    return Bgr{230, 200, 180};
  });
}

struct Seen {
  int state, index, total, kind, done;
  std::string path;
  bool empty;
};

// The window side: keeps each record, names the result of each photo in outputFolder (name +
// outputExtension), and can stop the run at a photo or call a hook.
class Recorder : public ns_DIGITAL_IMG_CUT::ProgressReceiver {
 public:
  std::string outputFolder;
  std::string outputExtension = ".bmp";
  int stopAtIndex = -1;  // set stop at the state-0 record of this photo
  std::function<void(ns_DIGITAL_IMG_CUT::DigitalImgProgress*)> hook;
  uint32_t lastMessage = 0;

  void OnProgress(uint32_t message, ns_DIGITAL_IMG_CUT::DigitalImgProgress* r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lastMessage = message;
    seen_.push_back({r->state, r->index, r->total, r->kind, r->done, r->path, r->Empty()});
    if (r->param && r->state == 0 && r->index != r->total) {
      if (r->index == stopAtIndex) {
        r->param->stop = 1;
      } else if (!outputFolder.empty()) {
        std::string name = platform::FileNameOf(r->path);
        name = name.substr(0, name.rfind('.'));
        r->param->outputPath = outputFolder + name + outputExtension;
        outputs_.push_back(r->param->outputPath);
      }
    }
    if (hook) hook(r);
  }
  std::vector<Seen> Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<std::string> Outputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<std::string> outputs_;
};

// The UI thread of a test: this thread runs the loop until the engine's run ends.
class UiLoop {
 public:
  UiLoop() { platform::SetUiDispatcher(&loop_); }
  ~UiLoop() { platform::SetUiDispatcher(nullptr); }
  bool RunUntilIdle(const ns_DIGITAL_IMG_CUT::CDigitalImg& engine, int timeoutMs = 60000) {
    const bool ended =
        loop_.RunUntil([&] { return !engine.Running(); }, std::chrono::milliseconds(timeoutMs));
    loop_.RunPending();
    return ended;
  }
  platform::LoopDispatcher& Loop() { return loop_; }

 private:
  platform::LoopDispatcher loop_;
};

}  // namespace testsupport
