// Degrade.h - turning clean renderings into what a 300 dpi page scan gives.
//
// Index
//   DegradeParams   blur, threshold, noise, speckles, scale and shear of one sample
//   RandomDegrade   parameters drawn for a strength 0 (clean) .. 3 (poor scan)
//   Degrade         applies the parameters and binarises; the result is cropped to its ink
//   DegradeInPlace  the same without geometry and cropping (whole pages)
//   CropToInk       the bounding box of the ink
//
// Notes
//  1. The order follows a scanner: geometry (scale, shear) on the coverage image, optical blur,
//     sensor noise, a global threshold, then isolated speckles and drop-outs on the bits.
//  2. A threshold below 0.5 thickens strokes, above 0.5 thins them.
#pragma once

#include <random>

#include "trainglyph/Render.h"

namespace trainglyph {

struct DegradeParams {
  double scaleX = 1.0, scaleY = 1.0;  // geometric scale of the coverage image
  double shear = 0.0;                 // horizontal shift per row, in pixels per pixel
  double blur = 0.0;                  // Gaussian sigma in pixels; 0 none
  double noise = 0.0;                 // sigma of additive noise on the 0..1 coverage
  double threshold = 0.5;             // coverage at or above this is ink
  double speckle = 0.0;               // chance of a flipped pixel next to an edge
};

DegradeParams RandomDegrade(std::mt19937& rng, int strength);

InkImage Degrade(const GreyImage& grey, const DegradeParams& params, std::mt19937& rng);

// Blur, noise, threshold and speckles only: the geometry stays and nothing is cropped.
InkImage DegradeInPlace(const GreyImage& grey, const DegradeParams& params, std::mt19937& rng);

// The smallest rectangle holding every ink pixel; an empty image when there is none.
InkImage CropToInk(const InkImage& image);

}  // namespace trainglyph
