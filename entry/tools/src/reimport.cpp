// reimport.cpp - rejected photos taken back into the work folders.
#include "tools/reimport.h"

#include <filesystem>

#include "digital/digital_img.h"
#include "imaging/file_enum.h"
#include "platform/dispatch.h"
#include "platform/paths.h"

namespace entrytools {
namespace {

namespace fs = std::filesystem;

// Takes rejected photos back into the work folders on a worker thread: each is copied to PicCut
// under a free name, and the engine then makes the finished photo in SavePic from the rejected
// file. Start launches Work, and Join waits for it. Work reports through the UI dispatcher rather
// than calling the callbacks directly, and those calls hold a pointer to the run, so it must
// outlive them.
std::string RejectedPattern(const std::string& sourceFolder) {
  return platform::JoinPath(sourceFolder, kRejectedFolder) + "/*.jpg";
}

bool CopyOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

int RejectedPhotoCount(const std::string& sourceFolder) {
  CFileEnum list;
  return list.Search(RejectedPattern(sourceFolder));
}

// A name is free only if neither folder has it, so the cut and the finished photo can share it. If
// "a.jpg" is taken, "a_1.jpg" is tried, then "a_2.jpg" and so on.
std::string FreeName(const std::string& folder, const std::string& name) {
  auto taken = [&](const std::string& n) {
    return platform::FileExists(platform::JoinPath(folder, "PicCut/" + n)) ||
           platform::FileExists(platform::JoinPath(folder, "SavePic/" + n));
  };
  if (!taken(name)) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 1;; ++n) {
    const std::string candidate = stem + "_" + std::to_string(n) + ext;
    if (!taken(candidate)) return candidate;
  }
}

bool ReimportRun::Start(const std::string& programFolder, const std::string& sourceFolder,
                        const ReimportSettings& settings) {
  // The earlier worker must be joined first, because assigning to a joinable std::thread ends the
  // program. Resetting stop_ before the join would also cancel a stop still meant for that worker.
  Join();
  stop_ = false;
  imported_ = 0;
  worker_ = std::thread(&ReimportRun::Work, this, programFolder, sourceFolder, settings);
  return true;
}

void ReimportRun::Join() {
  if (worker_.joinable()) worker_.join();
}

// The parameters are taken by value, so the worker does not depend on the caller's strings after
// Start has returned.
void ReimportRun::Work(std::string folder, std::string source, ReimportSettings settings) {
  auto ui = [](std::function<void()> call) { platform::UiDispatcher().Send(std::move(call)); };
  CFileEnum list;
  const int count = list.Search(RejectedPattern(source));
  if (count <= 0) {
    ui([this] {
      if (progress) progress(100);
      // -1 tells the listener that no rejected photo was found; a finished run and a stopped one
      // both report 0.
      if (finished) finished(-1);
    });
    return;
  }
  platform::MakeDirectories(platform::JoinPath(folder, "PicCut"));
  platform::MakeDirectories(platform::JoinPath(folder, "SavePic"));
  ns_DIGITAL_IMG_CUT::CDigitalImg engine;
  int done = 0;
  for (const std::string& path : list.Names()) {
    const std::string original = platform::FileNameOf(path);
    ui([this, original] {
      if (label) label("正在导入" + original + "...");
    });
    const std::string name = FreeName(folder, original);
    const std::string cut = platform::JoinPath(folder, "PicCut/" + name);
    const std::string finishedPath = platform::JoinPath(folder, "SavePic/" + name);
    if (CopyOver(path, cut)) {
      ns_DIGITAL_IMG_CUT::DigitalImgParam p;
      // The engine is given GBK paths, while the file calls in this function use the UTF-8 ones.
      p.sourcePath = platform::Utf8PathToGbk(path);
      p.inputKind = ns_DIGITAL_IMG_CUT::kKindJpg;
      p.outputKind = ns_DIGITAL_IMG_CUT::kOutputJpeg;
      p.rotation = 3;
      p.outputPath = platform::Utf8PathToGbk(finishedPath);
      p.headMode = 2;
      for (int i = 0; i < 3; ++i) p.boxRatios[i] = settings.boxRatios[i];
      p.quality = 100;
      p.outWidth = settings.photoWidth;
      p.outHeight = settings.photoHeight;
      // If the engine fails, the plain copy is used as the finished photo, and the photo still
      // counts as imported.
      if (!engine.CutOne(&p, settings.hourlyLimit)) CopyOver(cut, finishedPath);
      ++imported_;
    }
    ++done;
    const int position = done * 100 / count;
    ui([this, position] {
      if (progress) progress(position);
    });
    // The stop is looked at only after a photo is done, so no photo is left half imported by it.
    if (stop_) {
      ui([this] {
        if (finished) finished(0);
      });
      return;
    }
  }
  ui([this] {
    if (progress) progress(100);
    if (finished) finished(0);
  });
}

}  // namespace entrytools
