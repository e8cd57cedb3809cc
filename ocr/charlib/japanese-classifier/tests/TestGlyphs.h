// Glyphs and a small model for the classifier tests: simple shapes drawn at any size, their
// features under the zone projection, and a model file built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jglyph/builder.h"
#include "jglyph/model.h"

namespace jglyphtest {

struct Image {
  int width, height;
  std::vector<std::uint8_t> ink;  // one byte per pixel, 1 ink

  Image(int w, int h) : width(w), height(h), ink(std::size_t(w) * h, 0) {}
  void Fill(int x0, int y0, int x1, int y1) {  // half-open, in pixels
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height) ink[std::size_t(y) * width + x] = 1;
  }
  std::vector<std::uint8_t> Packed() const {
    const int rowBytes = (width + 7) / 8;
    std::vector<std::uint8_t> bits(std::size_t(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (ink[std::size_t(y) * width + x]) bits[std::size_t(y) * rowBytes + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return bits;
  }
};

// Shapes of a w x h box with strokes of a sixth of its height.
enum class Shape { kHorizontalBar, kFrame, kCross, kThreeColumns, kTwoBars, kBlock, kRing };

inline Image Draw(Shape s, int w, int h) {
  Image im(w, h);
  const int t = std::max(2, h / 6), tw = std::max(2, w / 6);
  switch (s) {
    case Shape::kHorizontalBar: im.Fill(0, h / 2 - t / 2, w, h / 2 - t / 2 + t); break;
    case Shape::kFrame:
      im.Fill(0, 0, w, t); im.Fill(0, h - t, w, h); im.Fill(0, 0, tw, h); im.Fill(w - tw, 0, w, h);
      break;
    case Shape::kCross: im.Fill(0, h / 2 - t / 2, w, h / 2 - t / 2 + t); im.Fill(w / 2 - tw / 2, 0, w / 2 - tw / 2 + tw, h); break;
    case Shape::kThreeColumns:
      im.Fill(0, 0, tw, h); im.Fill(w / 2 - tw / 2, 0, w / 2 - tw / 2 + tw, h); im.Fill(w - tw, 0, w, h);
      break;
    case Shape::kTwoBars: im.Fill(0, 0, w, t); im.Fill(0, h - t, w, h); break;
    case Shape::kBlock: im.Fill(0, 0, w, h); break;
    case Shape::kRing:
      im.Fill(w / 4, 0, 3 * w / 4, t); im.Fill(w / 4, h - t, 3 * w / 4, h);
      im.Fill(0, h / 4, tw, 3 * h / 4); im.Fill(w - tw, h / 4, w, 3 * h / 4);
      break;
  }
  return im;
}

inline jglyph::Vector FeaturesOf(const Image& im) {
  jglyph::Glyph64 g;
  jglyph::NormaliseBytes(im.ink.data(), im.width, im.height, g);
  return jglyph::ExtractFeatures(jglyph::ZoneProjection(), g);
}

struct Reference {
  Shape shape;
  int cls;
};

// Kanji-like shapes for a few classes, each drawn at three sizes.
inline std::vector<Reference> References() {
  return {{Shape::kHorizontalBar, 75},  // 一
          {Shape::kThreeColumns, 1581},  // 川
          {Shape::kFrame, 2287},
          {Shape::kCross, 3000},
          {Shape::kTwoBars, 2150},  // 二
          {Shape::kRing, 6524}};    // 0
}

inline std::vector<jglyph::LabelledVector> Samples(const std::vector<Reference>& refs) {
  std::vector<jglyph::LabelledVector> samples;
  for (const auto& r : refs)
    for (int size : {24, 32, 40}) samples.push_back({r.cls, FeaturesOf(Draw(r.shape, size, size))});
  return samples;
}

inline std::vector<std::uint8_t> ModelFile(const std::vector<Reference>& refs = References()) {
  return jglyph::WriteJglyphModel(jglyph::BuildContents(jglyph::ZoneProjection(), Samples(refs)));
}

}  // namespace jglyphtest
