/*
 * Opens files as owning handles, moves raw blocks with an all-or-nothing result, and sets the
 * rules by which BMP files are accepted. The rule sets only describe limits; BmpFileReader applies
 * them when it opens a file. ReadBmpSize takes more depths than Bmp24Rules, then bounds the
 * picture by its size as 24-bit pixels.
 */
#include "bmp_file.h"

#include <bit>
#include <limits>

#include "platform/files.h"

static_assert(std::endian::native == std::endian::little,
              "BMP headers are read and written as little-endian structures");

namespace imaging {

File OpenForRead(const std::string& path) { return File(platform::OpenRegularFile(path)); }

File OpenForWrite(const std::string& path) { return File(std::fopen(path.c_str(), "wb")); }

bool ReadExactly(std::FILE* f, void* data, size_t size) {
  return size == 0 || std::fread(data, 1, size, f) == size;
}

bool WriteExactly(std::FILE* f, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, f) == size;
}

const picturefiles::BmpRules& Bmp24Rules() {
  static const picturefiles::BmpRules rules = [] {
    picturefiles::BmpRules r;
    r.depths = picturefiles::BmpDepths({24});
    r.coreHeader = false;
    r.bitFields = false;
    r.rowOrder = picturefiles::BmpRowOrder::kRefuseTopDown;
    r.pixelStart = picturefiles::BmpPixelStart::kOffsetField;
    r.maxSide = kMaxSide;
    // The pixel count is left unbounded here because maxSide and maxPixelBytes already limit the
    // picture.
    r.maxPixels = std::numeric_limits<int64_t>::max();
    r.maxPixelBytes = kMaxPixelBytes;
    return r;
  }();
  return rules;
}

bool ReadBmpSize(const std::string& path, int& width, int& height) {
  static const picturefiles::BmpRules rules = [] {
    picturefiles::BmpRules r;
    r.coreHeader = false;
    r.rowOrder = picturefiles::BmpRowOrder::kRefuseTopDown;
    r.paletteSize = picturefiles::BmpPaletteSize::kNotRead;
    r.maxSide = kMaxSide;
    r.maxPixels = std::numeric_limits<int64_t>::max();
    // No byte limit on the stored pixels: a 32-bit file takes more room than its 24-bit form,
    // which is what the check after Open measures.
    r.maxPixelBytes = std::numeric_limits<uint64_t>::max();
    return r;
  }();
  picturefiles::BmpFileReader reader;
  if (reader.Open(path, rules) != picturefiles::BmpCheck::kOk) return false;
  const picturefiles::BmpLayout& l = reader.layout();
  // Multiplied in 64 bits to avoid int overflow. The outputs are assigned only after this check,
  // so a failure leaves them unchanged.
  if (picturefiles::BmpStride(l.width, 24) * uint64_t(l.height) > kMaxPixelBytes) return false;
  width = l.width;
  height = l.height;
  return true;
}

}  // namespace imaging
