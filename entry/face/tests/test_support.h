// test_support.h - temporary folders, the portrait files and the pictures the face tests make.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "face/face_search.h"
#include "imaging/bitmap.h"
#include "testkit/TestSupport.h"

namespace face_test {

class TempDir : public testkit::TempFolder {
 public:
  TempDir() : testkit::TempFolder("face-test") {}
  const std::string& path() const { return Path(); }
};

inline std::string DataFile(const std::string& name) {
  return testkit::TestPicture(name);
}

inline C256BitMap Uniform(int w, int h, uint8_t v) {
  C256BitMap b;
  b.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, v);
  return b;
}

inline C24BitMap UniformColour(int w, int h, uint8_t red, uint8_t green, uint8_t blue) {
  C24BitMap b;
  b.Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, blue, green, red);
  return b;
}

// Bilinear sample of a grey picture at a real position (edge pixels repeat).
inline double Sample(const C256BitMap& b, double x, double y) {
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  return (1 - fx) * (1 - fy) * b.GetPixel(x0, y0) + fx * (1 - fy) * b.GetPixel(x0 + 1, y0) +
         (1 - fx) * fy * b.GetPixel(x0, y0 + 1) + fx * fy * b.GetPixel(x0 + 1, y0 + 1);
}

// A light picture with the face template scaled to a size x size square centred on (cx, cy).
inline C256BitMap TemplateFacePicture(int w, int h, double cx, double cy, double size) {
  C256BitMap face;
  face.Create(facesearch::kTemplateSide, facesearch::kTemplateSide);
  const uint8_t* t = FaceTemplateValues();
  for (int r = 0; r < facesearch::kTemplateSide; ++r)
    for (int c = 0; c < facesearch::kTemplateSide; ++c)
      face.SetPixel(c, r, t[r * facesearch::kTemplateSide + c]);
  C256BitMap picture = Uniform(w, h, 170);
  const double scale = facesearch::kTemplateSide / size;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x - (cx - size / 2)) * scale, v = (y - (cy - size / 2)) * scale;
      if (u >= 0 && v >= 0 && u < facesearch::kTemplateSide && v < facesearch::kTemplateSide)
        picture.SetPixel(x, y, uint8_t(Sample(face, u - 0.5, v - 0.5)));
    }
  return picture;
}

inline C24BitMap ToColour(const C256BitMap& grey) {
  C24BitMap b;
  b.Create(grey.width, grey.height);
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) {
      const uint8_t v = grey.GetPixel(x, y);
      b.SetPixel(x, y, v, v, v);
    }
  return b;
}

}  // namespace face_test
