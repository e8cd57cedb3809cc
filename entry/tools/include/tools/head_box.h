// head_box.h - the recognition parameters of the system tools: the head-box ratios as the edits
// show them, the ratios derived from the photo's shape, and the preview drawn on the sample photo.
//
// Index
//   PreviewRect, EyePoints
//   EyePreviewRect       the head box of eye locating around the sample's two eyes
//   FacePreviewRect      the head box of face locating around the sample's fixed face box
//   kSampleFace          that face box (left, top, right, bottom) of dispPic/eye.bmp
//   ParseRatio           an edit's text as a number, or nullopt
//   FormatRatio          "%.2f"
//   DerivedEyeWidth, DerivedBoxWidth   the width ratios that follow from the heights and W x H
//
// Notes
//  1. The ratios are single-precision values, as the settings record keeps them; every product
//     with a pixel measure is taken in double precision and truncated toward zero.
//  2. A derived width is nullopt when its inputs do not parse (the edit then keeps its text); a
//     photo height of 0 gives "0.00".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace entrytools {

struct PreviewRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PreviewRect&) const = default;
};

struct EyePoints {
  int leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};

inline constexpr PreviewRect kSampleFace{37, 70, 166, 199};
inline constexpr int kEyeCircleRadius = 6;

PreviewRect EyePreviewRect(const EyePoints& eyes, float widthRatio, float upperRatio,
                           float lowerRatio);
PreviewRect FacePreviewRect(float widthRatio, float heightRatio, float offsetRatio);

std::optional<double> ParseRatio(std::string_view text);
std::string FormatRatio(double value);

// Edit1 = (Edit2 + Edit3) x W / H; nullopt when either does not parse or their sum is below 0.0001.
std::optional<std::string> DerivedEyeWidth(std::string_view upper, std::string_view lower, int width,
                                           int height);
// edtDWidth = edtDHeight x W / H; nullopt when the height ratio does not parse.
std::optional<std::string> DerivedBoxWidth(std::string_view heightRatio, int width, int height);

}  // namespace entrytools
