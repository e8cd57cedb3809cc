// plane_pix.h - the engine's 1-bit planes as Leptonica pictures and back, for the stand-ins of
// the OCR chain (pagesplit, RowSplit, gridex).
//
// Index
//   PlaneToPix      rows of (width + 7) / 8 bytes, leftmost pixel in the high bit, 1 = ink
//                   -> a 1-bit PIX (1 = black); a rectangle of the plane may be taken
//   PixToPlane      a 1-bit PIX -> plane rows of the same shape
//   PixPtr          owning pointer that destroys the PIX
//   TessdataFolder  the folder of Tesseract's trained files for a language
//
// Notes
//  1. Leptonica keeps 32-bit words whose high bit is the leftmost pixel; on this little-endian
//     machine the bytes of a word are swapped after the copy.
//  2. TessdataFolder prefers "<dataFolder>/tessdata" when it holds "<lang>.traineddata", then
//     TESSDATA_PREFIX, then the folder Debian installs the trained files into; an empty result
//     means none of them holds the language.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ocrlept {

struct PixDeleter {
  void operator()(PIX* p) const {
    if (p) pixDestroy(&p);
  }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// The whole plane, or the inclusive rectangle (left, top, right, bottom) of it; the rectangle
// must lie inside the plane. Null on a bad size or when memory runs out.
PixPtr PlaneToPix(const uint8_t* plane, int width, int height);
PixPtr PlaneToPix(const uint8_t* plane, int width, int height, int left, int top, int right, int bottom);
// Writes the picture's rows into `plane` (rows of (w + 7) / 8 bytes); the picture must be 1-bit.
void PixToPlane(PIX* pix, uint8_t* plane);

std::string TessdataFolder(const std::string& dataFolder, const std::string& lang);

}  // namespace ocrlept
