// DigitalRoad.h - photoentry's digital-photo road: a photo (or the folder it lies in) is opened,
// then the digital-photo engine head-crops every photo of its kind into "SavePic", and the
// engine's progress records are handled here: the result of each photo is named before it is
// cut, shown while it is cut, filed into "PicCut" and "SavePic", and moved into "空白或非脸照片"
// beside the photos when it fails the configured tests (no face, too small, background not
// white, black and white); a photo that already has the finished size is kept uncut.
//
//   DigitalView    what the window is told (UI thread); every call does nothing by default
//   DigitalRoad    the open and extract commands of the mode and the progress handling
//
// Notes
//  1. The engine works on a copy of the parameter block; its worker waits while a record is
//     handled here, which is the only writer of the block's outputPath and stop during a run.
//  2. Work files of the program folder, one photo at a time: "temprotate.bmp" (the opened photo,
//     turned, while the window shows it), "tempsmallbmp.bmp", "tempsamesizebmp.bmp",
//     "tempblackandwhitebmp.bmp". The white-background patches are measured in memory.
//  3. A finished photo always holds JPEG data: where the engine or a failed head cut left a BMP
//     under the ".jpg" name, it is converted.
//  4. Without JpegBmpKit.dll's ColorDegree the black-and-white test keeps the photo and the
//     problem report says so once per run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "digital/digital_img.h"
#include "road/SheetRoad.h"

namespace bindings {
class JpegBmpKitLibrary;
}

namespace road {

class DigitalView {
 public:
  virtual ~DigitalView() = default;
  virtual void DigitalOpening() {}
  // The opened photo (a 24-bit BMP, deleted when this returns) is to be shown.
  virtual void DigitalOpened(const std::string& /*workCopy*/) {}
  virtual void DigitalStatus(const std::string& /*textUtf8*/) {}
  virtual void DigitalShowing(const std::string& /*photo*/) {}  // the engine's working picture
  virtual void DigitalProgress(int /*percent*/) {}
  virtual void DigitalHidePanel() {}       // the repeat question was declined
  virtual void DigitalStarting() {}
  virtual void DigitalFinished(bool /*groupPhoto*/) {}  // the run is through (browse all unless group)
  virtual void DigitalUndone() {}
};

// What the digital-photo road reports of its last run; UI thread.
struct DigitalStatus {
  int headFailed = 0;  // photos whose head photo could not be made
  int undoCount = 0;
  int percent = 0;
};

class DigitalRoad : public SheetRoad, public ns_DIGITAL_IMG_CUT::ProgressReceiver {
 public:
  explicit DigitalRoad(std::string folder);
  ~DigitalRoad() override;

  void SetView(DigitalView* view) { view_ = view ? view : &noView_; }
  void SetMixKit(const bindings::JpegBmpKitLibrary* kit) { mixKit_ = kit; }
  // Told the faults of a run (the command line prints them).
  void SetProblemReport(std::function<void(const std::string&)> report) { problemReport = std::move(report); }

  // The open command after the operator chose a photo: false when it cannot be read.
  bool OpenPhoto(const std::string& chosen);
  // The extract command in digital-photo mode.
  void Extract();
  void Undo();
  // WM_CUT_PROGRESS.
  void OnProgress(uint32_t message, ns_DIGITAL_IMG_CUT::DigitalImgProgress* record) override;

  DigitalStatus Digital() const { return {digitalHeadFailed, undoCount, percent}; }

 protected:
  void JoinWorkers() override;

 private:
  void PhotoSteps(const ns_DIGITAL_IMG_CUT::DigitalImgProgress& r, bool moveNonFace);
  void GroupResult(const ns_DIGITAL_IMG_CUT::DigitalImgProgress& r);
  void Problem(const std::string& text);

  std::function<void(const std::string&)> problemReport;
  int digitalHeadFailed = 0;
  int undoCount = 0;
  int cutHourlyLimit = 10000;
  int percent = 0;

  DigitalView noView_;
  DigitalView* view_ = &noView_;
  const bindings::JpegBmpKitLibrary* mixKit_ = nullptr;
  std::unique_ptr<ns_DIGITAL_IMG_CUT::CDigitalImg> engine_;
  bool colourWarned_ = false;
};

}  // namespace road
