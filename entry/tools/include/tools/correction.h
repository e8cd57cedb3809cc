// correction.h - the pictures of the photo correction dialog: the cut photo a finished photo came
// from, its 196-pixel display copy, the crop rectangle drawn on it, the turn, the crop to the
// configured photo size, contrast and background optimisation, and the result that is saved.
//
// Index
//   kDisplayWidth        196: the width of the display copy
//   CropDrag             the rectangle dragged on the display (mouse down, move, up, double click)
//   PhotoCorrection      Open / Turn / Crop / Optimise / Preview / ShowBase / SaveJpeg
//   Turned               a picture turned by -90, 90, 180, 0 or any whole angle
//   ToBitmap / ToPicture between the picture-file library's pictures and the 24-bit bitmaps
//
// Notes
//  1. The pictures are kept in memory. The background replacement works on files: it reads and
//     writes "optimizedimg.bmp" and the replaced result is kept as "setbkimg.bmp" in the program
//     folder; Close removes the work files.
//  2. Crop rectangle: sx = picture width / control width and sy = picture height / control height
//     of the display; with the ratio lock the height follows the width by photoHeight / photoWidth.
//     A click without a drag keeps the rectangle drawn before.
//  3. Crop: the cut photo turned by the angle, the rectangle cut out of it in source pixels
//     (control pixels x sx x display scale, truncated, start and end ordered), then resized to
//     the photo size.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "imaging/bitmap.h"
#include "picturefiles/picture.h"

namespace entrytools {

inline constexpr int kDisplayWidth = 196;

struct CropDrag {
  double sx = 1, sy = 1;  // picture pixels per control pixel
  int controlWidth = 0, controlHeight = 0;
  double ratio = 1;       // photoHeight / photoWidth
  bool lockRatio = true;
  int startX = 0, startY = 0, endX = 0, endY = 0;
  int previousX = 0, previousY = 0;
  bool dragging = false;
  bool set = false;

  void MouseDown(int x, int y);
  // The rectangle to draw while dragging, in picture pixels (left, top, right, bottom).
  std::optional<std::array<int, 4>> MouseMove(int x, int y);
  void MouseUp(int x, int y);
  void DoubleClick();
};

C24BitMap ToBitmap(const picturefiles::Picture& picture);
picturefiles::Picture ToPicture(const C24BitMap& bitmap);
C24BitMap Turned(const C24BitMap& source, int angle);

struct CorrectionOptions {
  bool contrast = false, autoContrast = true;
  int lightnessPosition = -1, brightnessPosition = 4;
  bool background = false, gradient = false, blur = true;
  int colour = 0xFF8080, blurWidth = 4, shadeSteps = 8, similarity = 50;
};

class PhotoCorrection {
 public:
  // The finished photo and its cut photo (by the "~" copy rule) of programFolder; false when
  // either cannot be read.
  bool Open(const std::string& programFolder, const std::string& name, int photoWidth,
            int photoHeight);
  void Close();

  const C24BitMap& Display() const { return display_; }  // turned display copy
  const C24BitMap& Shown() const { return shown_; }      // what 存盘 saves
  const C24BitMap& Base() const { return base_; }        // the crop result before optimising
  double DisplayScale() const { return displayScale_; }
  int Angle() const { return angle_; }

  void Turn(int angle);
  // Crops the rectangle (display control pixels, drag.sx/sy) out of the turned cut photo.
  bool Crop(const CropDrag& drag);
  // 优化: contrast, then background; the result is shown.
  bool Optimise(const CorrectionOptions& options);
  // The contrast step alone from the base (or the background-replaced result), shown.
  void Preview(const CorrectionOptions& options);
  void ShowBase() { shown_.Assign(base_); }  // 还原 (the saved result stays as it was)
  void ShowSource() { shown_.Assign(bgReplaced_ ? replaced_ : base_); }
  bool SaveJpeg(const std::string& path) const;

 private:
  void Contrast(C24BitMap& picture, const CorrectionOptions& o) const;

  std::string folder_;
  int width_ = 0, height_ = 0;
  C24BitMap source_, display_, base_, shown_, replaced_;
  double displayScale_ = 1;
  int angle_ = 0;
  bool bgReplaced_ = false;
};

}  // namespace entrytools
