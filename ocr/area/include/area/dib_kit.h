// dib_kit.h - device-independent bitmaps in memory for the page OCR engine.
//
// Index
//   BITMAPINFOHEADER, RGBQUAD, DibRect        the Windows bitmap records the kit works on
//   DibKind, DibMemKind                        pixel layouts and memory kinds
//   DibObject, DibMemory                       one bitmap and its memory
//   DibNormalizeHeader                         header checks and repairs, in place
//   DibCreate, DibCreateFromHeader, DibFree    new bitmaps
//   DibFromHandle, DibToHandle                 packed DIB handles taken over and handed back
//   DibWrapPacked, DibWrapParts, DibFreeWrapped  bitmaps over someone else's pixel rows
//   DibCopyRect, DibCropHandle                 rectangles (right and bottom exclusive)
//   DibGetPixel, DibPaletteIs, DibReadRow, DibReadRowMirrored
//   DibMapColors, DibInvert, DibToGray8, DibToRgb24, DibRotate90, DibFlip
//   DibMemAlloc, DibMemFree, TempMapAlloc, TempMapFree
//
// Notes
//  1. Rows are kept bottom-up and padded to 4 bytes, as in a packed DIB; every coordinate the
//     operations take counts rows from the top of the picture.
//  2. Supported bit counts: 1, 4, 8, 16, 24, 32. Headers with other counts (2, 3, 5, 6, 7) are
//     refused, since no row layout of 4 or 8 bits describes them.
//  3. DibFromHandle repairs a packed DIB in its block before wrapping it: a header longer than 40
//     bytes is cut to 40 bytes with the palette (or the three bit-field masks) and rows moved up
//     behind it; a top-down DIB (negative height) gets its rows reordered bottom-up.
//  4. DibFromHandle checks the header's sizes against the block, so a short block is refused
//     instead of read past.
//  5. Every bitmap is limited to kDibMaxPixelBytes of pixel rows.
//  6. Memory kinds 1 to 3 are movable-memory blocks of the platform layer (their handles cross
//     library boundaries); kinds 4 and 5 are process memory: the kit never creates files.
//  7. Operations that return a new bitmap leave their source alone; the caller frees both.
#pragma once

#include <cstdint>

#include "platform/globalmem.h"

namespace area {

using platform::HGLOBAL;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Left, top, right, bottom in top-down pixels; right and bottom exclusive.
struct DibRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

enum DibKind : uint32_t {
  kDibUnsupported = 0,
  kDibPal1 = 1,
  kDibPal4 = 2,
  kDibGray4 = 3,
  kDibRle4 = 4,
  kDibPal8 = 5,
  kDibGray8 = 6,
  kDibRle8 = 7,
  kDib555 = 8,
  kDib565 = 9,
  kDibRgb24 = 10,
  kDibRgb32 = 11,
};

enum DibMemKind : uint32_t {
  kDibMemAuto = 0,      // on create: chosen by size; on a bitmap: the bits are borrowed
  kDibMemFixed = 1,
  kDibMemMoveable = 2,  // locked at once; a contiguous one can be handed back as a packed DIB
  kDibMemSmall = 3,     // as 1; the automatic choice below kDibSmallLimit pixel bytes
  kDibMemVirtual = 4,
  kDibMemMapped = 5,
};

constexpr uint32_t kDibSmallLimit = 1048576;
constexpr uint64_t kDibMaxPixelBytes = uint64_t(1) << 30;

struct DibMemory {
  BITMAPINFOHEADER* info;
  uint8_t* bits;
  uint32_t infoBytes;
  uint32_t bitsBytes;
  uint32_t memKind;
  int32_t contiguous;
  HGLOBAL infoHandle;  // the movable block behind info (memory kinds 1 to 3), else null
  HGLOBAL bitsHandle;  // the movable block behind bits when not contiguous, else null
};

struct DibObject {
  DibMemory* memory;
  uint32_t kind;
  uint32_t stride;
  int32_t keyEnabled;
  int32_t keyColor;  // red | green << 8 | blue << 16, or -1 for none
};

// Derived quantities of a header (Notes: colour count 0 above 8 bits).
uint32_t DibStride(const BITMAPINFOHEADER& h);
uint32_t DibColorCount(const BITMAPINFOHEADER& h);
uint32_t DibInfoBytes(const BITMAPINFOHEADER& h);
uint64_t DibPixelBytes(const BITMAPINFOHEADER& h);
uint32_t DibKindOf(const BITMAPINFOHEADER* info);

// 1 when the header was accepted (and repaired in place), 0 when refused.
int DibNormalizeHeader(BITMAPINFOHEADER* h);

DibObject* DibCreate(uint32_t kind, int32_t width, int32_t height, const RGBQUAD* palette,
                     uint32_t colorCount, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                     uint32_t memKind);
DibObject* DibCreateFromHeader(const BITMAPINFOHEADER* header, const void* paletteOrMasks,
                               uint32_t memKind);
void DibFree(DibObject* dib);
DibObject* DibFromHandle(HGLOBAL packed);
HGLOBAL DibToHandle(DibObject* dib);
DibObject* DibWrapPacked(const void* packed);
DibObject* DibWrapParts(const BITMAPINFOHEADER* header, void* bits);
void DibFreeWrapped(DibObject* dib);
DibObject* DibCopyRect(const DibObject* dib, const DibRect* rect, uint32_t memKind);
DibObject* DibCropHandle(HGLOBAL packed, const DibRect* rect, int unused, uint32_t memKind);

// Access to a bitmap's parts.
inline int32_t DibWidth(const DibObject* d) { return d->memory->info->biWidth; }
inline int32_t DibHeight(const DibObject* d) { return d->memory->info->biHeight; }
inline uint16_t DibBitCount(const DibObject* d) { return d->memory->info->biBitCount; }
inline RGBQUAD* DibPalette(const DibObject* d) {
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(d->memory->info) + 40);
}
// Row y counted from the top.
inline uint8_t* DibRow(const DibObject* d, int32_t y) {
  return d->memory->bits + size_t(DibHeight(d) - 1 - y) * d->stride;
}

void DibGetPixel(const DibObject* dib, uint8_t out[3], int32_t x, int32_t y);
// which: 0 two colours {black, white}, 1 the 16-step grey ramp, 2 the 256-step grey ramp.
int DibPaletteIs(const RGBQUAD* palette, int which);
int DibReadRow(uint8_t* buffer, const DibObject* dib, int32_t x0, int32_t x1, int32_t y);
int DibReadRowMirrored(uint8_t* buffer, const DibObject* dib, int32_t x0, int32_t x1, int32_t y);

using DibColorFn = void (*)(uint8_t& red, uint8_t& green, uint8_t& blue, void* user);
DibObject* DibMapColors(DibObject* dib, DibColorFn fn, void* user, int copy);
DibObject* DibInvert(DibObject* dib, int copy);
DibObject* DibToGray8(const DibObject* dib);
DibObject* DibToRgb24(const DibObject* dib);
DibObject* DibRotate90(const DibObject* dib, int counterClockwise);
DibObject* DibFlip(const DibObject* dib, int mode);

void* DibMemAlloc(uint64_t bytes, uint32_t memKind);
void DibMemFree(void* block, uint32_t memKind);
void* TempMapAlloc(uint64_t bytes);
void TempMapFree(void* block);

}  // namespace area
