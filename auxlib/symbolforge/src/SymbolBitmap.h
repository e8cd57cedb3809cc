// SymbolBitmap.h - a module grid as a BMP file at 1, 8 or 24 bits per pixel.
//
// Index
//   OneBitGeometry      width, height and stride of the 1-bit picture of a grid
//   LayOneBitFile       the whole 1-bit file (62-byte header, rows bottom first) into a buffer
//   WriteOneBitFile     LayOneBitFile, then the file written in one piece
//   WriteScaledBitmap   the 8-bit (grey) or 24-bit picture of a grid, module blocks s x 3s
//
// Notes
//  1. 1 bit, module size 1: one pixel per module and per row without a margin. Another size: 8
//     white columns left and right and 2 white rows above and below, rows s pixels tall and
//     modules one pixel wide.
//  2. 1 bit: a bar is bit 1 (palette entry 1, black), packed from the most significant bit, rows
//     padded to 4 bytes.
//  3. 8 and 24 bits: (modules x s + 10) by (3 x rows x s + 10) pixels, white, the symbol's
//     top-left module at pixel (5, 5).
//  4. Every file is written to a temporary file beside the target and renamed onto it, so a
//     failed write leaves an existing file as it was. The path is a file-system path.
//  5. A picture that does not fit its buffer (1 bit) or exceeds the bitmap limits of the image
//     library (8 and 24 bits) is not written; the functions then return false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace symbolforge {

constexpr size_t kOneBitHeaderBytes = 62;

struct OneBitGeometry {
  int64_t width = 0;
  int64_t height = 0;
  int64_t stride = 0;
  int64_t FileBytes() const { return int64_t(kOneBitHeaderBytes) + stride * height; }
};

OneBitGeometry OneBitPictureOf(int rowModules, int rows, int moduleSize);

// Returns the file's size, or 0 when it does not fit the buffer.
size_t LayOneBitFile(std::span<const uint8_t> grid, int rowModules, int rows, int moduleSize,
                     std::span<uint8_t> buffer);

bool WriteOneBitFile(const std::string& path, std::span<const uint8_t> grid, int rowModules,
                     int rows, int moduleSize, std::span<uint8_t> buffer);

// depth 8 or 24.
bool WriteScaledBitmap(const std::string& path, std::span<const uint8_t> grid, int rowModules,
                       int rows, int moduleSize, int depth);

// Writes size bytes to a temporary file beside path and renames it onto path.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace symbolforge
