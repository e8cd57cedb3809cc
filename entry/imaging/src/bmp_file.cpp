#include "bmp_file.h"

#include <bit>
#include <sys/stat.h>

#include "platform/files.h"

static_assert(std::endian::native == std::endian::little,
              "BMP headers are read and written as little-endian structures");

namespace imaging {

namespace {
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestInfoHeader = 124;  // the longest header revision of the format
constexpr uint16_t kBitsPerPixel = 24;
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

bool FileSize(std::FILE* f, uint64_t& size) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}
}  // namespace

File OpenForRead(const std::string& path) { return File(platform::OpenRegularFile(path)); }

File OpenForWrite(const std::string& path) { return File(std::fopen(path.c_str(), "wb")); }

bool SeekTo(std::FILE* f, uint64_t offset) {
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool ReadExactly(std::FILE* f, void* data, size_t size) {
  return size == 0 || std::fread(data, 1, size, f) == size;
}

bool WriteExactly(std::FILE* f, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, f) == size;
}

bool ReadBmp24Layout(std::FILE* f, Bmp24Layout& layout) {
  uint64_t fileSize = 0;
  if (!FileSize(f, fileSize) || fileSize < sizeof(BmpFileHeader) + sizeof(BmpInfoHeader))
    return false;
  if (!SeekTo(f, 0) || !ReadExactly(f, &layout.fileHeader, sizeof layout.fileHeader) ||
      !ReadExactly(f, &layout.info, sizeof layout.info))
    return false;
  const BmpFileHeader& fh = layout.fileHeader;
  const BmpInfoHeader& ih = layout.info;
  if (fh.bfType != kBmpSignature) return false;
  if (ih.biSize < kInfoHeaderSize || ih.biSize > kLargestInfoHeader) return false;
  if (ih.biPlanes != 1 || ih.biBitCount != kBitsPerPixel || ih.biCompression != kUncompressed)
    return false;
  if (ih.biWidth <= 0 || ih.biWidth > kMaxSide || ih.biHeight <= 0 || ih.biHeight > kMaxSide)
    return false;
  const uint64_t headerEnd = sizeof(BmpFileHeader) + uint64_t(ih.biSize);
  if (fh.bfOffBits < headerEnd) return false;
  const int stride = Stride24(ih.biWidth);
  const uint64_t pixelBytes = uint64_t(stride) * uint64_t(ih.biHeight);
  if (pixelBytes > kMaxPixelBytes) return false;
  if (uint64_t(fh.bfOffBits) + pixelBytes > fileSize) return false;
  layout.width = ih.biWidth;
  layout.height = ih.biHeight;
  layout.stride = stride;
  layout.pixelOffset = fh.bfOffBits;
  return true;
}

bool ReadBmpSize(std::FILE* f, int& width, int& height) {
  uint64_t fileSize = 0;
  BmpFileHeader fh;
  BmpInfoHeader ih;
  if (!FileSize(f, fileSize) || fileSize < sizeof fh + sizeof ih || !SeekTo(f, 0) ||
      !ReadExactly(f, &fh, sizeof fh) || !ReadExactly(f, &ih, sizeof ih))
    return false;
  if (fh.bfType != kBmpSignature) return false;
  if (ih.biSize < kInfoHeaderSize || ih.biSize > kLargestInfoHeader || ih.biPlanes != 1)
    return false;
  const unsigned bits = ih.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const bool masked = (ih.biCompression == kBitFields || ih.biCompression == kAlphaBitFields) &&
                      (bits == 16 || bits == 32);
  if (ih.biCompression != kUncompressed && !masked) return false;
  if (ih.biWidth <= 0 || ih.biWidth > kMaxSide || ih.biHeight <= 0 || ih.biHeight > kMaxSide)
    return false;
  if (uint64_t(Stride24(ih.biWidth)) * uint64_t(ih.biHeight) > kMaxPixelBytes) return false;
  if (fh.bfOffBits < sizeof(BmpFileHeader) + uint64_t(ih.biSize)) return false;
  const uint64_t stride = (uint64_t(ih.biWidth) * bits + 31) / 32 * 4;
  if (uint64_t(fh.bfOffBits) + stride * uint64_t(ih.biHeight) > fileSize) return false;
  width = ih.biWidth;
  height = ih.biHeight;
  return true;
}

}  // namespace imaging
