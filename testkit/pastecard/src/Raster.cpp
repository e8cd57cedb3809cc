// Raster.cpp - drawing primitives of the paste-card generator.
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace testkit::pastecard {
namespace {

// Coverage is counted in steps of 1/16, from the 4 x 4 samples of a pixel.
constexpr int kSupersample = 4;  // samples per pixel side for ellipses and stretched pictures

struct Box {
  int x0, y0, x1, y1;  // inclusive pixel range
};

// The right and lower bounds are floored, not rounded down past a whole number: a box ending at x1
// = 5.0 still includes column 5, which it does not cover. Callers therefore test coverage again
// per pixel. A box wholly outside the raster comes back with x1 < x0 or y1 < y0, so their loops do
// not run.
Box Clip(const Raster& r, double x0, double y0, double x1, double y1) {
  Box b{int(std::floor(x0)), int(std::floor(y0)), int(std::floor(x1)), int(std::floor(y1))};
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, r.width - 1);
  b.y1 = std::min(b.y1, r.height - 1);
  return b;
}

}  // namespace

Raster::Raster(int w, int h, Rgb fill) : width(w), height(h), rgb(size_t(w) * h * 3) {
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = fill.r;
    rgb[i + 1] = fill.g;
    rgb[i + 2] = fill.b;
  }
}

void Raster::Blend(int x, int y, Rgb c, double alpha) {
  if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
  alpha = std::min(alpha, 1.0);
  uint8_t* p = At(x, y);
  const uint8_t v[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) p[k] = uint8_t(p[k] * (1 - alpha) + v[k] * alpha + 0.5);
}

void Raster::FillRect(double x0, double y0, double x1, double y1, Rgb c) {
  const Box b = Clip(*this, x0, y0, x1, y1);
  for (int y = b.y0; y <= b.y1; ++y) {
    // Length of the row inside the rectangle. With y0 = 2.25 and y1 = 4.5, rows 2, 3 and 4 get
    // 0.75, 1 and 0.5; times the same measure along x this is the covered area, used as alpha.
    const double cy = std::min(y1, y + 1.0) - std::max(y0, double(y));
    if (cy <= 0) continue;
    for (int x = b.x0; x <= b.x1; ++x) {
      const double cx = std::min(x1, x + 1.0) - std::max(x0, double(x));
      if (cx > 0) Blend(x, y, c, cx * cy);
    }
  }
}

void Raster::StrokeRect(double x0, double y0, double x1, double y1, double line, Rgb c) {
  FillRect(x0, y0, x1, y0 + line, c);
  FillRect(x0, y1 - line, x1, y1, c);
  // The sides run between the top and bottom bars, so the corners are not painted a second time,
  // which would thicken their partly covered pixels.
  FillRect(x0, y0 + line, x0 + line, y1 - line, c);
  FillRect(x1 - line, y0 + line, x1, y1 - line, c);
}

void Raster::FillEllipse(double cx, double cy, double rx, double ry, Rgb c, double alpha) {
  const Box b = Clip(*this, cx - rx, cy - ry, cx + rx, cy + ry);
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      // Pixels well inside or outside need no supersampling.
      const double u0 = (x + 0.5 - cx) / rx, v0 = (y + 0.5 - cy) / ry;
      // edge is one pixel expressed in the smaller radius. A pixel's corner lies about 0.71 pixel
      // from its centre, so the band 1 - edge to 1 + edge holds the pixels the outline can cross.
      // With radii 20 and 10 it spans 0.9 to 1.1. With a radius of one pixel or less the inner
      // shortcut never applies.
      const double d = std::sqrt(u0 * u0 + v0 * v0), edge = 1.0 / std::min(rx, ry);
      if (d > 1 + edge) continue;
      if (d < 1 - edge) {
        Blend(x, y, c, alpha);
        continue;
      }
      int inside = 0;
      for (int j = 0; j < kSupersample; ++j)
        for (int i = 0; i < kSupersample; ++i) {
          const double u = (x + (i + 0.5) / kSupersample - cx) / rx;
          const double v = (y + (j + 0.5) / kSupersample - cy) / ry;
          inside += u * u + v * v <= 1.0;
        }
      if (inside) Blend(x, y, c, alpha * inside / double(kSupersample * kSupersample));
    }
}

void Raster::Smear(double cx, double cy, double rx, double ry, Rgb c, double alpha) {
  const Box b = Clip(*this, cx - rx, cy - ry, cx + rx, cy + ry);
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      const double d = std::sqrt(u * u + v * v);
      if (d >= 1) continue;
      // Smoothstep over the outer 40% of the radius: at d = 0.8, t is 0.5 and half of alpha is
      // left. The curve is flat at both ends, so no ring shows where the fade starts.
      const double t = std::clamp((d - 0.6) / 0.4, 0.0, 1.0);
      Blend(x, y, c, alpha * (1 - t * t * (3 - 2 * t)));
    }
}

void Raster::DrawInk(const std::vector<uint8_t>& picture, int pw, int ph, double x0, double y0,
                     double x1, double y1, Rgb ink) {
  const Box b = Clip(*this, x0, y0, x1, y1);
  const double sx = pw / (x1 - x0), sy = ph / (y1 - y0);
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      int dark = 0;
      for (int j = 0; j < kSupersample; ++j)
        for (int i = 0; i < kSupersample; ++i) {
          const double px = x + (i + 0.5) / kSupersample, py = y + (j + 0.5) / kSupersample;
          // Samples outside the rectangle count as no ink but stay in the divisor, so pixels on
          // its border get a partial share.
          if (px < x0 || px >= x1 || py < y0 || py >= y1) continue;
          // The cap keeps the index inside the picture should rounding carry a sample near x1 up
          // to pw.
          const int u = std::min(pw - 1, int((px - x0) * sx));
          const int v = std::min(ph - 1, int((py - y0) * sy));
          dark += picture[size_t(v) * pw + u] < 128;
        }
      if (dark) Blend(x, y, ink, dark / double(kSupersample * kSupersample));
    }
}

void Raster::DrawPicture(const Raster& picture, double x0, double y0, double x1, double y1) {
  const Box b = Clip(*this, x0, y0, x1, y1);
  const double sx = picture.width / (x1 - x0), sy = picture.height / (y1 - y0);
  double v[3];
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      // The pixel centre alone decides whether a pixel is replaced, so the edges are hard, unlike
      // those of FillRect.
      const double px = x + 0.5, py = y + 0.5;
      if (px < x0 || px >= x1 || py < y0 || py >= y1) continue;
      // The 0.5 shifts from continuous coordinates to pixel centres. A picture 100 wide drawn 50
      // wide from x0 = 10 is read at 0.5 * 2 - 0.5 = 0.5 for column 10, midway between its pixels
      // 0 and 1.
      SampleBilinear(picture, (px - x0) * sx - 0.5, (py - y0) * sy - 0.5, v);
      uint8_t* p = At(x, y);
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(v[k], 0.0, 255.0) + 0.5);
    }
}

// out is left untouched when the result is false.
bool SampleBilinear(const Raster& r, double x, double y, double out[3]) {
  if (x < -0.5 || y < -0.5 || x > r.width - 0.5 || y > r.height - 0.5) return false;
  x = std::clamp(x, 0.0, r.width - 1.0);
  y = std::clamp(y, 0.0, r.height - 1.0);
  // The left neighbour stops at the last but one column, so x = 99 in a width of 100 gives ix = 98
  // and fx = 1, all weight on column 99. In a raster one pixel wide both neighbours are column 0.
  const int ix = std::min(int(x), r.width - 2 < 0 ? 0 : r.width - 2);
  const int iy = std::min(int(y), r.height - 2 < 0 ? 0 : r.height - 2);
  const int jx = std::min(ix + 1, r.width - 1), jy = std::min(iy + 1, r.height - 1);
  const double fx = x - ix, fy = y - iy;
  const uint8_t* p00 = r.At(ix, iy);
  const uint8_t* p10 = r.At(jx, iy);
  const uint8_t* p01 = r.At(ix, jy);
  const uint8_t* p11 = r.At(jx, jy);
  for (int k = 0; k < 3; ++k)
    out[k] = (p00[k] * (1 - fx) + p10[k] * fx) * (1 - fy) + (p01[k] * (1 - fx) + p11[k] * fx) * fy;
  return true;
}

void GaussianBlur(Raster& r, double sigma) {
  if (sigma <= 0) return;
  // Three sigmas each side: sigma 1.5 gives radius 5 and 11 weights.
  const int radius = std::max(1, int(std::ceil(sigma * 3)));
  std::vector<double> w(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += w[size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
  std::vector<int32_t> weights(w.size());
  for (size_t i = 0; i < w.size(); ++i) weights[i] = int32_t(std::lround(w[i] / sum * 65536));
  const int rowBytes = r.width * 3;
  // Along each row, channels interleaved.
  std::vector<uint8_t> line(static_cast<size_t>(rowBytes + 6 * radius));
  for (int y = 0; y < r.height; ++y) {
    uint8_t* row = r.At(0, y);
    // Whole pixels are repeated at both ends, keeping the channel order, so the inner loop needs
    // no bounds test. The copy also keeps the unblurred row readable while row is overwritten.
    for (int i = 0; i < 3 * radius; ++i) {
      line[size_t(i)] = row[i % 3];
      line[size_t(3 * radius + rowBytes + i)] = row[rowBytes - 3 + i % 3];
    }
    std::copy(row, row + rowBytes, line.begin() + 3 * radius);
    for (int i = 0; i < rowBytes; ++i) {
      // Half of 65536, so that the shift by 16 rounds to nearest. Rounded weights may add up to
      // slightly more than 65536, hence the cap at 255.
      int32_t acc = 32768;
      for (int d = 0; d <= 2 * radius; ++d) acc += weights[size_t(d)] * line[size_t(i + 3 * d)];
      row[i] = uint8_t(std::min(255, acc >> 16));
    }
  }
  // Down each column, a whole row at a time.
  std::vector<uint8_t> source = r.rgb;
  std::vector<int32_t> acc(static_cast<size_t>(rowBytes));
  for (int y = 0; y < r.height; ++y) {
    std::fill(acc.begin(), acc.end(), 32768);
    for (int d = -radius; d <= radius; ++d) {
      const uint8_t* in = source.data() + size_t(std::clamp(y + d, 0, r.height - 1)) * rowBytes;
      const int32_t wd = weights[size_t(d + radius)];
      for (int i = 0; i < rowBytes; ++i) acc[size_t(i)] += wd * in[i];
    }
    uint8_t* out = r.At(0, y);
    for (int i = 0; i < rowBytes; ++i) out[i] = uint8_t(std::min(255, acc[size_t(i)] >> 16));
  }
}

// One 64-bit number is drawn per byte, in storage order. A sigma of zero or less draws none and
// leaves the generator's state as it was, which affects whatever is drawn from it next.
void AddNoise(Raster& r, double sigma, Random& random) {
  if (sigma <= 0) return;
  // Irwin-Hall sum of four 16-bit uniforms, scaled to unit variance.
  const float scale = float(sigma * std::sqrt(3.0) / 32768.0);
  for (uint8_t& v : r.rgb) {
    const uint64_t bits = random.Bits();
    const int s = int(bits & 0xFFFF) + int((bits >> 16) & 0xFFFF) + int((bits >> 32) & 0xFFFF) +
                  int((bits >> 48) & 0xFFFF) - 2 * 65536;
    const int n = int(std::floor(v + s * scale + 0.5f));
    v = uint8_t(std::clamp(n, 0, 255));
  }
}

}  // namespace testkit::pastecard
