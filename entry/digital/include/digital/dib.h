// dib.h - device-independent bitmaps of the photo-editing operations: a BMP file held in one
// block, its pixels read as colours, and new 24-bit pictures made from 32-bit pixel arrays.
//
// Index
//   CDib       a BMP of 1, 4, 8 or 24 bits per pixel in one block (headers, palette, pixels)
//   CExtDib    CDib with a table of row pointers and colour look-up by (x, y)
//   CBMPicP    CExtDib that can be created empty, from 32-bit pixels or from another CDib
//
// Notes
//  1. Rows are stored bottom-up as in the file; (x, y) counts y from the top row.
//  2. A 32-bit pixel array holds 4 bytes per pixel (blue, green, red, a fourth byte left alone),
//     top row first, no padding.
//  3. LoadFromFile reads, through picturefiles/bmp.h, files of a 40-byte (or larger) info header,
//     one plane, 1, 4, 8 or 24 bits, no compression, a width and a positive height within
//     kDibMaxSide (top-down files are refused), and a palette of at most 2^bits entries.
//  4. The pixels follow the palette unless bfOffBits points further, and must lie inside the
//     file: the whole file is checked before it is kept.
//  5. Any failure of LoadFromFile leaves the picture invalid and empty; only a file without the
//     "BM" signature shows the message box.
//  6. Create refuses a size that is not positive or beyond kDibMaxSide (the picture becomes
//     invalid and empty).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace digital {
constexpr int kDibMaxSide = 30000;
constexpr int kDibPixelsPerMetre = 3780;
constexpr const char kNotBitmapText[] = "This is not a bitmap file!";
}  // namespace digital

class CDib {
 public:
  CDib() = default;
  virtual ~CDib() = default;
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;
  // Moving keeps the block (and so every pointer into it); the source becomes invalid and empty.
  CDib(CDib&& other) noexcept { MoveFrom(other); }
  CDib& operator=(CDib&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }

  // Reads a BMP file (file-system path); false leaves the picture invalid and empty.
  bool LoadFromFile(const std::string& path);
  // width * height pixels into dest (4 bytes each, top row first); returns width * height,
  // 0 for an invalid picture.
  int ToPixels32(uint8_t* dest) const;

  bool IsValid() const { return valid != 0; }
  int Width() const { return width; }
  int Height() const { return height; }
  int BitsPerPixel() const { return bitsPerPixel; }
  int PaletteCount() const { return paletteCount; }
  int Stride() const { return int(picturefiles::BmpStride(width, bitsPerPixel)); }
  const BmpPaletteEntry* Palette() const { return palette; }
  const uint8_t* Bits() const { return bits; }
  uint8_t* Bits() { return bits; }
  const BmpFileHeader& FileHeader() const { return fileHeader; }
  const BmpInfoHeader* InfoHeader() const { return infoHeader; }

  float scalePercent = 100.0f;  // kept for the class's shape; nothing reads it

 protected:
  void Clear();
  void MoveFrom(CDib& other) noexcept;
  // Makes the block for the headers, palette and pixels and sets the pointers.
  bool Allocate(int w, int h, int bpp);
  virtual void OnPixelsChanged() {}

  int valid = 0;
  BmpPaletteEntry* palette = nullptr;
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  uint8_t bitsPerPixel = 0;
  int paletteCount = 0;
  std::string fileName;
  BmpFileHeader fileHeader{};
  BmpInfoHeader* infoHeader = nullptr;
  std::vector<uint8_t> block;  // info header, palette, pixels
};

class CExtDib : public CDib {
 public:
  CExtDib() = default;

  bool LoadFromFile(const std::string& path);
  // red | green << 8 | blue << 16; 0xFFFFFF for any (x, y) outside the picture.
  uint32_t GetPixel(int x, int y) const;
  // Row y counted from the bottom, as stored (null outside).
  uint8_t* RowPointer(int storedRow) const;

 protected:
  void OnPixelsChanged() override;

  int extra1 = 0;
  int extra2 = 0;
  std::vector<uint8_t*> rows;
  bool ownsRows = true;
};

class CBMPicP : public CExtDib {
 public:
  CBMPicP() = default;
  explicit CBMPicP(const CDib& source) { Assign(source); }
  CBMPicP& operator=(const CDib& source) {
    Assign(source);
    return *this;
  }

  // A new picture of this size at the depth the picture has (24 when it has none yet).
  bool Create(int w, int h);
  // A 24-bit picture of 32-bit pixels, the first source row becoming the top row.
  bool FromPixels32(const uint8_t* pixels, int w, int h);
  // Same size and depth as source, its pixel bytes copied (the palette is not copied).
  bool Assign(const CDib& source);
  // A 24-bit picture from a C24BitMap (pixel bytes copied row for row).
  bool FromBitmap(const C24BitMap& source);
};
