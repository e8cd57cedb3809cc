// digital_img.cpp - CDigitalImg: construction and binding, SetParam, the workers and their
// lifetime, the folder cut (CutThreadProc, CutFiles) and the single cut (CutOne).
#include "digital/digital_img.h"

#include <algorithm>
#include <cstring>

#include "engine.h"
#include "face/head_crop.h"
#include "face/skin_face.h"
#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "picturefiles/jpeg.h"
#include "platform/dispatch.h"
#include "platform/records.h"

namespace ns_DIGITAL_IMG_CUT {
namespace {

using namespace detail;

// CutOne puts its tag before the last four characters, so these file names must keep a
// three-letter extension.
constexpr char kWorkCopy[] = "cuttempbmpfile.bmp";
constexpr char kShrunkCopy[] = "srcresamplepic.bmp";
constexpr char kModel[] = "res.dat";
constexpr int kMsPerHour = 3600000;
constexpr int kFolderPaceExtra = 400;
constexpr int kSinglePaceExtra = -400;
// Where the block from CropFixedHeadArea starts in the picture, across and down; CutOne adds it to
// get back to picture coordinates.
constexpr int kPreCropOffset = 5;
constexpr int32_t kKitPixelsPerMetre = 2835;  // the bitmaps JpegBmpKit.dll writes

// Milliseconds one head cut should take up. A limit of 1200 an hour gives 3000, so 3400 in a
// folder run and 2600 for a single cut. A limit of 0 or less turns pacing off; a high limit with
// the negative extra can go below 0, which PacedHeadCut treats as no wait.
int Pace(int hourlyLimit, int extra) { return hourlyLimit > 0 ? kMsPerHour / hourlyLimit + extra : 0; }

// The working copy w of a photo: a 24-bit BMP, turned, also held in picture. False when it could
// not be made. Without fileNeeded a JPEG photo is decoded in memory only and w is not written.
bool MakeWorkingCopy(const Libraries& libs, uint8_t kind, const std::string& photo,
                     const std::string& w, uint8_t rotation, C24BitMap& picture,
                     bool fileNeeded = true) {
  // Removes what an earlier photo left under this name, so that a failure here cannot pass off the
  // old picture as the new one.
  RemoveGbk(w);
  if (photo.empty()) return false;
  bool made = false;
  if (kind == kKindJpg && !fileNeeded) {
    const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(Fs(photo));
    if (!bytes || !KitDecodedJpeg(*bytes, picture)) return false;
  } else {
    if (kind == kKindJpg) {
      made = libs.kit.JpgToBmp(Dll(photo), Dll(w)) == 1;
    } else if (kind == kKindBmp) {
      made = CopyFileOver(photo, w);
    }
    // JpgToBmp writes 24 bits already, which IncreaseBpp would only write again byte for byte;
    // a copied bitmap is brought to 24 bits.
    if (!made || (kind != kKindJpg && libs.kit.IncreaseBpp(Dll(w), Dll(w), 24) != 1)) {
      RemoveGbk(w);
      return false;
    }
    if (!picture.LoadFromFile(Fs(w))) return false;
  }
  // 0 turns left, 1 by half, 2 right; larger values mean no turn.
  if (rotation > 2) return true;
  C24BitMap turned;
  switch (rotation) {
    case 0: picture.RotateLeft90(turned); break;
    case 1: picture.Rotate180(turned); break;
    default: picture.RotateRight90(turned); break;
  }
  // A file that exists must show the same turn as picture, because the head cut reads the file. It
  // is skipped just for a JPEG that was decoded in memory.
  if ((fileNeeded || kind != kKindJpg) && !turned.SaveToFile(Fs(w))) return false;
  picture = std::move(turned);
  return true;
}

// The display copy: the picture itself, or shrunk to maxWidth when wider.
std::string DisplayCopy(const std::string& w, const std::string& s, int maxWidth) {
  int width = 0, height = 0;
  if (!GetBmpFileSize(Fs(w), width, height) || width <= maxWidth) return w;
  // Keeps the proportions: 4000 by 3000 at a maxWidth of 800 becomes 800 by 600. The 64-bit
  // product avoids overflow. A very flat picture can come out with height 0, and then, as when
  // resizing fails, the full-size copy is shown.
  const int shrunkHeight = int(int64_t(height) * maxWidth / width);
  if (shrunkHeight <= 0 || !ResizeBmpFile(Fs(w), Fs(s), maxWidth, shrunkHeight)) return w;
  return s;
}

// The head cut of the outside library; -1 when it is not bound or there is no target.
int HeadCut(const Libraries& libs, const std::string& picture, const DigitalImgParam& p,
            const std::string& programFolder) {
  const HeadCutFn headCut = libs.HeadCut();
  if (!headCut || p.outputPath.empty()) return -1;
  const std::string model = programFolder + kModel;
  // The converted paths are temporaries that live until the call returns, so their c_str pointers
  // hold for its duration. Just the first and third box ratios are passed on.
  return headCut(Dll(picture).c_str(), Dll(p.outputPath).c_str(), Dll(model).c_str(),
                      p.outWidth, p.outHeight, float(p.boxRatios[0]), float(p.boxRatios[2]),
                      p.quality, p.ffOption);
}

// The face check of the head crop by the eyes: ff.dll's face finder with the program folder's
// model; none when ff.dll or its entry is missing.
FaceDetector Detector(const Libraries& libs, const std::string& programFolder) {
  const FindFaceFn findFace = libs.FindFace();
  if (!findFace) return {};
  const std::string model = Dll(programFolder + kModel);
  // The model path and the function pointer are captured by value, so the detector can outlive
  // this function, but not the loaded ff.dll; the caller's libs keeps that in memory. The finder
  // reports success with 0.
  return [findFace, model](const uint8_t* rows, int width, int height, int stride, int& left,
                           int& top, int& side) {
    return findFace(rows, width, height, stride, model.c_str(), &left, &top, &side) == 0;
  };
}

// Runs the head cut and waits out the rest of the pace.
int PacedHeadCut(const Libraries& libs, const std::string& picture, const DigitalImgParam& p,
                 const std::string& programFolder, int pace) {
  const int64_t t0 = Tick();
  const int r = HeadCut(libs, picture, p, programFolder);
  const int64_t t = Tick() - t0;
  // With a pace of 3400 and a cut that took 1000 ms, it sleeps 2400 ms. The outcome of the cut
  // plays no part, so failed cuts are paced too.
  if (t > 0 && pace - t > 0) Sleep(pace - t);
  return r;
}

// Modes 0 and 1 of the folder cut: the skin-colour box, in mode 0 the eye crop inside it, checked
// by ff.dll's face finder on the box and the picture around it.
bool CutBySkinBox(const Libraries& libs, const C24BitMap& picture, const DigitalImgParam& p,
                  const std::string& programFolder) {
  if (p.outputPath.empty()) return false;
  const std::string part = PartName(p.outputPath);
  int origin[2] = {0, 0};
  C24BitMap box, head;
  // origin receives the position of the box in the picture, which is needed below to carry the eye
  // crop back.
  if (!CropBySkinFaceBox(picture, box, float(p.boxRatios[0]), float(p.boxRatios[1]),
                         float(p.boxRatios[2]), origin)) {
    return false;
  }
  const C24BitMap* result = &box;
  if (p.headMode == 0) {
    int x = 0, y = 0, cw = 0, ch = 0;
    // ComputeHeadCrop answers in box coordinates. With the box at (120, 80) and a crop at (10, 5),
    // the head is cut from the whole picture at (130, 85), so it may reach beyond the box.
    if (ComputeHeadCrop(box, &x, &y, &cw, &ch, p.eyeRatios, Detector(libs, programFolder),
                        PhotoSurround{&picture, origin[0], origin[1]}) &&
        CropRotatedRect(picture, origin[0] + x, origin[1] + y, cw, ch, 0.0f, head)) {
      result = &head;
    }
    // Without eyes the skin-colour box stays the result.
  }
  // Saved under a temporary name and renamed by Commit, so a save that breaks off does not leave a
  // partial picture at the output path.
  if (!result->SaveToFile(Fs(part))) {
    RemoveGbk(part);
    return false;
  }
  if (!Commit(part, p.outputPath)) return false;
  // Up to here the output path holds a bitmap whatever the output kind; the kit converts it in
  // place.
  if (p.outputKind == kOutputJpeg) {
    libs.kit.BmpToJpg(Dll(p.outputPath), Dll(p.outputPath), 100);
  }
  return true;
}

// One pass of the folder cut over the kind in p->inputKind; numbers its records from first and
// tells how many photos it went through.
int CutPass(const std::shared_ptr<RunControl>& control, DigitalImgParam* p, int total, int first,
            int* passed) {
  *passed = 0;
  const Libraries& libs = *control->libraries;
  const int pace = Pace(TheModule().hourlyLimit, kFolderPaceExtra);
  // A group photo is one file, so sourcePath is taken as the photo itself and not as a folder to
  // search.
  const bool group = p->headMode == 2 && p->multiPhoto;
  std::vector<std::string> photos;
  if (group) {
    photos.push_back(p->sourcePath);
  } else {
    photos = FindPhotos(p->sourcePath, p->inputKind == kKindBmp ? "*.bmp" : "*.jpg");
    // -1 means no photos of this kind, 0 a stop and 1 a finished pass. CutThreadProc relies on the
    // difference: it ends the run on 0 but goes on to the other kind after -1.
    if (photos.empty()) return -1;
  }
  const std::string w = control->programFolder + kWorkCopy;
  const std::string s = control->programFolder + kShrunkCopy;
  for (size_t i = 0; i < photos.size(); ++i) {
    const int number = first + int(i);
    DigitalImgProgress record;
    record.state = kStateAbout;
    record.kind = p->inputKind;
    record.path = photos[i];
    record.total = total;
    record.index = number;
    record.param = p;
    // Deliver waits until the receiver has returned. Mode, paths and rotation are read from p
    // after this point, so changes the receiver makes there apply to this photo already. The stop
    // check follows for the same reason; a photo past it is carried through to its finished
    // record.
    Deliver(control, p, record);
    if (p->stop || control->Stopping()) {
      RemoveGbk(w);
      RemoveGbk(s);
      return 0;
    }
    C24BitMap picture;
    const bool ready = MakeWorkingCopy(libs, p->inputKind, photos[i], w, p->rotation, picture);
    if (p->headMode == 2) {
      // The receiver is shown the possibly shrunk copy, while the cut below works on the full-size
      // w.
      record.path = ready ? DisplayCopy(w, s, group ? kShowWidthGroup : kShowWidth) : w;
      record.state = kStateCutting;
      Deliver(control, p, record);
      if (ready && PacedHeadCut(libs, w, *p, control->programFolder, pace) == headcut::kOk) {
        record.done = 1;
      }
    } else {
      record.path = w;
      record.state = kStateCutting;
      Deliver(control, p, record);
      if (ready && CutBySkinBox(libs, picture, *p, control->programFolder)) record.done = 1;
    }
    record.state = kStateFinished;
    record.kind = p->inputKind;
    record.path = photos[i];
    // The index counts finished photos here, but photos before this one in the earlier records:
    // the third photo is announced with 2 and finished with 3.
    record.index = number + 1;
    record.total = total;
    record.param = p;
    Deliver(control, p, record);
    *passed = int(i) + 1;
    // total was counted before the pass, so files that turned up since then are not allowed to
    // push the index beyond it.
    if (number + 1 >= total) break;
  }
  RemoveGbk(s);
  RemoveGbk(w);
  return 1;
}

// Runs the bitmaps first and then the JPEGs, as one numbered sequence. With 4 bitmaps and 6 JPEGs
// the total is 10, and the JPEG pass starts at 4.
void CutThreadProc(const std::shared_ptr<RunControl>& control, DigitalImgParam* p) {
  const uint8_t kinds = p->inputKind;
  int total = 0;
  if (p->headMode == 2 && p->multiPhoto) {
    total = 1;
  } else {
    if (kinds & kKindBmp) total += CountBmpFiles(p->sourcePath);
    if (kinds & kKindJpg) total += CountJpgFiles(p->sourcePath);
  }
  if (total == 0) {
    // With nothing to cut, the receiver still gets one record, left at its default values, and the
    // run ends.
    DigitalImgProgress none;
    Deliver(control, p, none);
    return;
  }
  int done = 0, passed = 0;
  if (kinds & kKindBmp) {
    // CutPass takes its search pattern and the kind in its records from p->inputKind, so the mask
    // is narrowed to one kind for the pass and put back afterwards. After a stop it stays
    // narrowed.
    p->inputKind = kKindBmp;
    if (CutPass(control, p, total, done, &passed) == 0) return;
    p->inputKind = kinds;
    done += passed;
  }
  if (kinds & kKindJpg) {
    p->inputKind = kKindJpg;
    if (CutPass(control, p, total, done, &passed) != 0) p->inputKind = kinds;
  }
}

}  // namespace

bool KitJpegBytes(const C24BitMap& picture, int quality, std::vector<uint8_t>& jpeg) {
  if (picture.Empty()) return false;
  picturefiles::JpegEncoding encoding;
  encoding.quality = quality;
  // From quality 90 up, colour is kept at full resolution instead of being subsampled.
  encoding.fullChroma = quality >= 90;
  return picturefiles::EncodeJpeg(picture.width, picture.height, picturefiles::JpegPixels::kBgr,
                                  [&](int y) { return picture.Row(y); }, encoding, jpeg);
}

bool KitDecodedJpeg(std::span<const uint8_t> jpeg, C24BitMap& picture) {
  // Decoding goes into a local bitmap that is moved out at the end, so picture is untouched when
  // the data cannot be read.
  C24BitMap decoded;
  const picturefiles::JpegDecoding decoding;
  const bool read = picturefiles::DecodeJpeg(
      jpeg, decoding, [&](int width, int height) { return decoded.Create(width, height) != 0; },
      [&](int y) { return decoded.Row(y); });
  if (!read || decoded.Empty()) return false;
  const size_t used = size_t(decoded.width) * 3;
  // The decoder fills just the pixels of a row. At width 5 those are 15 bytes, and the rest up to
  // the stride is set to zero so that equal pictures have equal bytes.
  for (int y = 0; y < decoded.height; ++y)
    std::memset(decoded.Row(y) + used, 0, size_t(decoded.stride) - used);
  decoded.info.biXPelsPerMeter = decoded.info.biYPelsPerMeter = kKitPixelsPerMetre;
  picture = std::move(decoded);
  return true;
}

// Defined with the optimisation.
void OptimizeThreadProc(const std::shared_ptr<RunControl>& control, DigitalImgParam* p);
int OptimizePass(const std::shared_ptr<RunControl>& control, DigitalImgParam* p, uint8_t kind,
                 int total, int first, int* passed);

CDigitalImg::CDigitalImg() : control_(std::make_shared<RunControl>()) {
  Module& m = TheModule();
  const std::string folder = ProgramFolderGbk();
  {
    // The parameters belong to the module and not to the object, so constructing another
    // CDigitalImg resets them for existing ones too. The lock must be released before
    // AcquireLibraries, which takes the same mutex.
    std::lock_guard<std::mutex> lock(m.mutex);
    m.param = DigitalImgParam{};
    m.programFolder = folder;
  }
  control_->libraries = AcquireLibraries();
  control_->programFolder = folder;
}

// Setting cancelled under the lock releases a worker whose record is still queued. If the receiver
// is already running (state 2) and this is the UI thread, joining would deadlock: the worker waits
// for the receiver, which waits for this destructor. In other cases the join makes sure the thread
// has ended.
CDigitalImg::~CDigitalImg() {
  if (!worker_.joinable()) return;
  bool insideDelivery;
  {
    std::lock_guard<std::mutex> lock(control_->mutex);
    control_->stopRequested = true;
    control_->cancelled = true;
    insideDelivery = control_->deliveryState == 2;
    control_->cv.notify_all();
  }
  if (insideDelivery && platform::UiDispatcher().OnUiThread()) {
    // Called from the receiver while the worker waits for it: the worker holds everything it
    // uses and ends by itself once the call returns.
    worker_.detach();
  } else {
    worker_.join();
  }
}

// Fills the module's shared parameters, the object that Start hands to the worker by pointer. Null
// changes nothing.
void CDigitalImg::SetParam(const DigitalImgParam* p) {
  if (!p) return;
  Module& m = TheModule();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.param = *p;
}

bool CDigitalImg::Start(bool optimise, int hourlyLimit) {
  if (Running()) return false;
  // A finished run leaves its thread joinable, and assigning over a joinable std::thread
  // terminates the program.
  if (worker_.joinable()) worker_.join();
  // A fresh control per run keeps an earlier stop or cancel from reaching this one. finished has
  // to be false before the thread starts, since a short run might set it to true at once.
  auto control = std::make_shared<RunControl>();
  control->libraries = control_->libraries;
  control->programFolder = control_->programFolder;
  control->finished = false;
  DigitalImgParam* p = &TheModule().param;
  if (!optimise) TheModule().hourlyLimit = hourlyLimit;
  try {
    worker_ = std::thread([control, p, optimise] {
      try {
        if (optimise) {
          OptimizeThreadProc(control, p);
        } else {
          CutThreadProc(control, p);
        }
      } catch (...) {
        // Out of memory or the like: the run ends here, as after a stop.
      }
      // Reached after an exception as well, so Running cannot stay true once the work has ended.
      control->finished = true;
    });
  } catch (const std::system_error&) {
    return false;
  }
  // Replaced only after the thread exists, so a failed start leaves the previous, finished control
  // in place.
  control_ = control;
  return true;
}

bool CDigitalImg::StartCut(int hourlyLimit) { return Start(false, hourlyLimit); }
bool CDigitalImg::StartOptimize() { return Start(true, 0); }

// Raises a flag and returns without waiting for the worker.
void CDigitalImg::Stop() { control_->stopRequested = true; }

bool CDigitalImg::Running() const { return !control_->finished.load(); }

bool CDigitalImg::ImageKitBound() const {
  return control_->libraries && control_->libraries->kit.Loaded();
}
bool CDigitalImg::HeadCutBound() const {
  return control_->libraries && control_->libraries->HeadCut() != nullptr;
}

int CDigitalImg::JpgToBmp(const std::string& jpeg, const std::string& bmp) const {
  return control_->libraries ? control_->libraries->kit.JpgToBmp(Dll(jpeg), Dll(bmp)) : 0;
}
int CDigitalImg::BmpToJpg(const std::string& bmp, const std::string& jpeg, int quality) const {
  return control_->libraries ? control_->libraries->kit.BmpToJpg(Dll(bmp), Dll(jpeg), quality) : 0;
}
int CDigitalImg::Mix2(const std::string& source, const std::string& target) const {
  return control_->libraries ? control_->libraries->kit.Mix2(Dll(source), Dll(target)) : 0;
}

// Runs one pass on the calling thread, for the single kind in p->inputKind. The result is that of
// CutPass; a null p gives -1, just like a folder without photos.
int CDigitalImg::CutFiles(DigitalImgParam* p, int total) {
  if (!p) return -1;
  int passed = 0;
  return CutPass(control_, p, total, 0, &passed);
}

int CDigitalImg::OptimizeBmpFiles(DigitalImgParam* p, int total) {
  if (!p) return -1;
  int passed = 0;
  return OptimizePass(control_, p, kKindBmp, total, 0, &passed);
}

int CDigitalImg::OptimizeJpgFiles(DigitalImgParam* p, int total) {
  if (!p) return -1;
  int passed = 0;
  return OptimizePass(control_, p, kKindJpg, total, 0, &passed);
}

bool CDigitalImg::CutOne(DigitalImgParam* p, int hourlyLimit) { return CutOne(p, hourlyLimit, ""); }

bool CDigitalImg::CutOne(DigitalImgParam* p, int hourlyLimit, const std::string& workTag) {
  return CutOne(p, hourlyLimit, workTag, nullptr);
}

// Cuts one photo on the calling thread and sends no records. The work files are named with
// workTag, so calls that may overlap need different tags. Pacing uses the hourlyLimit given here
// and not the module's. Head modes other than 0 and 2 give false.
bool CDigitalImg::CutOne(DigitalImgParam* p, int hourlyLimit, const std::string& workTag,
                         const C24BitMap* decoded) {
  if (!p) return false;
  const Libraries& libs = *control_->libraries;
  const std::string& folder = control_->programFolder;
  // "name.bmp" -> "name" + tag + ".bmp".
  auto tagged = [&workTag](const char* name) {
    const std::string n = name;
    return n.substr(0, n.size() - 4) + workTag + n.substr(n.size() - 4);
  };
  const std::string w = folder + tagged(kWorkCopy);
  const std::string s = folder + tagged(kShrunkCopy);
  const int pace = Pace(hourlyLimit, kSinglePaceExtra);
  bool result = false;
  C24BitMap made;
  // A JPEG photo already decoded is the eye crop's working copy as it stands (no turn).
  const bool given = decoded && !decoded->Empty() && p->inputKind == kKindJpg &&
                     p->headMode == 0 && p->rotation > 2;
  const C24BitMap& picture = given ? *decoded : made;
  if ((p->inputKind == kKindJpg || p->inputKind == kKindBmp) && !p->sourcePath.empty() &&
      !p->outputPath.empty() &&
      (given || MakeWorkingCopy(libs, p->inputKind, p->sourcePath, w, p->rotation, made,
                                p->headMode == 2))) {
    // Mode 2 needs the working copy as a file, because the outside library opens it by path; the
    // eye crop works on the picture in memory.
    if (p->headMode == 2) {
      const std::string picture = DisplayCopy(w, s, kShowWidth);
      result = PacedHeadCut(libs, picture, *p, folder, pace) == headcut::kOk;
    } else if (p->headMode == 0) {
      int x = 0, y = 0, cw = 0, ch = 0;
      C24BitMap block, head;
      const std::string part = PartName(p->outputPath);
      // The crop is found inside the block and shifted by kPreCropOffset: x = 40 becomes 45 in the
      // picture. If one step fails, the rest are skipped and the result stays false; there is no
      // fallback to a larger box as in the folder cut.
      if (CropFixedHeadArea(picture, block) &&
          ComputeHeadCrop(block, &x, &y, &cw, &ch, p->eyeRatios, Detector(libs, folder),
                          PhotoSurround{&picture, kPreCropOffset, kPreCropOffset}) &&
          CropRotatedRect(picture, kPreCropOffset + x, kPreCropOffset + y, cw, ch, 0.0f, head) &&
          head.SaveToFile(Fs(part))) {
        result = Commit(part, p->outputPath);
      } else {
        RemoveGbk(part);
      }
    }
  }
  RemoveGbk(s);
  RemoveGbk(w);
  return result;
}

}  // namespace ns_DIGITAL_IMG_CUT
