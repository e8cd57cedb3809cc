// test_support.h - temporary folders (the shared test support) and small generated pictures for
// the image tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "testkit/TestSupport.h"

namespace imaging_test {

class TempDir : public testkit::TempFolder {
 public:
  TempDir() : testkit::TempFolder("imaging-test") {}
  const std::string& path() const { return Path(); }
};

struct Bgr {
  uint8_t b, g, r;
};

// A w x h picture whose pixel (x, y) (from the top) is fn(x, y).
inline C24BitMap MakePicture(int w, int h, const std::function<Bgr(int, int)>& fn) {
  C24BitMap bmp;
  bmp.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Bgr p = fn(x, y);
      bmp.SetPixel(x, y, p.b, p.g, p.r);
    }
  return bmp;
}

// Distinct colours that change along both axes.
inline C24BitMap MakePattern(int w, int h) {
  return MakePicture(w, h, [](int x, int y) {
    return Bgr{uint8_t(x * 7 + y * 3), uint8_t(y * 11 + 1), uint8_t(x ^ y)};
  });
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool SamePixels(const C24BitMap& a, const C24BitMap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (a.PixelAt(x, y)[c] != b.PixelAt(x, y)[c]) return false;
  return true;
}

}  // namespace imaging_test
