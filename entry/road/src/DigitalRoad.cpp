// DigitalRoad.cpp - the digital-photo road: open, the engine's run and its progress records.
#include "road/DigitalRoad.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bindings/jpegbmpkit_binding.h"
#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "picturefiles/picture.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/prompt.h"

namespace fs = std::filesystem;
using ns_DIGITAL_IMG_CUT::DigitalImgParam;
using ns_DIGITAL_IMG_CUT::DigitalImgProgress;

namespace road {

namespace {

// Takes the photo the operator opened, hands its folder, or in one mode that file alone, to the
// cutting engine, and turns the engine's progress records into finished files. Extract fills the
// parameter block and starts the engine; OnProgress then names the output before a photo, runs
// PhotoSteps after it, and ends the run when index equals total. PhotoSteps and GroupResult fill
// the parallel slot lists of cut and finished names. sheetState guards the order, so Extract needs
// an opened photo. Paths are UTF-8 in this class and GBK at the engine and the conversion calls; G
// and U convert between them.
std::string G(const std::string& utf8) { return platform::Utf8PathToGbk(utf8); }
std::string U(const std::string& gbk) { return platform::GbkPathToUtf8(gbk); }

bool CopyReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Decides by the first two bytes, not the extension, because work files named .jpg can hold BMP
// data. A file that cannot be opened or is shorter than two bytes counts as no BMP.
bool IsBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// The mean weighted grey of a 21 x 21 patch from (x0, y0) to (x1, y1), summed in single precision.
float PatchMean(const C24BitMap& picture, int x0, int y0, int x1, int y1) {
  C24BitMap patch;
  // The far edge is left out of the size: 15 to 35 asks for 20 pixels a side. The mean divides by
  // the size the patch really has.
  CopyRect24(picture, patch, x0, y0, x1 - x0, y1 - y0);
  // An empty patch reads as black, so the white-background test sees the full difference of 255.
  if (patch.Empty()) return 0;
  float sum = 0;
  for (int y = 0; y < patch.height; ++y)
    for (int x = 0; x < patch.width; ++x) {
      const uint8_t* p = patch.PixelAt(x, y);
      sum += 0.30f * p[0] + 0.59f * p[1] + 0.11f * p[2];
    }
  return sum / float(patch.width * patch.height);
}

}  // namespace

// The three slot lists are kept at kSlotCount entries, because PhotoSteps and GroupResult index
// them without checking their length.
DigitalRoad::DigitalRoad(std::string folder) : SheetRoad(std::move(folder)) {
  cutNames.assign(kSlotCount, std::string());
  finishedNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
}

// Stop has to run here: after this body the engine and the other members are destroyed, before the
// base destructor begins.
DigitalRoad::~DigitalRoad() { Stop(); }

// engine_ is the sole owner of the engine, so the reset runs the engine's destructor before this
// returns.
void DigitalRoad::JoinWorkers() { engine_.reset(); }

void DigitalRoad::Problem(const std::string& text) {
  if (problemReport) problemReport(text);
}

bool DigitalRoad::OpenPhoto(const std::string& chosen) {
  if (sheetState == ssExtracting || sheetState == ssOpening) return false;
  if (!platform::IsRegularFile(chosen)) return false;
  view_->DigitalOpening();
  sheetState = ssOpening;
  browsing = 0;
  sheetPath = chosen;
  chosenFile = chosen;
  batchFolder = platform::FolderOf(chosen) + "/";
  // The view gets a BMP work copy, so decoding and turning leave the chosen file untouched.
  const std::string work = Work("temprotate.bmp");
  std::string ext = platform::ExtensionOf(chosen);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".jpg")
    bindings::CallJpgToBmp(G(chosen), G(work));
  else
    CopyReplacing(chosen, work);
  // Rotations 0, 1 and 2 turn the copy left, by 180 degrees and right; higher values leave it as
  // it is. Only the preview is turned here, as the engine reads the original and gets the rotation
  // in its parameter block.
  if (settings.rotation <= 2) {
    C24BitMap photo, turned;
    if (photo.LoadFromFile(work)) {
      if (settings.rotation == 0) photo.RotateLeft90(turned);
      if (settings.rotation == 1) photo.Rotate180(turned);
      if (settings.rotation == 2) photo.RotateRight90(turned);
      turned.SaveToFile(work);
    }
  }
  view_->DigitalOpened(work);
  // The work file goes as soon as DigitalOpened returns, so the view must have read it by then.
  platform::RemoveFile(work);
  view_->DigitalStatus(chosen + "已打开");
  sheetState = ssReady;
  return true;
}

void DigitalRoad::Extract() {
  if (sheetState == ssExtracting || sheetState == ssOpening) return;
  undoRequested = 0;
  if (sheetState == ssIdle) {
    platform::Notice("请先打开待提取图片");
    return;
  }
  slotUnnamed.assign(kSlotCount, 0);
  finishedNames.assign(kSlotCount, std::string());
  cutNames.assign(kSlotCount, std::string());
  undoCount = 0;
  percent = 0;
  if (sheetState == ssExtracted &&
      platform::ShowPrompt("提示信息", "该文件夹下的像片已提取，是否继续?", platform::PromptButtons::kYesNo,
                           platform::PromptIcon::kQuestion) != platform::PromptAnswer::kYes) {
    view_->DigitalHidePanel();
    return;
  }
  sheetState = ssExtracting;
  browsing = 0;
  view_->DigitalStarting();
  for (const char* f : {"PicCut", "SavePic"}) platform::MakeDirectories(Work(f));

  DigitalImgParam block;
  block.notifyWindow = this;
  block.message = ns_DIGITAL_IMG_CUT::WM_CUT_PROGRESS;
  const std::string path = G(sheetPath);
  const bool single = settings.headMode == 2 && settings.multiPhoto;
  // In the single mode the engine gets the file itself; otherwise it gets the folder with its
  // trailing separator, so "D:\p\a.jpg" becomes "D:\p\" and the run covers more than the opened
  // photo.
  block.sourcePath = single ? path : path.substr(0, LastSeparator(path) + 1);
  std::string last3 = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  std::transform(last3.begin(), last3.end(), last3.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // The opened file's last three characters set one input kind for the whole run; whatever is not
  // "bmp", in either case, goes in as JPEG.
  block.inputKind = last3 == "bmp" ? ns_DIGITAL_IMG_CUT::kKindBmp : ns_DIGITAL_IMG_CUT::kKindJpg;
  block.outputKind = ns_DIGITAL_IMG_CUT::kOutputKeep;
  block.rotation = settings.rotation;
  // Mode 0 uses fixed box ratios and takes the eye ratios from the settings. The other modes take
  // the box from the settings, and only mode 2 also passes an output size and quality.
  if (settings.headMode == 0) {
    block.boxRatios[0] = 2.2;
    block.boxRatios[1] = 3.08;
    block.boxRatios[2] = 0.3;
    for (int k = 0; k < 3; ++k) block.eyeRatios[k] = settings.eyeRatio[k];
    block.headMode = 0;
  } else {
    block.boxRatios[0] = settings.boxWidthRatio;
    block.boxRatios[1] = settings.boxHeightRatio;
    block.boxRatios[2] = settings.boxTopRatio;
    block.headMode = settings.headMode == 1 ? 1 : 2;
    if (settings.headMode == 2) {
      block.multiPhoto = settings.multiPhoto;
      block.quality = 100;
      block.outWidth = settings.photoWidth;
      block.outHeight = settings.photoHeight;
      block.ffOption = 1;
    }
  }
  engine_ = std::make_unique<ns_DIGITAL_IMG_CUT::CDigitalImg>();
  engine_->SetParam(&block);
  // Both flags are cleared before StartCut, since records of the new run may set them as soon as
  // the engine works.
  digitalHeadFailed = 0;
  colourWarned_ = false;
  if (!engine_->StartCut(cutHourlyLimit)) {
    // A failed start brings no records to end the run, so the state goes back to ready here;
    // otherwise Extract and OpenPhoto would keep refusing.
    sheetState = ssReady;
    Problem("the digital-photo engine did not start");
  }
}

void DigitalRoad::Undo() {
  if (!BeginUndo(undoCount)) return;
  RemoveSlotPhotos();
  view_->DigitalUndone();
}

// Handles one engine record. The closing record is recognised first, by index equal to total; the
// others are told apart by state: about to start a photo, cutting it, or done with it.
void DigitalRoad::OnProgress(uint32_t /*message*/, DigitalImgProgress* record) {
  if (record == nullptr) return;
  const DigitalImgProgress& r = *record;
  const bool moveNonFace = r.done == 0 && settings.rejectNonFace != 0;
  if (r.index == r.total) {
    // Zero of zero means there was nothing to process, so the run ends with no photo steps and no
    // group.
    if (r.total == 0) {
      sheetState = ssExtracted;
      view_->DigitalFinished(false);
      return;
    }
    bool group = false;
    // The closing record can still carry the last photo, which needs the same steps as the others
    // before the view hears that the run is finished.
    if (!r.path.empty()) {
      PhotoSteps(r, moveNonFace);
      if (settings.headMode == 2 && settings.multiPhoto && r.done == 1) {
        GroupResult(r);
        group = true;
      }
    }
    percent = 100;
    view_->DigitalProgress(100);
    sheetState = ssExtracted;
    view_->DigitalFinished(group);
    if (!settings.multiPhoto && digitalHeadFailed) platform::Notice("部分像片无法自动提取头像，请手工提取！");
    return;
  }
  if (r.state == ns_DIGITAL_IMG_CUT::kStateAbout) {
    const std::string folder = G(sheetPath).substr(0, LastSeparator(G(sheetPath)) + 1);
    // An undo takes effect here, between photos: the engine is told to stop through its own
    // parameter block, and the photo named in this record is not given an output path.
    if (undoRequested) {
      view_->DigitalStatus("已撤销提取" + U(folder) + "下的图像文件");
      if (r.param) r.param->stop = 1;
      view_->DigitalProgress(100);
      sheetState = ssReady;
      platform::RemoveFile(Work("cutdigitaltemp.img"));
      view_->DigitalUndone();
      return;
    }
    view_->DigitalStatus("正在处理" + U(r.path) + "...");
    const size_t sep = LastSeparator(r.path), dot = r.path.rfind('.');
    // The length dot - sep keeps the dot: in "D:\p\a.bmp" sep is 4 and dot is 6, giving "a.", to
    // which "jpg" is added.
    const std::string name = r.path.substr(sep + 1, dot == std::string::npos ? std::string::npos : dot - sep);
    // The engine's output path is set anew for each photo; PhotoSteps and GroupResult later read
    // it back from the same block.
    if (r.param) r.param->outputPath = G(Work("SavePic\\" + name + "jpg"));
    return;
  }
  if (r.state == ns_DIGITAL_IMG_CUT::kStateCutting) {
    view_->DigitalShowing(U(r.path));
    if (settings.headMode == 2 && settings.multiPhoto) view_->DigitalProgress(50);
    return;
  }
  PhotoSteps(r, moveNonFace);
  // Whole percent, rounded down: photo 3 of 8 shows 37.
  percent = r.total > 0 ? r.index * 100 / r.total : 0;
  view_->DigitalProgress(percent);
}

// Runs the steps P1 to P6 on one photo and then gives it a slot. Later steps may undo earlier ones
// by deleting the cut and finished files, so the slot is chosen last, by whether a finished file
// is left.
void DigitalRoad::PhotoSteps(const DigitalImgProgress& r, bool moveNonFace) {
  const std::string photo = U(r.path);
  const size_t sep = LastSeparator(r.path), dot = r.path.rfind('.');
  const std::string folder = r.path.substr(0, sep + 1);
  const std::string name = r.path.substr(sep + 1, dot == std::string::npos ? std::string::npos : dot - sep);
  const std::string cut = Work("PicCut\\" + name + "jpg");
  const std::string finished = Work("SavePic\\" + name + "jpg");
  const std::string rejectFolder = U(folder + platform::Utf8ToGbkLossy("空白或非脸照片"));
  const std::string rejectCopy = platform::JoinPath(rejectFolder, name + "jpg");
  const bool bmp = r.kind == ns_DIGITAL_IMG_CUT::kKindBmp;
  const std::string output = r.param ? U(r.param->outputPath) : finished;

  if (r.done == 0) {  // P1
    // Set even when the photo is moved away; the closing record uses it to tell the operator that
    // some heads need cutting by hand.
    digitalHeadFailed = 1;
    if (moveNonFace) {
      platform::MakeDirectories(rejectFolder);
      if (bmp) bindings::CallBmpToJpg(r.path, G(rejectCopy), 100);
      else CopyReplacing(photo, rejectCopy);
    } else {
      // The whole photo is the finished one, as JPEG data.
      if (bmp) bindings::CallBmpToJpg(r.path, G(output), 100);
      else CopyReplacing(photo, output);
    }
  }
  // The file in PicCut holds BMP data under its .jpg name until the last call encodes it in place;
  // the widening to 24 bits and Mix2 come before that.
  if (!moveNonFace) {  // P2
    if (bmp) {
      bindings::CallIncreaseBpp(r.path, G(cut), 24);
    } else {
      bindings::CallJpgToBmp(r.path, G(cut));
      bindings::CallIncreaseBpp(G(cut), G(cut), 24);
    }
    if (mixKit_) mixKit_->Mix2(G(cut), G(cut));
    bindings::CallBmpToJpg(G(cut), G(cut), 100);
  }
  // A finished photo left as BMP data becomes a real JPEG.
  if (platform::FileExists(finished) && IsBmpFile(finished))
    picturefiles::ReplaceFile(finished, [&](const std::string& part) {
      return bindings::CallBmpToJpg(G(finished), G(part), 100) == 1;
    });
  // Keeps a copy of the photo in the reject folder and removes both results. With no finished file
  // the photo gets no slot; the source photo stays where it is.
  auto reject = [&] {
    platform::MakeDirectories(rejectFolder);
    CopyReplacing(photo, rejectCopy);
    platform::RemoveFile(cut);
    platform::RemoveFile(finished);
  };
  if (settings.rejectSmall) {  // P3
    const std::string t = Work("tempsmallbmp.bmp");
    bindings::CallJpgToBmp(r.path, G(t));
    int w = 0, h = 0;
    // One side below the setting is enough: with 300 x 400 set, a 320 x 390 photo is rejected. An
    // exact match passes and is left to P4.
    if (GetBmpFileSize(t, w, h) && (w < settings.photoWidth || h < settings.photoHeight)) reject();
    platform::RemoveFile(t);
  }
  if (settings.noRecutSameSize) {  // P4
    const std::string t = Work("tempsamesizebmp.bmp");
    bindings::CallJpgToBmp(r.path, G(t));
    int w = 0, h = 0;
    if (GetBmpFileSize(t, w, h) && w == settings.photoWidth && h == settings.photoHeight) {
      platform::RemoveFile(cut);
      platform::RemoveFile(finished);
      // A photo already of the set size replaces both results unchanged. P5 and P6 come later, so
      // their reject removes these copies too.
      CopyReplacing(photo, cut);
      CopyReplacing(photo, finished);
    }
  }
  if (settings.rejectNonWhiteBg) {  // P5
    const std::string t = Work("digitalimg.bmp");
    bindings::CallJpgToBmp(r.path, G(t));
    C24BitMap picture;
    if (picture.LoadFromFile(t)) {
      const int W = picture.width;
      const float meanL = PatchMean(picture, 15, 15, 35, 35);
      const float meanR = PatchMean(picture, W - 35, 15, W - 15, 35);
      const float tolerance = float(settings.greyTolerance);
      // Both top corners must be near white. With a tolerance of 30, a mean of 230 passes (25
      // away) and 220 is rejected (35 away); a difference equal to the tolerance passes.
      if (tolerance < 255 - meanL || tolerance < 255 - meanR) reject();
    }
    platform::RemoveFile(t);
  }
  if (settings.rejectBlackWhite) {  // P6
    const std::string t = Work("tempblackandwhitebmp.bmp");
    bindings::CallJpgToBmp(r.path, G(t));
    const std::optional<double> degree = bindings::ColorDegreeOnce(G(t), Folder());
    if (!degree) {
      // Reported once per run, as Extract clears the flag; without a degree the photo is not
      // rejected.
      if (!colourWarned_) Problem("JpegBmpKit.dll has no ColorDegree: black-and-white photos are kept");
      colourWarned_ = true;
    } else if (*degree <= 160.0) {
      reject();
    }
    platform::RemoveFile(t);
  }
  // Takes the first free slot and stops there, whether or not a finished file exists, so a photo
  // fills at most one slot. When the slots are full, further photos are processed but not listed.
  for (int i = 0; i < kSlotCount; ++i) {
    if (!cutNames[i].empty()) continue;
    if (platform::FileExists(finished)) {
      cutNames[i] = "PicCut\\" + name + "jpg";
      finishedNames[i] = "SavePic\\" + name + "jpg";
    }
    break;
  }
}

void DigitalRoad::GroupResult(const DigitalImgProgress& r) {
  // PhotoSteps has just listed this photo as an ordinary one, so the lists are emptied before the
  // group result takes slot 0.
  cutNames.assign(kSlotCount, std::string());
  finishedNames.assign(kSlotCount, std::string());
  slotUnnamed.assign(kSlotCount, 0);
  if (!r.param) return;
  const std::string result = U(r.param->outputPath);
  C24BitMap picture;
  const std::string bmp = result + ".bmp";
  bindings::CallIncreaseBpp(r.param->outputPath, G(bmp), 24);
  // The width is checked here because the target ratio below divides by it.
  if (!picture.LoadFromFile(bmp) || settings.photoWidth <= 0) {
    platform::RemoveFile(bmp);
    return;
  }
  const double W = picture.width, H = picture.height;
  const double T = double(settings.photoHeight) / settings.photoWidth, J = H / W;
  int w = settings.photoWidth, h = settings.photoHeight;
  // Within 0.04 of the target ratio the picture is stretched to the exact size; otherwise it is
  // fitted inside. For 300 x 400 (T = 1.33), a 600 x 600 picture keeps the width and becomes 300 x
  // 300, and a 300 x 900 one becomes 133 x 400.
  if (J >= T + 0.04 || J <= T - 0.04) {
    if (T > J) h = int(std::trunc(settings.photoWidth / W * H));
    else w = int(std::trunc(settings.photoHeight / H * W));
  }
  ResizeBmpFile(bmp, bmp, w, h);
  bindings::CallBmpToJpg(G(bmp), r.param->outputPath, 100);
  platform::RemoveFile(bmp);
  if (mixKit_) mixKit_->Mix2(r.param->outputPath, r.param->outputPath);
  const std::string file = platform::Utf8PathToGbk(platform::FileNameOf(result));
  cutNames[0] = "PicCut\\" + file;
  finishedNames[0] = "SavePic\\" + file;
}

}  // namespace road
