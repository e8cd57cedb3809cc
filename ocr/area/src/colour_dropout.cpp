// colour_dropout.cpp - a colour page made grey for colour drop-out: red print kept, blue
// print and light neutral paper dropped.
//
//   ColourDropOutToGray
#include <cstring>
#include <new>
#include <vector>

#include "area/image_utils.h"
#include "area/page_image.h"
#include "page_dib.h"

namespace area {
namespace {

constexpr uint32_t kHeaderBytes = 40;
constexpr uint32_t kGreyPaletteBytes = 1024;

// Grey level of one pixel: light neutral pixels become paper, a pixel led by red keeps its red,
// one led by blue becomes black, any other keeps its green.
uint8_t DropOut(uint8_t blue, uint8_t green, uint8_t red) {
  auto near = [](int a, int b) { return (a > b ? a - b : b - a) < 45; };
  // All three channels must exceed 165 and differ pairwise by less than 45, so 200, 180, 170
  // becomes paper, but 230, 180, 170 does not, since 230 - 170 is 60.
  if (red > 165 && green > 165 && blue > 165 && near(red, green) && near(green, blue) && near(red, blue)) return 255;
  // The comparisons are strict, so a tie for the lead falls through to green: red 200, green 100,
  // blue 200 gives 100.
  if (red > green && red > blue) return red;
  if (blue > red && blue > green) return 0;
  return green;
}

}  // namespace

// Rewrites the DIB in its own handle as 8-bit grey and returns the Otsu threshold of the new
// levels, or -1 on failure. The grey pixels are gathered in a separate buffer first, because the
// larger palette and new row size overwrite the source pixels.
int ColourDropOutToGray(HGLOBAL dib) {
  std::vector<uint8_t> grey;
  int32_t W = 0, H = 0;
  BITMAPINFOHEADER header{};
  {
    // The view and its palette pointer end with this scope, before the block is resized and may
    // move.
    PageDib view;
    if (!view.Open(dib) || view.header.biCompression != BI_RGB) return -1;
    const uint32_t bc = view.header.biBitCount;
    // An 8-bit page needs the full 256-entry palette, so that every possible pixel byte has an
    // entry.
    if (bc != 24 && !(bc == 8 && (view.header.biClrUsed == 0 || view.header.biClrUsed == 256))) return -1;
    header = view.header;
    W = header.biWidth;
    H = header.biHeight;
    try {
      grey.resize(size_t(W) * size_t(H));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    const RGBQUAD* palette = view.palette();
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t* row = view.Row(y);
      uint8_t* out = grey.data() + size_t(y) * size_t(W);
      for (int32_t x = 0; x < W; ++x) {
        if (bc == 24) {
          out[x] = DropOut(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        } else {
          const RGBQUAD& c = palette[row[x]];
          out[x] = DropOut(c.rgbBlue, c.rgbGreen, c.rgbRed);
        }
      }
    }
  }
  const size_t stride = picturefiles::BmpStride(W, 8);
  const size_t total = kHeaderBytes + kGreyPaletteBytes + stride * size_t(H);
  if (!platform::GlobalReAlloc(dib, total, 0)) return -1;
  auto* p = static_cast<uint8_t*>(platform::GlobalLock(dib));
  if (!p) return -1;
  // Clearing the whole block also zeroes the padding bytes at the row ends, which the row copies
  // below don't reach.
  std::memset(p, 0, total);
  header.biSize = kHeaderBytes;
  header.biBitCount = 8;
  header.biClrUsed = 0;
  header.biClrImportant = 0;
  header.biSizeImage = uint32_t(stride * size_t(H));
  std::memcpy(p, &header, kHeaderBytes);
  auto* palette = reinterpret_cast<RGBQUAD*>(p + kHeaderBytes);
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  uint8_t* bits = p + kHeaderBytes + kGreyPaletteBytes;
  uint32_t histogram[256] = {};
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* in = grey.data() + size_t(y) * size_t(W);
    // The buffer is top-down and the DIB bottom-up, so row 0 goes to the last stored row, H - 1.
    std::memcpy(bits + size_t(H - 1 - y) * stride, in, size_t(W));
    // Counting from the unpadded buffer keeps row padding out of the threshold.
    for (int32_t x = 0; x < W; ++x) ++histogram[in[x]];
  }
  platform::GlobalUnlock(dib);
  return OtsuThreshold(histogram);
}

}  // namespace area
