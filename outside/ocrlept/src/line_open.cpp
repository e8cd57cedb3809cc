// line_open.cpp - OpenByLine: line openings by runs along the rows and doubling windows down the
// columns.
#include "ocrlept/line_open.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ocrlept {
namespace {

// The first pixel at or after x (below w) that is ink (or paper), else w. Pixels past w are not
// looked at.
int NextPixel(const l_uint32* line, int x, int w, bool ink) {
  while (x < w) {
    const int word = x >> 5;
    l_uint32 bits = ink ? line[word] : ~line[word];
    bits &= 0xFFFFFFFFu >> (x & 31);  // the pixels from x on (leftmost pixel in the high bit)
    if (bits) return std::min(w, (word << 5) + __builtin_clz(bits));
    x = (word + 1) << 5;
  }
  return w;
}

// Sets pixels start..end-1 of a row.
void SetPixels(l_uint32* line, int start, int end) {
  while (start < end) {
    const int word = start >> 5, bit = start & 31;
    const int n = std::min(32 - bit, end - start);
    const l_uint32 mask = (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1) << (32 - bit - n));
    line[word] |= mask;
    start += n;
  }
}

void OpenRows(const l_uint32* src, l_uint32* dst, int w, int h, int wpl, int length) {
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = src + size_t(y) * size_t(wpl);
    l_uint32* out = dst + size_t(y) * size_t(wpl);
    for (int x = 0; x < w;) {
      const int start = NextPixel(line, x, w, true);
      if (start >= w) break;
      const int end = NextPixel(line, start, w, false);
      if (end - start >= length) SetPixels(out, start, end);
      x = end;
    }
  }
}

// Down the columns: F(y), the AND of rows y..y+length-1 (rows past the picture are paper), then
// the OR of F over rows y-length+1..y. Each is taken over windows that double.
void OpenColumns(const l_uint32* src, l_uint32* dst, int h, int wpl, int length) {
  const size_t words = size_t(wpl);
  std::vector<l_uint32> window(src, src + size_t(h) * words), all(size_t(h) * words, 0xFFFFFFFFu), next;
  // window holds the AND of `span` rows from each row on; it is applied to `all` at `offset`.
  int offset = 0;
  for (int span = 1; offset < length; span *= 2) {
    if (length & span) {
      for (int y = 0; y < h; ++y) {
        l_uint32* a = all.data() + size_t(y) * words;
        if (y + offset >= h) {
          std::fill(a, a + words, 0u);
          continue;
        }
        const l_uint32* b = window.data() + size_t(y + offset) * words;
        for (size_t i = 0; i < words; ++i) a[i] &= b[i];
      }
      offset += span;
    }
    if (offset >= length) break;
    next.assign(size_t(h) * words, 0u);
    for (int y = 0; y + span < h; ++y) {
      const l_uint32* a = window.data() + size_t(y) * words;
      const l_uint32* b = window.data() + size_t(y + span) * words;
      l_uint32* o = next.data() + size_t(y) * words;
      for (size_t i = 0; i < words; ++i) o[i] = a[i] & b[i];
    }
    window.swap(next);
  }
  // The OR back over the rows above: the same doubling, upwards.
  window = all;
  std::memset(dst, 0, size_t(h) * words * sizeof(l_uint32));
  offset = 0;
  for (int span = 1; offset < length; span *= 2) {
    if (length & span) {
      for (int y = offset; y < h; ++y) {
        l_uint32* o = dst + size_t(y) * words;
        const l_uint32* b = window.data() + size_t(y - offset) * words;
        for (size_t i = 0; i < words; ++i) o[i] |= b[i];
      }
      offset += span;
    }
    if (offset >= length) break;
    next.assign(size_t(h) * words, 0u);
    for (int y = 0; y < h; ++y) {
      const l_uint32* a = window.data() + size_t(y) * words;
      l_uint32* o = next.data() + size_t(y) * words;
      if (y < span) {
        std::copy(a, a + words, o);
        continue;
      }
      const l_uint32* b = window.data() + size_t(y - span) * words;
      for (size_t i = 0; i < words; ++i) o[i] = a[i] | b[i];
    }
    window.swap(next);
  }
}

}  // namespace

PixPtr OpenByLine(PIX* pix, int length, bool horizontal) {
  if (!pix || pixGetDepth(pix) != 1 || length < 1) return nullptr;
  PixPtr out(pixCreateTemplate(pix));
  if (!out) return nullptr;
  const int w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
  if (horizontal) {
    OpenRows(pixGetData(pix), pixGetData(out.get()), w, h, wpl, length);
  } else {
    OpenColumns(pixGetData(pix), pixGetData(out.get()), h, wpl, length);
  }
  pixSetPadBits(out.get(), 0);
  return out;
}

}  // namespace ocrlept
