// colour_degree.cpp - ColorDegree, the colourfulness of a picture.
#include <algorithm>
#include <cmath>

#include "imagekit/jpegbmpkit.h"
#include "paths.h"
#include "picturefiles/picture.h"

namespace {

// Measures how far a picture's colours stray from grey and returns that as one number. ColorDegree
// loads the file and scales the result of Colourfulness, which gathers sums in a single pass and
// derives means and spreads from them. An evenly red picture (255, 0, 0) has no spread and means
// of 255 and 127.5, which gives about 85.5, or 1368 after scaling.
constexpr double kScale = 16.0;  // colourfulness 10 -> 160, the callers' black-and-white limit
// Cannot be mistaken for a measurement, since those are never below 0.
constexpr double kUnreadable = -1.0;

double Colourfulness(const picturefiles::Picture& picture) {
  const size_t n = size_t(picture.width) * size_t(picture.height);
  double sumRg = 0, sumYb = 0, sumRg2 = 0, sumYb2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double b = picture.bgr[3 * i], g = picture.bgr[3 * i + 1], r = picture.bgr[3 * i + 2];
    const double rg = r - g, yb = 0.5 * (r + g) - b;
    sumRg += rg;
    sumYb += yb;
    sumRg2 += rg * rg;
    sumYb2 += yb * yb;
  }
  const double meanRg = sumRg / double(n), meanYb = sumYb / double(n);
  // In an evenly coloured picture the two terms are nearly equal, and rounding could leave a tiny
  // negative difference whose square root would be NaN.
  const double varRg = std::max(0.0, sumRg2 / double(n) - meanRg * meanRg);
  const double varYb = std::max(0.0, sumYb2 / double(n) - meanYb * meanYb);
  return std::sqrt(varRg + varYb) + 0.3 * std::sqrt(meanRg * meanRg + meanYb * meanYb);
}

}  // namespace

SUITE_EXPORT double ColorDegree(const char* picturePath) {
  try {
    picturefiles::Picture picture;
    if (!picturePath || !*picturePath ||
        !picturefiles::LoadPicture(imagekit::FsPath(picturePath), picture))
      return kUnreadable;
    return kScale * Colourfulness(picture);
  } catch (...) {
    return kUnreadable;
  }
}
