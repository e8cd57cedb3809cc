// SymbolBitmap.cpp - the BMP files of a PDF417 module grid.
//
//   OneBitPictureOf, LayOneBitFile, WriteOneBitFile   the packed 1-bit file
//   WriteScaledBitmap                                 C256BitMap / C24BitMap pictures
//   WriteWholeFile, SaveReplacing                     temporary file, then rename
#include "SymbolBitmap.h"

#include <cstdio>
#include <cstring>

#include "imaging/bitmap.h"
#include "picturefiles/bmp.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace symbolforge {
namespace {

// Turns a grid of one byte per module into a BMP file. The 1-bit path packs headers, palette and
// pixels into a buffer the caller owns, then writes it in one go; the 8- and 24-bit path computes
// each pixel from the grid into an image-library bitmap. Both check sizes in 64 bits before
// narrowing to int, and both replace the target only by renaming a completed temporary file.
constexpr int kOneBitSideMargin = 8;
constexpr int kOneBitTopMargin = 2;
constexpr int kScaledMargin = 5;
constexpr int kRowHeightFactor = 3;  // 8 and 24 bits: a module is s wide and 3s tall
constexpr int32_t kPixelsPerMetre = 3780;

// Writes the lowest byte first, the order BMP uses, whatever the byte order of the host.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Serves both bitmap classes. A failed save or rename removes the temporary file, so no partial
// picture stays beside the target.
template <class Bitmap>
bool SaveReplacing(const std::string& path, const Bitmap& bitmap) {
  const std::string temporary = platform::TemporaryName(path);
  if (!bitmap.SaveToFile(temporary)) {
    platform::RemoveFile(temporary);
    return false;
  }
  if (!platform::RenameFile(temporary, path)) {
    platform::RemoveFile(temporary);
    return false;
  }
  return true;
}

}  // namespace

// Here moduleSize stretches rows only, never columns. For 103 modules and 4 rows, size 1 gives 103
// x 4 pixels; size 3 gives 119 x 16, a stride of 16 and a file of 62 + 16 * 16 = 318 bytes.
OneBitGeometry OneBitPictureOf(int rowModules, int rows, int moduleSize) {
  OneBitGeometry g;
  if (moduleSize == 1) {
    g.width = rowModules;
    g.height = rows;
  } else {
    g.width = int64_t(rowModules) + 2 * kOneBitSideMargin;
    g.height = int64_t(rows) * moduleSize + 2 * kOneBitTopMargin;
  }
  g.stride = int64_t(picturefiles::BmpStride(g.width, 1));
  return g;
}

size_t LayOneBitFile(std::span<const uint8_t> grid, int rowModules, int rows, int moduleSize,
                     std::span<uint8_t> buffer) {
  if (rowModules < 1 || rows < 1 || moduleSize < 1 ||
      size_t(rowModules) * size_t(rows) > grid.size()) {
    return 0;
  }
  const OneBitGeometry g = OneBitPictureOf(rowModules, rows, moduleSize);
  const int64_t fileBytes = g.FileBytes();
  // Tested before the first write, so a picture that is too large leaves the buffer as it was.
  if (fileBytes > int64_t(buffer.size())) return 0;
  uint8_t* file = buffer.data();
  // The buffer is reused between calls and the pixel loop only sets bits. Clearing it removes the
  // previous picture and makes margins, spaces and row padding white at once, since 0 is the white
  // palette entry.
  std::memset(file, 0, size_t(fileBytes));
  ::BmpFileHeader fileHeader;
  ::BmpInfoHeader info;
  picturefiles::BmpNewFile layout;
  layout.width = int(g.width);
  layout.height = int(g.height);
  layout.bits = 1;
  layout.paletteEntries = 2;
  layout.pixelsPerMetre = kPixelsPerMetre;
  picturefiles::MakeBmpHeaders(layout, fileHeader, info);
  // The 8 is the two 4-byte palette entries; this also fixes the offsets 54 and 58 used below.
  static_assert(sizeof(fileHeader) + sizeof(info) + 8 == kOneBitHeaderBytes);
  std::memcpy(file, &fileHeader, sizeof(fileHeader));
  std::memcpy(file + sizeof(fileHeader), &info, sizeof(info));
  Put32(file + 54, 0x00FFFFFFu);  // entry 0 white
  Put32(file + 58, 0x00000000u);  // entry 1 black
  uint8_t* pixels = file + kOneBitHeaderBytes;
  const bool margin = moduleSize != 1;
  const int left = margin ? kOneBitSideMargin : 0;
  const int top = margin ? kOneBitTopMargin : 0;
  for (int64_t py = 0; py < g.height; ++py) {  // py counted from the top
    const int64_t symbolRow = (py - top) / moduleSize;
    // Division truncates towards zero, so a top margin line would come out as row 0 without the
    // first test. The second skips the bottom margin: with size 3 and 4 rows, py 14 gives 12 / 3 =
    // 4.
    if (py < top || symbolRow >= rows) continue;
    const uint8_t* modules = grid.data() + size_t(symbolRow) * size_t(rowModules);
    // Rows are stored bottom first, so the top line lands at the end of the pixel data.
    uint8_t* out = pixels + size_t(g.height - 1 - py) * size_t(g.stride);
    for (int x = 0; x < rowModules; ++x) {
      if (modules[x] == 0) continue;
      const int px = left + x;
      // The leftmost pixel is the highest bit: px 9 sets 0x40 in byte 1.
      out[px / 8] |= uint8_t(0x80u >> (px % 8));
    }
  }
  return size_t(fileBytes);
}

bool WriteOneBitFile(const std::string& path, std::span<const uint8_t> grid, int rowModules,
                     int rows, int moduleSize, std::span<uint8_t> buffer) {
  const size_t size = LayOneBitFile(grid, rowModules, rows, moduleSize, buffer);
  return size != 0 && WriteWholeFile(path, buffer.data(), size);
}

bool WriteScaledBitmap(const std::string& path, std::span<const uint8_t> grid, int rowModules,
                       int rows, int moduleSize, int depth) {
  if (rowModules < 1 || rows < 1 || moduleSize < 1 || (depth != 8 && depth != 24) ||
      size_t(rowModules) * size_t(rows) > grid.size()) {
    return false;
  }
  const int64_t width = int64_t(rowModules) * moduleSize + 2 * kScaledMargin;
  const int64_t height = int64_t(kRowHeightFactor) * rows * moduleSize + 2 * kScaledMargin;
  if (width > imaging::kMaxSide || height > imaging::kMaxSide) return false;
  const int w = int(width), h = int(height);
  const int64_t rowHeight = int64_t(kRowHeightFactor) * moduleSize;
  // Colour of picture pixel (x, y) counted from the top-left: 0 for a bar, 255 otherwise.
  auto value = [&](int x, int y) -> uint8_t {
    // Negative offsets must be caught before dividing, or the left and top margins would repeat
    // module 0 and row 0. With moduleSize 2, pixel (7, 11) gives offsets 2 and 6, thus module 1 of
    // row 1.
    const int mx = x - kScaledMargin, my = y - kScaledMargin;
    if (mx < 0 || my < 0) return 255;
    const int64_t module = mx / moduleSize, row = my / rowHeight;
    if (module >= rowModules || row >= rows) return 255;
    return grid[size_t(row) * size_t(rowModules) + size_t(module)] != 0 ? 0 : 255;
  };
  if (depth == 8) {
    C256BitMap bitmap;
    if (bitmap.Create(w, h) == 0) return false;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = bitmap.Row(y);
      for (int x = 0; x < w; ++x) row[x] = value(x, y);
    }
    return SaveReplacing(path, bitmap);
  }
  C24BitMap bitmap;
  if (bitmap.Create(w, h) == 0) return false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.Row(y);
    // Bar and background are both grey values, so one byte fills all three channels and their
    // order does not matter.
    for (int x = 0; x < w; ++x) std::memset(row + 3 * size_t(x), value(x, y), 3);
  }
  return SaveReplacing(path, bitmap);
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  const std::string temporary = platform::TemporaryName(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  // Closing may flush buffered bytes, so its result counts as part of the write. The file must
  // also be closed before it is renamed.
  const bool closed = std::fclose(file) == 0;
  if (written && closed && platform::RenameFile(temporary, path)) return true;
  platform::RemoveFile(temporary);
  return false;
}

}  // namespace symbolforge
