// FillMark.cpp - centroid refinement and the circle mean of a fill-in mark.
#include "FillMark.h"

#include <cmath>
#include <limits>

#include "fitting/fitting.h"

namespace fitting {
namespace {

// Decides whether a round mark is filled, using only the first byte of each pixel. ReadFillMark
// checks the position, moves it three times towards the darker pixels, then compares the mean
// inside the circle with the threshold.
constexpr int kRefinements = 3;
constexpr int kMaxDiameter = FITTING_MAX_MARK_DIAMETER;
constexpr double kMaxDistance = FITTING_MAX_COORDINATE;

// Keeps the later int casts in range: 1000000000 plus the largest sheet side and diameter is still
// below 2147483647.
bool Within(double v, int size) {
  return std::isfinite(v) && v >= -kMaxDistance && v <= double(size) + kMaxDistance;
}

}  // namespace

bool MarkReadable(const C24BitMap& sheet, double px, double py, int diameter) {
  return !sheet.Empty() && diameter >= 0 && diameter <= kMaxDiameter && Within(px, sheet.width) &&
         Within(py, sheet.height);
}

void RefineMarkCentre(const C24BitMap& sheet, double& px, double& py, int diameter) {
  const int half = diameter / 2;
  double sumX = 0, sumY = 0, sumW = 0;
  for (int x = static_cast<int>(px - half); x <= px + half; ++x) {
    for (int y = static_cast<int>(py - half); y <= py + half; ++y) {
      // The weight runs from 256 for byte 0 to 1 for byte 255, so a square with any pixel has a
      // sum above 0. A uniform square gives its plain centre.
      const int w = 256 - sheet.PixelAt(x, y)[0];
      sumX += double(x) * w;
      sumY += double(y) * w;
      sumW += w;
    }
  }
  if (sumW == 0) return;  // an empty square (negative diameter): nothing to pull towards
  px = sumX / sumW;
  py = sumY / sumW;
}

double MeanInCircle(const C24BitMap& sheet, double px, double py, int diameter) {
  const float d = static_cast<float>(diameter);
  const float r = d / 2;
  const float limit = d * d / 4;
  double sum = 0;
  int count = 0;
  for (int x = static_cast<int>(px - r); x <= px + r; ++x) {
    for (int y = static_cast<int>(py - r); y <= py + r; ++y) {
      // Diameter 2 around a whole-numbered centre takes 5 pixels, diameter 3 takes 9. Diameter 0
      // at 10.5 takes none.
      if ((x - px) * (x - px) + (y - py) * (y - py) <= limit) {
        sum += sheet.PixelAt(x, y)[0];
        ++count;
      }
    }
  }
  if (count == 0) return std::numeric_limits<double>::quiet_NaN();
  return sum / count;
}

int ReadFillMark(const C24BitMap& sheet, double& px, double& py, int diameter, int threshold) {
  if (!MarkReadable(sheet, px, py, diameter)) return 0;
  double x = px, y = py;
  for (int i = 0; i < kRefinements; ++i) RefineMarkCentre(sheet, x, y, diameter);
  px = x;
  py = y;
  const double mean = MeanInCircle(sheet, x, y, diameter);
  return (!std::isnan(mean) && threshold >= mean) ? 1 : 0;
}

}  // namespace fitting
