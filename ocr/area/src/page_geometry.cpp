// page_geometry.cpp - deskewing the page and cutting rectangles of it out as DIBs.
//
//   ApplySkew   8/24-bit: the DIB turned by atan(b / a); 1-bit: a vertical and a horizontal
//               shear of the plane driven by one run table
//   CropDib     a rectangle of an 8- or 24-bit page as a packed DIB (array new)
#include <cmath>
#include <cstring>
#include <vector>

#include "area/image_utils.h"
#include "area/page_image.h"
#include "page_dib.h"

namespace area {
namespace {

// Shear of slope b / a over n steps: the run lengths between unit shifts, then a 0.
std::vector<int32_t> SkewRuns(int32_t a, int32_t b, int32_t n) {
  std::vector<int32_t> runs;
  runs.reserve(size_t(int64_t(n) * b / a + 10));
  int64_t acc = a / 2 - b;
  int32_t counter = 0;
  for (int32_t i = 0; i < n; ++i) {
    ++counter;
    acc += b;
    if (acc >= a) {
      runs.push_back(counter);
      counter = 0;
      acc -= a;
    }
  }
  runs.push_back(counter);
  runs.push_back(0);
  return runs;
}

inline bool GetBit(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void PutBit(uint8_t* row, int32_t x, bool on) {
  const uint8_t mask = uint8_t(0x80 >> (x & 7));
  if (on) row[x >> 3] |= mask;
  else row[x >> 3] &= uint8_t(~mask);
}

}  // namespace

void CPageImage::ApplySkew(int a, int b, int left, int top, int right, int bottom, HGLOBAL destination) {
  if (!destination) return;
  if (bitsPerPixel == 8 || bitsPerPixel == 24) {
    LockedBlock src(dib);
    if (!src) return;
    const size_t n = src.size();
    if (platform::GlobalSize(destination) < n && !platform::GlobalReAlloc(destination, n, 0)) return;
    {
      LockedBlock dst(destination);
      if (!dst) return;
      std::memcpy(dst.get(), src.get(), n);
    }
    if (a != 0) RotateDibByAngle(destination, std::atan(double(b) / double(a)));
    return;
  }
  if (bitsPerPixel != 1 || width <= 0 || height <= 0) return;
  right -= 9;
  bottom -= 9;
  const bool positive = a >= 0;
  a = std::abs(a);
  if (a == 0 || b <= 0 || int64_t(a) < 5 * int64_t(b)) return;
  const int32_t n = std::max(width, height);
  const std::vector<int32_t> runs = SkewRuns(a, b, n);
  // Prefix sums S(1..): S[j - 1] is the sum of the first j runs.
  std::vector<int64_t> S(runs.size());
  int64_t sum = 0;
  for (size_t j = 0; j < runs.size(); ++j) S[j] = (sum += runs[j]);
  // v(x): number of j >= 1 with S(j) <= x; u(y): smallest j >= 1 with S(j) >= y.
  auto countAtMost = [&](int64_t x) {
    int32_t c = 0;
    for (int64_t s : S) c += s <= x;
    return c;
  };
  auto firstAtLeast = [&](int64_t y) {
    for (size_t j = 0; j < S.size(); ++j)
      if (S[j] >= y) return int32_t(j + 1);
    return int32_t(S.size());
  };
  const size_t rowBytes = PlaneRowBytes();
  const int32_t rowBits = int32_t(rowBytes * 8);
  std::vector<int32_t> v(static_cast<size_t>(rowBits)), u(static_cast<size_t>(height));
  for (int32_t x = 0; x < rowBits; ++x) v[size_t(x)] = countAtMost(x);
  for (int32_t y = 0; y < height; ++y) u[size_t(y)] = firstAtLeast(y);

  if (platform::GlobalSize(destination) < PlaneBytes() && !platform::GlobalReAlloc(destination, PlaneBytes(), 0)) return;
  LockedBlock src(plane);
  LockedBlock dst(destination);
  if (!src || !dst || src.size() < PlaneBytes()) return;
  std::memset(dst.get(), 0, PlaneBytes());
  const uint8_t* in = src.get();
  uint8_t* out = dst.get();
  // Ink only inside the page: the padding bits of a row are never read as pixels.
  auto ink = [&](int32_t x, int32_t y) { return x < width && GetBit(in + size_t(y) * rowBytes, x); };

  // Vertical shear, byte column by byte column.
  const int32_t firstByte = std::max(0, left / 8);
  const int32_t lastByte = std::min(int32_t(rowBytes) - 1, (right + 7) / 8);
  const int32_t y0 = std::max(0, top), y1 = std::min(height - 1, bottom);
  for (int32_t bc = firstByte; bc <= lastByte; ++bc) {
    const int32_t J = firstAtLeast(int64_t(8) * bc);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* o = out + size_t(y) * rowBytes;
      for (int k = 0; k < 8; ++k) {
        const int32_t x = bc * 8 + k;
        const int32_t shift = v[size_t(x)];
        bool on = false;
        if (positive) {
          if (y - shift >= 0) on = ink(x, y - shift);
        } else if (y < height - 2 - J && y + shift < height) {
          on = ink(x, y + shift);
        }
        if (on) PutBit(o, x, true);
      }
    }
  }
  // Horizontal shear, in place, row by row.
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* o = out + size_t(y) * rowBytes;
    std::memcpy(row.data(), o, rowBytes);
    std::memset(o, 0, rowBytes);
    const int32_t shift = u[size_t(y)];
    for (int32_t x = 0; x < rowBits; ++x) {
      const int32_t from = positive ? x + shift : x - shift;
      if (from >= 0 && from < rowBits && GetBit(row.data(), from)) PutBit(o, x, true);
    }
  }
}

uint8_t* CPageImage::CropDib(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return nullptr;
  if (left < 0 || top < 0 || right < left || bottom < top || right >= width || bottom >= height) return nullptr;
  PageDib page;
  if (!page.Open(dib)) return nullptr;
  const int32_t W = right - left + 1, H = bottom - top + 1;
  const int bpp = bitsPerPixel / 8;
  const size_t stride = size_t(W * bpp + 3) / 4 * 4;
  size_t paletteBytes = size_t(page.header.biClrUsed) * 4;
  if (bitsPerPixel == 8 && page.header.biClrUsed == 0) paletteBytes = 1024;
  if (bitsPerPixel == 8) paletteBytes = std::min<size_t>(paletteBytes, 1024);
  const size_t headerBytes = 40;
  auto* out = new (std::nothrow) uint8_t[headerBytes + paletteBytes + stride * size_t(H)];
  if (!out) return nullptr;
  BITMAPINFOHEADER h = page.header;
  h.biSize = 40;
  h.biWidth = W;
  h.biHeight = H;
  h.biSizeImage = uint32_t(stride * size_t(H));
  std::memcpy(out, &h, 40);
  std::memcpy(out + headerBytes, page.base + page.header.biSize, paletteBytes);
  uint8_t* rows = out + headerBytes + paletteBytes;
  for (int32_t i = 0; i < H; ++i) {
    uint8_t* dst = rows + size_t(i) * stride;
    std::memset(dst, 0, stride);
    std::memcpy(dst, page.Row(bottom - i) + size_t(left) * bpp, size_t(W) * bpp);
  }
  return out;
}

}  // namespace area
