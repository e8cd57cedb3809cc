// photo_size.h - the size of the finished head photo as the configuration tab edits it: pixels,
// inches or centimetres at a resolution, the presets of picsizedef.ini, and the resolution box.
//
// Index
//   SizePresets, LoadSizePresets   picsizedef.ini ([one], [two], [idcard] width and height in cm)
//   SizeUnit
//   PhotoSizeEditor      the working size W x H at R dots per inch and the texts of the two edits
//     ChoosePreset / ShowIn / TypeWidth / TypeHeight / ApplyDpi
//   ValidDpi             the resolution box's text as a whole number above 0, or nullopt
//   kInchPerCm
//
// Notes
//  1. Inches are pixels / R and centimetres pixels / R x 2.54, shown with two decimals; typed
//     values become pixels by truncation toward zero (from centimetres trunc(v x kInchPerCm x R)).
//  2. A preset keeps the physical size: trunc(preset cm x kInchPerCm x R), the preset values held
//     as single-precision floats as read from the file.
//  3. A missing or empty preset key takes the built-in value; text that is no number reads as 0,
//     leading digits count.
//  4. A new resolution keeps the physical size: wIn = W / R and hIn = H / R as single-precision
//     values, then W = trunc(R' x wIn), H = trunc(R' x hIn).
//  5. The view applies a new resolution once the box's text is complete (the operator leaves the
//     box or picks an item), so typing 600 digit by digit does not pass through 6 and 60.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace entrytools {

inline constexpr double kInchPerCm = 0.3937007874015748;
inline constexpr char kSizePresetFile[] = "picsizedef.ini";
inline constexpr int kDefaultPhotoWidth = 237;
inline constexpr int kDefaultPhotoHeight = 330;

struct SizePresets {
  float oneWidth = 2.5f, oneHeight = 3.5f;
  float twoWidth = 3.5f, twoHeight = 5.0f;
  float idWidth = 2.2f, idHeight = 3.2f;
};

SizePresets LoadSizePresets(const std::string& iniPath);

enum class SizeUnit { kInch, kCm, kPixel };

// cbSize's items.
enum SizePresetItem { kPresetDefault = 0, kPresetOneInch = 1, kPresetTwoInch = 2, kPresetIdCard = 3,
                      kPresetCustom = 4 };

class PhotoSizeEditor {
 public:
  PhotoSizeEditor() = default;
  PhotoSizeEditor(int width, int height, int dpi) : width(width), height(height), dpi(dpi) {
    ShowIn(SizeUnit::kPixel);
  }

  int width = kDefaultPhotoWidth;
  int height = kDefaultPhotoHeight;
  int dpi = 300;
  SizeUnit unit = SizeUnit::kPixel;
  std::string widthText, heightText;  // what the two edits show

  // cbSize's change; true when the edits are to be enabled (自定义).
  bool ChoosePreset(int item, const SizePresets& presets);
  void ShowIn(SizeUnit shown);
  // A typed size converted by the current unit; false (nothing changed) when it does not convert.
  bool TypeWidth(std::string_view text);
  bool TypeHeight(std::string_view text);
  // A complete resolution text; false (nothing changed) when it is not a whole number above 0.
  bool ApplyDpi(std::string_view text);

 private:
  std::optional<int> ToPixels(std::string_view text) const;
};

std::optional<int> ValidDpi(std::string_view text);
// Pixels in a unit as the edits show them.
std::string PixelsIn(int pixels, int dpi, SizeUnit unit);

}  // namespace entrytools
