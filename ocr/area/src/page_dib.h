// page_dib.h - a checked, locked view of a page's packed DIB (internal).
#pragma once

#include <algorithm>
#include <cstring>

#include "area/dib_kit.h"
#include "picturefiles/bmp.h"

namespace area {

// Header, palette and rows of a packed DIB in a movable block. Open refuses a block that does
// not hold its header, palette and rows, a top-down DIB and a width or height of 0.
struct PageDib {
  HGLOBAL handle = nullptr;
  uint8_t* base = nullptr;
  BITMAPINFOHEADER header{};
  uint8_t* bits = nullptr;
  size_t stride = 0;
  size_t bitsOffset = 0;

  PageDib() = default;
  PageDib(const PageDib&) = delete;
  PageDib& operator=(const PageDib&) = delete;
  ~PageDib() { Close(); }

  bool Open(HGLOBAL h) {
    Close();
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(h));
    if (!p) return false;
    handle = h;
    base = p;
    const size_t n = platform::GlobalSize(h);
    if (n < sizeof(BITMAPINFOHEADER)) return Fail();
    std::memcpy(&header, p, sizeof header);
    if (header.biSize < 40 || header.biSize > n || header.biWidth <= 0 || header.biHeight <= 0) return Fail();
    const uint32_t bc = header.biBitCount;
    if (bc == 0 || bc > 32) return Fail();
    uint64_t colours = header.biClrUsed;
    if (bc <= 8 && (colours == 0 || colours > (1u << bc))) colours = 1u << bc;
    if (colours > 256) return Fail();
    bitsOffset = size_t(header.biSize + 4 * colours);
    if (header.biCompression == BI_BITFIELDS && header.biSize == 40) bitsOffset += 12;
    stride = picturefiles::BmpStride(header.biWidth, int(bc));
    const uint64_t need = uint64_t(bitsOffset) + uint64_t(stride) * uint64_t(header.biHeight);
    if (header.biCompression == BI_RGB && need > n) return Fail();
    bits = p + bitsOffset;
    return true;
  }
  const RGBQUAD* palette() const { return reinterpret_cast<const RGBQUAD*>(base + header.biSize); }
  // Row y counted from the top.
  uint8_t* Row(int32_t y) const { return bits + size_t(header.biHeight - 1 - y) * stride; }
  void Close() {
    if (handle) platform::GlobalUnlock(handle);
    handle = nullptr;
    base = nullptr;
    bits = nullptr;
  }

 private:
  bool Fail() {
    Close();
    return false;
  }
};

}  // namespace area
