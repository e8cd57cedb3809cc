// optimize.cpp - the batch optimisation of finished photos (OptimizeThreadProc and its two
// passes), the white-background test and the photo counts.
#include <algorithm>

#include "digital/digital_img.h"
#include "digital/photo_edit.h"
#include "engine.h"
#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "platform/paths.h"

namespace ns_DIGITAL_IMG_CUT {

using namespace detail;

namespace {

// Optimises the photos of a folder one by one, BMP files first and then JPG files.
// OptimizeThreadProc counts both kinds and runs OptimizePass for each; a pass announces a photo
// through Deliver, lets OptimizePhoto write the output and reports the photo finished. The
// receiver gets the same DigitalImgParam the pass works from, and its fields are read again after
// the announcement, so changes made there apply to that very photo.
constexpr char kOptimizeTemp[] = "optimizetempbmpfile.bmp";
// The right patch starts 35 pixels from the right edge and is 20 wide, leaving the same 15-pixel
// gap as on the left: in a photo 300 wide it covers columns 265 to 284.
constexpr int kPatchLeft = 15, kPatchTop = 15, kPatchSide = 20, kPatchRightInset = 35;
constexpr int kContrastBrightnessBase = 50;

// The mean weighted grey of a patch, summed in single precision.
float PatchMean(const C24BitMap& photo, int x, int y) {
  C24BitMap patch;
  CopyRect24(photo, patch, x, y, kPatchSide, kPatchSide);
  // A mean of 0 is as far from white as possible, so an empty patch does not pass as white under a
  // tolerance below 255.
  if (patch.Empty()) return 0.0f;
  float sum = 0.0f;
  for (int row = 0; row < patch.height; ++row) {
    const uint8_t* p = patch.Row(row);
    for (int col = 0; col < patch.width; ++col, p += 3) {
      sum += 0.30 * p[0] + 0.59 * p[1] + 0.11 * p[2];
    }
  }
  return sum / float(patch.width * patch.height);
}

// One photo's optimisation from the 24-bit BMP `picture` into p->outputPath; true when
// outputPath was written.
bool OptimizePhoto(const DigitalImgParam& p, const std::string& picture, bool whiteTest) {
  const std::string& out = p.outputPath;
  const std::string part = PartName(out);
  auto replace = [&](const std::string& from) {
    return ReplaceBackground(Fs(from), Fs(out), p.bgColour, p.blurEdge != 0, p.bgGradient != 0,
                             p.blurWidth, p.shadeSteps, p.similarity);
  };
  // The levelled photo is committed first and the background is then replaced in the output
  // itself. A failed replacement still returns true, because outputPath already holds the levelled
  // photo.
  if (p.contrastAdjust && p.autoContrast) {
    if (!AutoLevelBmpFile(Fs(picture), Fs(part), p.lightness, p.brightness) ||
        !Commit(part, out)) {
      RemoveGbk(part);
      return false;
    }
    if (p.bgReplace) replace(out);
    return true;
  }
  if (p.contrastAdjust) {
    C24BitMap photo;
    if (!photo.LoadFromFile(Fs(picture))) return false;
    // Both settings are turned round: lightness 25 becomes contrast -25, which halves a channel
    // range of 100, and brightness 60 becomes -10, which darkens.
    AdjustContrastBrightness(photo, -p.lightness, kContrastBrightnessBase - p.brightness);
    if (!photo.SaveToFile(Fs(part)) || !Commit(part, out)) {
      RemoveGbk(part);
      return false;
    }
    return true;
  }
  if (p.bgReplace) {
    // A photo that is already white returns false with nothing written, so the caller skips the
    // JPEG conversion too.
    if (whiteTest && IsWhiteBackground(picture, p.bgColour, p.whiteNoOptimize,
                                       p.greyTolerance)) {
      return false;
    }
    return replace(picture);
  }
  return false;
}

}  // namespace

// Returns -1 when no photo is found, 0 when stopped and 1 when the list is done. passed counts the
// photos completed, also after a stop.
int OptimizePass(const std::shared_ptr<RunControl>& control, DigitalImgParam* p, uint8_t kind,
                 int total, int first, int* passed) {
  *passed = 0;
  const Libraries& libs = *control->libraries;
  const bool jpeg = kind == kKindJpg;
  const std::vector<std::string> photos = FindPhotos(p->sourcePath, jpeg ? "*.jpg" : "*.bmp");
  if (photos.empty()) return -1;
  std::string t;
  for (size_t i = 0; i < photos.size(); ++i) {
    // Numbering runs on across the passes: after 3 BMP files the first JPG is announced with index
    // 3 and reported finished with index 4.
    const int number = first + int(i);
    if (!jpeg) p->stop = 0;
    DigitalImgProgress record;
    record.state = kStateAbout;
    record.kind = kind;
    record.path = photos[i];
    record.total = total;
    record.index = number;
    record.param = p;
    Deliver(control, p, record);
    if (jpeg) {
      // Worked out anew for each photo because the receiver may have changed outputPath; the
      // previous temporary is removed before its name is lost.
      const std::string folder = platform::FolderOf(p->outputPath.empty() ? photos[i] : p->outputPath);
      RemoveGbk(t);
      t = JoinFolder(folder.empty() ? std::string(".") : folder, kOptimizeTemp);
    }
    // Tested after the announcement, so a stop set by its receiver spares this photo.
    if (p->stop || control->Stopping()) {
      RemoveGbk(t);
      return 0;
    }
    // With no output path, or after a failed JPG decoding, the photo is left alone but still
    // reported finished below.
    if (!p->outputPath.empty()) {
      std::string picture = photos[i];
      bool ready = true;
      if (jpeg) ready = libs.kit.JpgToBmp(Dll(photos[i]), Dll(t)) == 1;
      if (jpeg) picture = t;
      if (ready && OptimizePhoto(*p, picture, jpeg) && p->outputKind != kOutputKeep) {
        // The output is still a bitmap at this point and is converted in place, under the same
        // name.
        libs.kit.BmpToJpg(Dll(p->outputPath), Dll(p->outputPath), 100);
      }
    }
    record = DigitalImgProgress{};
    record.state = kStateFinished;
    record.kind = kind;
    record.path = photos[i];
    record.index = number + 1;
    record.total = total;
    record.param = p;
    Deliver(control, p, record);
    *passed = int(i) + 1;
  }
  RemoveGbk(t);
  return 1;
}

void OptimizeThreadProc(const std::shared_ptr<RunControl>& control, DigitalImgParam* p) {
  // Copied because p is open to the receiver during the BMP pass.
  const uint8_t kinds = p->inputKind;
  int total = 0;
  if (kinds & kKindBmp) total += CountBmpFiles(p->sourcePath);
  if (kinds & kKindJpg) total += CountJpgFiles(p->sourcePath);
  if (total == 0) {
    DigitalImgProgress none;
    Deliver(control, p, none);
    return;
  }
  int done = 0, passed = 0;
  if (kinds & kKindBmp) {
    // Only a stop ends the run. If the BMP files have gone since the count, the result is -1,
    // passed stays 0 and the JPG pass numbers from 0.
    if (OptimizePass(control, p, kKindBmp, total, 0, &passed) == 0) return;
    done = passed;
  }
  if (kinds & kKindJpg) OptimizePass(control, p, kKindJpg, total, done, &passed);
}

int CountBmpFiles(const std::string& folder) { return int(FindPhotos(folder, "*.bmp").size()); }
int CountJpgFiles(const std::string& folder) { return int(FindPhotos(folder, "*.jpg").size()); }

// Gives 1 only for a white target colour with whiteNoOptimize set, and a file that is missing or
// cannot be loaded gives 0. One upper corner patch is enough: with a tolerance of 10, a mean of
// 248 is 7 away from white and passes.
int IsWhiteBackground(const std::string& bmpPath, int colour, int whiteNoOptimize,
                      int greyTolerance) {
  const std::string path = Fs(bmpPath);
  if (colour != kWhiteColour || !platform::FileExists(path)) return 0;
  C24BitMap photo;
  if (!photo.LoadFromFile(path)) return 0;
  const float meanL = PatchMean(photo, kPatchLeft, kPatchTop);
  const float meanR = PatchMean(photo, photo.width - kPatchRightInset, kPatchTop);
  const float dL = 255.0f - meanL;
  const float dR = 255.0f - meanR;
  const float tolerance = float(greyTolerance);
  const bool white = (dL >= 0 && dL <= tolerance) || (dR >= 0 && dR <= tolerance);
  return whiteNoOptimize && white ? 1 : 0;
}

}  // namespace ns_DIGITAL_IMG_CUT
