// image_process.cpp - CImageGeometry::Scale (nearest, bilinear, bicubic), the convolution slot,
// PicFunction (source arrays, scaled copy).
#include "digital/image_process.h"

#include <algorithm>
#include <cmath>

namespace {

// Works on 4-byte-per-pixel arrays: resamples a rectangle of one to a new size, computes a
// filter's result for one pixel, and holds a picture's pixels for scaled copies. SetSource has to
// come before ScaledCopy, which falls back to the whole picture when no region was set and hands
// the array to CImageGeometry::Scale. Resampling and filters clamp coordinates to the picture, so
// border pixels repeat outward instead of being read past the array.
int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The negated test also sends NaN to 0. The fraction is cut, not rounded: 127.9 gives 127.
uint8_t ClampByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return uint8_t(int(v));
}

// The weight is 1 at distance 0 and falls to 0 at 1 and 2, so a sample exactly on a pixel returns
// that pixel. Between 1 and 2 it is negative: 0.5 gives 0.625 and 1.5 gives -0.125. Four
// neighbours halfway between pixels thus sum to 1, but a result can leave 0..255 and needs
// ClampByte.
float CubicWeight(float t) {
  t = std::fabs(t);
  if (t < 1.0f) return 1.0f - 2.0f * t * t + t * t * t;
  if (t < 2.0f) return 4.0f - 8.0f * t + 5.0f * t * t - t * t * t;
  return 0.0f;
}

}  // namespace

// Walks the destination and maps each pixel back into the source. dest must hold destWidth *
// destHeight * 4 bytes; on refused arguments it stays untouched.
void CImageGeometry::Scale(const uint8_t* source, int left, int top, int regionWidth,
                           int regionHeight, int sourceWidth, int sourceHeight, uint8_t* dest,
                           int destWidth, int destHeight) {
  if (!source || !dest || destWidth <= 0 || destHeight <= 0) return;
  if (left < 0 || top < 0 || left >= sourceWidth || top >= sourceHeight) return;
  // A region hanging over the right or bottom edge is shortened, and what remains is stretched
  // over the full destination. A negative left or top is refused above.
  const int spanX = std::min(regionWidth, sourceWidth - left);
  const int spanY = std::min(regionHeight, sourceHeight - top);
  if (spanX <= 0 || spanY <= 0) return;
  const int savedType = processType;
  processType = digital::kGeometryScaling;
  // Samples start at the region's corner with no half-pixel shift: 4 pixels to 2 reads positions 0
  // and 2, while 2 to 4 reads 0, 0.5, 1 and 1.5.
  const float sx = float(spanX) / float(destWidth);
  const float sy = float(spanY) / float(destHeight);
  // Clamps to the whole source, not to the region, so interpolation at a region's edge blends in
  // pixels just outside it.
  auto at = [&](int x, int y) {
    x = ClampInt(x, 0, sourceWidth - 1);
    y = ClampInt(y, 0, sourceHeight - 1);
    return source + (size_t(y) * size_t(sourceWidth) + size_t(x)) * 4;
  };
  for (int j = 0; j < destHeight; ++j) {
    const float py = float(top) + float(j) * sy;
    const int y0 = ClampInt(int(py), 0, sourceHeight - 1);
    const float fy = py - float(int(py));
    for (int i = 0; i < destWidth; ++i) {
      const float px = float(left) + float(i) * sx;
      const int x0 = ClampInt(int(px), 0, sourceWidth - 1);
      const float fx = px - float(int(px));
      uint8_t* out = dest + (size_t(j) * size_t(destWidth) + size_t(i)) * 4;
      out[3] = 0;
      if (interpolation == digital::kInterpolateBilinear) {
        const int x1 = x0 + 1 < sourceWidth ? x0 + 1 : x0;
        const int y1 = y0 + 1 < sourceHeight ? y0 + 1 : y0;
        const uint8_t* p00 = at(x0, y0);
        const uint8_t* p10 = at(x1, y0);
        const uint8_t* p01 = at(x0, y1);
        const uint8_t* p11 = at(x1, y1);
        for (int c = 0; c < 3; ++c) {
          const float v = (1 - fx) * (1 - fy) * p00[c] + fx * (1 - fy) * p10[c] +
                          (1 - fx) * fy * p01[c] + fx * fy * p11[c];
          out[c] = ClampByte(v);
        }
      } else if (interpolation == digital::kInterpolateBicubic) {
        float sum[3] = {0, 0, 0};
        for (int v = -1; v <= 2; ++v) {
          const float wy = CubicWeight(float(v) - fy);
          for (int u = -1; u <= 2; ++u) {
            const float w = CubicWeight(float(u) - fx) * wy;
            const uint8_t* p = at(x0 + u, y0 + v);
            for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
          }
        }
        for (int c = 0; c < 3; ++c) out[c] = ClampByte(sum[c]);
      } else {
        const uint8_t* p = at(x0, y0);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
  }
  processType = savedType;
}

// Leaves out as it was when the kernel is missing or shorter than the window. The window starts
// windowWidth / 2 left of x: a width of 3 covers -1..1, a width of 4 covers -2..1.
void CConvolutionFilter::ConvolvePixel(const uint8_t* pixels, int width, int height, int x, int y,
                                       uint8_t out[3]) const {
  if (!pixels || kernel.empty() || windowWidth <= 0 || windowHeight <= 0 ||
      kernel.size() < size_t(windowWidth) * size_t(windowHeight)) {
    return;
  }
  int sum[3] = {0, 0, 0};
  for (int v = 0; v < windowHeight; ++v) {
    for (int u = 0; u < windowWidth; ++u) {
      const int sx = ClampInt(x + u - windowWidth / 2, 0, width - 1);
      const int sy = ClampInt(y + v - windowHeight / 2, 0, height - 1);
      const uint8_t* p = pixels + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
      const int k = kernel[size_t(v) * size_t(windowWidth) + size_t(u)];
      for (int c = 0; c < 3; ++c) sum[c] += k * p[c];
    }
  }
  for (int c = 0; c < 3; ++c) {
    // A divisor of 0 counts as 1.
    if (divisor != 0 && divisor != 1) sum[c] /= divisor;
    out[c] = uint8_t(ClampInt(sum[c], 0, 255));
  }
}

void CEmbossFilter::ConvolvePixel(const uint8_t* pixels, int width, int height, int x, int y,
                                  uint8_t out[3]) const {
  if (!pixels || kernel.empty()) return;
  // Starts from the caller's values because the base method may return without writing; the
  // offsets are then added to those.
  uint8_t plain[3] = {out[0], out[1], out[2]};
  CConvolutionFilter::ConvolvePixel(pixels, width, height, x, y, plain);
  for (int c = 0; c < 3; ++c) out[c] = uint8_t(ClampInt(plain[c] + offsets[c], 0, 255));
}

// Keeps the pointer without owning it, and ScaledCopy reads the size through it, so dib must
// outlive its use here. An invalid dib leaves current empty, which ScaledCopy answers with an
// empty result.
void PicFunction::SetSource(const CDib* dib) {
  source = dib;
  current.clear();
  initial.clear();
  arrayBytes = 0;
  regionSet = false;
  changed = false;
  if (!dib || !dib->IsValid()) return;
  arrayBytes = size_t(dib->Width()) * 4 * size_t(dib->Height());
  current.assign(arrayBytes, 0);
  dib->ToPixels32(current.data());
  initial = current;
}

void PicFunction::SetRegion(int left, int top, int width, int height) {
  regionLeft = left;
  regionTop = top;
  regionWidth = width;
  regionHeight = height;
  regionSet = true;
}

CBMPicP PicFunction::ScaledCopy(int width, int height) {
  CBMPicP result;
  if (!source || current.empty() || width <= 0 || height <= 0) return result;
  if (!regionSet) SetRegion(0, 0, source->Width(), source->Height());
  std::vector<uint8_t> scaled(size_t(width) * 4 * size_t(height), 0);
  geometry.Scale(current.data(), regionLeft, regionTop, regionWidth, regionHeight,
                 source->Width(), source->Height(), scaled.data(), width, height);
  result.FromPixels32(scaled.data(), width, height);
  return result;
}
