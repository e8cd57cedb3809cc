// bmp_codec.cpp - BMP files: every uncompressed depth in, 24 bits out.
//
// Reads 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit-field masks, with the
// 12-byte core header or any of the 40..124-byte info headers, bottom-up or top-down. The file's
// length is checked against the headers before a pixel is read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs.h"
#include "platform/files.h"

namespace picturefiles::detail {
namespace {

// Loads a whole BMP into memory and turns it into rows of blue, green, red bytes, top row first,
// and writes such rows back as a 24-bit BMP. ReadBmp checks the file size, signature, header size,
// dimensions, depth, masks or palette, and then the pixel data length. The order matters, because
// each check covers the reads that follow it. Channel unpacks masked 16- and 32-bit values, while
// a palette serves depths up to 8. The caller's Picture is replaced only after every row has been
// converted.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kMaxInfoHeaderSize = 124;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

bool ReadAll(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = platform::OpenRegularFile(path);
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(size_t(size));
    // An empty file counts as read, with no fread into a buffer that may be null; ReadBmp then
    // rejects it by its size.
    ok = size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size();
  }
  std::fclose(f);
  return ok;
}

// One channel out of a masked pixel value, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // Finds the lowest set bit and the largest value the mask can hold. Mask 0x7C00 gives shift 10
  // and max 31, so the pixel value 0x4000 yields 16 * 255 / 31 = 131. A zero mask returns early,
  // because the search for a set bit would never end, and leaves max at 0, which Get reads as "no
  // such channel".
  explicit Channel(uint32_t m) : mask(m) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  uint8_t Get(uint32_t v) const {
    if (!max) return 0;
    return uint8_t(((v & mask) >> shift) * 255u / max);
  }
};

}  // namespace

bool ReadBmp(const std::string& path, Picture& out) {
  std::vector<uint8_t> d;
  if (!ReadAll(path, d) || d.size() < kFileHeaderSize + kCoreHeaderSize) return false;
  if (d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t pixelOffset = U32(&d[10]);
  const uint32_t headerSize = U32(&d[14]);
  const bool core = headerSize == kCoreHeaderSize;
  if (!core && (headerSize < kInfoHeaderSize || headerSize > kMaxInfoHeaderSize)) return false;
  if (d.size() < kFileHeaderSize + headerSize) return false;
  const uint8_t* h = &d[kFileHeaderSize];
  // The core header stores unsigned 16-bit sizes, the longer headers signed 32-bit ones, so only
  // the latter can be top-down.
  int64_t width = core ? U16(h + 4) : int32_t(U32(h + 4));
  int64_t rawHeight = core ? U16(h + 6) : int32_t(U32(h + 8));
  const uint16_t planes = core ? U16(h + 8) : U16(h + 12);
  const uint16_t bits = core ? U16(h + 10) : U16(h + 14);
  const uint32_t compression = core ? kRgb : U32(h + 16);
  const uint32_t colorsUsed = core ? 0 : U32(h + 32);
  const bool topDown = rawHeight < 0;
  // Negating in 64 bits keeps the most negative 32-bit height from overflowing.
  const int64_t height = topDown ? -rawHeight : rawHeight;
  if (planes != 1 || !SizeAllowed(width, height)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  // Bit-field masks: after a 40-byte header (or inside a longer one), else the defaults.
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == kBitFields || compression == kAlphaBitFields) {
    if (bits != 16 && bits != 32) return false;
    size_t at = kFileHeaderSize + kInfoHeaderSize;
    // The alpha variant must have its fourth mask present in the file, but only the first three
    // are used for the picture.
    size_t count = compression == kAlphaBitFields ? 4 : 3;
    if (d.size() < at + 4 * count) return false;
    for (size_t i = 0; i < count; ++i) masks[i] = U32(&d[at + 4 * i]);
  } else if (compression == kRgb) {
    if (bits == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
    if (bits == 32) { masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; }
  } else {
    return false;  // run-length and embedded JPEG/PNG data are not read
  }

  // Palette for the indexed depths.
  std::vector<uint8_t> palette;  // blue, green, red per entry
  if (bits <= 8) {
    const size_t entrySize = core ? 3 : 4;
    const size_t at = kFileHeaderSize + headerSize;
    // A count of 0, or one too large for the depth, means the full palette: 256 entries at 8 bits.
    // If the pixels start 64 bytes after a 40-byte header, the next step cuts that to 64 / 4 = 16.
    size_t entries = colorsUsed && colorsUsed <= (1u << bits) ? colorsUsed : (1u << bits);
    // Writers that leave the count at 0 with a shorter palette: the pixel offset tells its end.
    if (pixelOffset > at && (pixelOffset - at) / entrySize < entries) entries = (pixelOffset - at) / entrySize;
    if (entries == 0 || d.size() < at + entries * entrySize) return false;
    // The table covers every index the depth can express, so a pixel pointing past the stored
    // entries reads black and stays inside the vector.
    palette.assign((size_t(1) << bits) * 3, 0);
    for (size_t i = 0; i < entries; ++i)
      std::memcpy(&palette[i * 3], &d[at + i * entrySize], 3);
  }

  // Stored rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, giving 151 / 32 * 4 = 16
  // bytes.
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  // The offset is compared with the file size first so that the subtraction cannot wrap. Dividing
  // what remains by the stride counts whole rows without a product that could overflow.
  if (pixelOffset < kFileHeaderSize + headerSize || pixelOffset > d.size() ||
      (d.size() - pixelOffset) / stride < size_t(height))
    return false;

  Picture pic;
  if (!pic.Resize(int(width), int(height))) return false;
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  for (int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the last picture row first: with height 3, picture row 0 comes from
    // stored row 2.
    const uint8_t* src = &d[pixelOffset + size_t(topDown ? y : height - 1 - y) * stride];
    uint8_t* dst = pic.Row(int(y));
    for (int64_t x = 0; x < width; ++x, dst += 3) {
      switch (bits) {
        case 1: case 4: case 8: {
          const size_t bit = size_t(x) * bits;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and takes
          // the high half of the byte, and x = 1 shifts by 0 and takes the low half.
          const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          std::memcpy(dst, &palette[index * 3], 3);
          break;
        }
        case 16: {
          const uint32_t v = U16(src + 2 * x);
          dst[0] = blue.Get(v); dst[1] = green.Get(v); dst[2] = red.Get(v);
          break;
        }
        case 24:
          std::memcpy(dst, src + 3 * x, 3);
          break;
        case 32: {
          const uint32_t v = U32(src + 4 * x);
          dst[0] = blue.Get(v); dst[1] = green.Get(v); dst[2] = red.Get(v);
          break;
        }
      }
    }
  }
  out = std::move(pic);
  return true;
}

bool WriteBmp24(const std::string& path, const Picture& picture) {
  const uint32_t stride = (uint32_t(picture.width) * 3 + 3) / 4 * 4;
  const uint64_t imageSize = uint64_t(stride) * uint64_t(picture.height);
  // The file size field has 32 bits, so a larger picture is refused before the file is created.
  if (imageSize + 54 > 0xFFFFFFFFull) return false;
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, uint32_t(54 + imageSize));
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, uint32_t(picture.width));
  // A positive height declares bottom-up order, which the row loop below must match by starting at
  // the last picture row.
  Put32(header + 22, uint32_t(picture.height));
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, uint32_t(imageSize));
  Put32(header + 38, 2835);  // 72 dots per inch
  Put32(header + 42, 2835);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  // Only the first width * 3 bytes are overwritten per row, so the padding stays zero.
  std::vector<uint8_t> row(stride, 0);
  for (int y = picture.height - 1; ok && y >= 0; --y) {
    std::memcpy(row.data(), picture.Row(y), size_t(picture.width) * 3);
    ok = std::fwrite(row.data(), 1, stride, f) == stride;
  }
  // fclose comes first so that it runs even after a failed write; its result counts because
  // buffered bytes may only reach the disk here.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace picturefiles::detail
