// RgbPicture.cpp - the picture block, pixel access, resampling, the file readers' front and
// the BMP reader.
//
//   Create, Release, Width, Height, GetPixel, SetPixel, Resize
//   LoadFile        reader chosen by the path, whole file read first
//   LoadBmp         1, 4, 8 and 24 bits, validated against the file's length
#include "RgbPicture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "picturefiles/bmp.h"

namespace titleseek {
namespace {

// Holds a picture as one byte block laid out like a 24-bit BMP file, fills it from BMP or JPEG
// bytes, and reads, writes and resamples its pixels. LoadFile reads the whole file into memory and
// passes the bytes to LoadBmp or DecodeJpeg; LoadBmp checks the header against the byte count,
// then adopts the rows or converts them through Create and SetPixel. GetPixel and SetPixel both go
// through Inside, which turns a position counted from the top into an offset in the bottom-first
// rows. While state_ is 0 the picture is empty: its sizes read as 0 and pixel access does nothing.
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;

// Assembled byte by byte, low byte first, so neither the alignment of p nor the byte order of the
// machine matters: 36 00 (hex) gives 54.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a top byte of 0x80
  // or more would be shifted into the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// An empty file succeeds with an empty vector, so callers must test for that themselves. The size
// is found by seeking to the end, and a failed ftell shows up as a negative length.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file.get());
  if (length < 0 || length > kMaxFileBytes || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    return false;
  }
  bytes.resize(size_t(length));
  // The file is requested as a single item of its full length, so a short read returns 0 items and
  // counts as failure.
  return length == 0 || std::fread(bytes.data(), size_t(length), 1, file.get()) == 1;
}

}  // namespace

// The old picture is dropped before the new size is checked, so a refusal leaves an empty one. A 3
// x 2 picture has 9 colour bytes a row, padded to 12, and a block of 54 + 2 * 12 = 78 bytes.
int CRgbPicture::Create(int width, int height) {
  Release();
  displayScale = 1.0f;
  // Both limits are needed: 30000 x 30000 passes the side test but is far above 2^27 pixels. The
  // pixel limit also keeps the byte count within the 32-bit header fields.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      int64_t(width) * height > kMaxPixels) {
    return 0;
  }
  const int64_t stride = int64_t(picturefiles::BmpStride(width, 24));
  const size_t pixelSize = size_t(stride * height);
  try {
    // The zero fill makes the picture black and also supplies the header fields not set below,
    // such as compression 0 (none).
    block_.assign(kBmpHeaderBytes + pixelSize, 0);
  } catch (const std::bad_alloc&) {
    block_.clear();
    return 0;
  }
  uint8_t* h = block_.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, uint32_t(kBmpHeaderBytes + pixelSize));
  Put32(h + 10, uint32_t(kBmpHeaderBytes));
  Put32(h + 14, 40);
  Put32(h + 18, uint32_t(width));
  // A positive height declares the rows as stored bottom first, which is the order Inside computes
  // with.
  Put32(h + 22, uint32_t(height));
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  Put32(h + 34, uint32_t(pixelSize));
  width_ = width;
  height_ = height;
  stride_ = int(stride);
  pixelSize_ = pixelSize;
  // Set last, once block, sizes and stride agree, because the accessors trust those fields as soon
  // as state_ is not 0.
  state_ = 1;
  return 1;
}

void CRgbPicture::Release() {
  block_.clear();
  // clear alone keeps the capacity; this asks for the memory of a large picture to be given back.
  block_.shrink_to_fit();
  state_ = 0;
  width_ = height_ = 0;
  stride_ = 0;
  pixelSize_ = 0;
}

int CRgbPicture::Width() const { return state_ == 0 ? 0 : width_; }
int CRgbPicture::Height() const { return state_ == 0 ? 0 : height_; }

// The offset counts from the first pixel byte, behind the header, and is meaningful only when the
// result is true. In a 3 x 2 picture with stride 12, (1, 0) gives (2 - 1 - 0) * 12 + 3 = 15 and
// (1, 1) gives 3.
bool CRgbPicture::Inside(int x, int y, size_t& offset) const {
  if (state_ == 0) return false;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  offset = size_t(height_ - 1 - y) * size_t(stride_) + size_t(x) * 3;
  return offset + 3 <= pixelSize_;
}

// Swaps the stored blue-green-red order into red-lowest: bytes 10 20 30 (hex) return 0x102030. A
// position outside returns 0, which can't be told from a black pixel.
uint32_t CRgbPicture::GetPixel(int x, int y) const {
  size_t offset = 0;
  if (!Inside(x, y, offset)) return 0;
  const uint8_t* p = block_.data() + kBmpHeaderBytes + offset;
  return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

void CRgbPicture::SetPixel(int x, int y, uint32_t value) {
  size_t offset = 0;
  if (!Inside(x, y, offset)) return;
  uint8_t* p = block_.data() + kBmpHeaderBytes + offset;
  p[0] = uint8_t(value >> 16);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value);
}

// Each target pixel is traced back to a source position and blended from four neighbours. A result
// of 0 also covers the case where the size already fits, so a caller has to compare Width and
// Height to detect a failure.
int CRgbPicture::Resize(int width, int height) {
  const int w1 = Width(), h1 = Height();
  if (state_ == 0 || (width == w1 && height == h1)) return 0;
  CRgbPicture target;
  if (target.Create(width, height) == 0) return 0;
  const double rx = double(width) / double(w1), ry = double(height) / double(h1);
  for (int y = 0; y < height; ++y) {
    double sy = y / ry;
    if (!(sy > 0)) sy = 0;
    // Enlarging can reach past the last source row: from 4 rows to 8, target row 7 maps to 3.5 and
    // is held at 3.
    if (!(sy < h1 - 1)) sy = h1 - 1;
    const int iy = int(sy);
    const double fy = sy - iy;
    for (int x = 0; x < width; ++x) {
      double sx = x / rx;
      if (!(sx > 0)) sx = 0;
      if (!(sx < w1 - 1)) sx = w1 - 1;
      const int ix = int(sx);
      // On the outer source rows and columns the pixel is copied, not blended, so ix + 1 and iy +
      // 1 below stay inside the picture. A source less than 3 pixels wide or high is therefore
      // copied throughout.
      if (ix == 0 || ix == w1 - 1 || iy == 0 || iy == h1 - 1) {
        target.SetPixel(x, y, GetPixel(ix, iy));
        continue;
      }
      const double fx = sx - ix;
      const uint32_t p00 = GetPixel(ix, iy), p10 = GetPixel(ix + 1, iy);
      const uint32_t p01 = GetPixel(ix, iy + 1), p11 = GetPixel(ix + 1, iy + 1);
      uint32_t value = 0;
      // Red, green and blue are blended separately, since mixing the packed value would carry
      // between them. The result is truncated: halfway between 10 and 13 gives 11.
      for (int shift = 0; shift <= 16; shift += 8) {
        auto c = [shift](uint32_t p) { return double((p >> shift) & 0xFF); };
        const double v = (c(p00) * (1 - fx) + c(p10) * fx) * (1 - fy) +
                         (c(p01) * (1 - fx) + c(p11) * fx) * fy;
        value |= uint32_t(std::min(int(v), 255)) << shift;
      }
      target.SetPixel(x, y, value);
    }
  }
  // The move replaces the whole object, including the decoder state, with that of the fresh
  // target; this copy carries the old state across.
  JpegDecoderState keep = jpeg;
  *this = std::move(target);
  jpeg = keep;
  return 1;
}

// ".bmp" is tested first, so a path holding both endings is read as BMP. An unsupported name
// leaves the current picture as it was, whereas a file that can't be read empties it.
int CRgbPicture::LoadFile(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const bool bmp = lower.find(".bmp") != std::string::npos;
  if (!bmp && lower.find(".jpg") == std::string::npos) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes) || bytes.empty()) {
    Release();
    return 0;
  }
  if (bmp) return LoadBmp(bytes);
  const int decoded = DecodeJpeg(bytes.data(), bytes.size());
  if (decoded == 0) Release();
  return decoded;
}

// The bytes must not be this picture's own Block(), because Release frees that before they are
// read.
int CRgbPicture::LoadBmp(std::span<const uint8_t> file) {
  Release();
  if (file.size() < kBmpHeaderBytes || file[0] != 'B' || file[1] != 'M') return 0;
  const uint8_t* f = file.data();
  const uint32_t offset = Le32(f + 10), infoSize = Le32(f + 14);
  const int32_t width = int32_t(Le32(f + 18)), rawHeight = int32_t(Le32(f + 22));
  const int bits = Le16(f + 28);
  if (Le32(f + 30) != 0 || infoSize < 40) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return 0;
  if (width < 1 || rawHeight == 0 || rawHeight == INT32_MIN) return 0;
  const bool topDown = rawHeight < 0;
  // Negated in 64 bits; the sign only tells the row order, and the size checks below work on the
  // magnitude.
  const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
  if (width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels) return 0;
  const int64_t stride = int64_t(picturefiles::BmpStride(width, bits));
  const int64_t paletteEntries = bits == 24 ? 0 : int64_t(1) << bits;
  const int64_t paletteAt = 14 + int64_t(infoSize);
  // The full table for the bit depth must be present, so whatever index a row holds, the palette
  // lookup stays inside the file.
  if (paletteAt + 4 * paletteEntries > int64_t(file.size())) return 0;
  if (offset < kBmpHeaderBytes || int64_t(offset) + stride * height > int64_t(file.size())) {
    return 0;
  }
  // This layout already matches what Inside expects, so the bytes are taken over; anything behind
  // the last row is dropped.
  if (bits == 24 && offset == kBmpHeaderBytes && infoSize == 40 && !topDown) {
    // The file is the picture's block as it stands (its size fields are those of the file).
    block_.assign(file.begin(), file.begin() + int64_t(kBmpHeaderBytes) + stride * height);
    width_ = width;
    height_ = int(height);
    stride_ = int(stride);
    pixelSize_ = size_t(stride * height);
    state_ = 1;
    return 1;
  }
  if (Create(width, int(height)) == 0) return 0;
  const uint8_t* palette = f + paletteAt;
  for (int64_t i = 0; i < height; ++i) {
    const uint8_t* row = f + offset + i * stride;
    // i counts rows as stored and y from the top: in a bottom-up file of 10 rows, i = 0 is y = 9.
    const int y = int(topDown ? i : height - 1 - i);
    for (int x = 0; x < width; ++x) {
      uint32_t colour = 0;
      if (bits == 24) {
        const uint8_t* p = row + 3 * x;
        colour = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
      } else {
        unsigned index = 0;
        // Packed pixels start at the high end of a byte: at 4 bits 0x3A holds index 3, then 10; at
        // 1 bit, x = 9 reads bit 6 of row[1].
        if (bits == 8) index = row[x];
        else if (bits == 4) index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        else index = (row[x / 8] >> (7 - x % 8)) & 1u;
        // Colour table entries take 4 bytes, blue, green, red and one that is not used.
        const uint8_t* e = palette + 4 * index;
        colour = uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16;
      }
      SetPixel(x, y, colour);
    }
  }
  return 1;
}

}  // namespace titleseek
