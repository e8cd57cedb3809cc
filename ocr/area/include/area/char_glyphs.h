// char_glyphs.h - characters of the page cut out as small normalised glyphs.
//
// Index
//   kGlyphSide, kGlyphBytes   32 x 32 pixels, rows of 4 bytes, 128 bytes
//   BoxOfRecord               the page box of a character record (inclusive)
//   NormalisedGlyph           a box of the page's 1-bit plane scaled into the square
//   WriteGlyphFile            one glyph per record of a buffer, one after another in a file
//
// Notes
//  1. The box is scaled (nearest pixel) so that its longer side fills the square, keeping its
//     proportions, and centred across the other side. Rows are top-down, the leftmost pixel in
//     the high bit, 1 = ink.
//  2. A box outside the page, or wider or higher than kGlyphLargest pixels, gives an all-zero
//     glyph (NormalisedGlyph then answers false).
#pragma once

#include <cstdint>
#include <string>

#include "area/ocr_records.h"
#include "area/page_image.h"

namespace area {

constexpr int kGlyphSide = 32;
constexpr int kGlyphBytes = kGlyphSide * kGlyphSide / 8;
constexpr int32_t kGlyphLargest = 1024;

PlaneRect BoxOfRecord(const OCRCharInfo& record);
bool NormalisedGlyph(const CPageImage& page, const PlaneRect& box, uint8_t out[kGlyphBytes]);
// 1 when the file was written (kGlyphBytes per record), 0 otherwise.
int WriteGlyphFile(const std::string& path, const OCRCharInfo* records, size_t count, const CPageImage& page);

}  // namespace area
