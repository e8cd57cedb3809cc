// plane_pix.h - the engine's 1-bit planes as Leptonica pictures and back, for the stand-ins of
// the OCR chain (pagesplit, RowSplit, gridex).
//
// Index
//   PlaneToPix      rows of (width + 7) / 8 bytes, leftmost pixel in the high bit, 1 = ink
//                   -> a 1-bit PIX (1 = black); a rectangle of the plane may be taken
//   PixToPlane      a 1-bit PIX -> plane rows of the same shape
//   SoftGrey        a 1-bit PIX -> the 8-bit picture a line recogniser reads (soft edges)
//   PixPtr          owning pointer that destroys the PIX
//   TessdataFolder  the folder of Tesseract's trained files for a language
//
// Notes
//  1. Leptonica keeps 32-bit words whose high bit is the leftmost pixel; on this little-endian
//     machine the bytes of a word are swapped after the copy.
//  2. Tesseract's line recogniser is trained on grey print, whose strokes fade out over a pixel
//     or two; the hard edges of a thresholded page make it read characters that are not there
//     (a 和 or 人 between two others) and confuse close shapes. SoftGrey gives every pixel the
//     mean of its 3 x 3 neighbourhood (ink 0, paper 255): edges soften, while the picture
//     thresholded at half grey is the majority vote of each neighbourhood, the same strokes.
//  3. TessdataFolder prefers "<dataFolder>/tessdata" when it holds "<lang>.traineddata", then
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

// Null when `binary` is not 1-bit or memory runs out; the resolution is kept.
PixPtr SoftGrey(PIX* binary);

std::string TessdataFolder(const std::string& dataFolder, const std::string& lang);

}  // namespace ocrlept
