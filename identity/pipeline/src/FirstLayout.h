// FirstLayout.h - the layout of a first-generation card: deskew, the head photo, the text area
// as a one-bit image and its text-line boxes.
//
//   LayoutFirstGeneration   line boxes (at most 32) of the work image, the photo box apart
//   TextRectangleForNoPhoto / AdjustTextRectangle   the text area's fixed adjustments
#pragma once

#include <vector>

#include "CardImage.h"
#include "Primitives.h"

namespace zdv {

struct FirstLayout {
  GreyImage work;           // deskewed and smoothed
  std::vector<Rect> lines;  // text-line boxes in work-image coordinates
  Rect photo;               // all zero when not found
  bool photoFound = false;
  Rect text;                // the text area searched
};

// Number of line boxes, or -70 (no memory, photo search failed), -75 (text-area binarisation
// failed), -90 (block finder failed). Turns `image` by 180 degrees in place when the card lies
// upside down.
int LayoutFirstGeneration(GreyImage& image, FirstLayout& layout, const char* normImageFile);

void TextRectangleForNoPhoto(int workWidth, int workHeight, Rect& text);
void AdjustTextRectangle(int workWidth, int workHeight, int photoLow, Rect& text);
int TextMargin(int threshold);
// The w x h threshold map of a text area from the thresholds of its bw x bh full 16 x 16 blocks
// (row by row), each placed at its block's centre: between neighbouring centres filled down the
// sides of each square and across it by repeated halving; with fewer than 32 rows only the centres
// are written; every other place holds 255.
std::vector<int> ThresholdMapFromCentres(const std::vector<int>& centre, int bw, int bh, int w,
                                         int h);

}  // namespace zdv
