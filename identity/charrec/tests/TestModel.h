// TestModel.h - small dictionaries for the tests: a fixed pseudo-random projection and
// templates taken from the feature codes of drawn shapes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "charrec/Classifier.h"
#include "charrec/DataFiles.h"

namespace charrec_test {

using namespace zdv::charrec;

// A binary picture, row-major.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
  Picture(int w, int h) : width(w), height(h), px(size_t(w) * h, 0) {}
  void Fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) px[size_t(y) * width + x] = 1;
  }
};

// Shapes that differ enough for a random projection: k selects one.
inline Picture Shape(int k, int w = 40, int h = 40) {
  Picture p(w, h);
  switch (k % 5) {
    case 0: p.Fill(0, 0, w - 1, 3), p.Fill(w / 2 - 2, 0, w / 2 + 1, h - 1); break;  // T
    case 1: p.Fill(0, 0, 3, h - 1), p.Fill(0, h - 4, w - 1, h - 1); break;          // L
    case 2: p.Fill(0, 0, w - 1, 3), p.Fill(0, h - 4, w - 1, h - 1), p.Fill(0, 0, 3, h - 1),
            p.Fill(w - 4, 0, w - 1, h - 1); break;                                 // box
    case 3: p.Fill(0, h / 2 - 2, w - 1, h / 2 + 1), p.Fill(w / 2 - 2, 0, w / 2 + 1, h - 1);
            break;                                                                 // +
    default: for (int i = 0; i < std::min(w, h); ++i) p.Fill(i * (w - 4) / h, i, i * (w - 4) / h + 3, i);
             p.Fill(0, 0, 3, h - 1); break;                                          // slant
  }
  return p;
}

inline ModelConstants RandomModel(uint32_t seed = 7) {
  ModelConstants m;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w(-6000, 6000);
  for (int16_t& v : m.weights) v = static_cast<int16_t>(w(rng));
  m.prior = DefaultPriors();
  // Special templates far from everything.
  for (auto& t : m.hanziSpecial) t.fill(0);
  for (auto& t : m.alnumSpecial) t.fill(0);
  return m;
}

inline Feature CodeOf(const Classifier& classifier, const Picture& p) {
  CharImage image;
  NormaliseBinary(p.px.data(), p.width, p.height, p.width, image);
  return classifier.Code(image);
}

// Puts one feature code into every coarse and fine template of a class.
inline void SetClass(CharDictionary& dict, int code, const Feature& f) {
  uint8_t* s = dict.MutableStore();
  if (code < kChineseClasses) {
    std::copy(f.begin(), f.end(), s + kCoarseHanziAt + 64 * size_t(code));
    for (int j = 0; j < kFineHanzi; ++j)
      std::copy(f.begin(), f.end(), s + kFineHanziAt + 256 * size_t(code) + 64 * j);
  } else {
    const int k = code - kFirstDigit;
    std::copy(f.begin(), f.end(), s + kCoarseAlnumAt + 64 * size_t(k));
    for (int j = 0; j < kFineAlnum; ++j)
      std::copy(f.begin(), f.end(), s + kFineAlnumAt + 512 * size_t(k) + 64 * j);
  }
}

inline std::string TempPath(const std::string& name) {
  return testing::TempDir() + "/" + name;
}

}  // namespace charrec_test
