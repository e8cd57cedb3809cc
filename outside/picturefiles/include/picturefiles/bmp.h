// bmp.h - the one BMP reader and writer of the suite: the header structures, the checks a reader
// makes before it touches a pixel, rows read straight from the file, and files written from
// headers and rows.
//
// Index
//   BmpFileHeader, BmpInfoHeader, BmpPaletteEntry   the 14- and 40-byte headers, byte layout kept
//   BmpStride                 stored row length for a width and depth
//   BmpRules                  what a reader accepts: depths, header forms, row order, pixel start
//   BmpLayout                 a file that passed its rules: headers, size, rows, palette place
//   ParseBmpHeaders           the checks on the first bytes of a file of a known length
//   BmpFileReader             opens a regular file, checks it and reads rows, palette and bytes
//   MakeBmpHeaders            headers of a new bottom-up file of 1, 4, 8, 24 or 32 bits
//   WriteBmpFile, EncodeBmp   headers, palette and stored rows to a file or to memory
//
// Notes
//  1. A reader names its own rules; the defaults read every uncompressed depth (1, 4, 8, 16, 24,
//     32, with bit-field masks for 16 and 32), the 12-byte core header and the 40..124-byte info
//     headers, bottom-up and top-down rows, pixel data where bfOffBits puts it.
//  2. Rows are addressed as stored: stored row 0 is the first row of pixel data in the file (the
//     bottom row of a bottom-up file). BmpLayout::PictureRow turns a row counted from the top
//     into a stored row.
//  3. Readers open regular files only, without blocking (a FIFO or a device is refused), and check
//     the whole pixel area against the file's length before any row is read.
//  4. The writers write the headers as given, the palette and every stored row as given (its fill
//     bytes included); a file is written whole or reported as failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "picturefiles/picture_limits.h"

#pragma pack(push, 1)
struct BmpFileHeader {
  uint16_t bfType = 0;  // "BM" = 0x4D42
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};
struct BmpInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
struct BmpPaletteEntry {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(sizeof(BmpPaletteEntry) == 4);

namespace picturefiles {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpCoreHeaderSize = 12;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpLargestInfoHeader = 124;
constexpr uint32_t kBmpRgb = 0;
constexpr uint32_t kBmpBitFields = 3;
constexpr uint32_t kBmpAlphaBitFields = 6;

// Stored row length: width * bits rounded up to whole 32-bit words.
constexpr size_t BmpStride(int64_t width, int bits) {
  return size_t((uint64_t(width) * uint64_t(bits) + 31) / 32 * 4);
}

// A set of depths, one bit per bits-per-pixel value.
constexpr uint64_t BmpDepths(std::initializer_list<int> bits) {
  uint64_t set = 0;
  for (int b : bits) set |= uint64_t(1) << b;
  return set;
}

enum class BmpRowOrder {
  kRefuseTopDown,  // a negative height is refused
  kAsStored,       // a negative height gives a top-down file, read the right way up
  kTopDownAsBottomUp,  // a negative height is made positive, the rows taken as bottom-up
};

enum class BmpPixelStart {
  kOffsetField,   // at bfOffBits, which must not lie inside the headers
  kAfterPalette,  // right after the headers and palette, or at bfOffBits when that lies further
  kAfterInfoHeader,  // at byte 54, whatever bfOffBits says
};

enum class BmpPaletteSize {
  kUpToPixels,   // biClrUsed entries (2^bits when 0 or more), cut to what lies before the pixels
  kNotRead,      // no palette is looked for (a reader that wants only the size)
  kColoursUsed,  // biClrUsed entries, 2^bits when 0 (none at 16 bits and more); a count beyond
                 // 2^bits is refused
};

struct BmpRules {
  uint64_t depths = BmpDepths({1, 4, 8, 16, 24, 32});
  bool coreHeader = true;     // the 12-byte header of the first revision
  bool checkHeaderSize = true;  // when false, biSize is not looked at: a 40-byte header is read
  uint32_t largestHeader = kBmpLargestInfoHeader;  // any larger header size is refused
  bool checkPlanes = true;    // biPlanes must be 1
  bool bitFields = true;      // masks for 16 and 32 bits
  BmpRowOrder rowOrder = BmpRowOrder::kAsStored;
  BmpPixelStart pixelStart = BmpPixelStart::kOffsetField;
  BmpPaletteSize paletteSize = BmpPaletteSize::kUpToPixels;
  int maxSide = kMaxSide;
  int64_t maxPixels = kMaxPixels;
  uint64_t maxPixelBytes = kMaxPixelBytes;
};

struct BmpLayout {
  BmpFileHeader fileHeader;  // as read
  BmpInfoHeader info;        // as read (a core header's fields laid into it)
  uint32_t headerSize = 0;
  int width = 0;
  int height = 0;            // always positive
  bool topDown = false;      // stored row 0 is the top row
  int bits = 0;
  uint32_t compression = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha of 16- and 32-bit pixels
  size_t stride = 0;
  uint64_t pixelOffset = 0;
  uint64_t paletteOffset = 0;
  int paletteEntries = 0;
  int paletteEntrySize = 4;  // 3 after a core header
  uint64_t fileSize = 0;

  size_t PixelBytes() const { return stride * size_t(height); }
  // The stored row of the row y counted from the top.
  int PictureRow(int y) const { return topDown ? y : height - 1 - y; }
};

// The result of a reader's checks.
enum class BmpCheck { kOk, kCannotOpen, kNotBmp, kRefused };

// Checks the first bytes of a file of fileSize bytes (head holds at least the file header, the
// info header and the masks that follow a 40-byte header, when the file is that long).
BmpCheck ParseBmpHeaders(std::span<const uint8_t> head, uint64_t fileSize, const BmpRules& rules,
                         BmpLayout& layout);

class BmpFileReader {
 public:
  BmpFileReader() = default;
  ~BmpFileReader();
  BmpFileReader(const BmpFileReader&) = delete;
  BmpFileReader& operator=(const BmpFileReader&) = delete;

  BmpCheck Open(const std::string& path, const BmpRules& rules);
  const BmpLayout& layout() const { return layout_; }

  // count stored rows from storedRow on, stride bytes each.
  bool ReadRows(int storedRow, int count, uint8_t* data) const;
  // The palette as the file holds it (entrySize 3 after a core header is widened to 4 bytes).
  bool ReadPalette(std::vector<BmpPaletteEntry>& palette) const;
  bool ReadBytes(uint64_t offset, void* data, size_t size) const;

 private:
  BmpLayout layout_;
  int fd_ = -1;
};

// Headers of a new bottom-up file: pixel data right after the 40-byte info header and the
// palette, biSizeImage and bfSize counted.
struct BmpNewFile {
  int width = 0;
  int height = 0;
  int bits = 24;
  int paletteEntries = 0;
  int32_t pixelsPerMetre = 0;
  bool sizeImage = true;        // biSizeImage filled in (else 0)
  bool coloursCounted = false;  // biClrUsed and biClrImportant given as paletteEntries
};
void MakeBmpHeaders(const BmpNewFile& file, BmpFileHeader& fileHeader, BmpInfoHeader& info);

// The bytes of stored row r (0 = first in the file): the whole stored row, BmpStride bytes with
// its fill, written as given.
using BmpStoredRow = std::function<const uint8_t*(int storedRow)>;

// Writes the headers as given, the palette and |biHeight| rows of the width and depth of info.
bool WriteBmpFile(const std::string& path, const BmpFileHeader& fileHeader,
                  const BmpInfoHeader& info, std::span<const BmpPaletteEntry> palette,
                  const BmpStoredRow& row);
// The same from all stored rows held one after the other (|biHeight| * BmpStride bytes).
bool WriteBmpFile(const std::string& path, const BmpFileHeader& fileHeader,
                  const BmpInfoHeader& info, std::span<const BmpPaletteEntry> palette,
                  const uint8_t* storedRows);
bool EncodeBmp(const BmpFileHeader& fileHeader, const BmpInfoHeader& info,
               std::span<const BmpPaletteEntry> palette, const BmpStoredRow& row,
               std::vector<uint8_t>& out);

}  // namespace picturefiles
