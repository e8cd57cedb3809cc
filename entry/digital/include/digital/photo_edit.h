// photo_edit.h - the similar-colour selection (magic wand), background replacement and the
// contrast and brightness change of finished head photos.
//
// Index
//   SimilarMarquee            the region of similar colour grown from a start pixel
//   ReplaceBackground         the background found from (10, 30), painted with one colour,
//                             optionally with a band of the subject's edge
//   AdjustContrastBrightness  each channel stretched about the middle of its range and shifted
//   kBackgroundSeedX/Y, kEdgeMargin, kNoDistance
//
// Notes
//  1. Paths are file-system (UTF-8) paths. Colours are red | green << 8 | blue << 16
//     (0x00BBGGRR). Coordinates: x from the left, y from the top.
//  2. The flood fill keeps its pending points on an explicit stack; the edge band is searched
//     only around edge pixels (unselected pixels at least kEdgeMargin from the border that touch
//     a selected pixel diagonally).
//  3. Arithmetic of AdjustContrastBrightness: factor = (max - min + 2c) / (max - min) in single
//     precision; mid = (min + max) / 2 in integers; factor (v - mid) + mid + b evaluated in
//     extended precision, truncated toward zero and clamped to 0..255.
//  4. FloodSelect from a point outside the working picture selects nothing, so a picture smaller
//     than 11 x 31 (the start pixel outside it) gets no background: ReplaceBackground writes it
//     unchanged.
//  5. The edge band writes only inside the picture, so any softness is safe; a negative softness
//     counts as 0.
//  6. A channel whose minimum equals its maximum (a flat channel) takes the factor 1.
//  7. ReplaceBackground writes the target through a temporary file beside it and a rename: source
//     = target is safe, and a failed write leaves the target as it was.
//  8. ReplaceBackground returns true when the target was written, false when the source could
//     not be loaded as a 24-bit BMP or the target could not be written.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "digital/dib.h"
#include "imaging/bitmap.h"

namespace digital {
constexpr int kBackgroundSeedX = 10;
constexpr int kBackgroundSeedY = 30;
constexpr int kEdgeMargin = 7;
constexpr int kNoDistance = 900;
}  // namespace digital

class SimilarMarquee {
 public:
  // A working copy of source (divisor 1) or its bilinear scaled copy of width / divisor x
  // height / divisor; the mask cleared.
  SimilarMarquee(const CDib& source, int divisor);
  SimilarMarquee(const SimilarMarquee&) = delete;
  SimilarMarquee& operator=(const SimilarMarquee&) = delete;

  bool IsSimilar(int x, int y);
  void FloodSelect(int x, int y);

  bool Selected(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && mask[column[size_t(x)] + size_t(y)];
  }
  int Width() const { return width; }
  int Height() const { return height; }
  const CBMPicP& Working() const { return working; }

  int referenceColour = 0;
  int tolerance = 0;
  int mode = 0;  // 0 against the reference colour, 1 against the neighbour reached from
  int threshold = 0;

 private:
  CBMPicP working;
  const CDib* source = nullptr;
  int flag = 1;
  std::deque<std::pair<int, int>> pending;
  std::vector<std::pair<int, int>> points;
  int unused1 = 0, unused2 = 0;
  int divisor = 1;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> mask;     // column-major: mask[x * height + y]
  std::vector<size_t> column;    // start of column x in mask
  int dx = 0, dy = 0;
};

bool ReplaceBackground(const std::string& sourcePath, const std::string& targetPath, int colour,
                       bool softenEdge, bool gradientBackground, int softness,
                       int gradientSimilarity, int similarity);

C24BitMap& AdjustContrastBrightness(C24BitMap& picture, int contrast, int brightness);
