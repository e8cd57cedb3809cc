// CardImage.h - the grey card image the pipelines work on, and image files.
//
//   GreyImage        8-bit grey, rows bottom row first, rows of picturefiles::BmpStride bytes
//   ColourToGrey     (blue + 2 green + red) / 4, padding bytes zero; may run in place
//   LoadImageFile    BMP, TIFF or JPEG by extension: pixels, size and bit count (1, 8, 24)
//   SaveImageFile    an 8-bit grey image as BMP, TIFF or JPEG by extension
//
// Notes
//  1. Image files come from outside: the headers are checked before any pixel is read (sizes,
//     offsets, compression, file length, sample forms); a file that fails gives a non-zero
//     code and no image. BMP rows stored top row first are turned into the bottom-first order.
//  2. No side may exceed kMaxImageSide pixels and no image kMaxImagePixels pixels.
//  3. 24-bit pixels keep the order of their source: blue, green, red from BMP; red, green,
//     blue from TIFF and JPEG. The grey conversion treats both ends alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picturefiles/bmp.h"
#include "zdv/CharRecogniser.h"

namespace zdv {

constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

struct GreyImage {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;

  GreyImage() = default;
  GreyImage(int w, int h, uint8_t fill = 255)
      : pixels(picturefiles::BmpStride(w, 8) * h, fill), width(w), height(h) {}
  int stride() const { return static_cast<int>(picturefiles::BmpStride(width, 8)); }
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* row(int r) { return pixels.data() + static_cast<size_t>(r) * stride(); }
  const uint8_t* row(int r) const { return pixels.data() + static_cast<size_t>(r) * stride(); }
  uint8_t at(int x, int y) const { return row(y)[x]; }
  uint8_t& at(int x, int y) { return row(y)[x]; }
  PageView view() const { return PageView{pixels.data(), width, height, stride()}; }
};

struct LoadedImage {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int bits = 0;
};

// Converts width x height 24-bit pixels into 8-bit grey rows (both of BmpStride bytes);
// `out` may equal `in`.
void ColourToGrey(const uint8_t* in, int width, int height, uint8_t* out);

int LoadImageFile(const std::string& path, LoadedImage& image);
int SaveImageFile(const std::string& path, const uint8_t* pixels, int width, int height,
                  int bitCount);
inline int SaveImageFile(const std::string& path, const GreyImage& image) {
  return SaveImageFile(path, image.pixels.data(), image.width, image.height, 8);
}

}  // namespace zdv
