// image_utils.cpp - turning a DIB by an angle, 1-bit DIBs from the plane, path parts, text.
//
//   RotateDibByAngle, Create1BitDib, GetDibParts, PlaneToDibBits, PlaneToBytes
//   PathToExtension, PathStripExtension, PathStripExtensionStr
//   MultiByteToWideAlloc, WideToUtf8Alloc, ErrorHook
//   RotatePlaneByAngle, BytesToDibBits, CopyGlobalBlock
//   OtsuThreshold, GrayHistogram, WhitenAboveThreshold, ThresholdGrayDibOtsu
//   CheckTextStore, CheckDbcsLength, RecordArrayAppend, ArgMaxPair
#include "area/image_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "page_dib.h"
#include "platform/codepage.h"

namespace area {
namespace {

using platform::GlobalAlloc;
using platform::GlobalLock;
using platform::GlobalReAlloc;
using platform::GlobalSize;
using platform::GlobalUnlock;

constexpr uint32_t kHeaderBytes = 40;
// 256 entries of four bytes.
constexpr uint32_t kPalette8Bytes = 1024;

// Offset of the extension's dot in path, or npos.
size_t ExtensionDot(std::string_view path) {
  // Both kinds of separator count. In "a.b\c" the dot lies before the name and is ignored, while
  // ".bmp" is all extension, with offset 0.
  const size_t slash = path.find_last_of("\\/");
  const size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < name) return std::string_view::npos;
  return dot;
}

// Size of a picture of W x H turned by an angle of sine sa and cosine ca.
void TurnedSize(int64_t W, int64_t H, double sa, double ca, int64_t& W2, int64_t& H2) {
  // The box around the turned picture, rounded to the nearest pixel. A 100 x 50 picture turned by
  // 30 degrees needs 25 + 86.6 = 111.6, so 112 wide, and 43.3 + 50 = 93.3, so 93 high.
  W2 = int64_t(double(H) * std::fabs(sa) + double(W) * std::fabs(ca) + 0.5);
  H2 = int64_t(double(H) * std::fabs(ca) + double(W) * std::fabs(sa) + 0.5);
}

// Each destination pixel takes the source pixel its centre falls on; s is 1 for rows stored
// bottom-up, -1 for rows stored top-down. Uncovered destination pixels are left as they are.
void TurnPixels(const uint8_t* src, int64_t W, int64_t H, uint64_t stride, int bpp, int s, uint8_t* out,
                int64_t W2, int64_t H2, uint64_t stride2, double sa, double ca) {
  // Both pictures are turned about their middle pixel. Going from destination to source leaves no
  // holes, which moving source pixels forward would.
  const double cx = double(W / 2), cy = double(H / 2);
  for (int64_t i = 0; i < H2; ++i) {
    const double Y = double(i - H2 / 2);
    const double X0 = double(-(W2 / 2));
    // The source position of the row's first pixel. Each step right then adds (ca, s * sa), which
    // saves multiplying per pixel. The 0.5 makes the later cut to an integer round to nearest: at
    // angle 0 and width 5, sx starts at 2 - 2 + 0.5 and gives column 0.
    double sx = cx + ca * X0 - s * sa * Y + 0.5;
    double sy = cy + s * sa * X0 + ca * Y + 0.5;
    uint8_t* row = out + uint64_t(i) * stride2;
    // Grey pages, the common case, copy one byte a pixel without a call.
    if (bpp == 1) {
      for (int64_t j = 0; j < W2; ++j) {
        const int64_t x = int64_t(sx), y = int64_t(sy);
        // Positions outside the source are skipped, so the caller must have filled the destination
        // with its background first.
        if (x >= 0 && x < W && y >= 0 && y < H) row[j] = src[uint64_t(y) * stride + uint64_t(x)];
        sx += ca;
        sy += s * sa;
      }
      continue;
    }
    for (int64_t j = 0; j < W2; ++j) {
      const int64_t x = int64_t(sx), y = int64_t(sy);
      if (x >= 0 && x < W && y >= 0 && y < H)
        std::memcpy(row + j * bpp, src + uint64_t(y) * stride + uint64_t(x) * bpp, size_t(bpp));
      sx += ca;
      sy += s * sa;
    }
  }
}

}  // namespace

// The angle is in radians. Gives 0 when turned, 1 for a handle or picture it cannot use, and 2
// when memory or the size limit fails. The picture is replaced within the same handle.
int RotateDibByAngle(HGLOBAL dib, double angle) {
  auto* p = static_cast<uint8_t*>(GlobalLock(dib));
  if (!p) return 1;
  const size_t blockSize = GlobalSize(dib);
  BITMAPINFOHEADER h;
  // The block must hold a whole header before one is copied out of it.
  if (blockSize < kHeaderBytes) {
    GlobalUnlock(dib);
    return 1;
  }
  std::memcpy(&h, p, kHeaderBytes);
  if ((h.biBitCount != 8 && h.biBitCount != 24) || h.biSize < kHeaderBytes || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biCompression != BI_RGB) {
    GlobalUnlock(dib);
    return 1;
  }
  const int bpp = h.biBitCount / 8;
  const int64_t W = h.biWidth;
  // Widened before the sign is changed, since the lowest 32-bit value has no positive counterpart.
  // A negative height means rows stored top-down.
  const int64_t H = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  const int s = h.biHeight < 0 ? -1 : 1;
  // A biClrUsed of 0 stands for the full 256 entries; larger values are held to 256.
  const uint32_t colours = h.biBitCount == 8 ? ((h.biClrUsed > 0 && h.biClrUsed < 256) ? h.biClrUsed : 256) : 0;
  // A 24-bit DIB may also carry a colour table, which has to be skipped to reach the pixels.
  const uint64_t srcOffset = uint64_t(h.biSize) + 4ull * (h.biBitCount == 8 ? colours : h.biClrUsed);
  const uint64_t stride = picturefiles::BmpStride(W, 8 * bpp);
  // The header's figures are checked against the real block size before any row is copied.
  if (srcOffset + stride * uint64_t(H) > blockSize) {
    GlobalUnlock(dib);
    return 1;
  }
  // 1. Header block (header and a full palette) and pixel rows out of the handle.
  const uint32_t headerBytes = h.biBitCount == 8 ? kHeaderBytes + kPalette8Bytes : kHeaderBytes;
  std::vector<uint8_t> header, pixels;
  try {
    header.assign(headerBytes, 0);
    // The source rows need their own copy, because the turned picture is written over the same
    // handle.
    pixels.assign(p + srcOffset, p + srcOffset + stride * uint64_t(H));
  } catch (const std::bad_alloc&) {
    GlobalUnlock(dib);
    return 2;
  }
  std::memcpy(header.data(), &h, kHeaderBytes);
  if (h.biBitCount == 8) {
    // The result has a full palette. With 16 colours in the source, entries 16 to 255 become white
    // with a reserved byte of 0.
    std::memset(header.data() + kHeaderBytes, 0xFF, kPalette8Bytes);
    for (uint32_t i = colours; i < 256; ++i) header[kHeaderBytes + 4 * i + 3] = 0;
    // The source palette starts after biSize bytes, which may be more than 40; the result's starts
    // at 40.
    std::memcpy(header.data() + kHeaderBytes, p + h.biSize, 4 * colours);
  }
  // p is not used past this point: the reallocation below may move the block.
  GlobalUnlock(dib);
  // 2. New size.
  const double sa = std::sin(angle), ca = std::cos(angle);
  int64_t W2 = 0, H2 = 0;
  TurnedSize(W, H, sa, ca, W2, H2);
  if (W2 <= 0 || H2 <= 0) return 1;
  const uint64_t stride2 = picturefiles::BmpStride(W2, 8 * bpp);
  const uint64_t total = headerBytes + stride2 * uint64_t(H2);
  // Checked before the handle is touched, so a picture that would be too large stays as it was.
  if (stride2 * uint64_t(H2) > kDibMaxPixelBytes) return 2;
  // 3. The handle grows (or shrinks) to the turned picture, all white.
  if (!GlobalReAlloc(dib, size_t(total), 0)) return 2;
  auto* q = static_cast<uint8_t*>(GlobalLock(dib));
  if (!q) return 2;
  // Sets 24-bit pixels to white and 8-bit pixels to index 255. This must come before TurnPixels,
  // which leaves uncovered corners alone.
  std::memset(q, 0xFF, size_t(total));
  auto* nh = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
  nh->biSize = kHeaderBytes;
  nh->biWidth = int32_t(W2);
  // The sign is kept, so a top-down picture stays top-down.
  nh->biHeight = int32_t(s * H2);
  nh->biSizeImage = uint32_t(stride2 * uint64_t(H2));
  // 0 stands for the full palette, which is what an 8-bit result now has.
  nh->biClrUsed = 0;
  std::memcpy(q, header.data(), headerBytes);
  // 4. Each destination pixel takes the source pixel its centre falls on.
  TurnPixels(pixels.data(), W, H, stride, bpp, s, q + headerBytes, W2, H2, stride2, sa, ca);
  GlobalUnlock(dib);
  return 0;
}

// *out is written only on success. The caller then owns the handle and frees it with GlobalFree.
int Create1BitDib(HGLOBAL* out, int32_t width, int32_t height) {
  if (!out || width <= 0 || height <= 0) return 0;
  const uint64_t stride = picturefiles::BmpStride(width, 1);
  if (stride * uint64_t(height) > kDibMaxPixelBytes) {
    ErrorHook();
    return 0;
  }
  // 48 bytes are the header and two palette entries. Zeroed pixels have index 0, so the new
  // picture is all white.
  HGLOBAL h = GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, size_t(48 + stride * uint64_t(height)));
  if (!h) {
    ErrorHook();
    return 0;
  }
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  BITMAPINFOHEADER info{};
  info.biSize = kHeaderBytes;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 1;
  info.biCompression = BI_RGB;
  info.biSizeImage = uint32_t(stride * uint64_t(height));
  std::memcpy(p, &info, kHeaderBytes);
  // Index 0 is white and 1 is black, so a plane's ink bits can be copied in without inverting
  // them.
  const uint8_t palette[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
  std::memcpy(p + kHeaderBytes, palette, 8);
  GlobalUnlock(h);
  *out = h;
  return 1;
}

// On success the handle stays locked, and the caller must call GlobalUnlock once it is done with
// the pointers. Either output may be null, but the lock is taken all the same.
int GetDibParts(HGLOBAL dib, BITMAPINFOHEADER** header, uint8_t** bits) {
  auto* p = static_cast<uint8_t*>(GlobalLock(dib));
  if (!p) return 0;
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
  uint32_t palette = 0;
  if (h->biBitCount <= 8) {
    const uint32_t full = 1u << h->biBitCount;
    // For a DIB from Create1BitDib, full is 2 and biClrUsed is 0, so the pixels start at 40 + 8 =
    // 48. Above 8 bits no palette is counted.
    palette = (h->biClrUsed > 0 && h->biClrUsed < full) ? h->biClrUsed : full;
  }
  if (header) *header = h;
  if (bits) *bits = p + h->biSize + 4 * palette;
  return 1;
}

// The plane has its top row first in rows of whole bytes; the DIB has its bottom row first in rows
// padded to four bytes. The loop turns one order into the other.
void PlaneToDibBits(uint8_t* dibBits, const uint8_t* plane, int32_t width, int32_t height,
                    const BITMAPINFOHEADER* header) {
  if (!dibBits || !plane || width <= 0 || height <= 0) return;
  const size_t stride = picturefiles::BmpStride(width, 1);
  const size_t rowBytes = (size_t(width) + 7) / 8;
  // Clears the padding at the row ends too, which the copy does not reach.
  std::memset(dibBits, 0, stride * size_t(height));
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(dibBits + size_t(height - 1 - r) * stride, plane + size_t(r) * rowBytes, rowBytes);
  if (header) {
    const auto* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + kHeaderBytes);
    // A first entry without blue is taken as black, so ink is index 0 in this DIB and the bits are
    // inverted. Without a header they stay as copied.
    if (palette[0].rgbBlue == 0)
      for (size_t i = 0; i < stride * size_t(height); ++i) dibBits[i] = uint8_t(~dibBits[i]);
  }
}

// Ink becomes 0 and paper 255, in rows without padding, so out needs width * height bytes. The
// leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
void PlaneToBytes(uint8_t* out, const uint8_t* plane, int32_t width, int32_t height) {
  if (!out || !plane || width <= 0 || height <= 0) return;
  const size_t rowBytes = (size_t(width) + 7) / 8;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = plane + size_t(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) *out++ = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
  }
}

// Keeps the dot: "a\p.bmp" becomes ".bmp" in the same buffer. The text is moved with memmove since
// source and target may overlap, and the terminator goes along.
int PathToExtension(char* path) {
  if (!path) return 1;
  const std::string_view view(path);
  const size_t dot = ExtensionDot(view);
  if (dot == std::string_view::npos) path[0] = '\0';
  else std::memmove(path, path + dot, view.size() - dot + 1);
  return 1;
}

int PathStripExtension(char* path) {
  if (!path) return 1;
  const size_t dot = ExtensionDot(path);
  // Only a terminator is written, so a path without an extension stays as it is.
  if (dot != std::string_view::npos) path[dot] = '\0';
  return 1;
}

int PathStripExtensionStr(std::string& path) {
  const size_t dot = ExtensionDot(path);
  if (dot != std::string_view::npos) path.resize(dot);
  return 1;
}

// The caller frees the result with delete[]. Null comes back for null text, for text over
// kMaxWideChars and when memory runs out.
char16_t* MultiByteToWideAlloc(const char* text, int codePage, int withBom) {
  if (!text) return nullptr;
  const std::string bytes = platform::ConvertLossy(text, codePage, platform::kCpUtf16Le);
  const size_t units = bytes.size() / 2 + 1;  // with the terminator
  if (units > size_t(kMaxWideChars)) return nullptr;
  // One unit more than the text and its terminator, for the byte order mark. "ab" with the mark
  // fills all four: mark, a, b, 0.
  auto* out = new (std::nothrow) char16_t[units + 1];
  if (!out) {
    ErrorHook();
    return nullptr;
  }
  size_t k = 0;
  if (withBom) out[k++] = 0xFEFF;
  // Joins two bytes into a unit, low byte first. The casts keep bytes from 0x80 up from being
  // extended as negative numbers.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out[k++] = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  out[k] = 0;
  return out;
}

// Empty text gives null too, so null does not always mean failure. The caller frees the result
// with delete[].
char* WideToUtf8Alloc(const char16_t* text) {
  if (!text || !text[0]) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  // A 16-bit unit takes at most three bytes, so this holds the longest result and its terminator.
  auto* out = new (std::nothrow) char[3 * n + 1];
  if (!out) {
    ErrorHook();
    return nullptr;
  }
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = text[i];
    if (c < 0x80) {
      out[k++] = char(c);
    } else if (c < 0x800) {
      out[k++] = char(0xC0 | c >> 6);
      out[k++] = char(0x80 | (c & 0x3F));
    } else {
      // Splits the unit into 4, 6 and 6 bits: 0x4E2D gives E4 B8 AD.
      out[k++] = char(0xE0 | c >> 12);
      out[k++] = char(0x80 | ((c >> 6) & 0x3F));
      out[k++] = char(0x80 | (c & 0x3F));
    }
  }
  out[k] = '\0';
  return out;
}

// Does nothing at present; callers still have to return their own failure value after it.
void ErrorHook() {}

// Uses the same result codes as RotateDibByAngle. *width and *height are changed last, only once
// the turned plane is complete.
int RotatePlaneByAngle(HGLOBAL* plane, int32_t* width, int32_t* height, double angle) {
  if (!plane || !*plane || !width || !height || *width <= 0 || *height <= 0) return 1;
  const int64_t W = *width, H = *height;
  // Rows here are rounded up to 16 bits: a width of 16 takes 2 bytes and 17 takes 4.
  const uint64_t rowBytes = uint64_t((W + 15) / 16 * 2);
  if (rowBytes * uint64_t(H) > platform::GlobalSize(*plane)) return 1;
  const double sa = std::sin(angle), ca = std::cos(angle);
  int64_t W2 = 0, H2 = 0;
  TurnedSize(W, H, sa, ca, W2, H2);
  if (W2 <= 0 || H2 <= 0) return 1;
  const uint64_t rowBytes2 = uint64_t((W2 + 15) / 16 * 2);
  // The limit is applied to pixels, not packed bytes, because each pixel takes a whole byte while
  // it is being turned.
  if (uint64_t(W) * uint64_t(H) > kDibMaxPixelBytes || uint64_t(W2) * uint64_t(H2) > kDibMaxPixelBytes) return 2;
  // Pixels as bytes (1 ink, 0 paper), turned as a top-down picture of one byte per pixel.
  std::vector<uint8_t> bytes, turned;
  try {
    bytes.resize(size_t(W * H));
    turned.assign(size_t(W2 * H2), 0);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(*plane));
    if (!p) return 1;
    for (int64_t y = 0; y < H; ++y)
      for (int64_t x = 0; x < W; ++x) bytes[size_t(y * W + x)] = (p[uint64_t(y) * rowBytes + uint64_t(x / 8)] >> (7 - x % 8)) & 1;
    GlobalUnlock(*plane);
  }
  // The rows are top-down, hence the -1, which makes the same angle turn the picture the same way
  // as in a top-down DIB. Uncovered pixels stay 0, which is paper.
  TurnPixels(bytes.data(), W, H, uint64_t(W), 1, -1, turned.data(), W2, H2, uint64_t(W2), sa, ca);
  if (!GlobalReAlloc(*plane, size_t(rowBytes2 * uint64_t(H2)), 0)) return 2;
  auto* q = static_cast<uint8_t*>(GlobalLock(*plane));
  if (!q) return 2;
  // The block still holds old rows, and the loop only sets bits, so it has to be cleared first.
  std::memset(q, 0, size_t(rowBytes2 * uint64_t(H2)));
  for (int64_t y = 0; y < H2; ++y)
    for (int64_t x = 0; x < W2; ++x)
      if (turned[size_t(y * W2 + x)]) q[uint64_t(y) * rowBytes2 + uint64_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  GlobalUnlock(*plane);
  *width = int32_t(W2);
  *height = int32_t(H2);
  return 0;
}

// Goes the opposite way to PlaneToBytes: a byte of 0 becomes an ink bit, and every other value is
// paper. Rows are flipped and padded as in PlaneToDibBits.
void BytesToDibBits(uint8_t* dibBits, const uint8_t* bytes, int32_t width, int32_t height,
                    const BITMAPINFOHEADER* header) {
  if (!dibBits || !bytes || width <= 0 || height <= 0) return;
  const size_t stride = picturefiles::BmpStride(width, 1);
  std::memset(dibBits, 0, stride * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = dibBits + size_t(height - 1 - y) * stride;
    for (int32_t x = 0; x < width; ++x)
      if (bytes[size_t(y) * size_t(width) + size_t(x)] == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  if (header) {
    const auto* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + kHeaderBytes);
    // The same palette test as in PlaneToDibBits, so ink comes out dark with either palette order.
    if (palette[0].rgbBlue == 0)
      for (size_t i = 0; i < stride * size_t(height); ++i) dibBits[i] = uint8_t(~dibBits[i]);
  }
}

// The source stays with its owner, and the caller must free the copy. Null means that the lock or
// the allocation failed.
HGLOBAL CopyGlobalBlock(HGLOBAL block) {
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p) return nullptr;
  const size_t n = GlobalSize(block);
  HGLOBAL copy = GlobalAlloc(platform::kGmemMoveable, n);
  if (copy) {
    auto* q = static_cast<uint8_t*>(GlobalLock(copy));
    std::memcpy(q, p, n);
    GlobalUnlock(copy);
  } else {
    ErrorHook();
  }
  GlobalUnlock(block);
  return copy;
}

// Tries each split into values up to t and values above t, and keeps the one with the largest
// variance between the two groups. With 10 pixels at 50 and 10 at 200, every t from 50 to 199
// scores 10 * 10 * 150 * 150, and the first, 50, wins.
int OtsuThreshold(const uint32_t histogram[256]) {
  double total = 0, sum = 0;
  for (int i = 0; i < 256; ++i) {
    total += histogram[i];
    sum += double(i) * histogram[i];
  }
  double w0 = 0, s0 = 0, best = 0;
  int threshold = 0;
  for (int t = 0; t < 256; ++t) {
    w0 += histogram[t];
    s0 += double(t) * histogram[t];
    const double w1 = total - w0;
    // An empty group has no mean to divide for. A histogram with one value or none never gets past
    // this, and the result is 0.
    if (w0 == 0 || w1 == 0) continue;
    const double d = s0 / w0 - (sum - s0) / w1;
    const double score = std::max(0.0, w0 * w1 * d * d);
    if (score > best) {
      best = score;
      threshold = t;
    }
  }
  return threshold;
}

void GrayHistogram(const uint8_t* bits, int32_t width, int32_t height, uint32_t histogram[256]) {
  // Cleared before the input is checked, so unusable input gives a histogram of zeros.
  std::fill(histogram, histogram + 256, 0u);
  if (!bits || width <= 0 || height <= 0) return;
  const size_t stride = picturefiles::BmpStride(width, 8);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) ++histogram[bits[size_t(y) * stride + size_t(x)]];
}

void WhitenAboveThreshold(uint8_t* bits, int32_t width, int32_t height, int threshold) {
  if (!bits || width <= 0 || height <= 0) return;
  const size_t stride = picturefiles::BmpStride(width, 8);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t& v = bits[size_t(y) * stride + size_t(x)];
      // A value equal to the threshold stays, matching OtsuThreshold, which counts it in the
      // darker group.
      if (v > threshold) v = 255;
    }
}

// Gives the threshold used, or -1 for a DIB that is not uncompressed 8-bit. Darker pixels keep
// their grey values, so the picture does not become two-valued.
int ThresholdGrayDibOtsu(HGLOBAL dib) {
  PageDib view;
  if (!view.Open(dib)) return -1;
  if (view.header.biBitCount != 8 || view.header.biCompression != BI_RGB) return -1;
  uint32_t histogram[256];
  GrayHistogram(view.bits, view.header.biWidth, view.header.biHeight, histogram);
  const int threshold = OtsuThreshold(histogram);
  WhitenAboveThreshold(view.bits, view.header.biWidth, view.header.biHeight, threshold);
  return threshold;
}

namespace {

// Characters of a text store string up to limit bytes or a NUL where a character starts;
// with check, false at a broken line end, a mark without its closing byte or a character cut by
// the limit.
bool WalkTextStore(const uint8_t* text, int32_t limit, bool check, int32_t& count, int32_t& end) {
  count = 0;
  int32_t i = 0;
  bool ok = true;
  // A zero is tested only where a character starts, so a zero inside a mark or as a second byte
  // does not end the text.
  while (i < limit && text[i]) {
    const uint8_t c = text[i];
    // 0x80 opens a mark of six bytes, 0x81 to 0xFE start a pair, and all other bytes stand alone.
    int32_t n = c == 0x80 ? 6 : (c > 0x80 && c < 0xFF) ? 2 : 1;
    if (i + n > limit) {
      if (check) {
        ok = false;
        break;
      }
      // Without check, a character cut by the limit still counts as one.
      n = limit - i;
    }
    // Reading text[i + 5] relies on the length test above. A line end must be a carriage return
    // followed by a line feed, and it counts as two characters.
    if (check && ((c == 0x80 && text[i + 5] != 0x80) || (c == '\r' && (i + 1 >= limit || text[i + 1] != '\n')) ||
                  (c == '\n' && (i == 0 || text[i - 1] != '\r')))) {
      ok = false;
      break;
    }
    i += n;
    ++count;
  }
  end = i;
  return ok;
}

}  // namespace

// The walk must reach length exactly, so a zero where a character starts before that gives false.
// *count is set on a broken text too, to the characters before the break. Length 0 passes.
bool CheckTextStore(const uint8_t* text, int32_t length, int32_t* count) {
  if (!text || length < 0) return false;
  int32_t n = 0, end = 0;
  const bool ok = WalkTextStore(text, length, true, n, end);
  if (count) *count = n;
  return ok && end == length;
}

// Counts characters, not bytes, and does not reject broken text: B0 A1 41 gives 2.
int32_t CheckDbcsLength(const uint8_t* text, int32_t length) {
  if (!text || length <= 0) return 0;
  int32_t n = 0, end = 0;
  WalkTextStore(text, length, false, n, end);
  return n;
}

// record must not point into array.bytes, since growing it may move the stored records.
void RecordArrayAppend(RecordArray20& array, const uint8_t record[20]) {
  if (array.count == array.capacity) {
    // Room grows by ten records, or 200 bytes, and count stays the number of stored records.
    array.capacity += 10;
    array.bytes.reserve(size_t(array.capacity) * 20);
  }
  array.bytes.insert(array.bytes.end(), record, record + 20);
  ++array.count;
}

// Compares the first number of each pair and returns the pair's index, not its offset. Among
// equals the earliest wins: (3,9), (7,1), (7,5) gives 1.
int32_t ArgMaxPair(const int32_t* pairs, int32_t count) {
  if (!pairs || count <= 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (pairs[2 * i] > pairs[2 * best]) best = i;
  return best;
}

}  // namespace area
