// bmp_file.h - the file routines of the image library: an owned FILE handle for the raw block
// routines, and the rules by which the 24-bit loader and the row readers of the crops accept a
// BMP file (read by the shared BMP reader).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/bitmap.h"
#include "picturefiles/bmp.h"

namespace imaging {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForRead(const std::string& path);  // regular files only, never blocking
File OpenForWrite(const std::string& path);  // created, or emptied when present
bool ReadExactly(std::FILE* f, void* data, size_t size);
bool WriteExactly(std::FILE* f, const void* data, size_t size);

// A 24-bit sheet file: one plane, uncompressed, bottom-up, a 40..124-byte info header, width and
// height within kMaxSide, at most kMaxPixelBytes of pixels, pixel data at bfOffBits (not inside
// the headers) and wholly inside the file.
const picturefiles::BmpRules& Bmp24Rules();

// The width and height of an uncompressed (or bit-field) BMP of any depth (1, 4, 8, 16, 24 or 32
// bits, 40..124 byte info header, bottom-up), checked as a 24-bit sheet is: sides within kMaxSide,
// the picture's 24-bit form within kMaxPixelBytes, pixel data wholly inside the file.
bool ReadBmpSize(const std::string& path, int& width, int& height);

// The width and height of an uncompressed BMP of any depth (1, 4, 8, 16, 24 or 32 bits, 40..124
// byte info header, bottom-up), checked as ReadBmp24Layout checks a 24-bit file: sides within
// kMaxSide, the picture's 24-bit form within kMaxPixelBytes, pixel data wholly inside the file.
bool ReadBmpSize(std::FILE* f, int& width, int& height);

}  // namespace imaging
