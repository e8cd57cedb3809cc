// optimise.cpp - the batch optimisation run, its copies and their restore.
#include "tools/optimise.h"

#include <filesystem>

#include "imaging/file_enum.h"
#include "platform/paths.h"

namespace entrytools {
namespace {

namespace fs = std::filesystem;
using ns_DIGITAL_IMG_CUT::DigitalImgProgress;

// Runs a picture engine over the SavePic folder and keeps a copy of each picture in SavePicBat
// before the engine may write over it. Start fills the parameter block, starts the engine and
// names this object as its notify target; OnProgress then answers the records by moving the bar,
// making the copy, passing on a stop or ending the run. RestoreBackups works without a run and
// puts the copies back.
bool CopyOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

// Puts "jpg" after the last dot so that the *.jpg search in RestoreBackups finds the copy: "a.bmp"
// and "a" both give "a.jpg".
std::string BackupName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + ".jpg";
  return name.substr(0, dot + 1) + "jpg";
}

OptimiseRun::OptimiseRun(std::string programFolder) : folder_(std::move(programFolder)) {}

OptimiseRun::~OptimiseRun() { StopAndJoin(); }

bool OptimiseRun::Start(const OptimiseOptions& o) {
  engine_.reset();  // a run that was told to stop ends here before the next one starts
  param_ = {};
  param_.notifyWindow = this;
  param_.message = ns_DIGITAL_IMG_CUT::WM_OPTIMIZE_PROGRESS;
  param_.sourcePath = platform::Utf8PathToGbk(platform::JoinPath(folder_, "SavePic")) + "/";
  param_.inputKind = ns_DIGITAL_IMG_CUT::kKindJpg;
  param_.outputKind = ns_DIGITAL_IMG_CUT::kOutputJpeg;
  param_.stop = 0;
  param_.bgReplace = o.bgReplace;
  param_.bgGradient = o.bgGradient;
  param_.shadeSteps = o.shadeSteps;
  param_.similarity = o.similarity;
  param_.bgColour = o.bgColour;
  param_.blurEdge = o.blurEdge;
  param_.blurWidth = o.blurWidth;
  param_.contrastAdjust = o.contrastAdjust;
  param_.autoContrast = o.autoContrast;
  param_.lightness = o.lightness;
  param_.brightness = o.brightness;
  param_.whiteNoOptimize = o.whiteNoOptimize;
  param_.greyTolerance = o.greyTolerance;
  engine_ = std::make_unique<ns_DIGITAL_IMG_CUT::CDigitalImg>();
  // The engine gets the address of the member, so param_ must stay in place and unchanged by Start
  // while a run is alive.
  engine_->SetParam(&param_);
  // State is set before StartOptimize, so that an early record finds position 0 and no stop
  // request.
  position_ = 0;
  stopRequested_ = false;
  running_ = true;
  if (barPosition) barPosition(0);
  if (!engine_->StartOptimize()) {
    running_ = false;
    engine_.reset();
    return false;
  }
  return true;
}

void OptimiseRun::StopAndJoin() {
  stopRequested_ = true;
  running_ = false;
  if (engine_) {
    engine_->Stop();
    engine_.reset();  // joins the worker; a record still waiting for the UI thread is dropped
  }
}

void OptimiseRun::Finish() {
  position_ = 100;
  running_ = false;
  if (barPosition) barPosition(100);
  if (label) label(kOptimiseDone);
  if (finished) finished();
}

void OptimiseRun::OnProgress(uint32_t, DigitalImgProgress* record) {
  if (record == nullptr) return;
  // The stop branch below sets position_ to 100, so the next record after a stop ends the run here
  // even though its index is short of the total.
  if (record->index == record->total || position_ >= 100) {
    Finish();
    return;
  }
  if (record->state != ns_DIGITAL_IMG_CUT::kStateAbout) {
    // The guard prevents a division by zero. The division drops the fraction: 3 of 8 gives 37, and
    // 199 of 200 gives 99.
    if (record->total > 0)
      position_ = static_cast<int>(static_cast<uint32_t>(record->index) * 100u /
                                   static_cast<uint32_t>(record->total));
    if (barPosition) barPosition(position_);
    return;
  }
  if (record->param == nullptr) return;
  if (stopRequested_) {
    if (label) label(kOptimiseStopped);
    record->param->stop = 1;
    position_ = 100;
    if (barPosition) barPosition(100);
    return;
  }
  const std::string path = platform::GbkPathToUtf8(record->path);
  const std::string name = platform::FileNameOf(path);
  if (label) label("正在优化" + platform::GbkPathToUtf8(platform::FileNameOf(record->path)) + "...");
  const std::string backups = platform::JoinPath(folder_, "SavePicBat");
  platform::MakeDirectories(backups);
  // The photo's own path becomes the output only once its copy exists; otherwise the path is
  // emptied, so none is left over from an earlier record.
  if (CopyOver(path, backups + "/" + BackupName(name)))
    record->param->outputPath = record->path;
  else
    record->param->outputPath.clear();
}

// Returns the number of copies found, not of successful restores. With three files the progress
// goes 0, 33, 66, 100.
int RestoreBackups(const std::string& programFolder, const std::function<void(int)>& progress) {
  CFileEnum list;
  const int count = list.Search(platform::JoinPath(programFolder, "SavePicBat") + "/*.jpg");
  if (count <= 0) return 0;
  if (progress) progress(0);
  const std::string target = platform::JoinPath(programFolder, "SavePic");
  platform::MakeDirectories(target);
  int copies = 0;
  for (const std::string& path : list.Names()) {
    CopyOver(path, target + "/" + platform::FileNameOf(path));
    ++copies;
    if (progress) progress(copies * 100 / count);
  }
  return count;
}

}  // namespace entrytools
