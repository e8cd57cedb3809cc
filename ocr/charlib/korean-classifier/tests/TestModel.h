// A small kglyph model for the tests: projection rows that sum the eight direction planes, and
// prototypes made from reference glyphs through the library's own features.
#pragma once

#include <string>
#include <vector>

#include "kglyph/model.h"

namespace kglyphtest {

struct Glyph {
  int width, height;
  std::vector<std::uint8_t> ink;  // one byte per pixel, 1 ink
};

inline Glyph Blank(int w, int h) { return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h, 0)}; }
inline void Fill(Glyph& g, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) g.ink[std::size_t(y) * g.width + x] = 1;
}
inline Glyph Bar(int w, int h) {
  Glyph g = Blank(w, h);
  Fill(g, 0, 0, w, h);
  return g;
}
inline Glyph Diagonal(int n, bool falling) {
  Glyph g = Blank(n, n);
  for (int y = 0; y < n; ++y)
    for (int t = 0; t < 3; ++t) {
      const int x = (falling ? y : n - 1 - y) + t - 1;
      if (x >= 0 && x < n) g.ink[std::size_t(y) * n + x] = 1;
    }
  return g;
}
inline Glyph Frame(int n) {
  Glyph g = Bar(n, n);
  for (int y = 3; y < n - 3; ++y)
    for (int x = 3; x < n - 3; ++x) g.ink[std::size_t(y) * n + x] = 0;
  return g;
}

// Packs a glyph into rows of (width + 7) / 8 bytes, most significant bit leftmost.
inline std::vector<unsigned char> Pack(const Glyph& g) {
  const int row = (g.width + 7) / 8;
  std::vector<unsigned char> bits(std::size_t(row) * g.height, 0);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.ink[std::size_t(y) * g.width + x]) bits[std::size_t(y) * row + x / 8] |= 0x80 >> (x % 8);
  return bits;
}

struct Reference {
  Glyph glyph;
  std::uint16_t cls;
  std::int8_t aux;
};

// Contents with one prototype per reference; prototypes [0, split) form cluster 0 (the first
// group), the rest cluster 1 (empty when split is the reference count). Each cluster centre is its first prototype.
inline kglyph::KglyphContents Contents(const std::vector<Reference>& refs, int split, bool withAux = true) {
  kglyph::KglyphContents c;
  c.tableARows = 2;
  c.tableARowBytes = 3;
  c.tableA.assign(6, 0x5A);
  c.projectedCount = 8;
  c.mean.assign(kglyph::kFeatureCount, 0);
  c.projection.assign(8 * kglyph::kFeatureCount, 0);
  for (int r = 0; r < 8; ++r)
    for (int i = 0; i < 49; ++i) c.projection[r * kglyph::kFeatureCount + 49 * r + i] = 64;
  c.clustersSearched = 1;
  c.groupSplit = 1;
  // First pass: a model with placeholder prototypes, to project the references.
  c.prototypes.assign(refs.size() * 8, 0);
  c.classes.assign(refs.size(), 0);
  c.centres.assign(16, 0);
  c.clusterEnds = {static_cast<std::int16_t>(split), static_cast<std::int16_t>(refs.size())};
  auto probe = kglyph::ParseKglyphModel(kglyph::WriteKglyphModel(c));
  std::vector<std::int8_t> aux;
  for (std::size_t p = 0; p < refs.size(); ++p) {
    std::array<std::uint8_t, kglyph::kFeatureCount> f;
    kglyph::ComputeGlyphFeatures(refs[p].glyph.ink.data(), refs[p].glyph.width, refs[p].glyph.height, f);
    const auto v = kglyph::ProjectFeatures(*probe, f);
    std::copy(v.begin(), v.end(), c.prototypes.begin() + p * 8);
    c.classes[p] = refs[p].cls;
    aux.push_back(refs[p].aux);
  }
  std::copy(c.prototypes.begin(), c.prototypes.begin() + 8, c.centres.begin());
  if (static_cast<std::size_t>(split) < refs.size())
    std::copy(c.prototypes.begin() + split * 8, c.prototypes.begin() + split * 8 + 8, c.centres.begin() + 8);
  else
    std::fill(c.centres.begin() + 8, c.centres.end(), -127);  // an empty cluster, far from every glyph
  if (withAux) c.aux = aux;
  return c;
}

}  // namespace kglyphtest
