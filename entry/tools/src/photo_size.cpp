// photo_size.cpp - photo sizes in pixels, inches and centimetres; the presets.
#include "tools/photo_size.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/profile.h"
#include "tools/head_box.h"
#include "tools/naming_rules.h"

namespace entrytools {
namespace {

// Converts a photo's size between pixels, inches and centimetres for an editor. The pixel width
// and height are the stored size, and the two texts show it in the current unit. Presets and typed
// values are turned into pixels with the current dpi, while a change of dpi keeps the physical
// size and recomputes the pixels. Text that cannot be read leaves the editor unchanged. Preset
// numbers are parsed in a "C" locale created once, so the user's locale cannot change the decimal
// point.
locale_t CLocale() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c;
}

// The C library's text-to-number conversion: leading number counts, anything else gives 0.
float PresetValue(const std::string& file, const char* section, const char* key, float fallback) {
  char buffer[10] = {};
  platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file);
  // Only an empty value takes the fallback; text that is present but not a number goes on and
  // gives 0.
  if (buffer[0] == '\0') return fallback;
  const double v = strtod_l(buffer, nullptr, CLocale());
  // A value beyond what a float holds ("1e47") counts as unreadable, as an infinite one does.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return 0.0f;
  return static_cast<float>(v);
}

// Cuts towards zero, so 412.9 gives 412. Values that are not finite or reach the limits of int
// give 0, because casting a double outside the range of int is undefined.
int Truncated(double value) {
  if (!std::isfinite(value) || value >= std::numeric_limits<int>::max() ||
      value <= std::numeric_limits<int>::min())
    return 0;
  return static_cast<int>(std::trunc(value));
}

int PresetPixels(float cm, int dpi) { return Truncated(cm * kInchPerCm * dpi); }

}  // namespace

// Each value falls back on its own to the default in SizePresets, so a file with only some of the
// keys still works.
SizePresets LoadSizePresets(const std::string& iniPath) {
  SizePresets p;
  p.oneWidth = PresetValue(iniPath, "one", "width", p.oneWidth);
  p.oneHeight = PresetValue(iniPath, "one", "height", p.oneHeight);
  p.twoWidth = PresetValue(iniPath, "two", "width", p.twoWidth);
  p.twoHeight = PresetValue(iniPath, "two", "height", p.twoHeight);
  p.idWidth = PresetValue(iniPath, "idcard", "width", p.idWidth);
  p.idHeight = PresetValue(iniPath, "idcard", "height", p.idHeight);
  return p;
}

// At 300 dpi, 300 pixels are 1 inch or 2.54 cm. A dpi of 0 shows 0 instead of dividing by it.
std::string PixelsIn(int pixels, int dpi, SizeUnit unit) {
  switch (unit) {
    case SizeUnit::kPixel:
      return std::to_string(pixels);
    case SizeUnit::kInch:
      return FormatRatio(dpi == 0 ? 0.0 : static_cast<double>(pixels) / dpi);
    case SizeUnit::kCm:
      return FormatRatio(dpi == 0 ? 0.0 : static_cast<double>(pixels) / dpi * 2.54);
  }
  return {};
}

void PhotoSizeEditor::ShowIn(SizeUnit shown) {
  unit = shown;
  widthText = PixelsIn(width, dpi, unit);
  heightText = PixelsIn(height, dpi, unit);
}

// Returns true only when the size is left for the user to type; a preset returns false after
// setting size and texts.
bool PhotoSizeEditor::ChoosePreset(int item, const SizePresets& presets) {
  float cmW = 0, cmH = 0;
  switch (item) {
    case kPresetDefault:
      width = kDefaultPhotoWidth;
      height = kDefaultPhotoHeight;
      ShowIn(unit);
      return false;
    case kPresetOneInch:
      cmW = presets.oneWidth, cmH = presets.oneHeight;
      break;
    case kPresetTwoInch:
      cmW = presets.twoWidth, cmH = presets.twoHeight;
      break;
    case kPresetIdCard:
      cmW = presets.idWidth, cmH = presets.idHeight;
      break;
    default:
      return true;  // 自定义: the size stays, the edits open
  }
  width = PresetPixels(cmW, dpi);
  height = PresetPixels(cmH, dpi);
  ShowIn(unit);
  // The preset's own centimetres are shown here, because the cut-off pixels read back a little
  // smaller: 295 pixels at 300 dpi give about 2.498 cm, not 2.5.
  if (unit == SizeUnit::kCm) {
    widthText = FormatRatio(cmW);
    heightText = FormatRatio(cmH);
  }
  return false;
}

// Reads the text in the unit now shown: "1.5" in inches at 300 dpi gives 450 pixels.
std::optional<int> PhotoSizeEditor::ToPixels(std::string_view text) const {
  const auto value = ParseRatio(text);
  if (!value) return std::nullopt;
  switch (unit) {
    case SizeUnit::kPixel:
      return Truncated(*value);
    case SizeUnit::kInch:
      return Truncated(*value * dpi);
    case SizeUnit::kCm:
      return Truncated(*value * kInchPerCm * dpi);
  }
  return std::nullopt;
}

// Keeps the text exactly as typed instead of rebuilding it from the pixels, where the cut-off
// fraction would be lost.
bool PhotoSizeEditor::TypeWidth(std::string_view text) {
  const auto px = ToPixels(text);
  if (!px) return false;
  width = *px;
  widthText = std::string(text);
  return true;
}

bool PhotoSizeEditor::TypeHeight(std::string_view text) {
  const auto px = ToPixels(text);
  if (!px) return false;
  height = *px;
  heightText = std::string(text);
  return true;
}

bool PhotoSizeEditor::ApplyDpi(std::string_view text) {
  const auto r = ValidDpi(text);
  if (!r) return false;
  // An unchanged dpi returns early, so the way through float inches cannot shift the pixel size.
  if (*r == dpi) return true;
  // The inches must be taken before dpi is replaced: 300 pixels at 300 dpi are 1 inch, which
  // becomes 600 pixels at 600 dpi.
  const float wIn = dpi == 0 ? 0.0f : static_cast<float>(width) / static_cast<float>(dpi);
  const float hIn = dpi == 0 ? 0.0f : static_cast<float>(height) / static_cast<float>(dpi);
  dpi = *r;
  width = Truncated(static_cast<double>(dpi) * wIn);
  height = Truncated(static_cast<double>(dpi) * hIn);
  // Inch and centimetre texts still hold, as the physical size is the same; only pixel texts need
  // rebuilding.
  if (unit == SizeUnit::kPixel) ShowIn(unit);
  return true;
}

std::optional<int> ValidDpi(std::string_view text) {
  const auto n = WholeNumber(text);
  if (!n || *n <= 0 || *n > 100000) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace entrytools
