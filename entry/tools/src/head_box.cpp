// head_box.cpp - head-box ratios and their preview on the sample photo.
#include "tools/head_box.h"

#include <cmath>
#include <charconv>
#include <cstdlib>
#include <locale.h>

#include "tools/naming_rules.h"

namespace entrytools {

// The eye distance d is the unit for all three ratios, and the box is placed around the midpoint
// between the eyes. Eyes at (80, 120) and (140, 120) with ratios 2.5, 1.5 and 2 give d = 60, w =
// 150, t = 90, b = 120 and the box (35, 30)-(185, 240).
PreviewRect EyePreviewRect(const EyePoints& eyes, float widthRatio, float upperRatio,
                           float lowerRatio) {
  const double d = eyes.rightX - eyes.leftX;
  const int w = static_cast<int>(std::trunc(d * static_cast<double>(widthRatio)));
  const int t = static_cast<int>(std::trunc(d * static_cast<double>(upperRatio)));
  const int b = static_cast<int>(std::trunc(d * static_cast<double>(lowerRatio)));
  const int x1 = (eyes.leftX + eyes.rightX) / 2 - w / 2;
  const int y1 = (eyes.leftY + eyes.rightY) / 2 - t;
  return {x1, y1, x1 + w, y1 + t + b};
}

// All three ratios, height and offset included, are measured in face widths; a positive offset
// moves the box down. A face 100 wide centred on (100, 100) with 1.5, 2 and 0.25 gives (25,
// 25)-(175, 225).
PreviewRect FacePreviewRect(float widthRatio, float heightRatio, float offsetRatio) {
  const int f = kSampleFace.right - kSampleFace.left;
  const int cx = (kSampleFace.left + kSampleFace.right) / 2;
  const int cy = (kSampleFace.top + kSampleFace.bottom) / 2;
  const double fw = f * static_cast<double>(widthRatio);
  const double fh = f * static_cast<double>(heightRatio);
  const double fo = f * static_cast<double>(offsetRatio);
  return {static_cast<int>(std::trunc(cx - fw / 2)), static_cast<int>(std::trunc(cy + fo - fh / 2)),
          static_cast<int>(std::trunc(cx + fw / 2)), static_cast<int>(std::trunc(cy + fo + fh / 2))};
}

std::optional<double> ParseRatio(std::string_view text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  // Decimal point whatever the process locale says.
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  char* end = nullptr;
  const double value = strtod_l(t.c_str(), &end, cLocale);
  // The whole text must be used up, which refuses "1.5x", and a value that overflows to infinity,
  // such as "1e999", is refused as well.
  if (end != t.c_str() + t.size() || !std::isfinite(value)) return std::nullopt;
  for (char c : t)  // no hexadecimal, infinity or NaN spellings
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  return value;
}

std::string FormatRatio(double value) {
  // Room for the largest double, which has 309 digits before the point.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string out(buffer, result.ptr);
  // Small negative values such as -0.004 round to "-0.00"; the sign is dropped.
  if (out == "-0.00") out = "0.00";
  return out;
}

std::optional<std::string> DerivedEyeWidth(std::string_view upper, std::string_view lower, int width,
                                           int height) {
  const auto u = ParseRatio(upper), l = ParseRatio(lower);
  // A sum of zero or below gives no box height to derive a width from.
  if (!u || !l || *u + *l < 0.0001) return std::nullopt;
  if (height == 0) return FormatRatio(0);
  return FormatRatio((*u + *l) * width / height);
}

// The width ratio that gives the box the photo's proportions: "1.9" at 237 x 330 is 1.9 x 237 /
// 330, shown as "1.36". A height of 0 gives "0.00" instead of a division by zero.
std::optional<std::string> DerivedBoxWidth(std::string_view heightRatio, int width, int height) {
  const auto h = ParseRatio(heightRatio);
  if (!h) return std::nullopt;
  if (height == 0) return FormatRatio(0);
  return FormatRatio(*h * width / height);
}

}  // namespace entrytools
