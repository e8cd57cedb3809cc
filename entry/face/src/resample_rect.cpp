// resample_rect.cpp - bilinear resampling of a rectangle of a grey picture into a new picture.
#include <algorithm>
#include <vector>

#include "face/face_search.h"
#include "fast_trunc.h"
#include "platform/fp.h"

bool ResampleRect(const C256BitMap& source, int x, int y, int w, int h, C256BitMap& destination,
                  int dw, int dh) {
  if (source.Empty() || &source == &destination) return false;
  if (destination.Create(dw, dh) == 0) return false;
  // The rectangle is cut to the picture at its right and bottom edges.
  // A rectangle cut to nothing reads the nearest edge pixels.
  const int wc = std::max(0, std::min(w, source.width - x));
  const int hc = std::max(0, std::min(h, source.height - y));
  const float sx = float(wc) / float(dw);
  const float sy = float(hc) / float(dh);
  using platform::extended;
  // Source columns and fractions are the same in every row.
  std::vector<int> col0(dw), col1(dw);
  std::vector<float> fxs(dw);
  for (int c = 0; c < dw; ++c) {
    const extended px = extended(c) * sx;
    const int ix = facesearch::TruncInt(px);
    fxs[c] = float(px - ix);
    col0[c] = source.ClampX(x + ix);
    col1[c] = source.ClampX(x + ix + 1);  // the column itself in the last column
  }
  for (int r = 0; r < dh; ++r) {
    const extended py = extended(r) * sy;
    const int iy = facesearch::TruncInt(py);
    const float fy = float(py - iy);
    const int row0 = y + iy;
    const uint8_t* top = source.Row(row0);
    const uint8_t* below = source.Row(row0 + 1);  // the row itself in the last row (clamped)
    uint8_t* out = destination.Row(r);
    const extended gy = extended(1) - fy;
    for (int c = 0; c < dw; ++c) {
      const float fx = fxs[c];
      const extended gx = extended(1) - fx;
      extended v = gx * gy * top[col0[c]] + gx * fy * below[col0[c]] + fx * gy * top[col1[c]] +
                   extended(fx) * fy * below[col1[c]];
      if (v < 0) v = 0;
      if (v > 255) v = 255;
      out[c] = uint8_t(facesearch::TruncInt(v));
    }
  }
  return true;
}
