// Scan-like degradation of a coverage image: scale and shear, blur, noise, threshold, speckles.
#include "trainglyph/Degrade.h"

#include <algorithm>
#include <cmath>

namespace trainglyph {

// Maps strength 1, 2 or 3 to s = 1/3, 2/3 or 1, which widens the range each parameter is drawn
// from; larger strengths count as 3. At strength 3 the scales fall within 0.92 to 1.08, blur
// within 0.3 to 1.0 and the threshold within 0.3 to 0.7. The draws share one generator, so
// reordering these lines changes the samples a given seed yields.
DegradeParams RandomDegrade(std::mt19937& rng, int strength) {
  DegradeParams p;
  // Strength 0 keeps the defaults and takes nothing from the generator.
  if (strength <= 0) return p;
  const double s = std::min(strength, 3) / 3.0;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  p.scaleX = 1.0 + 0.08 * s * unit(rng);
  p.scaleY = 1.0 + 0.08 * s * unit(rng);
  p.shear = 0.05 * s * unit(rng);
  // 0.5 + 0.5 * unit moves the draw from -1..1 to 0..1, so blur, noise and speckle can't go
  // negative.
  p.blur = 0.3 + 0.7 * s * (0.5 + 0.5 * unit(rng));
  p.noise = 0.12 * s * (0.5 + 0.5 * unit(rng));
  p.threshold = 0.5 + 0.2 * s * unit(rng);
  p.speckle = 0.03 * s * (0.5 + 0.5 * unit(rng));
  return p;
}

namespace {

// Bilinear resample of the coverage (0..1) under x' = scaleX x + shear y, y' = scaleY y.
std::vector<double> Warp(const GreyImage& g, const DegradeParams& p, int& w, int& h) {
  // The slant pushes rows sideways by up to |shear| * height, so the output is widened by that
  // much.
  w = std::max(1, static_cast<int>(std::lround(g.width * p.scaleX + std::fabs(p.shear) * g.height)));
  h = std::max(1, static_cast<int>(std::lround(g.height * p.scaleY)));
  std::vector<double> out(std::size_t(w) * h, 0.0);
  // A negative shear moves lower rows left, so all rows first move right to stay inside. With
  // shear -0.05 and height 100 the shift is 5: row 0 starts at x = 5 and the bottom rows near x =
  // 0.
  const double shift = p.shear < 0 ? -p.shear * g.height : 0.0;
  for (int y = 0; y < h; ++y) {
    const double sy = y / p.scaleY;
    for (int x = 0; x < w; ++x) {
      // Works backwards from the output pixel to its source position, so no output pixel is left
      // unfilled; both scales must be nonzero.
      const double sx = (x - shift - p.shear * sy) / p.scaleX;
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      double v = 0.0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int xx = x0 + dx, yy = y0 + dy;
          // Neighbours outside the source add nothing, so they count as blank paper.
          if (xx < 0 || yy < 0 || xx >= g.width || yy >= g.height) continue;
          v += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * g.At(xx, yy) / 255.0;
        }
      out[std::size_t(y) * w + x] = v;
    }
  }
  return out;
}

// Runs a horizontal pass into tmp and a vertical pass back into img, which equals a full
// two-dimensional Gaussian at lower cost. A sigma of 1.0 gives r = 3, hence 7 weights.
void Blur(std::vector<double>& img, int w, int h, double sigma) {
  if (sigma <= 0.05) return;
  const int r = std::max(1, static_cast<int>(std::ceil(2.5 * sigma)));
  std::vector<double> k(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
  // Weights summing to 1 keep flat areas at their level, so the later threshold keeps its meaning.
  for (double& v : k) v /= sum;
  std::vector<double> tmp(img.size(), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -r; i <= r; ++i) {
        // Beyond the border the edge pixel is repeated.
        const int xx = std::clamp(x + i, 0, w - 1);
        v += k[i + r] * img[std::size_t(y) * w + xx];
      }
      tmp[std::size_t(y) * w + x] = v;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -r; i <= r; ++i) {
        const int yy = std::clamp(y + i, 0, h - 1);
        v += k[i + r] * tmp[std::size_t(yy) * w + x];
      }
      img[std::size_t(y) * w + x] = v;
    }
}

}  // namespace

InkImage CropToInk(const InkImage& image) {
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.ink[std::size_t(y) * image.width + x]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  InkImage out;
  // right stays -1 only when no ink pixel was seen.
  if (right < 0) return out;
  out.width = right - left + 1;
  out.height = bottom - top + 1;
  out.ink.resize(std::size_t(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    std::copy_n(image.ink.begin() + std::size_t(y + top) * image.width + left, out.width,
                out.ink.begin() + std::size_t(y) * out.width);
  return out;
}

namespace {

// Blur, noise, threshold and speckles over a coverage image of w x h.
InkImage Binarise(std::vector<double> cov, int w, int h, const DegradeParams& params, std::mt19937& rng) {
  Blur(cov, w, h, params.blur);
  if (params.noise > 0) {
    std::normal_distribution<double> n(0.0, params.noise);
    for (double& v : cov) v += n(rng);
  }
  InkImage bits;
  bits.width = w;
  bits.height = h;
  bits.ink.resize(cov.size());
  for (std::size_t i = 0; i < cov.size(); ++i) bits.ink[i] = cov[i] >= params.threshold ? 1 : 0;
  if (params.speckle > 0) {
    // Flip pixels on the edges of strokes only: isolated noise far from ink is what a
    // segmenter removes before boxes are cut.
    std::bernoulli_distribution flip(params.speckle);
    // Neighbours are counted on a copy, so one flip can't turn the next pixel into an edge.
    std::vector<std::uint8_t> src = bits.ink;
    for (int y = 1; y + 1 < h; ++y)
      for (int x = 1; x + 1 < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        const int around = src[i - 1] + src[i + 1] + src[i - w] + src[i + w];
        // Counts of 1 to 3 mark an edge, on its ink or its blank side; the generator is drawn from
        // only there.
        if (around > 0 && around < 4 && flip(rng)) bits.ink[i] ^= 1;
      }
  }
  return bits;
}

}  // namespace

InkImage Degrade(const GreyImage& grey, const DegradeParams& params, std::mt19937& rng) {
  if (grey.width == 0 || grey.height == 0) return {};
  int w = 0, h = 0;
  std::vector<double> cov = Warp(grey, params, w, h);
  return CropToInk(Binarise(std::move(cov), w, h, params, rng));
}

InkImage DegradeInPlace(const GreyImage& grey, const DegradeParams& params, std::mt19937& rng) {
  if (grey.width == 0 || grey.height == 0) return {};
  std::vector<double> cov(grey.value.size());
  // Coverage stays index for index with the input, so positions measured on the page still hold.
  for (std::size_t i = 0; i < cov.size(); ++i) cov[i] = grey.value[i] / 255.0;
  return Binarise(std::move(cov), grey.width, grey.height, params, rng);
}

}  // namespace trainglyph
