// Raster.h - the RGB raster the paste-card generator draws on, its drawing primitives and the
// picture-file readers and writers it uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit::pastecard {

// Deterministic pseudo-random numbers (splitmix64).
struct Random {
  uint64_t state;
  uint64_t Bits() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return double(Bits() >> 11) / double(1ull << 53); }  // in [0, 1)
  double Around(double spread) { return (Uniform() * 2 - 1) * spread; }
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// A picture of width x height pixels, top row first, three bytes (red, green, blue) a pixel.
// Drawing coordinates are continuous pixels: pixel (i, j) covers [i, i + 1) x [j, j + 1).
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  Raster() = default;
  Raster(int w, int h, Rgb fill);
  uint8_t* At(int x, int y) { return rgb.data() + (size_t(y) * width + x) * 3; }
  const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
  void Blend(int x, int y, Rgb c, double alpha);

  // Axis-parallel rectangle with exact area coverage at its edges.
  void FillRect(double x0, double y0, double x1, double y1, Rgb c);
  // Outline of a rectangle, the line lying inside it.
  void StrokeRect(double x0, double y0, double x1, double y1, double line, Rgb c);
  // Filled ellipse (axes along x and y), supersampled.
  void FillEllipse(double cx, double cy, double rx, double ry, Rgb c, double alpha = 1.0);
  // A soft dark smear: full alpha inside 60% of the radii, fading to none at the rim.
  void Smear(double cx, double cy, double rx, double ry, Rgb c, double alpha);
  // A grey picture (0 ink .. 255 paper) stretched into the rectangle by nearest sampling,
  // supersampled; only its ink is laid down.
  void DrawInk(const std::vector<uint8_t>& picture, int pw, int ph, double x0, double y0, double x1,
               double y1, Rgb ink);
  // An RGB picture resampled (bilinear) into the rectangle, covering what lies beneath.
  void DrawPicture(const Raster& picture, double x0, double y0, double x1, double y1);
};

// A Gaussian blur of sigma pixels (separable, 16-bit fixed-point weights, edges repeated).
void GaussianBlur(Raster& r, double sigma);
// Gaussian noise of sigma grey levels added to every byte.
void AddNoise(Raster& r, double sigma, Random& random);

// Bilinear sample at pixel-centre coordinates (x, y); false when more than half a pixel outside.
bool SampleBilinear(const Raster& r, double x, double y, double out[3]);

// Picture files.
Raster LoadPictureFile(const std::string& path);  // JPEG, PNG, binary PGM or 24-bit BMP; throws on failure
std::vector<uint8_t> EncodeJpeg(const Raster& r, int quality);
Raster DecodeJpeg(const std::vector<uint8_t>& bytes);  // throws on failure
bool WritePng(const Raster& r, const std::string& path);
bool WriteBmp24(const Raster& r, const std::string& path);
bool WriteFileBytes(const std::vector<uint8_t>& bytes, const std::string& path);

// A DataMatrix picture in the manner of the card printing program's code maker: 4-pixel modules
// and a 5-pixel white margin, 0 for ink and 255 for paper. base256Square16 forces the 16 x 16
// symbol in Base256 (the header code); otherwise ASCII in the smallest square symbol.
std::vector<uint8_t> DataMatrixPicture(const std::string& bytes, bool base256Square16, int& size);

// The face ellipse of a drawn portrait: centre and radii in continuous pixels. The eyes lie at
// (cx -+ 0.40 rx, cy - 0.12 ry), the ears reach cx -+ 1.07 rx, the hair cy - 1.2 ry.
struct DrawnFace {
  double cx = 0, cy = 0, rx = 0, ry = 0;
};

// A drawn head-and-shoulders portrait of width x height pixels; face, when given, receives its
// face ellipse.
Raster DrawPortrait(int width, int height, uint64_t seed, DrawnFace* face = nullptr);

}  // namespace testkit::pastecard
