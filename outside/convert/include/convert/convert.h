// convert.h - convert.dll: picture files read into packed DIBs for the page OCR engine.
//
//   Bmp2HDIB   (0, path, 0) -> a movable block holding a packed DIB (BITMAPINFOHEADER, palette
//              or masks, rows bottom-up padded to 4 bytes), owned by the caller; null on failure
//
// Notes
//  1. The format is told by the file's first bytes, never by its name: a PNG called "page.jpg"
//     reads as a PNG.
//  2. BMP files are read through the suite's BMP reader, headers, palette and rows checked against
//     the file first: every uncompressed depth with its palette or bit-field masks, as stored.
//  3. The DIB is bottom-up with a 40-byte header. Run-length and embedded JPEG/PNG data in a BMP
//     are refused.
//  4. TIFF: 1-bit pages stay 1-bit (MinIsWhite {white, black}, MinIsBlack {black, white}); 8-bit
//     grey stays 8-bit grey; 4- and 8-bit palette pages give an 8-bit palette DIB.
//  5. JPEG (the suite's codec): one-component files give 8-bit grey; a file without an
//     end-of-image marker (cut short) is refused. PNG: grey files give 8-bit grey.
//  6. Every other page and format gives 24 bits (alpha laid on white).
//  7. The file's resolution (JFIF density, TIFF and PNG resolution) is kept in the DIB's
//     pels-per-metre fields; 0 when the file has none.
//  8. Limits: kMaxSide pixels a side and kMaxPixels pixels of picturefiles; a larger, truncated
//     or damaged file gives null. The library shows no message.
//  9. The path is GBK text, as the engine passes it.
#pragma once

#include "platform/globalmem.h"

extern "C" {

__attribute__((visibility("default"))) platform::HGLOBAL Bmp2HDIB(int unused1, const char* path, int unused2);

using Bmp2HDIBFn = platform::HGLOBAL (*)(int, const char*, int);

}  // extern "C"
