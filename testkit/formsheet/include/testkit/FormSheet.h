// FormSheet.h - a synthetic scan of a collection form as the card printing program prints it:
// A4 portrait, the four ring marks (10.1 mm pictures of a disc inside two rings), the header
// rules and the cell frames of the two-column form, and round fill-in marks, filled or empty;
// the whole page turned by a small angle as a skewed scan would be.
//
//   DrawCollectionForm   the sheet's pixels and the true mark centres
//   SaveBmp24            an uncompressed bottom-up 24-bit BMP
//   SaveJpeg             a baseline JPEG (libjpeg)
//   RingMarkCentreMm     where the form puts the centre of ring mark i on the unturned page
//
// Coordinates: pixel (x, y) from the top-left corner; a pixel's centre is at (x + 0.5, y + 0.5),
// and the true centres below are given in these continuous coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct FormFillMark {
  double xMm = 0, yMm = 0;  // centre on the unturned page
  bool filled = false;      // a blackened disc, or an empty printed circle
};

struct FormSheetOptions {
  int dpi = 300;
  double turnDegrees = 0;  // positive: the top edge descends from left to right
  std::array<bool, 4> ringMarks{true, true, true, true};  // top-left, top-right, bottom-left, bottom-right
  bool tableRules = true;
  std::vector<FormFillMark> fillMarks;
  double fillMarkDiameterMm = 5.0;
};

struct FormSheet {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;             // top row first, red, green, blue
  std::array<double, 4> markX{}, markY{};  // true ring-mark centres (pixels), mark order as above
  std::vector<std::array<double, 2>> fillCentres;  // true fill-mark centres (pixels)
};

FormSheet DrawCollectionForm(const FormSheetOptions& options);
std::array<double, 2> RingMarkCentreMm(int mark);
bool SaveBmp24(const FormSheet& sheet, const std::string& path);
bool SaveJpeg(const FormSheet& sheet, const std::string& path, int quality = 90);

}  // namespace testkit
