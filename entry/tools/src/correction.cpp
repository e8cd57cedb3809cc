// correction.cpp - the crop rectangle, turns, crop, optimisation and save of one photo.
#include "tools/correction.h"

#include <algorithm>
#include <cmath>

#include "digital/photo_edit.h"
#include "imaging/resample.h"
#include "platform/paths.h"
#include "tools/photo_files.h"

namespace entrytools {

// The start of the earlier selection is put aside before the new one overwrites it, because
// MouseUp must bring it back when the press turns out to be a plain click.
void CropDrag::MouseDown(int x, int y) {
  previousX = startX;
  previousY = startY;
  startX = x;
  startY = y;
  dragging = true;
}

// Gives the rectangle to draw in scaled units, that is control coordinates times sx and sy, or
// nullopt outside a drag. With lockRatio the pointer's y is ignored and the height follows from
// the width: start (10, 20), x = 60, sx = sy = 2 and ratio 1.5 give left 20, top 40, right 120 and
// bottom 40 + 1.5 x 2 x 50 = 190.
std::optional<std::array<int, 4>> CropDrag::MouseMove(int x, int y) {
  if (!dragging) return std::nullopt;
  set = false;
  const int left = static_cast<int>(sx * startX), top = static_cast<int>(sy * startY);
  const int right = static_cast<int>(sx * x);
  const int bottom = lockRatio ? static_cast<int>(sy * startY + ratio * sx * (x - startX))
                               : static_cast<int>(sy * y);
  return std::array<int, 4>{left, top, right, bottom};
}

void CropDrag::MouseUp(int x, int y) {
  if (!dragging) return;
  dragging = false;
  // A press and release on one point is a click, not a new selection. The old start returns and
  // set is left alone, so a selection made earlier survives unless a MouseMove in between has
  // cleared set.
  if (x == startX && y == startY) {
    startX = previousX;
    startY = previousY;
    return;
  }
  endX = std::min(x, controlWidth);
  // The locked height is worked out in scaled units as in MouseMove, then divided by sy to return
  // to control units: the numbers above give 1.5 x 50 x 2 / 2 + 20 = 95, which is the drawn bottom
  // 190 / 2.
  endY = lockRatio ? static_cast<int>(ratio * (x - startX) * sx / sy + startY)
                   : std::min(y, controlHeight);
  // A selection without width or height does not count, so Crop refuses it.
  set = startX != endX && startY != endY;
}

// Clearing dragging as well makes the MouseUp that follows a double click return at once instead
// of building a selection.
void CropDrag::DoubleClick() {
  dragging = false;
  set = false;
}

C24BitMap ToBitmap(const picturefiles::Picture& picture) {
  C24BitMap bitmap;
  if (picture.Empty() || bitmap.Create(picture.width, picture.height) == 0) return bitmap;
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* from = picture.Row(y);
    uint8_t* to = bitmap.Row(y);
    // Exactly width x 3 bytes are copied per row through Row(), so the two classes need not agree
    // on row padding; the channel order is kept.
    std::copy(from, from + size_t(picture.width) * 3, to);
  }
  return bitmap;
}

picturefiles::Picture ToPicture(const C24BitMap& bitmap) {
  picturefiles::Picture picture;
  if (bitmap.Empty() || !picture.Resize(bitmap.width, bitmap.height)) return picture;
  for (int y = 0; y < bitmap.height; ++y) {
    const uint8_t* from = bitmap.Row(y);
    std::copy(from, from + size_t(bitmap.width) * 3, picture.Row(y));
  }
  return picture;
}

// The four multiples of 90 listed here have their own routines, with -90 to the left and 90 to the
// right. Other values, 270 included, go through the general Rotate.
C24BitMap Turned(const C24BitMap& source, int angle) {
  C24BitMap out;
  switch (angle) {
    case 0: out.Assign(source); break;
    case -90: source.RotateLeft90(out); break;
    case 90: source.RotateRight90(out); break;
    case 180: source.Rotate180(out); break;
    default: source.Rotate(out, angle); break;
  }
  return out;
}

// Loads the two pictures the rest works from: source_, the cut photo that Turn and Crop start
// from, and base_, the finished photo that Optimise and Preview start from. shown_ is the current
// result and display_ the cut photo scaled to kDisplayWidth for selecting on.
bool PhotoCorrection::Open(const std::string& programFolder, const std::string& name,
                           int photoWidth, int photoHeight) {
  folder_ = programFolder;
  width_ = photoWidth;
  height_ = photoHeight;
  picturefiles::Picture cut, finished;
  if (!picturefiles::LoadPicture(platform::JoinPath(folder_, "PicCut\\" + CutPhotoName(name)), cut) ||
      !picturefiles::LoadPicture(platform::JoinPath(folder_, "SavePic\\" + name), finished))
    return false;
  source_ = ToBitmap(cut);
  base_ = ToBitmap(finished);
  if (source_.Empty() || base_.Empty()) return false;
  shown_.Assign(base_);
  const int displayHeight = std::max(1, source_.height * kDisplayWidth / source_.width);
  if (!Resize24(source_, kDisplayWidth, displayHeight, display_)) return false;
  // Source pixels per display pixel; Crop multiplies by it to get from the selection back to the
  // full-size photo.
  displayScale_ = static_cast<double>(source_.width) / kDisplayWidth;
  angle_ = 0;
  bgReplaced_ = false;
  return true;
}

void PhotoCorrection::Close() {
  for (const char* f : {"optimizedimg.bmp", "setbkimg.bmp"})
    platform::RemoveFile(platform::JoinPath(folder_, f));
}

// The angle is absolute: each call starts from source_ again, so Turn(90) twice still shows 90
// degrees. The finished photo changes only with the next Crop.
void PhotoCorrection::Turn(int angle) {
  angle_ = angle;
  C24BitMap resampled;
  const int displayHeight = std::max(1, source_.height * kDisplayWidth / std::max(1, source_.width));
  // Scaling comes before turning, so displayScale_ stays right for the turned display as well;
  // scaling the turned picture to kDisplayWidth would break Crop's conversion.
  if (Resize24(source_, kDisplayWidth, displayHeight, resampled)) display_ = Turned(resampled, angle);
}

bool PhotoCorrection::Crop(const CropDrag& drag) {
  if (!drag.set) return false;
  // The drag may have run in any direction, so the corners are sorted first.
  const int x1 = std::min(drag.startX, drag.endX), x2 = std::max(drag.startX, drag.endX);
  const int y1 = std::min(drag.startY, drag.endY), y2 = std::max(drag.startY, drag.endY);
  // Control units become display pixels by s and source pixels by displayScale_. With s = 1.5 and
  // displayScale_ = 2, x from 10 to 50 gives left 30 and width 150 - 30 = 120.
  auto px = [&](int v, double s) { return static_cast<int>(v * s * displayScale_); };
  const int left = px(x1, drag.sx), top = px(y1, drag.sy);
  const int w = px(x2, drag.sx) - left, h = px(y2, drag.sy) - top;
  const C24BitMap turned = Turned(source_, angle_);
  C24BitMap cut, sized;
  if (!CropRotatedRect(turned, left, top, w, h, 0.0f, cut)) return false;
  if (!Resize24(cut, width_, height_, sized)) return false;
  base_.Assign(sized);
  shown_.Assign(sized);
  // replaced_ still holds the previous crop; without this reset Preview would bring that picture
  // back.
  bgReplaced_ = false;
  return true;
}

// Changes the picture in place from the two slider positions. Lightness 3 and brightness 10 pass
// 30 and 50 to the automatic variant, but -30 and 0 to the manual one.
void PhotoCorrection::Contrast(C24BitMap& picture, const CorrectionOptions& o) const {
  if (!o.contrast) return;
  if (o.autoContrast)
    AutoLevel24(picture, 10 * o.lightnessPosition, 5 * o.brightnessPosition);
  else
    AdjustContrastBrightness(picture, -10 * o.lightnessPosition, 50 - 5 * o.brightnessPosition);
}

bool PhotoCorrection::Optimise(const CorrectionOptions& o) {
  C24BitMap current;
  // Starting from base_ rather than shown_ keeps repeated calls from piling up their effects.
  current.Assign(base_);
  Contrast(current, o);
  if (!o.background) {
    bgReplaced_ = false;
    shown_.Assign(current);
    return true;
  }
  const std::string work = platform::JoinPath(folder_, "optimizedimg.bmp");
  const std::string kept = platform::JoinPath(folder_, "setbkimg.bmp");
  // ReplaceBackground works on files, so the picture goes through a work file that serves as both
  // input and output. Each step runs only if the one before succeeded, and on failure shown_,
  // replaced_ and bgReplaced_ keep their values.
  bool ok = current.SaveToFile(work) &&
            ReplaceBackground(work, work, o.colour, o.blur, o.gradient, o.blurWidth, o.shadeSteps,
                              o.similarity);
  C24BitMap replaced;
  ok = ok && replaced.LoadFromFile(work);
  platform::RemoveFile(work);
  if (!ok) return false;
  replaced.SaveToFile(kept);
  replaced_.Assign(replaced);
  bgReplaced_ = true;
  shown_.Assign(replaced);
  return true;
}

// Applies the sliders to a fresh copy of the last background result, or of base_ when there is
// none, without running the background replacement again.
void PhotoCorrection::Preview(const CorrectionOptions& o) {
  C24BitMap picture;
  picture.Assign(bgReplaced_ ? replaced_ : base_);
  Contrast(picture, o);
  shown_.Assign(picture);
}

// Writes shown_, so the file holds what the last Crop, Optimise or Preview left; a Turn without a
// Crop is not in it.
bool PhotoCorrection::SaveJpeg(const std::string& path) const {
  const picturefiles::Picture picture = ToPicture(shown_);
  return !picture.Empty() && picturefiles::SaveJpeg(path, picture, 100);
}

}  // namespace entrytools
