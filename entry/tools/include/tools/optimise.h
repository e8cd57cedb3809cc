// optimise.h - the batch optimisation of the finished photos (SavePic) as the photo optimisation
// tab runs it: the options, the run on the digital-photo engine, the copy of each photo taken just
// before it is changed (SavePicBat), the stop, and the restore of those copies.
//
// Index
//   OptimiseOptions   the thirteen options in the order of the engine's parameter block
//   OptimiseRun       Start / RequestStop / Running / StopAndJoin; OnProgress (the engine's records)
//   BackupName        the name of a photo's copy in SavePicBat
//   RestoreBackups    every copy of SavePicBat back into SavePic
//
// Notes
//  1. The engine sends each record on the UI thread and waits; OnProgress then writes the output
//     path and the stop field of the parameter block, which the engine reads after the call.
//  2. Each report goes to the view through the callbacks (UI thread): the bar position, the label
//     text, and the end of the run (after which the view shows the changed photos).
//  3. RequestStop returns the run to idle at once; the engine ends at the next photo it announces,
//     which is neither copied nor changed. StopAndJoin stops the engine and waits for its worker,
//     so the owner can go away while a run is in progress (a closing dialog).
//  4. A photo whose copy cannot be made is left as it is: the engine is not given an output path
//     for it, so nothing that has no copy is ever changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "digital/digital_img.h"

namespace entrytools {

struct OptimiseOptions {
  int bgReplace = 0;
  int bgGradient = 0;
  int shadeSteps = 8;
  int similarity = 50;
  int bgColour = 0xFF8080;
  int blurEdge = 1;
  int blurWidth = 4;
  int contrastAdjust = 0;
  int autoContrast = 1;
  int lightness = -10;
  int brightness = 20;
  int whiteNoOptimize = 0;
  int greyTolerance = 1;
};

inline constexpr char kOptimiseDone[] = "优化完成.";
inline constexpr char kOptimiseStopped[] = "已停止优化.";

class OptimiseRun : public ns_DIGITAL_IMG_CUT::ProgressReceiver {
 public:
  explicit OptimiseRun(std::string programFolder);
  ~OptimiseRun() override;

  std::function<void(int)> barPosition;            // 0..100
  std::function<void(const std::string&)> label;    // UTF-8
  std::function<void()> finished;                   // the run is through (or was stopped)

  bool Start(const OptimiseOptions& options);
  void RequestStop() { stopRequested_ = true; running_ = false; }
  bool Running() const { return running_; }
  void StopAndJoin();

  void OnProgress(uint32_t message, ns_DIGITAL_IMG_CUT::DigitalImgProgress* record) override;

 private:
  void Finish();

  std::string folder_;
  ns_DIGITAL_IMG_CUT::DigitalImgParam param_;
  std::unique_ptr<ns_DIGITAL_IMG_CUT::CDigitalImg> engine_;
  bool running_ = false;
  bool stopRequested_ = false;
  int position_ = 0;
};

// A photo's name up to and including its last dot, then "jpg" ("x.JPG" -> "x.jpg").
std::string BackupName(const std::string& name);

// Copies every "*.jpg" of SavePicBat into SavePic (replacing), calling progress(percent) after each;
// returns the number of copies found (0: nothing to restore).
int RestoreBackups(const std::string& programFolder, const std::function<void(int)>& progress);

}  // namespace entrytools
