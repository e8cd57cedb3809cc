// dib_writers.h - writing DIB objects to BMP, JPEG, TIFF, PNG and PNM files.
//
// Index
//   DibJpegOptions, DibTiffOptions, DibPnmOptions   options records (null = defaults)
//   DibSave                                         dispatch by format code
//   DibSaveBmp, DibSaveJpeg, DibSaveTiff, DibSavePng, DibSavePnm
//
// Notes
//  1. Format codes: 1 BMP, 2 JPEG, 4 TIFF, 5 PNG, 7 PNM; any other code writes nothing and
//     gives 0. Every writer gives 1 when the file was written and 0 otherwise.
//  2. Rows are written top row first in every format.
//  3. TIFF: 1-bit pictures as CCITT Group 4 with photometric MinIsWhite (a set bit is always
//     the darker colour of the palette); 24- and 32-bit as LZW RGB.
//  4. TIFF: 4- and 8-bit pictures as LZW, grey (photometric 1) when the palette is the grey ramp,
//     else with a colour map.
//  5. TIFF: 16-bit and run-length pictures are refused before a file is made; a scanline that
//     libtiff refuses ends the write with 0.
//  6. JPEG and PNG coding errors end the write with 0 and leave the partial file; the library
//     never shows a message: the caller turns 0 into its own failure code.
//  7. PNM refuses run-length pictures (no file).
//  8. Paths are file-system (UTF-8) paths.
#pragma once

#include <cstdint>

#include "area/dib_kit.h"

namespace area {

struct DibJpegOptions {
  int32_t mode;     // 0 automatic, 1 colour, 2 grey
  int32_t quality;  // 0..100
};

struct DibTiffOptions {
  int32_t rowsPerStrip;
};

struct DibPnmOptions {
  int32_t format;  // 3 ASCII (P3), any other binary (P6)
  const char* comment;
};

constexpr int kDibFormatBmp = 1;
constexpr int kDibFormatJpeg = 2;
constexpr int kDibFormatTiff = 4;
constexpr int kDibFormatPng = 5;
constexpr int kDibFormatPnm = 7;

int DibSave(const DibObject* dib, const char* path, int format, const void* options);
int DibSaveBmp(const DibObject* dib, const char* path, const void* options);
int DibSaveJpeg(const DibObject* dib, const char* path, const void* options);
int DibSaveTiff(const DibObject* dib, const char* path, const void* options);
int DibSavePng(const DibObject* dib, const char* path, const void* options);
int DibSavePnm(const DibObject* dib, const char* path, const void* options);

}  // namespace area
