// page_geometry.cpp - deskewing the page and cutting rectangles of it out as DIBs.
//
//   ApplySkew   8/24-bit: the DIB turned by atan(b / a); 1-bit: a vertical and a horizontal
//               shear of the plane driven by one run table
//   CropDib     a rectangle of an 8- or 24-bit page as a packed DIB (array new)
//   RotateRight, RotateLeft, AddMargin, CropPlane, ScaledCopy   turns, margins and copies
//   ScaleRowBits, CompactRectBits, ArrowHead                    their pieces and the arrow
#include <algorithm>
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
  // Each step adds b, and a run closes when acc reaches a. With a = 10, b = 2, n = 10, acc starts
  // at 3 and the result is {4, 5, 1, 0}. The runs before the final 0 add up to n, and a step can
  // carry at most one unit shift because ApplySkew demands a >= 5 * b.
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

// Pixels lie high bit first: x = 10 is byte 1, mask 0x20. Neither helper checks bounds, so x must
// already lie inside the row.
inline bool GetBit(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void PutBit(uint8_t* row, int32_t x, bool on) {
  const uint8_t mask = uint8_t(0x80 >> (x & 7));
  if (on) row[x >> 3] |= mask;
  else row[x >> 3] &= uint8_t(~mask);
}

// Packed rows of the rectangle (right and bottom exclusive) of a plane; destination may be the
// source itself, since each output byte lies at or before the bytes it is read from.
void CompactRows(const uint8_t* source, size_t sourceRowBytes, const PlaneRect& r, uint8_t* destination) {
  // The width must be positive, or rowBytes - 1 below would wrap; CompactRectBits has checked
  // that. For left = 3 and w = 10, shift is 3, rowBytes 2 and tail 0xC0, so out[0] takes the low
  // five bits of the first byte and the top three of the next.
  const int32_t w = r.right - r.left;
  const size_t rowBytes = (size_t(w) + 7) / 8;
  const int32_t shift = r.left & 7;
  const uint8_t tail = w % 8 ? uint8_t(0xFF << (8 - w % 8)) : 0xFF;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* in = source + size_t(y) * sourceRowBytes + size_t(r.left >> 3);
    // Bytes left in this row from the rectangle's first byte. The last output byte may have no
    // right neighbour, and without this limit it would pull in bits of the next row or read past
    // the block.
    const size_t available = sourceRowBytes - size_t(r.left >> 3);
    uint8_t* out = destination + size_t(y - r.top) * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) {
      const uint8_t hi = in[i];
      const uint8_t lo = shift && i + 1 < available ? in[i + 1] : 0;
      out[i] = shift ? uint8_t(hi << shift | lo >> (8 - shift)) : hi;
    }
    out[rowBytes - 1] &= tail;
  }
}

// Right and bottom are exclusive here and an empty rectangle is refused. Callers with inclusive
// corners, such as ScaledCopy, add 1 first.
bool RectInside(const PlaneRect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

}  // namespace

// k is the scale in 1/256 steps: with k = 512 destination pixel 5 comes from source pixel 2, with
// k = 128 from pixel 10. Pixels are both set and cleared, so the destination row needs no zeroing,
// but bits past destinationWidth in the last byte keep their value. The source width is not known
// here; the caller must keep the last pixel inside the row.
void ScaleRowBits(const uint8_t* source, int32_t sourceLeft, uint8_t* destination, int32_t destinationWidth,
                  int32_t k) {
  if (!source || !destination || k <= 0) return;
  for (int32_t i = 0; i < destinationWidth; ++i)
    PutBit(destination, i, GetBit(source, sourceLeft + int32_t(int64_t(i) * 256 / k)));
}

int CompactRectBits(HGLOBAL source, int32_t sourceWidth, const PlaneRect& rect, HGLOBAL destination) {
  if (sourceWidth <= 0 || rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
      rect.right > sourceWidth)
    return 0;
  const size_t sourceRowBytes = (size_t(sourceWidth) + 7) / 8;
  const size_t outBytes = (size_t(rect.right - rect.left) + 7) / 8 * size_t(rect.bottom - rect.top);
  LockedBlock in(source);
  // The page height is not passed in, so the bottom edge is checked against the size of the block
  // instead.
  if (!in || in.size() < sourceRowBytes * size_t(rect.bottom)) return 0;
  // One handle for both sides means compacting in place under a single lock. The block keeps its
  // size; CropPlane shrinks it afterwards.
  if (source == destination) {
    CompactRows(in.get(), sourceRowBytes, rect, in.get());
    return 1;
  }
  LockedBlock out(destination);
  if (!out || out.size() < outBytes) return 0;
  CompactRows(in.get(), sourceRowBytes, rect, out.get());
  return 1;
}

// Both barbs start at q, are 16 pixels long and stand 30 degrees either side of the direction back
// to p. For p = (0, 0) and q = (100, 0) they end at (86, -8) and (86, 8). When p equals q there is
// no direction to divide out, so both ends collapse onto q.
void ArrowHead(PlanePoint p, PlanePoint q, PlanePoint out[2]) {
  const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) {
    out[0] = out[1] = q;
    return;
  }
  const double ux = dx / length, uy = dy / length;
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  for (int i = 0; i < 2; ++i) {
    const double sign = i == 0 ? 1.0 : -1.0;
    const double rx = ux * c - sign * uy * s, ry = sign * ux * s + uy * c;
    out[i] = {int32_t(std::lround(q.x + 16 * rx)), int32_t(std::lround(q.y + 16 * ry))};
  }
}

// On 8- and 24-bit pages the rectangle is ignored and the whole DIB is copied and turned; a = 0
// leaves a plain copy. On 1-bit pages the rectangle limits what is written, and the sign of a
// picks the direction of both shears. Nothing is returned, so a refused call just leaves the
// destination without a result.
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
  // Slopes steeper than 1 in 5, a zero a and a non-positive b end here with the destination
  // untouched.
  if (a == 0 || b <= 0 || int64_t(a) < 5 * int64_t(b)) return;
  const int32_t n = std::max(width, height);
  const std::vector<int32_t> runs = SkewRuns(a, b, n);
  // Prefix sums S(1..): S[j - 1] is the sum of the first j runs.
  std::vector<int64_t> S(runs.size());
  int64_t sum = 0;
  // For the runs {4, 5, 1, 0} S is {4, 9, 10, 10}. Columns 0 to 3 then get v = 0, columns 4 to 8
  // get 1 and column 9 gets 2, while rows 0 to 4 get u = 1 and rows 5 to 9 get 2. The horizontal
  // shift therefore starts at 1, not at 0.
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
  // Sized by the bits of a whole row, not by the width, because the vertical shear walks full
  // bytes and looks up v for the padding columns too.
  std::vector<int32_t> v(static_cast<size_t>(rowBits)), u(static_cast<size_t>(height));
  for (int32_t x = 0; x < rowBits; ++x) v[size_t(x)] = countAtMost(x);
  for (int32_t y = 0; y < height; ++y) u[size_t(y)] = firstAtLeast(y);

  if (platform::GlobalSize(destination) < PlaneBytes() && !platform::GlobalReAlloc(destination, PlaneBytes(), 0)) return;
  LockedBlock src(plane);
  LockedBlock dst(destination);
  if (!src || !dst || src.size() < PlaneBytes()) return;
  // The shears set black pixels and rely on this clearing for the white ones; everything outside
  // the rectangle stays white.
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
          // A positive a moves column x down by v(x), a negative one moves it up. In the upward
          // case rows from height - 2 - J on stay white, with J taken once for the byte column.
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
    // The row is copied aside before it is cleared, since the shifted pixels are written back over
    // their own source. Pixels move left by u(y) for a positive a and right otherwise, and those
    // pushed past either end of the row are lost.
    std::memcpy(row.data(), o, rowBytes);
    std::memset(o, 0, rowBytes);
    const int32_t shift = u[size_t(y)];
    for (int32_t x = 0; x < rowBits; ++x) {
      const int32_t from = positive ? x + shift : x - shift;
      if (from >= 0 && from < rowBits && GetBit(row.data(), from)) PutBit(o, x, true);
    }
  }
}

// Right and bottom are inclusive, so left = 10, right = 19 gives a width of 10. The block is
// header, palette and rows in one piece, and the caller owns it and releases it with delete[].
uint8_t* CPageImage::CropDib(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return nullptr;
  if (left < 0 || top < 0 || right < left || bottom < top || right >= width || bottom >= height) return nullptr;
  PageDib page;
  if (!page.Open(dib)) return nullptr;
  const int32_t W = right - left + 1, H = bottom - top + 1;
  const int bpp = bitsPerPixel / 8;
  const size_t stride = picturefiles::BmpStride(W, 8 * bpp);
  size_t paletteBytes = size_t(page.header.biClrUsed) * 4;
  // A biClrUsed of 0 at 8 bits stands for the full palette of 256 entries of 4 bytes.
  if (bitsPerPixel == 8 && page.header.biClrUsed == 0) paletteBytes = 1024;
  if (bitsPerPixel == 8) paletteBytes = std::min<size_t>(paletteBytes, 1024);
  const size_t headerBytes = 40;
  auto* out = new (std::nothrow) uint8_t[headerBytes + paletteBytes + stride * size_t(H)];
  if (!out) return nullptr;
  BITMAPINFOHEADER h = page.header;
  // The source header may be longer than 40 bytes, so the copy declares the short form, and the
  // palette is read from behind the source's own biSize.
  h.biSize = 40;
  h.biWidth = W;
  h.biHeight = H;
  h.biSizeImage = uint32_t(stride * size_t(H));
  std::memcpy(out, &h, 40);
  std::memcpy(out + headerBytes, page.base + page.header.biSize, paletteBytes);
  uint8_t* rows = out + headerBytes + paletteBytes;
  // Rows go out bottom-up to match the positive biHeight: row 0 of the output is page row bottom.
  // Each row is cleared first so that its padding bytes are defined.
  for (int32_t i = 0; i < H; ++i) {
    uint8_t* dst = rows + size_t(i) * stride;
    std::memset(dst, 0, stride);
    std::memcpy(dst, page.Row(bottom - i) + size_t(left) * bpp, size_t(W) * bpp);
  }
  return out;
}

namespace {

// The 8- or 24-bit page's DIB turned a quarter; the new handle, or null.
HGLOBAL TurnDib(HGLOBAL dib, bool counterClockwise) {
  PageDib view;
  if (!view.Open(dib)) return nullptr;
  DibObject* wrapped = DibWrapParts(reinterpret_cast<const BITMAPINFOHEADER*>(view.base), view.bits);
  if (!wrapped) return nullptr;
  DibObject* turned = DibRotate90(wrapped, counterClockwise ? 1 : 0);
  DibFreeWrapped(wrapped);
  if (!turned) return nullptr;
  // Once DibToHandle succeeds the pixels belong to the handle; on failure the turned DIB is still
  // owned here and has to be freed.
  HGLOBAL h = DibToHandle(turned);
  if (!h) DibFree(turned);
  return h;
}

// The turned image is complete before the old one is released, so a failed allocation returns 0
// with the page as it was.
int QuarterTurn(CPageImage& page, bool counterClockwise) {
  if (page.bitsPerPixel == 8 || page.bitsPerPixel == 24) {
    HGLOBAL turned = TurnDib(page.dib, counterClockwise);
    if (!turned) return 0;
    platform::GlobalFree(page.dib);
    page.dib = turned;
    if (page.plane) platform::GlobalFree(page.plane);
    // The old plane goes and the sizes are swapped before Binarize runs. EnsurePlane keeps a plane
    // it finds, so one left here would stay laid out for the old width.
    page.plane = nullptr;
    std::swap(page.width, page.height);
    page.Binarize();
    return 1;
  }
  if (page.bitsPerPixel != 1 || !page.plane) return 0;
  const int32_t W = page.width, H = page.height;
  const size_t inRow = page.PlaneRowBytes(), outRow = (size_t(H) + 7) / 8;
  HGLOBAL old = page.plane;
  {
    LockedBlock in(old);
    if (!in || in.size() < page.PlaneBytes()) return 0;
    // AllocPlane frees the plane the page holds, so the old one is detached first; it is still
    // being read below and is put back if the allocation fails.
    page.DetachPlane();
    if (!page.AllocPlane(outRow * size_t(W))) {
      page.plane = old;
      return 0;
    }
    LockedBlock out(page.plane);
    // The new plane starts zeroed, so black pixels are all that need writing. Turning clockwise,
    // the bottom left pixel (0, H - 1) lands at the top left.
    for (int32_t r = 0; r < W; ++r)
      for (int32_t c = 0; c < H; ++c) {
        // Clockwise: row r is source column r read upwards; counter-clockwise: source column
        // W - 1 - r read downwards.
        const int32_t x = counterClockwise ? W - 1 - r : r;
        const int32_t y = counterClockwise ? c : H - 1 - c;
        if (GetBit(in.get() + size_t(y) * inRow, x)) PutBit(out.get() + size_t(r) * outRow, c, true);
      }
  }
  platform::GlobalFree(old);
  page.width = H;
  page.height = W;
  return 1;
}

}  // namespace

int CPageImage::RotateRight() { return QuarterTurn(*this, false); }

int CPageImage::RotateLeft() { return QuarterTurn(*this, true); }

// A 100 by 50 page becomes 180 by 130 and its pixel (0, 0) moves to (40, 40). The margin is white
// because AllocPlane hands out zeroed memory.
int CPageImage::AddMargin() {
  constexpr int32_t kMargin = 40;
  if (bitsPerPixel != 1 || !plane) return 0;
  const int32_t W = width + 2 * kMargin, H = height + 2 * kMargin;
  const size_t inRow = PlaneRowBytes(), outRow = (size_t(W) + 7) / 8;
  HGLOBAL old = plane;
  {
    LockedBlock in(old);
    if (!in || in.size() < PlaneBytes()) return 0;
    DetachPlane();
    if (!AllocPlane(outRow * size_t(H))) {
      plane = old;
      return 0;
    }
    LockedBlock out(plane);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* src = in.get() + size_t(y) * inRow;
      uint8_t* dst = out.get() + size_t(y + kMargin) * outRow;
      for (int32_t x = 0; x < width; ++x)
        if (GetBit(src, x)) PutBit(dst, x + kMargin, true);
    }
  }
  platform::GlobalFree(old);
  width = W;
  height = H;
  return 1;
}

// Right and bottom are exclusive. The sizes change only after the bits have been compacted, as the
// row length of the old layout is needed until then.
int CPageImage::CropPlane(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bitsPerPixel != 1 || !plane) return 0;
  const PlaneRect r{left, top, right, bottom};
  if (!RectInside(r, width, height)) return 0;
  if (!CompactRectBits(plane, width, r, plane)) return 0;
  const size_t bytes = (size_t(right - left) + 7) / 8 * size_t(bottom - top);
  platform::GlobalReAlloc(plane, bytes, 0);  // shrinking keeps the block when it cannot move
  width = right - left;
  height = bottom - top;
  return 1;
}

int CPageImage::ScaledCopy(const PlaneRect& rect, CPageImage* target, int32_t k) const {
  if (!target || target == this || !plane || k <= 0) return 0;
  if (!RectInside({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, width, height)) return 0;
  // The corners are inclusive and the size rounds down, which keeps the last sampled pixel inside
  // the rectangle. A width of 100 gives 50 at k = 128; at k = 19 it gives 7 and is refused.
  const int64_t W = int64_t(rect.right - rect.left + 1) * k / 256;
  const int64_t H = int64_t(rect.bottom - rect.top + 1) * k / 256;
  if (W <= 7 || H <= 7 || W > 1 << 20 || H > 1 << 20) return 0;
  const size_t outRow = (size_t(W) + 7) / 8;
  HGLOBAL out = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, outRow * size_t(H));
  if (!out) return 0;
  {
    LockedBlock in(plane);
    LockedBlock o(out);
    if (!in || !o || in.size() < PlaneBytes()) {
      platform::GlobalFree(out);
      return 0;
    }
    for (int64_t j = 0; j < H; ++j) {
      const int32_t y = rect.top + int32_t(j * 256 / k);
      ScaleRowBits(in.get() + size_t(y) * PlaneRowBytes(), rect.left, o.get() + size_t(j) * outRow, int32_t(W), k);
    }
  }
  // The target is emptied only now, so earlier failures leave it unchanged. Clear has to come
  // first because AttachPlane overwrites the plane handle without freeing it.
  target->Clear();
  target->AttachPlane(out, int32_t(W), int32_t(H));
  return 1;
}

}  // namespace area
