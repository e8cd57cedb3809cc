// colour_frame.cpp - red frames and seals on colour pages.
//
//   BinarizeRed        red channel by TrimmedOtsu (T > 196 -> 144), dark side is ink
//   RedMask            pixels whose red exceeds green and blue by an Otsu margin
//   FindFrames         components of a mask larger than an inch (more in the upper third)
//   SpreadRows         each set byte smeared over six rows
//   Dilate, Erode      3 x 3 morphology on packed rows
//   DetectColorFrame   frame rectangle of a colour page; other red marks become ink
//   IsolateSeal        everything but the red seal turned white, crossing text in seal colour
//
// Notes
//  1. Masks and planes are packed rows, top-down, (width + 7) / 8 bytes each.
//  2. BinarizeRed and RedMask write whole groups of 8 pixels only; the last width mod 8
//     pixels of a row keep what the block held.
//  3. Dilate and Erode write rows 1 to height - 2 and clear the first and last rows; pixels
//     outside the row count as clear for Dilate and as set for Erode.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "area/nc_rec.h"
#include "area/page_image.h"
#include "page_dib.h"

namespace area {
namespace {

constexpr int kRedOtsuCeiling = 196;
constexpr int kRedFallback = 144;
constexpr int kRedLevelCeiling = 224;
constexpr int kMarginFloor = 10;
constexpr int kMarginFallback = 64;
constexpr int kBrightMargin = 32;
constexpr int kDarkMargin = 64;
constexpr int kUpperThirdExtra = 80;  // at 300 dpi
constexpr int kSealKeepWeight = 80;
constexpr int kSealGapRows = 5;
constexpr int kSealSmoothRadius = 3;
constexpr int kSealSmoothRows = 4;

// A 1-bit block of the DIB's size: the one given, or a new zeroed one.
uint8_t* MaskFor(HGLOBAL* bits, size_t bytes, std::unique_ptr<LockedBlock>& lock) {
  if (!bits) return nullptr;
  if (!*bits) *bits = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, bytes);
  if (!*bits) return nullptr;
  if (platform::GlobalSize(*bits) < bytes && !platform::GlobalReAlloc(*bits, bytes, platform::kGmemZeroInit))
    return nullptr;
  lock = std::make_unique<LockedBlock>(*bits);
  return lock->get();
}

void FreeBlock(HGLOBAL h) {
  if (h) platform::GlobalFree(h);
}

}  // namespace

int CPageImage::BinarizeRed(HGLOBAL dib24, HGLOBAL* bits) {
  PageDib d;
  if (!d.Open(dib24) || d.header.biBitCount != 24) return 0;
  const int32_t W = d.header.biWidth, H = d.header.biHeight;
  const size_t rowBytes = (size_t(W) + 7) / 8;
  std::unique_ptr<LockedBlock> lock;
  uint8_t* out = MaskFor(bits, rowBytes * size_t(H), lock);
  if (!out) return 0;
  uint32_t h[256] = {};
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* p = d.Row(y);
    for (int32_t x = 0; x < W; ++x) ++h[p[3 * x + 2]];
  }
  int T = TrimmedOtsu(h).threshold;
  if (T > kRedOtsuCeiling) T = kRedFallback;
  uint64_t above = 0, below = 0;
  for (int i = 0; i < 256; ++i) (i >= T ? above : below) += h[i];
  const bool inverted = above < below;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* p = d.Row(y);
    uint8_t* o = out + size_t(y) * rowBytes;
    for (int32_t b = 0; b < W / 8; ++b) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k)
        if ((p[3 * (8 * b + k) + 2] < T) != inverted) v = uint8_t(v | (0x80 >> k));
      o[b] = v;
    }
  }
  return 1;
}

int CPageImage::RedMask(HGLOBAL dib24, HGLOBAL* bits) {
  PageDib d;
  if (!d.Open(dib24) || d.header.biBitCount != 24) return 0;
  const int32_t W = d.header.biWidth, H = d.header.biHeight;
  const size_t rowBytes = (size_t(W) + 7) / 8;
  std::unique_ptr<LockedBlock> lock;
  uint8_t* out = MaskFor(bits, rowBytes * size_t(H), lock);
  if (!out) return 0;
  uint32_t h1[256] = {}, h2[256] = {};
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* p = d.Row(y);
    for (int32_t x = 0; x < W; ++x, p += 3) {
      const int m = std::max(p[0], p[1]), r = p[2];
      ++h1[r > m ? r - m : 0];
      ++h2[r];
    }
  }
  int T1 = TrimmedOtsu(h1).threshold, T2 = TrimmedOtsu(h2).threshold;
  if (T2 > kRedLevelCeiling) T2 = kRedFallback;
  if (T1 <= kMarginFloor) T1 = kMarginFallback;
  const int bright = std::max(T1, kBrightMargin), dark = std::max(T1, kDarkMargin);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* p = d.Row(y);
    uint8_t* o = out + size_t(y) * rowBytes;
    for (int32_t b = 0; b < W / 8; ++b) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) {
        const uint8_t* q = p + 3 * (8 * b + k);
        const int r = q[2], diff = r - std::max(q[0], q[1]);
        if (diff > (r > T2 ? bright : dark)) v = uint8_t(v | (0x80 >> k));
      }
      o[b] = v;
    }
  }
  return 1;
}

int CPageImage::FindFrames(const uint8_t* bits, int32_t w, int32_t h, PlaneRect* frame, int dpi, uint8_t* mask,
                           int filter) {
  if (!bits || !frame) return 0;
  CNCRec rec;
  if (!rec.SetImage(bits, w, h, dpi) || !rec.Run()) return 0;
  *frame = {0, 0, 0, 0};
  rec.FilterMerge(filter);
  const size_t rowBytes = (size_t(w) + 7) / 8;
  for (int32_t i = 0; i < rec.boxCount; ++i) {
    const NCBox& b = rec.boxes[size_t(i)];
    const int M = b.top < h / 3 ? dpi * kUpperThirdExtra / 300 : 0;
    if (!(b.bottom - b.top + 1 > dpi + M && b.right - b.left + 1 > dpi + M)) continue;
    if (frame->left == 0 && frame->right == 0) {
      *frame = {b.left, b.top, b.right, b.bottom};
    } else {
      frame->left = std::min(frame->left, b.left);
      frame->top = std::min(frame->top, b.top);
      frame->right = std::max(frame->right, b.right);
      frame->bottom = std::max(frame->bottom, b.bottom);
    }
    if (mask) {
      // Every byte that holds a pixel of the item, the one of its right edge included.
      const size_t from = size_t(std::max(0, b.left / 8));
      const size_t to = std::min(rowBytes, size_t(b.right / 8 + 1));
      for (int32_t y = std::max(0, b.top); y <= std::min(h - 1, b.bottom); ++y)
        if (to > from) std::memset(mask + size_t(y) * rowBytes + from, 0, to - from);
    }
  }
  return 1;
}

void CPageImage::SpreadRows(uint8_t* destination, const uint8_t* source, int32_t w, int32_t h) {
  if (!destination || !source) return;
  const size_t rowBytes = (size_t(w) + 7) / 8;
  for (int32_t i = 4; i <= h - 5; ++i)
    for (size_t j = 0; j < rowBytes; ++j)
      if (source[size_t(i) * rowBytes + j])
        for (int32_t k = i - 3; k <= i + 2; ++k) destination[size_t(k) * rowBytes + j] = 0xFF;
}

namespace {

// Row step of the morphology: each set bit also sets its left and right neighbours (dilate),
// or each clear bit also clears them (erode, by the complement).
void RowSpread(uint8_t* out, const uint8_t* in, size_t n, bool erode) {
  for (size_t k = 0; k < n; ++k) {
    const uint8_t s = erode ? uint8_t(~in[k]) : in[k];
    const uint8_t prev = k > 0 ? (erode ? uint8_t(~in[k - 1]) : in[k - 1]) : 0;
    const uint8_t next = k + 1 < n ? (erode ? uint8_t(~in[k + 1]) : in[k + 1]) : 0;
    uint8_t v = uint8_t(s | s << 1 | s >> 1 | (prev & 1) << 7 | next >> 7);
    out[k] = erode ? uint8_t(~v) : v;
  }
}

void Morph(uint8_t* destination, const uint8_t* source, int32_t w, int32_t h, bool erode) {
  if (!destination || !source || w <= 0 || h <= 0) return;
  const size_t n = (size_t(w) + 7) / 8;
  std::vector<uint8_t> rows(n * size_t(h));
  for (int32_t y = 0; y < h; ++y) RowSpread(rows.data() + size_t(y) * n, source + size_t(y) * n, n, erode);
  for (int32_t j = 1; j <= h - 2; ++j) {
    const uint8_t* a = rows.data() + size_t(j - 1) * n;
    const uint8_t* b = a + n;
    const uint8_t* c = b + n;
    uint8_t* o = destination + size_t(j) * n;
    for (size_t k = 0; k < n; ++k) o[k] = erode ? uint8_t(a[k] & b[k] & c[k]) : uint8_t(a[k] | b[k] | c[k]);
  }
  std::memset(destination, 0, n);
  if (h > 1) std::memset(destination + size_t(h - 1) * n, 0, n);
}

}  // namespace

void CPageImage::Dilate(uint8_t* destination, const uint8_t* source, int32_t w, int32_t h) {
  Morph(destination, source, w, h, false);
}

void CPageImage::Erode(uint8_t* destination, const uint8_t* source, int32_t w, int32_t h) {
  Morph(destination, source, w, h, true);
}

int CPageImage::DetectColorFrame(PlaneRect* frame) {
  PlaneRect scratch{};
  if (!frame) frame = &scratch;
  *frame = {0, 0, 0, 0};
  if (bitsPerPixel != 24 || !EnsurePlane()) return 0;
  int dpi = 0;
  {
    PageDib d;
    if (!d.Open(dib)) return 0;
    dpi = int(d.header.biXPelsPerMeter * 2.54 / 100);
  }
  if (dpi <= 72) dpi = 300;
  HGLOBAL planeHandle = plane;
  HGLOBAL M = nullptr;
  if (!BinarizeRed(dib, &planeHandle) || !RedMask(dib, &M)) {
    FreeBlock(M);
    return 0;
  }
  const size_t bytes = PlaneBytes();
  int ok = 0;
  {
    LockedBlock p(plane), m(M);
    if (p && m) {
      PlaneRect ignored{};
      if (FindFrames(p.get(), width, height, &ignored, dpi, m.get(), 1)) {
        std::vector<uint8_t> D(m.get(), m.get() + bytes), S(bytes, 0);
        SpreadRows(S.data(), D.data(), width, height);
        if (FindFrames(S.data(), width, height, frame, dpi, D.data(), 0)) {
          for (size_t i = 0; i < bytes; ++i) p.get()[i] |= D[i];
          ok = 1;
        }
      }
    }
  }
  FreeBlock(M);
  return ok;
}

int CPageImage::IsolateSeal(HGLOBAL dib24) {
  HGLOBAL A = nullptr, B = nullptr;
  if (!BinarizeRed(dib24, &A) || !RedMask(dib24, &B)) {
    FreeBlock(A);
    FreeBlock(B);
    return 0;
  }
  PageDib d;
  if (!d.Open(dib24)) {
    FreeBlock(A);
    FreeBlock(B);
    return 0;
  }
  const int32_t W = d.header.biWidth, H = d.header.biHeight;
  const size_t n = (size_t(W) + 7) / 8;
  std::vector<uint8_t> a, b, x(n * size_t(H)), y(n * size_t(H));
  {
    LockedBlock la(A), lb(B);
    a.assign(la.get(), la.get() + n * size_t(H));
    b.assign(lb.get(), lb.get() + n * size_t(H));
  }
  FreeBlock(A);
  FreeBlock(B);
  // Closing of the red mask: three dilations, then three erosions.
  Dilate(x.data(), b.data(), W, H);
  Dilate(y.data(), x.data(), W, H);
  Dilate(x.data(), y.data(), W, H);
  Erode(y.data(), x.data(), W, H);
  Erode(x.data(), y.data(), W, H);
  Erode(y.data(), x.data(), W, H);
  const std::vector<uint8_t>& c = y;
  auto bit = [n](const std::vector<uint8_t>& v, int32_t px, int32_t py) {
    return (v[size_t(py) * n + size_t(px >> 3)] >> (7 - (px & 7))) & 1;
  };
  struct Colour {
    int r = 255, g = 255, b = 255;
  };
  std::vector<Colour> seal(static_cast<size_t>(W));
  std::vector<int32_t> lastRow(static_cast<size_t>(W), -1);
  for (int32_t row = 0; row < H; ++row) {
    uint8_t* p = d.Row(row);
    for (int32_t px = 0; px < W; ++px, p += 3) {
      if (!bit(c, px, row)) {
        p[0] = p[1] = p[2] = 255;
        continue;
      }
      const bool inA = bit(a, px, row), inB = bit(b, px, row);
      Colour& s = seal[size_t(px)];
      if (inB) {
        if (lastRow[size_t(px)] == -1) {
          s = {p[2], p[1], p[0]};
        } else {
          const int w = lastRow[size_t(px)] < row - kSealGapRows ? 0 : kSealKeepWeight;
          s.r = (s.r * w + p[2] * (100 - w)) / 100;
          s.g = (s.g * w + p[1] * (100 - w)) / 100;
          s.b = (s.b * w + p[0] * (100 - w)) / 100;
        }
        lastRow[size_t(px)] = row;
      } else if (inA) {
        p[0] = uint8_t(s.b);
        p[1] = uint8_t(s.g);
        p[2] = uint8_t(s.r);
      }
    }
    for (int32_t px = kSealSmoothRadius; px <= W - 1 - kSealSmoothRadius; ++px) {
      int sr = 0, sg = 0, sb = 0, count = 0;
      for (int32_t k = px - kSealSmoothRadius; k <= px + kSealSmoothRadius; ++k) {
        if (lastRow[size_t(k)] < row - kSealSmoothRows || lastRow[size_t(k)] < 0) continue;
        sr += seal[size_t(k)].r, sg += seal[size_t(k)].g, sb += seal[size_t(k)].b, ++count;
      }
      if (count) seal[size_t(px)] = {sr / count, sg / count, sb / count};
    }
  }
  return 1;
}

}  // namespace area
