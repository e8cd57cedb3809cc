// picture.h - pictures in memory and on disk for the outside stand-in libraries.
//
// Index
//   Picture              a 24-bit picture, rows top-down, bytes blue, green, red, no padding
//   FileFormat           what a file holds, told by its first bytes
//   SniffFile / SniffBytes
//   LoadPicture          any readable picture file as a Picture (alpha laid on white)
//   SaveBmp24 / SaveJpeg / SavePng / SaveTiff / SaveByMagick
//   SaveByExtension      ".jpg"/".jpeg" as JPEG, ".png" as PNG, ".tif"/".tiff" as TIFF, else BMP
//   ReplaceFile          writes through a temporary file beside the target, then renames
//
// Notes
//  1. Paths are file-system (UTF-8) paths; the exported entries convert their GBK paths first.
//  2. The format of a file is always told by its magic bytes, never by its name: a BMP called
//     "photo.jpg" or "tt.dat" loads as a BMP.
//  3. Every Save* writes through ReplaceFile, so a failed write leaves the old file as it was and
//     a conversion whose source and target are the same path is safe.
//  4. Limits: kMaxSide pixels a side and kMaxPixels pixels in all (picture_limits.h); larger
//     pictures fail to load.
//  5. Beyond BMP, JPEG, PNG and TIFF, LoadPicture reads GIF, PCX, PNM, Sun raster, ICO, JPEG 2000
//     and PGX files through Magick++, each with its own coder named.
//  6. A file of any other content is refused rather than handed to Magick++'s guesses: some of its
//     coders run outside programs on the file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "picturefiles/picture_limits.h"

namespace picturefiles {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // width * height * 3 bytes, top row first

  bool Empty() const { return width <= 0 || height <= 0 || bgr.empty(); }
  // Sizes the buffer (filled with white); false when the size is out of the limits.
  bool Resize(int w, int h);
  uint8_t* Row(int y) { return bgr.data() + size_t(y) * size_t(width) * 3; }
  const uint8_t* Row(int y) const { return bgr.data() + size_t(y) * size_t(width) * 3; }
};

bool SizeAllowed(int64_t width, int64_t height);

enum class FileFormat { kUnknown, kBmp, kJpeg, kPng, kTiff, kGif, kOther };

FileFormat SniffBytes(std::span<const uint8_t> head);
FileFormat SniffFile(const std::string& path);

// False (out untouched) for a missing, foreign, truncated or oversized file.
bool LoadPicture(const std::string& path, Picture& out);

bool SaveBmp24(const std::string& path, const Picture& picture);
bool SaveJpeg(const std::string& path, const Picture& picture, int quality);
bool SavePng(const std::string& path, const Picture& picture, bool whiteTransparent = false);
// tiffOption: compression in the low 16 bits (1 none, 4 CCITT group 4 on a picture made black
// and white, 5 LZW, 7 JPEG with the quality in the high bits, 8 deflate, 32773 PackBits).
bool SaveTiff(const std::string& path, const Picture& picture, int tiffOption);
// Magick++ format name ("GIF", "TGA", ...); false when no coder can write it.
bool SaveByMagick(const std::string& path, const Picture& picture, const std::string& format);
bool SaveByExtension(const std::string& path, const Picture& picture, int jpegQuality = 100);

// Calls write(temporaryPath) and renames the temporary file onto target when write returns
// true; removes it otherwise.
bool ReplaceFile(const std::string& target, const std::function<bool(const std::string&)>& write);

}  // namespace picturefiles
