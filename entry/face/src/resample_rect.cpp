// resample_rect.cpp - bilinear resampling of a rectangle of a grey picture into a new picture.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "face/face_search.h"
#include "fast_trunc.h"
#include "platform/fp.h"
#include "row_blend.h"

namespace {

// Fractions are handled as integers of this many bits where each of them is one exactly.
constexpr int kFractionBits = 28;
constexpr double kFractionScale = double(1 << kFractionBits);

// f * 2^28 when that is an integer, else -1.
int64_t FractionUnits(float f) {
  const double scaled = double(f) * kFractionScale;  // exact: a power of two
  const int64_t units = int64_t(scaled);
  return double(units) == scaled ? units : -1;
}

// The steps of span source pixels over count destination pixels: for each destination pixel
// i, the source position trunc(i s) (s = span / count as a float, the product in extended
// precision) and its fraction as a float and in units of 2^-28 (-1 where it is none); whole
// when every fraction is a whole number of units.
void MakeSteps(int span, int count, int* pos, float* frac, int64_t* units, bool& whole) {
  using platform::extended;
  const float step = float(span) / float(count);
  whole = true;
  for (int i = 0; i < count; ++i) {
    const extended p = extended(i) * step;
    pos[i] = facesearch::TruncInt(p);
    frac[i] = float(p - pos[i]);
    units[i] = FractionUnits(frac[i]);
    whole = whole && units[i] >= 0;
  }
}

// The steps of small destinations (the search's patches: a few sizes to 28, asked for
// thousands of times a search) kept per thread once made.
constexpr int kCachedSteps = 32;
struct Steps {
  int span = -1, count = -1;
  bool whole = true;
  int pos[kCachedSteps];
  float frac[kCachedSteps];
  int64_t units[kCachedSteps];
};

const Steps& CachedSteps(int span, int count) {
  thread_local Steps cache[64];
  Steps& s = cache[unsigned(span * 31 + count) & 63];
  if (s.span != span || s.count != count) {
    MakeSteps(span, count, s.pos, s.frac, s.units, s.whole);
    s.span = span;
    s.count = count;
  }
  return s;
}

// The search's patches, rows first: their fractions are whole numbers of 2^-24 (its steps are
// floats near 1), so the four weights of a pixel are products of integers below 2^24 and the
// blend sum_ij p_ij wx_i wy_j, formed exactly in any order, is the integer form's sum divided by
// 2^8. The two source rows of an output row are blended once over the columns the patch reads,
// then each output pixel from two columns of that blend.
constexpr int kRowBits = 24;
constexpr int kUnitShift = kFractionBits - kRowBits;

// False, with nothing written, where a fraction is not a whole number of 2^-24 or the columns
// read are too many.
bool ResampleByRows(const C256BitMap& source, int y, int dw, int dh, const int* col0,
                    const int* col1, const int64_t* xUnits, const int* iys,
                    const int64_t* yUnits, C256BitMap& destination) {
  using facesearch::PatchBlend;
  constexpr int64_t kPartMask = (int64_t(1) << kUnitShift) - 1;
  if (dw < 1 || dw > PatchBlend::kMaxSide || dh > PatchBlend::kMaxSide) return false;
  for (int c = 0; c < dw; ++c)
    if (xUnits[c] < 0 || (xUnits[c] & kPartMask) != 0) return false;
  for (int r = 0; r < dh; ++r)
    if (yUnits[r] < 0 || (yUnits[r] & kPartMask) != 0) return false;
  // Source columns never decrease from one output column to the next.
  const int lo = col0[0], span = col1[dw - 1] - lo + 1;
  if (span > PatchBlend::kMaxSpan) return false;
  constexpr uint32_t kOne = uint32_t(1) << kRowBits;
  PatchBlend blend;
  blend.rows = dh;
  blend.columns = dw;
  blend.span = span;
  // A column whose two neighbours are one (clamped at an edge) takes it with the whole weight,
  // and the entry after it with none.
  for (int c = 0; c < dw; ++c) {
    const uint32_t fx = uint32_t(xUnits[c] >> kUnitShift);
    const bool one = col1[c] == col0[c];
    blend.at[c] = col0[c] - lo;
    blend.wLeft[c] = one ? kOne : kOne - fx;
    blend.wRight[c] = one ? 0 : fx;
  }
  for (int r = 0; r < dh; ++r) {
    blend.top[r] = source.Row(y + iys[r]) + lo;
    blend.below[r] = source.Row(y + iys[r] + 1) + lo;  // the row itself in the last row (clamped)
    blend.wBelow[r] = uint32_t(yUnits[r] >> kUnitShift);
    blend.out[r] = destination.Row(r);
  }
  facesearch::BlendPatch(blend, facesearch::BlendPatchVectorised());
  return true;
}

}  // namespace

bool ResampleRect(const C256BitMap& source, int x, int y, int w, int h, C256BitMap& destination,
                  int dw, int dh) {
  if (source.Empty() || &source == &destination) return false;
  if (destination.Create(dw, dh) == 0) return false;
  // The rectangle is cut to the picture at its right and bottom edges.
  // A rectangle cut to nothing reads the nearest edge pixels.
  const int wc = std::max(0, std::min(w, source.width - x));
  const int hc = std::max(0, std::min(h, source.height - y));
  using platform::extended;
  // Source columns and fractions are the same in every row; small destinations (the search's
  // patches) keep them on the stack.
  constexpr int kInline = 128;
  int col0Inline[kInline], col1Inline[kInline];
  float fxsInline[kInline];
  int64_t unitsInline[kInline];
  std::vector<int> col0Heap, col1Heap;
  std::vector<float> fxsHeap;
  std::vector<int64_t> unitsHeap;
  int* col0 = col0Inline;
  int* col1 = col1Inline;
  float* fxs = fxsInline;
  int64_t* units = unitsInline;
  if (dw > kInline) {
    col0Heap.resize(size_t(dw));
    col1Heap.resize(size_t(dw));
    fxsHeap.resize(size_t(dw));
    unitsHeap.resize(size_t(dw));
    col0 = col0Heap.data();
    col1 = col1Heap.data();
    fxs = fxsHeap.data();
    units = unitsHeap.data();
  }
  bool whole = true;  // every fraction is a whole number of 2^-28
  int ixInline[kInline];
  std::vector<int> ixHeap;
  const int* ix = ixInline;
  if (dw <= kCachedSteps) {
    const Steps& steps = CachedSteps(wc, dw);
    ix = steps.pos;
    std::copy(steps.frac, steps.frac + dw, fxs);
    std::copy(steps.units, steps.units + dw, units);
    whole = steps.whole;
  } else {
    int* ixOut = ixInline;
    if (dw > kInline) {
      ixHeap.resize(size_t(dw));
      ixOut = ixHeap.data();
    }
    MakeSteps(wc, dw, ixOut, fxs, units, whole);
    ix = ixOut;
  }
  for (int c = 0; c < dw; ++c) {
    col0[c] = source.ClampX(x + ix[c]);
    col1[c] = source.ClampX(x + ix[c] + 1);  // the column itself in the last column
  }
  // The rows' steps the same way.
  int iyInline[kInline];
  float fyInline[kInline];
  int64_t fyUnitsInline[kInline];
  std::vector<int> iyHeap;
  std::vector<float> fyHeap;
  std::vector<int64_t> fyUnitsHeap;
  const int* iys = iyInline;
  const float* fys = fyInline;
  const int64_t* fyUnitsOf = fyUnitsInline;
  if (dh <= kCachedSteps) {
    const Steps& steps = CachedSteps(hc, dh);
    iys = steps.pos;
    fys = steps.frac;
    fyUnitsOf = steps.units;
  } else {
    int* iyOut = iyInline;
    float* fyOut = fyInline;
    int64_t* unitsOut = fyUnitsInline;
    if (dh > kInline) {
      iyHeap.resize(size_t(dh));
      fyHeap.resize(size_t(dh));
      fyUnitsHeap.resize(size_t(dh));
      iyOut = iyHeap.data();
      fyOut = fyHeap.data();
      unitsOut = fyUnitsHeap.data();
    }
    bool rowsWhole = true;
    MakeSteps(hc, dh, iyOut, fyOut, unitsOut, rowsWhole);
    iys = iyOut;
    fys = fyOut;
    fyUnitsOf = unitsOut;
  }
  if (whole && ResampleByRows(source, y, dw, dh, col0, col1, units, iys, fyUnitsOf, destination))
    return true;
  for (int r = 0; r < dh; ++r) {
    const int iy = iys[r];
    const float fy = fys[r];
    const int row0 = y + iy;
    const uint8_t* top = source.Row(row0);
    const uint8_t* below = source.Row(row0 + 1);  // the row itself in the last row (clamped)
    uint8_t* out = destination.Row(r);
    const int64_t fyUnits = fyUnitsOf[r];
    if (whole && fyUnits >= 0) {
      // Every product and partial sum of the extended expression below is then a whole number
      // of 2^-56 under 256, which the 64-bit significand holds exactly: the expression is exact,
      // and so is this integer form of it (weights summing to 2^56, values truncated).
      // Grouped by row (the same integers): each row's blend a = (1 - fx) p0 + fx p1 is under
      // 2^36 and the sum (1 - fy) a + fy b under 2^64. They are formed as p0 2^28 + fx (p1 - p0)
      // and a 2^28 + fy (b - a) in 64-bit unsigned arithmetic: a difference may wrap, but each
      // true result lies in 0 .. 2^64 - 1, so the sums modulo 2^64 are the results themselves.
      const uint64_t fyU = uint64_t(fyUnits);
      for (int c = 0; c < dw; ++c) {
        const uint64_t fxU = uint64_t(units[c]);
        const uint64_t t0 = top[col0[c]], b0 = below[col0[c]];
        const uint64_t a = (t0 << kFractionBits) + fxU * (uint64_t(top[col1[c]]) - t0);
        const uint64_t b = (b0 << kFractionBits) + fxU * (uint64_t(below[col1[c]]) - b0);
        const uint64_t v = (a << kFractionBits) + fyU * (b - a);
        out[c] = uint8_t(v >> (2 * kFractionBits));
      }
      continue;
    }
    const extended gy = extended(1) - fy;
    for (int c = 0; c < dw; ++c) {
      const float fx = fxs[c];
      const extended gx = extended(1) - fx;
      extended v = gx * gy * top[col0[c]] + gx * fy * below[col0[c]] + fx * gy * top[col1[c]] +
                   extended(fx) * fy * below[col1[c]];
      if (v < 0) v = 0;
      if (v > 255) v = 255;
      out[c] = uint8_t(facesearch::TruncBounded<int>(v));  // v lies in [0, 255]
    }
  }
  return true;
}
