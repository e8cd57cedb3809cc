// RotateFile.h - turning the picture of an image file about its centre.
//
// Index
//   ImageKind, ImageKindFromName
//   RotatePixels24   nearest-neighbour turn of 24-bit rows (bottom row first, 4-byte rows)
//   RotateFile       read (BMP, JPEG or PNG, told by the content), turn, write in the kind of
//                    the destination's name
//
// Notes
//  1. A positive angle turns the picture counter-clockwise as displayed; the picture keeps its
//     size, and targets whose source lies outside stay white.
//  2. Target pixel (x, y), y from the top, takes source (cx + round(dx cos a - dy sin a),
//     cy + round(dx sin a + dy cos a)), cx = w div 2, cy = h div 2, round(v) = trunc(v + 0.5).
//  3. Only BMP, JPEG and PNG files are read, whatever their names say. Paths are file-system
//     paths.
//  4. A destination whose name ends in none of .bmp, .jpg, .jpeg, .png (any case) is refused, as
//     is an angle that is not a finite number.
//  5. JPEG files are written at quality kJpegQuality, through a temporary file beside the
//     destination renamed onto it.
#pragma once

#include <cstdint>
#include <string>

namespace titleseek {

enum ImageKind : int { kKindUnknown = 0, kKindBmp = 1, kKindJpeg = 2, kKindPng = 3 };
constexpr int kJpegQuality = 90;

int ImageKindFromName(const std::string& name);
int RotatePixels24(uint8_t* rows, int width, int height, double angle);
int RotateFile(const std::string& source, const std::string& destination, float angle);

}  // namespace titleseek
