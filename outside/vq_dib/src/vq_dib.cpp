/*
 * Saves a bottom-up bitmap in memory as a JPEG or BMP file, chosen by the name's extension.
 * VQ_DibSave checks its arguments in a fixed order and answers with the code of the first check
 * that fails, then hands the bits to one of two writers. The JPEG writer asks for rows from the
 * top and so has them flipped, while the BMP writer passes them on as stored. The calls share no
 * state, and the caller's bits are only read.
 */
#include "vq_dib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picturefiles/bmp.h"
#include "picturefiles/jpeg.h"
#include "platform/paths.h"

namespace {

constexpr int kMaxJpegSide = 65500;
constexpr uint64_t kMaxRowBytes = 0x7FFFFFFFu - 1078u;

enum class Form { kNone, kJpeg, kBmp };

// Only the name is folded to lower case, so the ending must be given in lower case. A name shorter
// than the ending does not match.
bool EndsWithNoCase(const std::string& name, const char* ending) {
  const size_t n = std::strlen(ending);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

Form FormOf(const std::string& name) {
  if (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg")) return Form::kJpeg;
  if (EndsWithNoCase(name, ".bmp")) return Form::kBmp;
  return Form::kNone;
}

// The bitmap's rows are bottom-up: the file's top row is the last stored row.
const uint8_t* PictureRow(const uint8_t* bits, int width, int height, int bitCount, int y) {
  // In a picture 100 rows high, row 0 of the file is stored row 99. The size_t casts keep the
  // offset from overflowing an int.
  return bits + (static_cast<size_t>(height) - 1 - static_cast<size_t>(y)) * picturefiles::BmpStride(width, bitCount);
}

bool WriteJpeg(const std::string& path, const uint8_t* bits, int width, int height, int bitCount,
               int quality) {
  picturefiles::JpegEncoding encoding;
  encoding.quality = quality;
  return picturefiles::WriteJpegFile(
      path, width, height, bitCount == 8 ? picturefiles::JpegPixels::kGrey : picturefiles::JpegPixels::kBgr,
      [&](int y) { return PictureRow(bits, width, height, bitCount, y); }, encoding);
}

bool WriteBmp(const std::string& path, const uint8_t* bits, int width, int height, int bitCount) {
  picturefiles::BmpNewFile file;
  file.width = width;
  file.height = height;
  file.bits = bitCount;
  file.paletteEntries = bitCount == 8 ? 256 : 0;
  file.sizeImage = false;
  BmpFileHeader fileHeader;
  BmpInfoHeader info;
  picturefiles::MakeBmpHeaders(file, fileHeader, info);
  std::vector<BmpPaletteEntry> grey(size_t(file.paletteEntries));
  // Entry i is the grey level i, so 8-bit pixels show their own value. With 24 bits the list is
  // empty.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  const size_t stride = picturefiles::BmpStride(width, bitCount);
  // BMP also stores the bottom row first, so rows go out in memory order without the flip that
  // JPEG needs.
  return picturefiles::WriteBmpFile(path, fileHeader, info, grey, [&](int storedRow) {
    return bits + static_cast<size_t>(storedRow) * stride;
  });
}

}  // namespace

VQ_DIB_API int VQ_DibSave(const char* fileName, const uint8_t* bits, int width, int height,
                          int bitCount, int quality) {
  if (fileName == nullptr) return VQ_DIB_NULL_NAME;
  if (bits == nullptr) return VQ_DIB_NULL_BITS;
  if (width < 1) return VQ_DIB_BAD_WIDTH;
  if (height < 1) return VQ_DIB_BAD_HEIGHT;
  if (bitCount != 8 && bitCount != 24) return VQ_DIB_BAD_BIT_COUNT;
  // No exception may leave through the C interface; a failed allocation, for one, is answered as
  // not written.
  try {
    const std::string name(fileName);
    const Form form = FormOf(name);
    // Multiplied in 64 bits so that the product cannot wrap before the comparison. A row of 10
    // pixels at 24 bits counts as 32 bytes, padding included.
    if (static_cast<uint64_t>(picturefiles::BmpStride(width, bitCount)) * static_cast<uint64_t>(height) >
        kMaxRowBytes)
      return VQ_DIB_TOO_LARGE;
    if (form == Form::kJpeg && (width > kMaxJpegSide || height > kMaxJpegSide)) {
      return VQ_DIB_TOO_LARGE;
    }
    // Decided before the file is opened, so an unknown extension leaves the disk untouched.
    if (form == Form::kNone) return VQ_DIB_NO_FORM;
    // The caller's name is taken as GBK bytes, while fopen and the writers get UTF-8.
    const std::string path = platform::GbkPathToUtf8(name);
    // Opened first, so that a path that cannot be written is told apart from a failed encoding.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return VQ_DIB_NOT_WRITTEN;
    // Opening with "wb" has already emptied an existing file; it is closed here because the
    // writers take the path, not the handle.
    std::fclose(file);
    const bool written = form == Form::kJpeg ? WriteJpeg(path, bits, width, height, bitCount, quality)
                                             : WriteBmp(path, bits, width, height, bitCount);
    if (!written) {
      std::remove(path.c_str());
      return VQ_DIB_NOT_WRITTEN;
    }
    return VQ_DIB_SAVED;
  } catch (...) {
    return VQ_DIB_NOT_WRITTEN;
  }
}

VQ_DIB_API void* VQ_DibLoad(const char*, int*, int*, int*) { return nullptr; }

// free accepts null, the only value VQ_DibLoad returns.
VQ_DIB_API void VQ_DibFree(void* bits) { std::free(bits); }
