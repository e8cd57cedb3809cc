// plane_regions.cpp - rectangles of the 1-bit plane in and out, profiles, character pictures.
//
//   CopyRectBits        rectangle -> packed rows (or a quarter turn left with flag 0x80)
//   PasteRectBits       packed rows -> rectangle, the pixels around it kept
//   CompositeRectBits   rectangle -> a bit column of another 1-bit picture, centred vertically
//   RowProfile, ColumnProfile   black pixels per row / per column
//   ResampleBytes       nearest neighbour with 8.8 fixed-point steps
//   PackBytes           one byte per pixel -> packed bits
//   CopyRectPixels, RectToBytes, WhitenRect, RowDensityProfile, ColumnBandProfile, DrawLine,
//   SavePlaneTiff, ComplementBytes, PackBytesThreshold, OrderStatistics
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "area/image_file.h"
#include "area/image_utils.h"
#include "area/page_image.h"
#include "page_dib.h"

namespace area {
namespace {

constexpr uint8_t kTurnLeft = 0x80;

// Plane byte i of row y, 0 outside the plane (a rectangle may reach one column or row past it).
struct PlaneReader {
  const uint8_t* data;
  size_t rowBytes;
  int32_t height;
  // The limit applies to each row, so an index past the end of one row gives 0 and does not run on
  // into the next.
  uint8_t At(int32_t y, int64_t i) const {
    if (y < 0 || y >= height || i < 0 || size_t(i) >= rowBytes) return 0;
    return data[size_t(y) * rowBytes + size_t(i)];
  }
  // Eight pixels starting at pixel x of row y, as one byte (high bit first).
  uint8_t Byte(int32_t y, int64_t x) const {
    // For x = 13 the result joins the low three bits of byte 1 with the top five of byte 2. A
    // negative x works too, as the shift rounds down and At answers 0.
    const int64_t i = x >> 3;
    const int sh = int(x & 7);
    if (sh == 0) return At(y, i);
    return uint8_t(At(y, i) << sh | At(y, i + 1) >> (8 - sh));
  }
};

// The table is filled once, on the first call, and read by the row profiles.
int BitCount(uint8_t v) {
  static const auto table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(__builtin_popcount(unsigned(i)));
    return t;
  }();
  return table[v];
}

}  // namespace

// Corners are inclusive, yet right may equal width and bottom may equal height; PlaneReader covers
// that extra column or row. The upright copy writes whole bytes, so out may hold anything
// beforehand. The turned copy only sets bits, so its buffer of W rows of (H + 7) / 8 bytes has to
// arrive zeroed.
int CPageImage::CopyRectBits(const PlaneRect& r, uint8_t* out, uint8_t flags) const {
  if (!out || r.right > width || r.bottom > height || r.left < 0 || r.top < 0 || r.right < r.left ||
      r.bottom < r.top)
    return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  const PlaneReader src{p.get(), PlaneRowBytes(), height};
  const int32_t W = r.right - r.left + 1, H = r.bottom - r.top + 1;
  if (!(flags & kTurnLeft)) {
    const size_t outBytes = (size_t(W) + 7) / 8;
    const int tail = W % 8;
    for (int32_t y = 0; y < H; ++y) {
      uint8_t* o = out + size_t(y) * outBytes;
      for (size_t k = 0; k < outBytes; ++k) o[k] = src.Byte(r.top + y, int64_t(r.left) + int64_t(8 * k));
      // Clears the pixels right of the rectangle that the last byte picked up: a width of 10
      // leaves a tail of 2 and the mask 0xC0.
      if (tail) o[outBytes - 1] &= uint8_t(0xFF << (8 - tail));
    }
    return 1;
  }
  const size_t outBytes = (size_t(H) + 7) / 8;
  for (int32_t k = 0; k < W; ++k) {
    // Output row k is source column right - k read downwards, so the top right pixel becomes the
    // top left one.
    const int64_t x = int64_t(r.right) - k;
    uint8_t* o = out + size_t(k) * outBytes;
    for (int32_t c = 0; c < H; ++c) {
      const uint8_t byte = src.At(r.top + c, x >> 3);
      if ((byte >> (7 - (x & 7))) & 1) o[c / 8] |= uint8_t(0x80 >> (c % 8));
    }
  }
  return 1;
}

// Takes the row layout that CopyRectBits writes without the turn flag, but both corners must lie
// inside the page. White input pixels erase ink, and working bit by bit preserves neighbours that
// share a byte. Only the plane changes; on an 8- or 24-bit page the DIB stays as it is.
int CPageImage::PasteRectBits(const PlaneRect& r, const uint8_t* rows) {
  if (!rows || r.right >= width || r.bottom >= height || r.left < 0 || r.top < 0 || r.right < r.left ||
      r.bottom < r.top)
    return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  const size_t rowBytes = PlaneRowBytes();
  const int32_t W = r.right - r.left + 1;
  const size_t inBytes = (size_t(W) + 7) / 8;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* o = p.get() + size_t(y) * rowBytes;
    const uint8_t* in = rows + size_t(y - r.top) * inBytes;
    for (int32_t i = 0; i < W; ++i) {
      const int32_t x = r.left + i;
      const uint8_t mask = uint8_t(0x80 >> (x & 7));
      if ((in[i / 8] >> (7 - i % 8)) & 1) o[x >> 3] |= mask;
      else o[x >> 3] &= uint8_t(~mask);
    }
  }
  return 1;
}

int CPageImage::CompositeRectBits(const PlaneRect& r, uint8_t* destination, int x, int rowBytes,
                                  int destinationHeight) const {
  if (!destination || r.right >= width || r.bottom >= height || r.left < 0 || r.top < 0 || r.right < r.left ||
      r.bottom < r.top || x < 0 || rowBytes <= 0 || destinationHeight <= 0)
    return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  const PlaneReader src{p.get(), PlaneRowBytes(), height};
  const int32_t W = r.right - r.left + 1;
  // Centres the rectangle: 10 rows in a height of 32 start at (32 - 9) / 2 = 11. A taller one
  // starts above the picture, 40 rows at -3, and its rows outside are skipped below.
  const int32_t first = (destinationHeight - (r.bottom - r.top)) / 2;
  const int64_t endBit = int64_t(x) + W;
  // Last byte touched in a row, cut to the destination's row length; pixels beyond it are dropped.
  // With x = 10 and W = 12 it is byte 2.
  const int64_t lastByte = std::min<int64_t>((endBit + 7) / 8, rowBytes) - 1;
  for (int32_t i = 0; i <= r.bottom - r.top; ++i) {
    const int32_t dy = first + i;
    if (dy < 0 || dy >= destinationHeight) continue;
    uint8_t* o = destination + size_t(dy) * size_t(rowBytes);
    const int64_t firstByte = x / 8;
    if (firstByte > lastByte) continue;
    const int keep = x % 8;
    // Keeps the pixels left of x and clears the rest up to the end of lastByte, including bits
    // right of the pasted column. Pictures should therefore be placed from left to right, or a
    // later one can wipe the first pixels of its right neighbour. With x = 10 the mask is 0xC0;
    // with x a multiple of 8 it becomes 0 and the whole byte is cleared.
    o[firstByte] &= uint8_t(0xFF << (8 - keep));
    for (int64_t b = firstByte + 1; b <= lastByte; ++b) o[b] = 0;
    for (int32_t k = 0; k < W; ++k) {
      const int64_t bit = int64_t(x) + k;
      if (bit / 8 > lastByte) break;
      const int64_t sx = int64_t(r.left) + k;
      if ((src.At(r.top + i, sx >> 3) >> (7 - (sx & 7))) & 1) o[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
  }
  return 1;
}

// The return value is 0 in every case; the result is in out. It is zeroed before the plane is
// locked, so a failed lock gives an all-zero profile, as do rows outside the page.
int CPageImage::RowProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, int16_t* out) const {
  if (!out || bottom < top) return 0;
  std::memset(out, 0, sizeof(int16_t) * size_t(bottom - top + 1));
  if (right < left) return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  const PlaneReader src{p.get(), PlaneRowBytes(), height};
  const int64_t firstByte = left >> 3, lastByte = right >> 3;
  // The masks trim the end bytes to the rectangle: left = 10 gives 0x3F and right = 20 gives 0xF8.
  // When both edges fall in one byte, both masks apply to it.
  const uint8_t firstMask = uint8_t(0xFF >> (left & 7));
  const uint8_t lastMask = uint8_t(0xFF << (7 - (right & 7)));
  for (int32_t y = top; y <= bottom; ++y) {
    int count = 0;
    for (int64_t b = firstByte; b <= lastByte; ++b) {
      uint8_t v = src.At(y, b);
      if (b == firstByte) v &= firstMask;
      if (b == lastByte) v &= lastMask;
      count += BitCount(v);
    }
    out[y - top] = int16_t(count);
  }
  return 0;
}

// Returns 0 in every case, like RowProfile. Entry i counts the black pixels of column left + i,
// and pixels beyond the plane's bytes count as white.
int CPageImage::ColumnProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, int16_t* out) const {
  if (!out || right < left) return 0;
  std::memset(out, 0, sizeof(int16_t) * size_t(right - left + 1));
  if (bottom < top) return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  const PlaneReader src{p.get(), PlaneRowBytes(), height};
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x)
      if ((src.At(y, x >> 3) >> (7 - (x & 7))) & 1) ++out[x - left];
  return 0;
}

void CPageImage::ResampleBytes(const uint8_t* source, int16_t sourceHeight, int16_t sourceWidth, uint8_t* destination,
                               int16_t destinationHeight, int16_t destinationWidth) {
  // Destination sides below 2 are refused because the steps divide by side - 1.
  if (!source || !destination || destinationWidth < 2 || destinationHeight < 2 || sourceWidth < 1 || sourceHeight < 1)
    return;
  // The step maps the last destination pixel to the last source pixel, and the 128 added later
  // rounds to the nearest one. From 10 columns to 5 the step is 576, and the columns taken are 0,
  // 2, 5, 7 and 9. The clamp to the last index catches a step that was rounded up.
  const unsigned stepX = (unsigned(sourceWidth - 1) * 256 + unsigned(destinationWidth - 1) / 2) / unsigned(destinationWidth - 1);
  const unsigned stepY =
      (unsigned(sourceHeight - 1) * 256 + unsigned(destinationHeight - 1) / 2) / unsigned(destinationHeight - 1);
  for (int j = 0; j < destinationHeight; ++j) {
    const unsigned sy = std::min<unsigned>((128 + unsigned(j) * stepY) / 256, unsigned(sourceHeight - 1));
    const uint16_t offset = uint16_t(sy * uint8_t(sourceWidth));
    for (int i = 0; i < destinationWidth; ++i) {
      const unsigned sx = std::min<unsigned>((128 + unsigned(i) * stepX) / 256, unsigned(sourceWidth - 1));
      destination[size_t(j) * size_t(destinationWidth) + size_t(i)] = source[size_t(offset) + sx];
    }
  }
}

// A nonzero source byte becomes a black pixel. Source rows follow each other without padding, as
// RectToBytes writes them, while each packed row starts on a new byte: a width of 10 takes 2
// bytes.
void CPageImage::PackBytes(const uint8_t* source, uint8_t* destination, int16_t width, int16_t height) {
  if (!source || !destination || width <= 0 || height <= 0) return;
  const size_t outBytes = (size_t(width) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* o = destination + size_t(y) * outBytes;
    std::memset(o, 0, outBytes);
    for (int x = 0; x < width; ++x)
      if (source[size_t(y) * size_t(width) + size_t(x)]) o[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
}

namespace {

// No bounds check; callers pass the rectangle through InsidePage first.
inline bool PixelAt(const uint8_t* plane, size_t rowBytes, int32_t x, int32_t y) {
  return (plane[size_t(y) * rowBytes + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

// Both corners are inclusive, so left equal to right is a valid rectangle one pixel wide.
bool InsidePage(const PlaneRect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right < width && r.bottom < height;
}

}  // namespace

// Gives the same packed rows as the upright CopyRectBits but refuses a rectangle that reaches past
// the last column or row.
int CPageImage::CopyRectPixels(const PlaneRect& r, uint8_t* out) const {
  if (!out || !InsidePage(r, width, height)) return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  const int32_t W = r.right - r.left + 1;
  const size_t outBytes = (size_t(W) + 7) / 8;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* o = out + size_t(y - r.top) * outBytes;
    std::memset(o, 0, outBytes);
    for (int32_t x = r.left; x <= r.right; ++x)
      if (PixelAt(p.get(), PlaneRowBytes(), x, y)) o[(x - r.left) / 8] |= uint8_t(0x80 >> ((x - r.left) % 8));
  }
  return 1;
}

int CPageImage::RectToBytes(const PlaneRect& r, uint8_t* out) const {
  if (!out || !InsidePage(r, width, height)) return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  for (int32_t y = r.top; y <= r.bottom; ++y)
    for (int32_t x = r.left; x <= r.right; ++x) *out++ = PixelAt(p.get(), PlaneRowBytes(), x, y) ? 1 : 0;
  return 1;
}

// On an 8- or 24-bit page the DIB and the plane are both whitened, so that they keep showing the
// same picture. The DIB's size has to match the page, or its rows would not line up with the
// rectangle.
int CPageImage::WhitenRect(const PlaneRect& r) {
  if (!InsidePage(r, width, height)) return 0;
  if (bitsPerPixel == 8 || bitsPerPixel == 24) {
    PageDib view;
    if (!view.Open(dib) || view.header.biWidth != width || view.header.biHeight != height) return 0;
    const int bpp = bitsPerPixel / 8;
    for (int32_t y = r.top; y <= r.bottom; ++y)
      std::memset(view.Row(y) + size_t(r.left) * bpp, 0xFF, size_t(r.right - r.left + 1) * bpp);
  }
  LockedBlock p(plane);
  // A colour page without a usable plane still counts as done, since its DIB has been whitened; a
  // 1-bit page has nothing else to change and fails.
  if (!p || p.size() < PlaneBytes()) return bitsPerPixel == 1 ? 0 : 1;
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    uint8_t* row = p.get() + size_t(y) * PlaneRowBytes();
    for (int32_t x = r.left; x <= r.right; ++x) row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
  }
  return 1;
}

int CPageImage::RowDensityProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, float* out) const {
  if (!out || bottom < top) return 0;
  std::fill(out, out + (bottom - top + 1), 0.0f);
  if (right < left || !InsidePage({left, top, right, bottom}, width, height)) return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  for (int32_t y = top; y <= bottom; ++y) {
    int32_t black = 0, bytes = 0;
    for (int32_t i = left >> 3; i <= right >> 3; ++i) {
      uint8_t v = p.get()[size_t(y) * PlaneRowBytes() + size_t(i)];
      if (i == left >> 3) v &= uint8_t(0xFF >> (left & 7));
      if (i == right >> 3) v &= uint8_t(0xFF << (7 - (right & 7)));
      if (v) {
        black += BitCount(v);
        ++bytes;
      }
    }
    out[y - top] = bytes ? 1.5f * float(black) / float(bytes) : 0.0f;
  }
  return 0;
}

int CPageImage::ColumnBandProfile(int32_t left, int32_t top, int32_t right, int32_t bottom, float* out) const {
  if (!out || right < left) return 0;
  std::fill(out, out + (right - left + 1), 0.0f);
  if (bottom < top || !InsidePage({left, top, right, bottom}, width, height)) return 0;
  LockedBlock p(plane);
  if (!p || p.size() < PlaneBytes()) return 0;
  for (int32_t x = left; x <= right; ++x) {
    int32_t black = 0, bands = 0;
    // Bands of 8 rows are counted from top, not from the page's own grid, and the last one may be
    // shorter. A column with 8 black pixels in one band, 2 in another and none elsewhere gives 10
    // / 2 = 5.
    for (int32_t band = top; band <= bottom; band += 8) {
      int32_t inBand = 0;
      for (int32_t y = band; y <= std::min(bottom, band + 7); ++y) inBand += PixelAt(p.get(), PlaneRowBytes(), x, y);
      black += inBand;
      bands += inBand > 0;
    }
    out[x - left] = bands ? float(black) / float(bands) : 0.0f;
  }
  return 0;
}

// Draws black into the plane of a 1-bit page or into the DIB of an 8- or 24-bit one, whose plane
// is left unchanged. The end points may lie outside the page, because ink drops pixels beyond it.
int CPageImage::DrawLine(PlanePoint a, PlanePoint b, int32_t thickness) {
  if (thickness < 1 || width <= 0 || height <= 0) return 0;
  PageDib view;
  LockedBlock p(bitsPerPixel == 1 ? plane : nullptr);
  if (bitsPerPixel == 1) {
    if (!p || p.size() < PlaneBytes()) return 0;
  } else if (bitsPerPixel == 8 || bitsPerPixel == 24) {
    if (!view.Open(dib) || view.header.biWidth != width || view.header.biHeight != height) return 0;
  } else {
    return 0;
  }
  auto ink = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    if (bitsPerPixel == 1) p.get()[size_t(y) * PlaneRowBytes() + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    else std::memset(view.Row(y) + size_t(x) * size_t(bitsPerPixel / 8), 0, size_t(bitsPerPixel / 8));
  };
  const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  // The square brush spans thickness pixels: 3 gives -1 to 1, and an even 4 gives -1 to 2, with
  // the extra pixel right and below.
  const int32_t lo = -(thickness - 1) / 2, hi = thickness / 2;
  for (int64_t i = 0; i <= steps; ++i) {
    // One step per pixel of the longer axis, rounded to nearest with halves going away from zero:
    // dx = 10, dy = 3 at i = 5 gives 40 / 20 = 2. With equal end points steps is 0, and the test
    // avoids the division and draws a single dot.
    const int32_t x = int32_t(a.x + (steps ? (dx * i * 2 + (dx >= 0 ? steps : -steps)) / (2 * steps) : 0));
    const int32_t y = int32_t(a.y + (steps ? (dy * i * 2 + (dy >= 0 ? steps : -steps)) / (2 * steps) : 0));
    for (int32_t oy = lo; oy <= hi; ++oy)
      for (int32_t ox = lo; ox <= hi; ++ox) ink(x + ox, y + oy);
  }
  return 1;
}

int CPageImage::SavePlaneTiff(const char* path) const {
  if (!path || !plane || width <= 0 || height <= 0) return 0;
  // The temporary page frees its plane when it is destroyed, so it gets a copy. Through it a
  // colour page is saved as 1-bit, with the resolution of 300 that AttachPlane sets.
  HGLOBAL copy = CopyGlobalBlock(plane);
  if (!copy) return 0;
  CPageImage view;
  view.AttachPlane(copy, width, height);
  return CTIFFImageFile(path).Save(&view, 0);
}

// Returns the number of bytes flipped, which is less than n when the block is shorter.
size_t ComplementBytes(HGLOBAL block, size_t n) {
  LockedBlock p(block);
  if (!p) return 0;
  n = std::min(n, p.size());
  for (size_t i = 0; i < n; ++i) p.get()[i] = uint8_t(~p.get()[i]);
  return n;
}

// Values below the threshold become black. Kind 1 copies the bytes as they are, and kind 4 flips
// the low four bits before comparing, so 3 is tested as 12. rowBytes counts source bytes per row,
// and 0 means a single row. Each row starts on a new output byte: 25 bytes in rows of 10 give 2 +
// 2 + 1 = 5, the value returned.
size_t PackBytesThreshold(const uint8_t* source, uint8_t* destination, size_t count, int threshold, int kind,
                          size_t rowBytes) {
  if (!source || !destination || count == 0) return 0;
  if (kind == 1) {
    std::memcpy(destination, source, count);
    return count;
  }
  if (rowBytes == 0) rowBytes = count;
  size_t out = 0;
  for (size_t row = 0; row < count; row += rowBytes) {
    const size_t n = std::min(rowBytes, count - row);
    std::memset(destination + out, 0, (n + 7) / 8);
    for (size_t i = 0; i < n; ++i) {
      const int v = kind == 4 ? (source[row + i] ^ 0x0F) : source[row + i];
      if (v < threshold) destination[out + i / 8] |= uint8_t(0x80 >> (i % 8));
    }
    out += (n + 7) / 8;
  }
  return out;
}

// Reorders values so that the entries at both ranks are those of the sorted array: {5, 1, 4, 2, 3}
// with ranks 1 and 3 ends with 2 and 4 there. The second pass works to the right of rankA, where
// no value is smaller, so the first result stays in place.
int OrderStatistics(int16_t* values, int32_t n, int32_t rankA, int32_t rankB) {
  if (!values || rankA < 0 || rankB < 0 || rankA >= n || rankB >= n) return 0;
  if (rankA > rankB) std::swap(rankA, rankB);
  std::nth_element(values, values + rankA, values + n);
  if (rankB > rankA) std::nth_element(values + rankA + 1, values + rankB, values + n);
  return 1;
}

}  // namespace area
