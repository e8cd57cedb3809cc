// eye_search.h - the two eyes of a grey photo, given the face centre and size of the face search:
// a dark-spot detector over the strip where the eyes must lie, and in each half of the strip the
// column and row where its marks gather.
//
// Index
//   EyePoint            an eye in photo pixels (x from the left, y from the top)
//   LocateEyes          the eye in the left half and the eye in the right half of the picture
//   DarkSpotResponse    the response picture of the 120 x 30 strip
//
// Notes
//  1. Stateless: every picture is local to one call. Expressions are evaluated in extended
//     precision (platform/fp.h) and truncated toward zero where an integer results.
//  2. The centroid found around each eye's column and row replaces them before the eye points are
//     mapped back into the photo.
//  3. A strip reaching outside the picture reads the nearest edge pixels (the clamped access of
//     ResampleRect), so a face near the left or top edge gives eye points, never a fault.
//  4. LocateEyes fails (false, outputs untouched) for an empty picture or a face size below 1.
#pragma once

#include "imaging/bitmap.h"

struct EyePoint {
  int x = 0;
  int y = 0;
};

namespace eyesearch {
constexpr int kStripWidth = 120, kStripHeight = 30;   // the strip as the detector sees it
constexpr int kMapWidth = 360, kMapHeight = 90;       // the response map the eyes are read from
constexpr int kHalfWidth = kMapWidth / 2;
constexpr int kEdgeColumns = 20;                      // outer columns never taken as an eye
constexpr int kCentroidReach = 20;
}  // namespace eyesearch

// R(j, k) = max(0, third smallest of the 16 ring samples - A(j, k)) for a picture A of any size.
void DarkSpotResponse(const C256BitMap& strip, C256BitMap& response);

// (x, y) the face centre and s the face size in grey's pixels.
bool LocateEyes(const C256BitMap& grey, int x, int y, int s, EyePoint& left, EyePoint& right);
