// glyph_features.h - the outline features of a 32 x 32 glyph and its 64 profile bytes, shared
// by the small-glyph recogniser and the tool that builds its templates from fonts.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace rowsplit::korean {

constexpr int kGlyphSide = 32;
constexpr int kProfileBytes = 64;
constexpr int kNibbleCap = 14;

struct GlyphFeatures {
  int L[32], R[32], T[32], B[32], N[32], M[32], K[32], J[32];
  int rr[16], cr[16];
  int histL[33], histR[33], histT[33], histB[33];
  int cc[33];
  int maxHistL, lowCols;
  std::array<std::uint8_t, kProfileBytes> profile;
};

// glyph: 32 x 32 bytes, 1 ink, rows first.
inline GlyphFeatures ComputeGlyphFeatures(const unsigned char* g) {
  GlyphFeatures f{};
  for (int r = 0; r < 32; ++r) {
    int first = -1, last = -1, n = 0, runs = 0;
    for (int c = 0; c < 32; ++c) {
      if (!g[r * 32 + c]) continue;
      if (first < 0) first = c;
      last = c;
      ++n;
      if (c == 0 || !g[r * 32 + c - 1]) ++runs;
    }
    f.L[r] = first < 0 ? 32 : first;
    f.R[r] = first < 0 ? 32 : 31 - last;
    f.N[r] = n;
    f.K[r] = runs;
  }
  for (int c = 0; c < 32; ++c) {
    int first = -1, last = -1, n = 0, runs = 0;
    for (int r = 0; r < 32; ++r) {
      if (!g[r * 32 + c]) continue;
      if (first < 0) first = r;
      last = r;
      ++n;
      if (r == 0 || !g[(r - 1) * 32 + c]) ++runs;
    }
    f.T[c] = first < 0 ? 32 : first;
    f.B[c] = first < 0 ? 32 : 31 - last;
    f.M[c] = n;
    f.J[c] = runs;
  }
  for (int i = 0; i < 32; ++i) {
    if (f.K[i] < 16) ++f.rr[f.K[i]];
    if (f.J[i] < 16) ++f.cr[f.J[i]];
    ++f.histL[f.L[i]];
    ++f.histR[f.R[i]];
    ++f.histT[f.T[i]];
    ++f.histB[f.B[i]];
    ++f.cc[f.M[i]];
    if (f.T[i] >= 20) ++f.lowCols;
  }
  f.maxHistL = *std::max_element(std::begin(f.histL), std::end(f.histL));
  for (int j = 0; j < 32; ++j) {
    f.profile[j] = static_cast<std::uint8_t>((std::min(f.L[j], kNibbleCap) << 4) | std::min(f.R[j], kNibbleCap));
    f.profile[32 + j] = static_cast<std::uint8_t>((std::min(f.T[j], kNibbleCap) << 4) | std::min(f.B[j], kNibbleCap));
  }
  return f;
}

// Samples an ink box of w x h pixels to 32 x 32: glyph column i is column (i * w) / 32, glyph row
// r is row (r * h) / 32. `at(x, y)` reads the source inside the box.
template <typename At>
void SampleGlyph(int w, int h, At at, unsigned char* out) {
  for (int r = 0; r < 32; ++r)
    for (int i = 0; i < 32; ++i) out[r * 32 + i] = at(std::min((i * w) / 32, w - 1), std::min((r * h) / 32, h - 1)) ? 1 : 0;
}

}  // namespace rowsplit::korean
