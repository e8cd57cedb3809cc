// bmp_file.h - the file routines behind the 24-bit loader, the saver and the row readers of the
// crops: an owned FILE handle, and the validated geometry of a 24-bit BMP file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/bitmap.h"

namespace imaging {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForRead(const std::string& path);  // regular files only, never blocking
File OpenForWrite(const std::string& path);  // created, or emptied when present
bool SeekTo(std::FILE* f, uint64_t offset);
bool ReadExactly(std::FILE* f, void* data, size_t size);
bool WriteExactly(std::FILE* f, const void* data, size_t size);

// A 24-bit BMP file that passed the checks: uncompressed, bottom-up, sizes within the limits and
// pixel data wholly inside the file.
struct Bmp24Layout {
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  int width = 0;
  int height = 0;
  int stride = 0;
  uint64_t pixelOffset = 0;
};

// Reads and checks the headers of an open file; false for a short, foreign or hostile file.
bool ReadBmp24Layout(std::FILE* f, Bmp24Layout& layout);

// The width and height of an uncompressed BMP of any depth (1, 4, 8, 16, 24 or 32 bits, 40..124
// byte info header, bottom-up), checked as ReadBmp24Layout checks a 24-bit file: sides within
// kMaxSide, the picture's 24-bit form within kMaxPixelBytes, pixel data wholly inside the file.
bool ReadBmpSize(std::FILE* f, int& width, int& height);

}  // namespace imaging
