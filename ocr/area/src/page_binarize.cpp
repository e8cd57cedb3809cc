// page_binarize.cpp - the 1-bit plane of grey and colour pages by Otsu thresholds.
//
//   Binarize, BinarizeGray, BinarizeRect, BinarizeWithFrame, BinarizeRectWithFrame
//   BinarizeGrayRect    full-range Otsu on the grey level; value <= T is ink
//   TrimmedOtsu         Otsu between bounds that cut 0.5 % of the pixels off each end
//   BinarizeColor       whole colour page: one channel chosen by its minority share,
//                       value < T is ink, whole groups of 8 pixels only
//   BinarizeColorRect   colour rectangle: the same choice, hi in the upper class, value <= T
//
// Notes
//  1. Variance of threshold t: w0 * w1 * (m0 - m1)^2 with the class counts and means in double;
//     the threshold is the first t of the greatest variance (only a strictly greater variance
//     replaces the best).
//  2. A channel whose minority share lies in (kShareMin, kShareMax] is preferred; among those
//     (or among all when none qualifies) the smallest share wins, blue before green before red.
//  3. A threshold of those rules that falls inside the light paper's peak (less than four grain
//     widths below its level: a page of under 1 % ink, a blank grainy page) would turn half the
//     paper into ink. It is replaced by Otsu's threshold between the ink below that bound and
//     the paper counted as one class, and specks of up to kSpeckPixels are then cleared.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "area/page_image.h"
#include "page_dib.h"

namespace area {
namespace {

constexpr double kShareMin = 0.02;
constexpr double kShareMax = 0.2;
// Grain: a threshold nearer than kGrainWidths grain widths below the paper is inside its peak.
constexpr double kGrainWidths = 4.0;
constexpr int kSpeckPixels = 4;

using Histogram = std::array<uint32_t, 256>;

// Variance of threshold t with lower class lo..t and upper class t+1..upperEnd.
double Variance(const uint32_t* h, int lo, int t, int upperEnd) {
  double w0 = 0, s0 = 0, w1 = 0, s1 = 0;
  for (int i = lo; i <= t; ++i) w0 += h[i], s0 += double(i) * h[i];
  for (int i = t + 1; i <= upperEnd; ++i) w1 += h[i], s1 += double(i) * h[i];
  const double m0 = w0 > 0 ? s0 / w0 : 0;
  const double m1 = w1 > 0 ? s1 / w1 : 0;
  return w0 * w1 * (m0 - m1) * (m0 - m1);
}

// Trimmed bounds lo and hi (steps 1 to 3 of TrimmedOtsu).
void TrimBounds(const uint32_t* h, int& lo, int& hi) {
  uint64_t total = 0;
  for (int i = 0; i < 256; ++i) total += h[i];
  const uint64_t L = total / 200;
  uint64_t sum = 1;
  lo = 255;
  for (int i = 0; i < 256; ++i) {
    sum += h[i];
    if (sum > L) {
      lo = i;
      break;
    }
  }
  if (lo > 0 && h[lo] > L) --lo;
  sum = 1;
  hi = 0;
  for (int i = 255; i >= 0; --i) {
    sum += h[i];
    if (sum > L) {
      hi = i;
      break;
    }
  }
  if (hi < 255 && h[hi] > L) ++hi;
}

int ChooseChannel(const double share[3], bool& inWindow) {
  int best = -1;
  for (int c = 0; c < 3; ++c)
    if (share[c] > kShareMin && share[c] <= kShareMax && (best < 0 || share[c] < share[best])) best = c;
  inWindow = best >= 0;
  if (best >= 0) return best;
  best = 0;
  for (int c = 1; c < 3; ++c)
    if (share[c] < share[best]) best = c;
  return best;
}

// The light paper's peak of a histogram: its level (the highest count of a five-level running
// sum) and its grain width (how far below the level the count stays above e^-1/2 of the peak,
// a Gaussian's sigma). Paper whose grain is clipped at white (the peak at 252 or above) is
// measured from the count at 254, the density just below the clip; a clean white page, whose
// levels below white are only the ramps of its print, comes out as one of wide grain.
struct PaperPeak {
  int level = -1;
  double sigma = 0;
};

PaperPeak FindPaper(const uint32_t* h) {
  std::array<uint64_t, 256> run{};
  for (int i = 0; i <= 255; ++i)
    for (int k = std::max(0, i - 2); k <= std::min(255, i + 2); ++k) run[size_t(i)] += h[k];
  PaperPeak paper;
  uint64_t top = 0;
  for (int i = 0; i <= 255; ++i)
    if (run[size_t(i)] > top) top = run[size_t(i)], paper.level = i;
  if (top == 0) return {};
  if (paper.level >= 252) {
    paper.level = 255;
    const double reference = h[254];
    if (reference <= 0) return {255, 1.0};
    int i = 254;
    while (i > 0 && double(h[i - 1]) >= reference * 0.60653) --i;
    paper.sigma = double(255 - i + 1);
    return paper;
  }
  int i = paper.level;
  while (i > 0 && double(run[size_t(i - 1)]) >= double(top) * 0.60653) --i;
  paper.sigma = std::max(1.0, double(paper.level - i + 1));
  return paper;
}

// A sound threshold (ink <= result) for a rule's threshold t (ink <= t): t itself unless it
// falls inside the light paper's peak (note 3); grainy tells whether it was replaced.
int SoundThreshold(const uint32_t* h, int t, bool& grainy) {
  grainy = false;
  const PaperPeak paper = FindPaper(h);
  if (paper.level < 128) return t;
  const int bound = int(std::floor(paper.level - kGrainWidths * paper.sigma));
  if (t <= bound || bound < 1) return t;
  grainy = true;
  // Otsu between the levels 0..bound and the paper, every level above the bound in one class.
  double wAll = 0, sAll = 0;
  for (int i = 0; i < 256; ++i) wAll += h[i], sAll += double(i) * h[i];
  double w0 = 0, s0 = 0, best = -1;
  int T = bound;
  for (int i = 0; i < bound; ++i) {
    w0 += h[i], s0 += double(i) * h[i];
    const double w1 = wAll - w0;
    if (w0 <= 0 || w1 <= 0) continue;
    const double d = s0 / w0 - (sAll - s0) / w1;
    const double v = w0 * w1 * d * d;
    if (v > best) best = v, T = i;
  }
  return T;
}

// Clears every 8-connected group of at most kSpeckPixels ink pixels that lies in columns
// left..right and rows top..bottom of a plane of `width` x `height` (grain left over by a
// threshold near the paper). A group on an edge of the rectangle inside the page is kept: it
// may be part of ink beyond it.
void ClearSpecks(uint8_t* plane, size_t rowBytes, int32_t width, int32_t height, int32_t left, int32_t top,
                 int32_t right, int32_t bottom) {
  const int32_t w = right - left + 1, hgt = bottom - top + 1;
  if (w <= 0 || hgt <= 0) return;
  auto ink = [&](int32_t x, int32_t y) {
    return (plane[size_t(y) * rowBytes + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  };
  std::vector<uint8_t> seen(size_t(w) * size_t(hgt));
  std::vector<std::pair<int32_t, int32_t>> group;
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x) {
      // A byte without ink is passed over whole.
      if ((x & 7) == 0 && plane[size_t(y) * rowBytes + size_t(x >> 3)] == 0) {
        x += 7;
        continue;
      }
      if (!ink(x, y) || seen[size_t(y - top) * size_t(w) + size_t(x - left)]) continue;
      group.clear();
      group.emplace_back(x, y);
      seen[size_t(y - top) * size_t(w) + size_t(x - left)] = 1;
      bool touchesEdge = false;
      for (size_t k = 0; k < group.size(); ++k) {
        const auto [gx, gy] = group[k];
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = gx + dx, ny = gy + dy;
            if (nx < left || nx > right || ny < top || ny > bottom) continue;
            if (!ink(nx, ny) || seen[size_t(ny - top) * size_t(w) + size_t(nx - left)]) continue;
            seen[size_t(ny - top) * size_t(w) + size_t(nx - left)] = 1;
            group.emplace_back(nx, ny);
          }
        touchesEdge = touchesEdge || (gx == left && left > 0) || (gx == right && right < width - 1) ||
                      (gy == top && top > 0) || (gy == bottom && bottom < height - 1);
      }
      if (group.size() > size_t(kSpeckPixels) || touchesEdge) continue;
      for (const auto& [gx, gy] : group) plane[size_t(gy) * rowBytes + size_t(gx >> 3)] &= uint8_t(~(0x80 >> (gx & 7)));
    }
}

// The histogram of grey levels in columns left..right of rows top..bottom. Four part counts
// taken in turn keep runs of one level (the paper) from waiting on one counter.
Histogram GreyHistogram(const PageDib& page, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::array<std::array<uint32_t, 256>, 4> part{};
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = page.Row(y);
    int32_t x = left;
    for (; x + 3 <= right; x += 4) {
      ++part[0][row[x]];
      ++part[1][row[x + 1]];
      ++part[2][row[x + 2]];
      ++part[3][row[x + 3]];
    }
    for (; x <= right; ++x) ++part[0][row[x]];
  }
  Histogram h{};
  for (size_t i = 0; i < 256; ++i) h[i] = part[0][i] + part[1][i] + part[2][i] + part[3][i];
  return h;
}

inline void SetBit(uint8_t* row, int32_t x, bool on) {
  const uint8_t mask = uint8_t(0x80 >> (x & 7));
  if (on) row[x >> 3] |= mask;
  else row[x >> 3] &= uint8_t(~mask);
}

}  // namespace

OtsuResult CPageImage::TrimmedOtsu(const uint32_t histogram[256]) {
  int lo, hi;
  TrimBounds(histogram, lo, hi);
  int T = lo;
  if (lo < hi) {
    double best = Variance(histogram, lo, lo, hi - 1);
    for (int t = lo + 1; t < hi; ++t) {
      const double v = Variance(histogram, lo, t, hi - 1);
      if (v > best) best = v, T = t;
    }
  }
  double e = 1, d = 1;
  for (int i = 0; i < 256; ++i) (i < T ? e : d) += histogram[i];
  return {T, std::min(d, e) / (d + e)};
}

int CPageImage::Binarize() {
  if (bitsPerPixel == 8) BinarizeGray();
  else if (bitsPerPixel == 24) BinarizeColor();
  return 1;
}

int CPageImage::BinarizeGray() { return BinarizeGrayRect(0, 0, width - 1, height - 1); }

int CPageImage::BinarizeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bitsPerPixel == 8) BinarizeGrayRect(left, top, right, bottom);
  else if (bitsPerPixel == 24) BinarizeColorRect(left, top, right, bottom);
  return 1;
}

int CPageImage::BinarizeWithFrame(PlaneRect* frame) {
  if (frame) *frame = {0, 0, 0, 0};
  if (bitsPerPixel == 8) BinarizeGray();
  else if (bitsPerPixel == 24) DetectColorFrame(frame);
  return 1;
}

int CPageImage::BinarizeRectWithFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, PlaneRect* frame) {
  if (frame) *frame = {0, 0, 0, 0};
  if (bitsPerPixel == 8) BinarizeGrayRect(left, top, right, bottom);
  else if (bitsPerPixel == 24) DetectColorFrame(frame);
  return 1;
}

int CPageImage::BinarizeGrayRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bitsPerPixel != 8 || !EnsurePlane()) return 0;
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, width - 1), bottom = std::min(bottom, height - 1);
  if (right < left || bottom < top) return 1;
  PageDib page;
  LockedBlock out(plane);
  if (!page.Open(dib) || !out) return 0;
  const Histogram h = GreyHistogram(page, left, top, right, bottom);
  int T = 0;
  double best = std::max(0.0, Variance(h.data(), 0, 0, 255));
  for (int t = 1; t < 256; ++t) {
    const double v = std::max(0.0, Variance(h.data(), 0, t, 255));
    if (v > best) best = v, T = t;
  }
  bool grainy;
  T = SoundThreshold(h.data(), T, grainy);
  const size_t rowBytes = PlaneRowBytes();
  const int32_t firstByte = left / 8, lastByte = right / 8;
  // Whole bytes are set, their pixels outside the rectangle included; a pixel past the DIB's row
  // is paper. Bytes whose eight pixels all lie in the row are packed from a table.
  std::array<uint8_t, 256> ink{};
  for (int v = 0; v <= std::min(T, 255); ++v) ink[size_t(v)] = 1;
  const int32_t lastWhole = std::min(lastByte, int32_t(page.stride / 8) - 1);
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = page.Row(y);
    uint8_t* o = out.get() + size_t(y) * rowBytes;
    int32_t b = firstByte;
    for (; b <= lastWhole; ++b) {
      const uint8_t* p = row + size_t(b) * 8;
      o[b] = uint8_t(ink[p[0]] << 7 | ink[p[1]] << 6 | ink[p[2]] << 5 | ink[p[3]] << 4 | ink[p[4]] << 3 |
                     ink[p[5]] << 2 | ink[p[6]] << 1 | ink[p[7]]);
    }
    for (; b <= lastByte; ++b) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) {
        const size_t x = size_t(b) * 8 + size_t(k);
        if (x < page.stride && row[x] <= T) v = uint8_t(v | (0x80 >> k));
      }
      o[b] = v;
    }
  }
  if (grainy) ClearSpecks(out.get(), rowBytes, width, height, left, top, right, bottom);
  return 1;
}

int CPageImage::BinarizeColor() {
  if (bitsPerPixel != 24 || !EnsurePlane()) return 0;
  PageDib page;
  LockedBlock out(plane);
  if (!page.Open(dib) || !out) return 0;
  Histogram h[3]{};
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = page.Row(y);
    for (int32_t x = 0; x < width; ++x, p += 3) ++h[0][p[0]], ++h[1][p[1]], ++h[2][p[2]];
  }
  OtsuResult r[3];
  double share[3];
  bool grainy[3]{};
  for (int c = 0; c < 3; ++c) {
    r[c] = TrimmedOtsu(h[c].data());
    // Ink is value < T here; the sound rule speaks of value <= t.
    if (r[c].threshold > 0) {
      r[c].threshold = SoundThreshold(h[c].data(), r[c].threshold - 1, grainy[c]) + 1;
      if (grainy[c]) {
        double e = 1, d = 1;
        for (int i = 0; i < 256; ++i) (i < r[c].threshold ? e : d) += h[c][i];
        r[c].share = std::min(d, e) / (d + e);
      }
    }
    share[c] = r[c].share;
  }
  bool inWindow;
  const int c = ChooseChannel(share, inWindow);
  const int T = r[c].threshold;
  uint64_t below = 0, rest = 0;
  for (int i = 0; i < 256; ++i) (i < T ? below : rest) += h[c][i];
  const bool inverted = rest < below;
  const size_t rowBytes = PlaneRowBytes();
  const int32_t groups = width / 8;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = page.Row(y) + c;
    uint8_t* o = out.get() + size_t(y) * rowBytes;
    for (int32_t b = 0; b < groups; ++b) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k, p += 3)
        if ((p[0] < T) != inverted) v = uint8_t(v | (0x80 >> k));
      o[b] = v;
    }
  }
  if (grainy[c] && !inverted && groups > 0) ClearSpecks(out.get(), rowBytes, width, height, 0, 0, groups * 8 - 1, height - 1);
  return inWindow ? 1 : 0;
}

void CPageImage::BinarizeColorRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bitsPerPixel != 24 || right - left < 10 || bottom - top < 10 || !EnsurePlane()) return;
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, width - 1), bottom = std::min(bottom, height - 1);
  if (right < left || bottom < top) return;
  PageDib page;
  LockedBlock out(plane);
  if (!page.Open(dib) || !out) return;
  Histogram h[3]{};
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* p = page.Row(y) + size_t(left) * 3;
    for (int32_t x = left; x <= right; ++x, p += 3) ++h[0][p[0]], ++h[1][p[1]], ++h[2][p[2]];
  }
  // One variance table for the three channels, zeroed once: the zero rule below reads what
  // the channels of this call left in it.
  std::array<double, 256> variance{};
  int T[3];
  double share[3];
  bool grainy[3]{};
  for (int c = 0; c < 3; ++c) {
    int lo, hi;
    TrimBounds(h[c].data(), lo, hi);
    int best = lo;
    if (lo <= hi) {
      variance[size_t(lo)] = Variance(h[c].data(), lo, lo, hi);
      for (int t = lo + 1; t <= hi; ++t) {
        variance[size_t(t)] = Variance(h[c].data(), lo, t, hi);
        if (variance[size_t(t)] > variance[size_t(best)]) best = t;
      }
    }
    if (best == 0) {
      int i = 0;
      while (i <= 254 && variance[size_t(i)] == 0) ++i;
      best = i > 0 ? (i - 1) / 2 : 0;
    }
    best = SoundThreshold(h[c].data(), best, grainy[c]);
    T[c] = best;
    double e = 1, d = 1;
    for (int i = 0; i < 256; ++i) (i <= best ? e : d) += h[c][i];
    share[c] = std::min(d, e) / (d + e);
  }
  bool inWindow;
  const int c = ChooseChannel(share, inWindow);
  uint64_t low = 0, high = 0;
  for (int i = 0; i < 256; ++i) (i <= T[c] ? low : high) += h[c][i];
  const bool inverted = high < low;
  const size_t rowBytes = PlaneRowBytes();
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* p = page.Row(y) + size_t(left) * 3 + c;
    uint8_t* o = out.get() + size_t(y) * rowBytes;
    for (int32_t x = left; x <= right; ++x, p += 3) SetBit(o, x, (p[0] <= T[c]) != inverted);
  }
  if (grainy[c] && !inverted) ClearSpecks(out.get(), rowBytes, width, height, left, top, right, bottom);
}

}  // namespace area
