// skin_face.h - the face box of a digital photo found by skin colour, and the head-and-shoulders
// crop whose width, height and offset are multiples of the face width.
//
// Index
//   SkinColour          Y and I of one pixel (extended precision, held as floats)
//   IsSkin, IsDark      the classification of one (Y, I)
//   IsGreyBackground    the background test of the mean colour of the sample square
//   SkinFaceBox         left, right and top of the face
//   LocateSkinFace      the face box of a picture or of a 24-bit BMP file
//   SkinCropBox         the crop rectangle of a face box, clamped into the picture
//   CropBySkinFaceBox   picture or file -> face box -> crop (written as a 24-bit BMP)
//
// Notes
//  1. Y = 0.299 R + 0.587 G + 0.114 B and I = 0.596 R - 0.275 G - 0.32 B; every bound of the
//     classification is strict.
//  2. When no column of the first side search falls below its threshold (fewer than two skin
//     pixels in the peak column), that side starts at the peak column.
//  3. The two file functions return false (outputs untouched, nothing written) when the picture
//     cannot be loaded; a picture without skin still gives its fallback box.
#pragma once

#include <string>

#include "face/head_crop.h"
#include "imaging/bitmap.h"

struct SkinColour {
  float y = 0;
  float i = 0;
};

struct SkinFaceBox {
  int left = 0;
  int right = 0;
  int top = 0;
};

SkinColour SkinColourOf(int red, int green, int blue);
bool IsSkin(float y, float i, bool greyBackground);
bool IsDark(float y, float i);
bool IsGreyBackground(int red, int green, int blue);

SkinFaceBox LocateSkinFace(const C24BitMap& photo);
bool LocateSkinFace(const std::string& bmpFile, int* left, int* right, int* top);

// The crop of a face box on a width x height picture with the three ratios (face widths).
CropRect SkinCropBox(const SkinFaceBox& box, int width, int height, float widthRatio,
                     float heightRatio, float topRatio);

bool CropBySkinFaceBox(const std::string& srcBmp, const std::string& dstBmp, float widthRatio,
                       float heightRatio, float topRatio, int origin[2]);
// The same on a picture in memory; origin gets the crop's top-left corner.
bool CropBySkinFaceBox(const C24BitMap& photo, C24BitMap& crop, float widthRatio,
                       float heightRatio, float topRatio, int origin[2]);
