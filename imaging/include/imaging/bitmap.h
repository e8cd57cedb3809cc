// bitmap.h - the two bitmap classes every image step of the entry program works on, kept exactly
// as an uncompressed BMP file holds them, with their whole-picture conversions and the raw block
// file routines.
//
// Index
//   BmpFileHeader, BmpInfoHeader   the 14- and 40-byte BMP headers (picturefiles/bmp.h)
//   C24BitMap                      24-bit colour (blue, green, red), rows bottom-up
//   C256BitMap                     8-bit grey with the grey-ramp palette, rows bottom-up
//   GrayWeighted, GrayByMaxChannel, GrayByMinChannel, BinarizeDark     whole-picture conversions
//   AutoLevel24, AutoLevelBmpFile  automatic levels of a 24-bit picture, of a BMP file
//   WriteBlockToFile, ReadBlockFromFile                                raw record blocks
//
// Notes
//  1. A pixel is named (x, y) from the top-left corner; its bytes lie in stored row
//     height - 1 - y.
//  2. Every pixel access clamps x into 0..width-1 and y into 0..height-1: a read beyond the
//     picture gives the nearest edge pixel. An empty bitmap has no pixel to access.
//  3. C24BitMap::LoadFromFile reads, through picturefiles/bmp.h, regular files of 24 bits, one
//     plane, a 40-byte header, no compression, sides 1..kMaxSide, and pixel data at bfOffBits
//     (54 or later) wholly inside the file.
//  4. A missing, short, foreign or hostile file makes LoadFromFile false and leaves the bitmap as
//     it was.
//  5. SaveToFile writes a fresh file: an existing longer file is cut to the new length.
//  6. AutoLevelBmpFile writes the picture unchanged when its high level equals its low one;
//     C256BitMap::MeanGray of an empty bitmap is 0.
//  7. Create with a non-positive or oversized width or height makes the bitmap empty and
//     returns 0.
//  8. GrayWeighted: 0.30 on blue, 0.59 on green, 0.11 on red (double constants), summed in 80-bit
//     arithmetic and truncated, so a neutral (v, v, v) gives v - 1; the code is an exact integer
//     form of that sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "picturefiles/bmp.h"  // BmpFileHeader, BmpInfoHeader, BmpPaletteEntry

namespace imaging {
constexpr uint16_t kBmpSignature = picturefiles::kBmpSignature;
constexpr uint32_t kBmp24PixelOffset = 54;
constexpr uint32_t kBmp8PixelOffset = 1078;
constexpr int kMaxSide = picturefiles::kMaxSide;                     // largest width or height
constexpr size_t kMaxPixelBytes = size_t(picturefiles::kMaxPixelBytes);  // largest pixel buffer
}  // namespace imaging

class C256BitMap;

class C24BitMap {
 public:
  BmpInfoHeader info;
  BmpFileHeader fileHeader;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::unique_ptr<uint8_t[]> pixels;  // stride * height bytes, bottom row first

  C24BitMap() = default;
  C24BitMap(C24BitMap&&) noexcept = default;
  C24BitMap& operator=(C24BitMap&&) noexcept = default;
  C24BitMap(const C24BitMap&) = delete;
  C24BitMap& operator=(const C24BitMap&) = delete;

  // Headers, size and a new uninitialised buffer; returns stride * height (0 when refused).
  int Create(int width, int height);
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;
  void Assign(const C24BitMap& source);

  void RotateRight90(C24BitMap& destination) const;
  void RotateLeft90(C24BitMap& destination) const;
  void Rotate180(C24BitMap& destination) const;
  // Turn by an angle in degrees about the top-left corner (resample.cpp).
  void Rotate(C24BitMap& destination, double degrees) const;

  bool Empty() const { return !pixels || width <= 0 || height <= 0; }
  size_t ByteSize() const { return size_t(stride) * size_t(height); }

  // Row y counted from the top (clamped), and the three bytes (blue, green, red) of (x, y).
  uint8_t* Row(int y) { return pixels.get() + size_t(height - 1 - ClampY(y)) * stride; }
  const uint8_t* Row(int y) const { return pixels.get() + size_t(height - 1 - ClampY(y)) * stride; }
  uint8_t* PixelAt(int x, int y) { return Row(y) + size_t(ClampX(x)) * 3; }
  const uint8_t* PixelAt(int x, int y) const { return Row(y) + size_t(ClampX(x)) * 3; }
  void SetPixel(int x, int y, uint8_t blue, uint8_t green, uint8_t red) {
    uint8_t* p = PixelAt(x, y);
    p[0] = blue;
    p[1] = green;
    p[2] = red;
  }

  int ClampX(int x) const { return x < 0 ? 0 : (x >= width ? width - 1 : x); }
  int ClampY(int y) const { return y < 0 ? 0 : (y >= height ? height - 1 : y); }
};

class C256BitMap {
 public:
  BmpInfoHeader info;
  BmpFileHeader fileHeader;
  BmpPaletteEntry palette[256];
  int width = 0;
  int height = 0;
  int stride = 0;
  std::unique_ptr<uint8_t[]> pixels;  // stride * height bytes, bottom row first

  C256BitMap() = default;
  C256BitMap(C256BitMap&&) noexcept = default;
  C256BitMap& operator=(C256BitMap&&) noexcept = default;
  C256BitMap(const C256BitMap&) = delete;
  C256BitMap& operator=(const C256BitMap&) = delete;

  int Create(int width, int height);
  bool SaveToFile(const std::string& path) const;
  void Assign(const C256BitMap& source);
  double MeanGray() const;

  bool Empty() const { return !pixels || width <= 0 || height <= 0; }
  size_t ByteSize() const { return size_t(stride) * size_t(height); }

  uint8_t* Row(int y) { return pixels.get() + size_t(height - 1 - ClampY(y)) * stride; }
  const uint8_t* Row(int y) const { return pixels.get() + size_t(height - 1 - ClampY(y)) * stride; }
  uint8_t* PixelAt(int x, int y) { return Row(y) + ClampX(x); }
  const uint8_t* PixelAt(int x, int y) const { return Row(y) + ClampX(x); }
  uint8_t GetPixel(int x, int y) const { return *PixelAt(x, y); }
  void SetPixel(int x, int y, uint8_t value) { *PixelAt(x, y) = value; }

  int ClampX(int x) const { return x < 0 ? 0 : (x >= width ? width - 1 : x); }
  int ClampY(int y) const { return y < 0 ? 0 : (y >= height ? height - 1 : y); }
};

// Conversions; the destination is created with the source's size first.
void GrayWeighted(const C24BitMap& source, C256BitMap& destination);
void GrayByMaxChannel(const C24BitMap& source, C256BitMap& destination);
void GrayByMinChannel(const C24BitMap& source, C256BitMap& destination);
// 1 where the source value is at most threshold, else 0.
void BinarizeDark(const C256BitMap& source, int threshold, C256BitMap& destination);

// The weighted grey of one pixel given in stored order (blue, green, red).
uint8_t GrayWeightedPixel(uint8_t blue, uint8_t green, uint8_t red);

// Automatic levels of a 24-bit picture: the levels below which and above which 1/300 of the
// pixels lie are stretched to margin .. 255 - margin, then lowered by shift.
void AutoLevel24(C24BitMap& picture, int shift, int margin);
// The same on a 24-bit BMP file; false when the source cannot be loaded or the
// destination cannot be written.
bool AutoLevelBmpFile(const std::string& sourcePath, const std::string& destinationPath, int shift,
                      int margin);

// Raw record blocks. WriteBlockToFile replaces the file by size bytes; ReadBlockFromFile reads up to
// size bytes and leaves the rest of data as it was. Both return the number of bytes moved
// (WriteBlockToFile: size, or -1 when the file cannot be written; ReadBlockFromFile: -1 when the
// file cannot be opened).
long WriteBlockToFile(const void* data, size_t size, const std::string& path);
long ReadBlockFromFile(void* data, size_t size, const std::string& path);
