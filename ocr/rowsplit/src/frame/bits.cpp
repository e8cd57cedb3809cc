// bits.cpp - the packed 1-bit routines of the segmentation libraries.
#include "bits.h"

#include <algorithm>
#include <bit>

namespace rowsplit {

// Reads, sets, clears, counts and copies pixels of packed planes, where column x sits in byte x >>
// 3 under the mask 0x80 >> (x & 7). TestBit and SetBit check bounds on every access, and the
// rotating and ORing copies are built on them, so spans partly outside a plane just yield blank
// pixels. The other rectangle routines clip once, then work by bytes and let ByteMask trim the
// first and last byte of a row. A Plane is only a view, so even a const Plane lets the pixels
// behind it change.
bool TestBit(const Plane& p, int x, int y) {
  if (!p.Inside(x, y)) return false;
  return (p.bits[static_cast<size_t>(y) * p.stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

void SetBit(const Plane& p, int x, int y) {
  if (!p.Inside(x, y)) return;
  p.bits[static_cast<size_t>(y) * p.stride + (x >> 3)] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

static Rect Clip(const Plane& p, Rect r) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, p.width - 1);
  r.bottom = std::min(r.bottom, p.height - 1);
  return r;
}

// Mask of the bits of byte `b` that fall within columns x0..x1.
static unsigned char ByteMask(int b, int x0, int x1) {
  // lo and hi are bit positions within the byte, counted from the left. For columns 3..12, byte 0
  // gives lo 3, hi 7 and mask 0x1F, and byte 1 gives lo 0, hi 4 and mask 0xF8.
  int lo = std::max(x0 - b * 8, 0);
  int hi = std::min(x1 - b * 8, 7);
  if (hi < lo) return 0;
  return static_cast<unsigned char>((0xFF >> lo) & (0xFF << (7 - hi)));
}

void EraseBitRect(const Plane& p, Rect r) {
  r = Clip(p, r);
  if (r.Empty()) return;
  for (int y = r.top; y <= r.bottom; ++y) {
    unsigned char* row = p.bits + static_cast<size_t>(y) * p.stride;
    for (int b = r.left >> 3; b <= r.right >> 3; ++b) row[b] &= static_cast<unsigned char>(~ByteMask(b, r.left, r.right));
  }
}

int CopyBitRect(const Plane& page, Rect r, std::vector<unsigned char>& out) {
  if (r.Empty()) return 0;
  // Number of page bytes the columns touch: 6..17 gives 25 / 8 - 0 = 3. The buffer is sized from
  // the unclipped rectangle, so rows outside the page stay zero and y - r.top remains the right
  // row.
  int len = (r.right + 8) / 8 - r.left / 8;
  out.assign(static_cast<size_t>(len) * r.Height(), 0);
  Rect c = Clip(page, r);
  for (int y = c.top; y <= c.bottom; ++y) {
    const unsigned char* src = page.bits + static_cast<size_t>(y) * page.stride;
    unsigned char* dst = out.data() + static_cast<size_t>(y - r.top) * len;
    for (int b = c.left >> 3; b <= c.right >> 3; ++b) dst[b - r.left / 8] |= src[b] & ByteMask(b, c.left, c.right);
  }
  return len;
}

int CopyRotBitRect(const Plane& page, int x0, int y0, int x1, int y1, unsigned char* out, int outRows, int startRow) {
  int len = (y1 - y0 + 8) / 8;
  if (len <= 0) return 0;
  for (int x = x1, row = startRow; x >= x0; --x, ++row) {
    // Columns that would land outside the buffer are skipped, but still use up their row number.
    if (row < 0 || row >= outRows) continue;
    unsigned char* dst = out + static_cast<size_t>(row) * len;
    std::fill(dst, dst + len, 0);
    for (int y = y0; y <= y1; ++y)
      if (TestBit(page, x, y)) dst[(y - y0) >> 3] |= static_cast<unsigned char>(0x80 >> ((y - y0) & 7));
  }
  return len;
}

void OrBitRect(const Plane& page, Rect r, const Plane& dst, int dx, int dy) {
  for (int y = r.top; y <= r.bottom; ++y) {
    int ty = dy + (y - r.top);
    if (ty < 0 || ty >= dst.height || y < 0 || y >= page.height) continue;
    for (int x = std::max(r.left, 0); x <= std::min(r.right, page.width - 1); ++x) {
      if (TestBit(page, x, y)) SetBit(dst, dx + (x - r.left), ty);
    }
  }
}

int CountBits(const Plane& p, int y, int x0, int x1) {
  if (y < 0 || y >= p.height) return 0;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, p.width - 1);
  if (x1 < x0) return 0;
  const unsigned char* row = p.bits + static_cast<size_t>(y) * p.stride;
  int n = 0;
  for (int b = x0 >> 3; b <= x1 >> 3; ++b) n += std::popcount(static_cast<unsigned>(row[b] & ByteMask(b, x0, x1)));
  return n;
}

bool InkBox(const Plane& p, Rect r, Rect* box) {
  r = Clip(p, r);
  *box = Rect{0, 0, 0, 0};
  if (r.Empty()) return false;
  // The column limits start inverted, so the first ink byte sets both.
  int top = -1, bottom = -1, left = r.right + 1, right = r.left - 1;
  for (int y = r.top; y <= r.bottom; ++y) {
    const unsigned char* row = p.bits + static_cast<size_t>(y) * p.stride;
    bool any = false;
    for (int b = r.left >> 3; b <= r.right >> 3; ++b) {
      unsigned char v = row[b] & ByteMask(b, r.left, r.right);
      if (!v) continue;
      any = true;
      // For byte 2 holding 0x28 there are two leading zeros and three trailing ones, so the ink
      // spans columns 18 to 20.
      int first = b * 8 + std::countl_zero(static_cast<unsigned char>(v));
      int last = b * 8 + 7 - std::countr_zero(static_cast<unsigned char>(v));
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (any) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return false;
  *box = Rect{left, top, right, bottom};
  return true;
}

}  // namespace rowsplit
