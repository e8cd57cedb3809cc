// First-generation card layout. The head photo is looked for among the long-stroke components;
// the text area right of it is binarised against a local threshold map and its characters are
// merged into line boxes.
#include "FirstLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>

namespace zdv {
namespace {

// Once this many components carry a label the scan stops. The boxes collected up to then are still
// searched, and pixels never reached keep label 0.
constexpr int kMaxPhotoLabels = 8190;
constexpr int kMaxPhotoBoxes = 1000;

// Both ends are inclusive, hence the + 1 in w() and h(). count holds ink pixels in the line finder
// but the label number in FindPhoto. removed only marks a box, so indices stay valid until Compact
// runs.
struct Box {
  int x0, x1, y0, y1;
  int count = 0;
  bool removed = false;
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

// Averages the size of character-like components, then keeps everything near that average for the
// skew estimate. If none qualifies, 25 by 35 stands in, which keeps widths from 3 to 37 and
// heights from 8 to 52. The second loop runs over all components, so a piece too small for the
// average can still be kept.
std::vector<ComponentBox> SkewComponents(const std::vector<ComponentBox>& comps) {
  double sw = 0, sh = 0;
  int n = 0;
  for (const ComponentBox& c : comps)
    if (c.width() >= 6 && c.width() <= 79 && c.height() >= 11 && c.height() <= 79) {
      sw += c.width();
      sh += c.height();
      ++n;
    }
  const double mw = n ? sw / n : 25, mh = n ? sh / n : 35;
  std::vector<ComponentBox> kept;
  for (const ComponentBox& c : comps) {
    const double rw = c.width() / mw, rh = c.height() / mh;
    if (rw > 0.1 && rw < 1.5 && rh > 0.2 && rh < 1.5) kept.push_back(c);
  }
  return kept;
}

// Photo search on a copy of the work image. Boxes are relative to the text rectangle R.
bool FindPhoto(GreyImage& copy, const Rect& R, int T, Rect& photo, Rect& text) {
  const int w = R.x1 - R.x0 + 1, h = R.y1 - R.y0 + 1;
  if (w <= 0 || h <= 0) return false;
  std::vector<uint8_t> b(static_cast<size_t>(w) * h, 0);
  auto at = [&](int x, int y) -> uint8_t& { return b[static_cast<size_t>(y) * w + x]; };
  // A dark threshold is lowered by a twentieth, so T = 100 compares against 95, while T = 128 or
  // more is used as it is.
  const int limit = T >= 128 ? T : T * 19 / 20;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x, y) = copy.at(R.x0 + x, R.y0 + y) < limit;
  // Long strokes only: a pixel stays when its horizontal or vertical run exceeds 30.
  std::vector<int> hr(b.size(), 0), vr(b.size(), 0);
  // Each pixel receives the full length of the run it belongs to, not its position in it, so the
  // test below keeps or drops a stroke whole.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      if (!at(x, y)) {
        ++x;
        continue;
      }
      int e = x;
      while (e < w && at(e, y)) ++e;
      for (int k = x; k < e; ++k) hr[static_cast<size_t>(y) * w + k] = e - x;
      x = e;
    }
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h;) {
      if (!at(x, y)) {
        ++y;
        continue;
      }
      int e = y;
      while (e < h && at(x, e)) ++e;
      for (int k = y; k < e; ++k) vr[static_cast<size_t>(k) * w + x] = e - y;
      y = e;
    }
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i] && hr[i] <= 30 && vr[i] <= 30) b[i] = 0;
  // Majority of three along the row, done in place: the left neighbour is already smoothed. 1 0 1
  // 0 1 therefore becomes all ones, where a separate output would clear the middle pixel. A
  // vertical stroke one pixel wide disappears, one two pixels wide survives.
  for (int y = 0; y < h; ++y)
    for (int x = 1; x + 1 < w; ++x) at(x, y) = (at(x - 1, y) + at(x, y) + at(x + 1, y)) >= 2;
  // 8-connected labels; boxes numbered as met column by column from the lowest row.
  std::vector<int> label(b.size(), 0);
  std::vector<Box> boxes;
  int labels = 0;
  bool exhausted = false;
  std::vector<std::pair<int, int>> stack;
  // Going column by column numbers the boxes by their leftmost column, so the searches below,
  // which stop at the first match, prefer the leftmost candidate.
  for (int x = 0; x < w && !exhausted; ++x) {
    for (int y = 0; y < h; ++y) {
      if (!at(x, y) || label[static_cast<size_t>(y) * w + x]) continue;
      if (labels >= kMaxPhotoLabels) {
        exhausted = true;
        break;
      }
      ++labels;
      Box box{x, x, y, y};
      stack.assign(1, {x, y});
      // The label is set when a pixel is pushed, not when it is popped, so no pixel enters the
      // stack twice. The explicit stack also avoids deep recursion on large components.
      label[static_cast<size_t>(y) * w + x] = labels;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        ++box.count;
        box.x0 = std::min(box.x0, cx);
        box.x1 = std::max(box.x1, cx);
        box.y0 = std::min(box.y0, cy);
        box.y1 = std::max(box.y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t i = static_cast<size_t>(ny) * w + nx;
            if (b[i] && !label[i]) {
              label[i] = labels;
              stack.emplace_back(nx, ny);
            }
          }
      }
      // Small components keep their label but get no box, so they can neither be the photo nor be
      // painted out.
      if ((box.x1 - box.x0 > 40 || box.y1 - box.y0 > 40) &&
          static_cast<int>(boxes.size()) < kMaxPhotoBoxes) {
        box.count = labels;  // remembers the label for painting
        boxes.push_back(box);
      }
    }
  }
  const int g = std::min(h / 3, 250);
  // Two places are accepted: the right half at low y, which is where the photo lies on a card
  // turned by 180 degrees, and the left third beyond g. LayoutFirstGeneration tells the two apart
  // afterwards and turns the card.
  auto placed = [&](const Box& bx) {
    return (bx.x0 > w / 2 && bx.y0 >= 16 && bx.y0 <= h / 4 - 1) || (bx.x0 < w / 3 && bx.y0 > g);
  };
  int found = -1;
  for (size_t i = 0; i < boxes.size() && found < 0; ++i) {
    const Box& bx = boxes[i];
    if (bx.h() >= 300 && bx.h() <= 400 && bx.w() >= 200 && bx.w() <= 350 && placed(bx))
      found = static_cast<int>(i);
  }
  // Oversized components such as frames are painted white in the copy, so that they don't
  // interrupt the white runs measured below. Only pixels with the component's own label change;
  // other ink inside its box stays. A box within the photo size limits is never large enough to be
  // painted.
  for (const Box& bx : boxes) {
    if (bx.h() > 400 || (bx.w() > 500 && bx.h() > 70)) {
      for (int y = bx.y0; y <= bx.y1; ++y)
        for (int x = bx.x0; x <= bx.x1; ++x)
          if (label[static_cast<size_t>(y) * w + x] == bx.count) copy.at(R.x0 + x, R.y0 + y) = 255;
    }
  }
  // Looser size limits, tried only when the first search found nothing.
  for (size_t i = 1; i < boxes.size() && found < 0; ++i) {
    const Box& bx = boxes[i];
    if (bx.h() >= 150 && bx.h() <= 399 && bx.w() >= 180 && bx.w() <= 349 && placed(bx))
      found = static_cast<int>(i);
  }
  // Without a match photo keeps the caller's value, and the caller recognises this by its zero
  // extent.
  if (found >= 0) {
    const Box& bx = boxes[found];
    photo = Rect{bx.x0 + R.x0, bx.x1 + R.x0, bx.y0 + R.y0, bx.y1 + R.y0};
  }
  // Edges of the text area: columns and rows with a long white run.
  auto whiteColumn = [&](int x, int y0, int y1) {
    int best = 0, run = 0;
    for (int y = y0; y <= y1; ++y) {
      run = copy.at(x, y) == 255 ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  auto whiteRow = [&](int y, int x0, int x1) {
    int best = 0, run = 0;
    for (int x = x0; x <= x1; ++x) {
      run = copy.at(x, y) == 255 ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  // Each edge search starts a third of the way in and moves outward, stopping at the first long
  // white run; without one the edge of R stays. With columns 0 to 899 the right edge is sought
  // from 599 to 898. As each search stays in its own outer third, opposite edges can't cross.
  Rect t = R;
  for (int x = R.x1 - w / 3; x <= R.x1 - 1; ++x)
    if (x >= 0 && whiteColumn(x, R.y0, R.y1) >= h / 3) {
      t.x1 = x;
      break;
    }
  for (int x = R.x0 + w / 3; x >= R.x0 + 1; --x)
    if (whiteColumn(x, R.y0, R.y1) >= h / 3) {
      t.x0 = x;
      break;
    }
  // The columns must be settled first, because the row searches measure only between the new x0
  // and x1 and need a white run of a third of that width.
  const int nw = t.x1 - t.x0 + 1;
  for (int y = R.y1 - h / 3; y <= R.y1 - 1; ++y)
    if (y >= 0 && whiteRow(y, t.x0, t.x1) >= nw / 3) {
      t.y1 = y;
      break;
    }
  for (int y = R.y0 + h / 3; y >= R.y0 + 1; --y)
    if (whiteRow(y, t.x0, t.x1) >= nw / 3) {
      t.y0 = y;
      break;
    }
  text = t;
  return true;
}

}  // namespace

// Spreads one threshold per 16 by 16 block, placed at offset 8,8 in its block, over a w by h map.
// Pixels outside the grid of centres keep 255, and a centre list that is too short gives a map of
// 255 throughout.
std::vector<int> ThresholdMapFromCentres(const std::vector<int>& centre, int bw, int bh, int w,
                                         int h) {
  std::vector<int> map(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), 255);
  if (centre.size() < static_cast<size_t>(std::max(bw, 0)) * std::max(bh, 0)) return map;
  if (h >= 32 && bw >= 1 && bh >= 1) {
    // Between neighbouring block centres: down the sides of each square, then across.
    for (int by = 0; by < bh; ++by)
      for (int bx = 0; bx < bw; ++bx) {
        // In the last block row or column the neighbour is the block itself, and rows or cols
        // drops to 1, so only the centre line is written there. With three blocks across, columns
        // 8 to 40 are filled.
        const int by1 = std::min(by + 1, bh - 1), bx1 = std::min(bx + 1, bw - 1);
        const int tl = centre[static_cast<size_t>(by) * bw + bx];
        const int tr = centre[static_cast<size_t>(by) * bw + bx1];
        const int bl = centre[static_cast<size_t>(by1) * bw + bx];
        const int br = centre[static_cast<size_t>(by1) * bw + bx1];
        const int rows = by1 > by ? 16 : 1, cols = bx1 > bx ? 16 : 1;
        for (int r = 0; r < rows; ++r) {
          // Down the two sides of the square, then across it by repeated halving: the middle
          // column first, then the quarters, the eighths and the odd columns, each the mean of
          // its two neighbours rounded up.
          int across[17];
          // Linear step down the side, rounded to nearest: tl = 100, bl = 120 and r = 4 give (1200
          // + 480 + 8) / 16 = 105.
          across[0] = ((16 - r) * tl + r * bl + 8) / 16;
          across[16] = ((16 - r) * tr + r * br + 8) / 16;
          // Rounding up at every halving makes this differ from direct interpolation. Ends of 100
          // and 103 give 102 at column 8, then 101 at columns 4, 2 and 1, where a straight line
          // would still round to 100 at column 1.
          for (int step = 16; step > 1; step /= 2) {
            const int half = step / 2;
            for (int c = half; c < 16; c += step)
              across[c] = (across[c - half] + across[c + half] + 1) / 2;
          }
          // Column 16 is left out because it is column 0 of the next square.
          for (int c = 0; c < cols; ++c) {
            const int y = by * 16 + 8 + r, x = bx * 16 + 8 + c;
            if (x >= w || y >= h) continue;
            map[static_cast<size_t>(y) * w + x] = across[c];
          }
        }
      }
  } else {
    // With fewer than 32 rows there is no second block row to interpolate towards, so just the
    // centre pixels are set and the rest stays 255.
    for (int by = 0; by < bh; ++by)
      for (int bx = 0; bx < bw; ++bx) {
        const int y = by * 16 + 8, x = bx * 16 + 8;
        if (x < w && y < h) map[static_cast<size_t>(y) * w + x] = centre[static_cast<size_t>(by) * bw + bx];
      }
  }
  return map;
}

namespace {

// One-bit image of the text area against a map of local thresholds.
bool BinariseTextArea(const GreyImage& work, const Rect& t, int d, std::vector<uint8_t>& bits,
                      int& w, int& h) {
  // w and h are outputs: the bit image has this size, and the boxes found in it are relative to
  // the corner of t.
  w = t.x1 - t.x0 + 1;
  h = t.y1 - t.y0 + 1;
  if (w <= 0 || h <= 0) return false;
  std::vector<int> g(static_cast<size_t>(w) * h), s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[static_cast<size_t>(y) * w + x] = work.at(t.x0 + x, t.y0 + y);
  // Smoothing with weights that add up to 16, hence the shift by 4. It reads g and writes s so
  // that no result feeds the next one, and the outermost pixels keep their grey value. Both the
  // block thresholds and the final comparison use s.
  s = g;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      auto p = [&](int dx, int dy) { return g[static_cast<size_t>(y + dy) * w + x + dx]; };
      s[static_cast<size_t>(y) * w + x] =
          (p(-1, -1) + 2 * p(0, -1) + p(1, -1) + 2 * p(-1, 0) + 4 * p(0, 0) + 2 * p(1, 0) +
           p(-1, 1) + 2 * p(0, 1) + p(1, 1)) >> 4;
    }
  const int bw = w / 16, bh = h / 16;
  std::vector<int> centre(static_cast<size_t>(std::max(bw, 0)) * std::max(bh, 0), 255);
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      // Grey values are halved to fit 128 bins; the result is doubled again when the centre is
      // stored.
      int hist[128] = {};
      long sum0 = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const int v = s[static_cast<size_t>(by * 16 + y) * w + bx * 16 + x] >> 1;
          ++hist[v];
          sum0 += v;
        }
      int C[129] = {};
      long S[129] = {};
      // C[k] counts the block's pixels at or above k and S[k] adds up their values. The extra
      // entry 128 stays zero and starts the sums.
      for (int k = 127; k >= 0; --k) {
        C[k] = C[k + 1] + hist[k];
        S[k] = S[k + 1] + static_cast<long>(k) * hist[k];
      }
      // Candidate splits leave 54 to 203 of the 256 pixels on the bright side, so neither divisor
      // below can be zero. In a flat block of halved value 100 the count falls from 256 to 0 at k
      // = 101, no candidate exists, and the threshold becomes 202.
      int k = 0;
      while (k < 128 && C[k] > 203) ++k;
      double best = -1;
      int bestK = k;
      for (; k < 128 && C[k] > 53; ++k) {
        const double a = static_cast<double>(S[k]), rest = static_cast<double>(sum0 - S[k]);
        // With the block's total fixed, maximising this sum maximises the variance between the two
        // classes, which is Otsu's criterion. On a tie the lowest k wins.
        const double v = a * a / C[k] + rest * rest / (256 - C[k]);
        if (v > best) {
          best = v;
          bestK = k;
        }
      }
      centre[static_cast<size_t>(by) * bw + bx] = 2 * bestK;
    }
  const std::vector<int> map = ThresholdMapFromCentres(centre, bw, bh, w, h);
  const size_t stride = picturefiles::BmpStride(w, 1);
  bits.assign(stride * h, 0);
  // The first and last eight rows are never marked as ink. Bits are packed with the leftmost pixel
  // in the highest bit, in rows of the bitmap stride, and TrimA and TrimB rely on that layout.
  for (int y = 8; y < h - 8; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // The margin d keeps paper from becoming ink: in a flat block of grey 200 with threshold
      // 202, a margin of 5 asks for values below 197.
      if (s[i] < map[i] - d) bits[y * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  return true;
}

// Since ends are inclusive the difference is one less than the number of shared rows: by = 0 needs
// two shared rows, by = 5 needs seven, and by = -1 accepts one.
bool RowsOverlap(const Box& a, const Box& b, int by = 0) {
  return std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > by;
}
bool ColsOverlap(const Box& a, const Box& b, int by = 0) {
  return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > by;
}
bool Inside(const Box& a, const Box& b) {  // a within b
  return a.x0 >= b.x0 && a.x1 <= b.x1 && a.y0 >= b.y0 && a.y1 <= b.y1;
}
// a grows to the union and takes over b's ink count, while b is merely marked. The caller has to
// compact the list or skip marked boxes itself.
void Absorb(Box& a, Box& b) {
  a.x0 = std::min(a.x0, b.x0);
  a.x1 = std::max(a.x1, b.x1);
  a.y0 = std::min(a.y0, b.y0);
  a.y1 = std::max(a.y1, b.y1);
  a.count += b.count;
  b.removed = true;
}

// Shifts the remaining boxes, so references and indices taken before the call are no longer valid.
// The merge loops therefore start over after each merge.
void Compact(std::vector<Box>& boxes) {
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.removed; }),
              boxes.end());
}

// Repeats until no pair qualifies; each merge removes a box, so it ends. A box inside another is
// always merged. Boxes that merely overlap are merged unless both are large, at least 2.5 times
// the average in width or height, which keeps two separate big blocks apart.
void MergeContained(std::vector<Box>& boxes, double aw, double ah) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < boxes.size() && !merged; ++i)
      for (size_t j = 0; j < boxes.size() && !merged; ++j) {
        if (i == j) continue;
        Box &a = boxes[i], &b = boxes[j];
        const bool largeA = a.w() >= 2.5 * aw || a.h() >= 2.5 * ah;
        const bool largeB = b.w() >= 2.5 * aw || b.h() >= 2.5 * ah;
        if (Inside(b, a) || (RowsOverlap(a, b, -1) && ColsOverlap(a, b, -1) && !(largeA && largeB) &&
                             std::min(a.x1, b.x1) >= std::max(a.x0, b.x0) &&
                             std::min(a.y1, b.y1) >= std::max(a.y0, b.y0))) {
          Absorb(a, b);
          Compact(boxes);
          merged = true;
        }
      }
  }
}

// Positive for separate intervals, zero or negative when they share a coordinate. 10..20 and
// 25..30 give 5, and directly adjacent 10..20 and 21..30 give 1.
int Gap(int a0, int a1, int b0, int b1) { return std::max(a0, b0) - std::min(a1, b1); }

// Merges boxes into lines: rows (byRows) or columns; t is the widest union allowed.
void MergeLines(std::vector<Box>& boxes, bool byRows) {
  // The permitted line thickness grows from pass to pass, so tight lines form before looser unions
  // are tried. The tolerance for a third box sticking out of the union also grows with the passes.
  static const int kT[] = {40, 50, 70, 80, 90};
  static const int kTolerance[] = {0, 0, 4, 5, 6};
  for (int ti = 0; ti < 5; ++ti) {
    const int t = kT[ti], tol = kTolerance[ti];
    bool merged = true;
    while (merged) {
      merged = false;
      for (size_t i = 0; i < boxes.size() && !merged; ++i)
        for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
          const Box &a = boxes[i], &b = boxes[j];
          const bool overlap = byRows ? std::min(a.y1, b.y1) >= std::max(a.y0, b.y0)
                                      : std::min(a.x1, b.x1) >= std::max(a.x0, b.x0);
          if (!overlap) continue;
          Box u = a;
          u.x0 = std::min(a.x0, b.x0);
          u.x1 = std::max(a.x1, b.x1);
          u.y0 = std::min(a.y0, b.y0);
          u.y1 = std::max(a.y1, b.y1);
          const int span = byRows ? u.h() : u.w();
          if (span > t + 1) continue;
          bool refused = false;
          // A third box touching the union vetoes it when it sticks out across the line direction,
          // as the union would then cut through another line. In the first pass a union of rows
          // 100 to 135 is refused if a box at rows 130 to 160 touches it.
          for (size_t k = 0; k < boxes.size() && !refused; ++k) {
            if (k == i || k == j) continue;
            const Box& c = boxes[k];
            if (std::min(c.x1, u.x1) < std::max(c.x0, u.x0) || std::min(c.y1, u.y1) < std::max(c.y0, u.y0))
              continue;
            if (byRows ? (c.y0 < u.y0 - tol || c.y1 > u.y1 + tol) : (c.x0 < u.x0 - tol || c.x1 > u.x1 + tol))
              refused = true;
            // From the third pass on, a touching box that already looks like a line of its own
            // also vetoes the union: by rows, one 36 high and more than 81 wide does.
            if (ti >= 2 && (byRows ? (c.h() > 18 && 9 * c.h() < 4 * c.w())
                                   : (c.w() > 18 && 5 * c.w() < 2 * c.h())))
              refused = true;
          }
          if (refused) continue;
          Absorb(boxes[i], boxes[j]);
          Compact(boxes);
          merged = true;
        }
    }
  }
}

// Squared distance between the nearest edges, zero when the boxes overlap in both directions. The
// limits it is compared with are squares too.
int64_t Distance2(const Box& a, const Box& b) {
  const int dx = std::max(0, Gap(a.x0, a.x1, b.x0, b.x1));
  const int dy = std::max(0, Gap(a.y0, a.y1, b.y0, b.y1));
  return static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
}

// Turns ink components into line boxes: unlikely components go first, then pieces are merged into
// characters using the average size and gap, specks are attached, and lines are built both by rows
// and by columns, with one of the two results kept. An empty result counts as success; failed
// labelling or more than 100 boxes gives false.
bool BlockFinder(const std::vector<uint8_t>& bits, int w, int h, std::vector<Box>& out) {
  std::vector<ComponentBox> comps;
  if (!FindComponentsBits(bits.data(), w, h, comps)) return false;
  std::vector<Box> boxes;
  for (const ComponentBox& c : comps) boxes.push_back(Box{c.x0, c.x1, c.y0, c.y1, c.count});
  const size_t n = boxes.size();
  for (size_t i = 0; i < n; ++i) {
    Box& b = boxes[i];
    const int bw = b.w(), bh = b.h();
    if ((bw > w / 2 && (bh > h / 2 || i + 10 >= n)) || (bw > 100 && bh > 115)) b.removed = true;
    if (b.count <= 1) b.removed = true;
    // Long thin strokes close to an edge are treated as borders, not as text.
    if ((bw > 10 * bh && bh <= 19 && (b.y0 < 20 || b.y1 >= h - 20)) ||
        (bh > 3 * bw && bh > 50 && (b.x0 < 20 || b.x1 >= w - 20)))
      b.removed = true;
    if (b.removed) continue;
    const bool examine = (b.x1 < w - 5 || bh < 30 || bw < 150) && (bh < 80 || bw < 180) &&
                         bw <= 200 && (bw < 150 || bh > 50);
    if (!examine) {
      b.removed = true;
      continue;
    }
    if ((bh <= 24 && bw > 340) || (bh <= 39 && bw > 500) || (bw <= 24 && bh > 150)) {
      b.removed = true;
      continue;
    }
    const int small = std::min(bw, bh), large = std::max(bw, bh);
    const double density = static_cast<double>(b.count) / (static_cast<double>(bw) * bh);
    // Bulky components are dropped, and densely inked ones take everything inside them along. A
    // box 120 wide and 110 high with 8000 ink pixels has density 8000 / 13200, about 0.61, and
    // goes together with its contents.
    if (small > 130 || (large > 150 && small > 100) || (small > 100 && density > 0.55)) {
      b.removed = true;
      if (density > 0.55)
        for (Box& o : boxes)
          if (&o != &b && Inside(o, b)) o.removed = true;
    }
  }
  // Boxes hugging a side are dropped within 20 pixels, and those near a corner within 30 pixels of
  // both sides.
  for (Box& b : boxes) {
    if (b.x0 >= w - 20 || b.x1 <= 20 || b.y0 >= h - 20 || b.y1 <= 20) b.removed = true;
    const bool nearSide = b.x0 < 30 || b.x1 >= w - 30, nearEnd = b.y0 < 30 || b.y1 >= h - 30;
    if (nearSide && nearEnd) b.removed = true;
  }
  Compact(boxes);
  // Leaving here also protects the averages below from a division by zero.
  if (boxes.empty()) {
    out.clear();
    return true;
  }
  double aw = 0, ah = 0;
  for (const Box& b : boxes) {
    aw += b.w();
    ah += b.h();
  }
  aw = static_cast<int>(aw / boxes.size());
  ah = static_cast<int>(ah / boxes.size());
  double gx = 0, gy = 0;
  int ngx = 0, ngy = 0;
  // For each box the nearest neighbour to the side and along y is sought. A gap counts only if it
  // is smaller than the average box, so column spacing doesn't inflate the mean; a box without a
  // neighbour keeps the maximum value and drops out the same way.
  for (const Box& a : boxes) {
    int bestX = std::numeric_limits<int>::max(), bestY = bestX;
    for (const Box& b : boxes) {
      if (&a == &b) continue;
      if (RowsOverlap(a, b, 5)) {
        const int g = Gap(a.x0, a.x1, b.x0, b.x1);
        if (g > 0) bestX = std::min(bestX, g);
      }
      if (ColsOverlap(a, b, 5)) {
        const int g = Gap(a.y0, a.y1, b.y0, b.y1);
        if (g > 0) bestY = std::min(bestY, g);
      }
    }
    if (bestX < aw) {
      gx += bestX;
      ++ngx;
    }
    if (bestY < ah) {
      gy += bestY;
      ++ngy;
    }
  }
  gx = ngx ? gx / ngx : 0;
  gy = ngy ? gy / ngy : 0;
  MergeContained(boxes, aw, ah);
  // Joins the parts of one character lying side by side. With an average width of 30 and a mean
  // gap of 10, both parts must be narrower than 36, the union narrower than 45 and the gap below
  // 8. The limit on the union stops whole characters from chaining together.
  if (aw > 0 && gx > 0) {
    bool merged = true;
    while (merged) {
      merged = false;
      for (size_t i = 0; i < boxes.size() && !merged; ++i)
        for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
          Box &a = boxes[i], &b = boxes[j];
          if (!RowsOverlap(a, b, 5)) continue;
          const int unionW = std::max(a.x1, b.x1) - std::min(a.x0, b.x0) + 1;
          if (a.w() >= 1.2 * aw || b.w() >= 1.2 * aw || unionW >= 1.5 * aw ||
              Gap(a.x0, a.x1, b.x0, b.x1) >= 0.8 * gx)
            continue;
          Absorb(a, b);
          Compact(boxes);
          merged = true;
        }
    }
    // The widened boxes may now cover others, so containment is settled again before the heights
    // are compared.
    MergeContained(boxes, aw, ah);
  }
  if (ah > 0 && gy > 0) {
    bool merged = true;
    while (merged) {
      merged = false;
      for (size_t i = 0; i < boxes.size() && !merged; ++i)
        for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
          Box &a = boxes[i], &b = boxes[j];
          if (!ColsOverlap(a, b, 5)) continue;
          const int unionH = std::max(a.y1, b.y1) - std::min(a.y0, b.y0) + 1;
          if (a.h() >= 1.2 * ah || b.h() >= 1.2 * ah || unionH >= 1.3 * ah ||
              Gap(a.y0, a.y1, b.y0, b.y1) >= 0.8 * gy)
            continue;
          Absorb(a, b);
          Compact(boxes);
          merged = true;
        }
    }
    MergeContained(boxes, aw, ah);
  }
  auto isSmall = [](const Box& b, int large, int small) {
    return std::max(b.w(), b.h()) <= large && std::min(b.w(), b.h()) <= small;
  };
  // A speck joins the nearest larger box up to 9 pixels away (81 squared). A tiny one at least 100
  // pixels from any larger box is dropped, and those in between stay as they are. Marked boxes are
  // skipped and removed only after the loop, as compacting inside it would disturb the iteration.
  for (Box& s : boxes) {
    if (s.removed || !isSmall(s, 15, 8)) continue;
    int best = -1;
    int64_t bestD = std::numeric_limits<int64_t>::max();
    for (size_t k = 0; k < boxes.size(); ++k) {
      const Box& o = boxes[k];
      if (&o == &s || o.removed || isSmall(o, 15, 8)) continue;
      const int64_t d = Distance2(s, o);
      if (d <= bestD) {
        bestD = d;
        best = static_cast<int>(k);
      }
    }
    if (best >= 0 && bestD <= 81) Absorb(boxes[best], s);
    else if (bestD >= 10000 && std::max(s.w(), s.h()) < 10 && std::min(s.w(), s.h()) < 7)
      s.removed = true;
  }
  Compact(boxes);
  const bool smallExtent = [&] {
    int x0 = w, x1 = 0, y0 = h, y1 = 0;
    for (const Box& b : boxes) {
      x0 = std::min(x0, b.x0);
      x1 = std::max(x1, b.x1);
      y0 = std::min(y0, b.y0);
      y1 = std::max(y1, b.y1);
    }
    const int ew = x1 - x0 + 1, eh = y1 - y0 + 1;
    return ew < 300 && eh < 300 && 3 * ew < 4 * eh && 3 * eh < 4 * ew;
  }();
  // Both directions work on their own copy, since merging destroys the character boxes the other
  // one needs.
  std::vector<Box> a = boxes, b = boxes;
  MergeLines(a, true);
  MergeLines(b, false);
  bool bigInB = false;
  for (const Box& x : b) bigInB |= x.w() >= 141 && x.h() >= 141;
  const int factor = smallExtent ? 3 : 4;
  // Columns win only if they need clearly fewer lines and none of them is a block of 141 pixels or
  // more both ways. Normally 10 row lines against 8 columns suffice (40 >= 40) but 9 don't; for a
  // small, roughly square extent the factor 3 asks for 14.
  boxes = (!bigInB && factor * static_cast<int>(a.size()) >= 5 * static_cast<int>(b.size())) ? b : a;
  for (Box& s : boxes) {
    if (s.removed || !isSmall(s, 17, 16)) continue;
    int best = -1;
    int64_t d1 = std::numeric_limits<int64_t>::max(), d2 = d1;
    for (size_t k = 0; k < boxes.size(); ++k) {
      const Box& o = boxes[k];
      if (&o == &s || o.removed) continue;
      const int64_t d = Distance2(s, o);
      if (d <= d1) {
        d2 = d1;
        d1 = d;
        best = static_cast<int>(k);
      } else if (d < d2) {
        d2 = d;
      }
    }
    // A leftover speck joins a line only when the choice is clear: the nearest box is about 7
    // pixels away at most and the second nearest more than 20.
    if (best >= 0 && d1 < 50 && d2 > 400) Absorb(boxes[best], s);
  }
  Compact(boxes);
  if (boxes.size() > 100) return false;
  out = boxes;
  return true;
}

// Joins neighbouring pieces of a line and drops boxes covered by others. Boxes are only marked
// here, so the caller must skip removed ones. Boxes higher than 200 take no part.
void CleanLineBoxes(std::vector<Box>& boxes) {
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = 0; j < boxes.size(); ++j) {
      if (i == j) continue;
      Box &a = boxes[i], &b = boxes[j];
      if (a.removed || b.removed || a.h() > 200 || b.h() > 200) continue;
      // Pieces belong to one line if they share rows, their upper or lower edges differ by less
      // than 5 and at most 30 pixels lie between them.
      if (RowsOverlap(a, b) && (std::abs(a.y0 - b.y0) < 5 || std::abs(a.y1 - b.y1) < 5) &&
          Gap(a.x0, a.x1, b.x0, b.x1) <= 30 && j > i) {
        Absorb(a, b);
      } else if (RowsOverlap(a, b, 1) && b.x0 >= a.x0 && b.x1 <= a.x1 && j != i) {
        a.y0 = std::min(a.y0, b.y0);
        a.y1 = std::max(a.y1, b.y1);
        b.removed = true;
      } else if (b.x0 > a.x0 && b.x1 < a.x1 && b.y0 > a.y0 && b.y1 < a.y1) {
        b.removed = true;
      }
    }
}

// Tests one byte column, eight pixels wide, so ink just outside a box's side can count. lo and hi
// are only ever widened; the caller starts them at h and -1.
bool ByteColumnHasInk(const std::vector<uint8_t>& bits, int w, int col, int y0, int y1, int& lo,
                      int& hi) {
  const size_t stride = picturefiles::BmpStride(w, 1);
  bool ink = false;
  for (int y = y0; y <= y1; ++y)
    if (bits[y * stride + col]) {
      ink = true;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
  return ink;
}

// Cuts stray marks off the right end, walking left in steps of eight pixels. For text up to byte
// column 20, a gap at 21 to 28 and a flat mark at 29 to 30, the segment is 2 and the gap 8, so x1
// becomes 21 * 8 = 168. A flat mark is cut and the walk goes on; a tall one needs a gap of 20
// columns and ends it.
void TrimA(const std::vector<uint8_t>& bits, int w, int h, Box& b) {
  if (w > 4000) return;
  int col = std::min(b.x1 / 8, (w - 1) / 8);
  const int first = std::max(b.x0 / 8, 0);
  const int y0 = std::max(b.y0, 0), y1 = std::min(b.y1, h - 1);
  while (col >= first) {
    int lo = h, hi = -1, segment = 0;
    while (col >= first && segment <= 3 && ByteColumnHasInk(bits, w, col, y0, y1, lo, hi)) {
      ++segment;
      --col;
    }
    // An end without ink, or one with more than three inked columns in a row, is taken as it
    // stands.
    if (segment == 0 || segment > 3) return;
    // The gap scan gets its own range, because its last probe meets the ink of the next segment
    // and would otherwise falsify the height in lo and hi.
    int empty = 0, dl = h, dh = -1;
    while (col >= first && !ByteColumnHasInk(bits, w, col, y0, y1, dl, dh)) {
      ++empty;
      --col;
    }
    // After a short gap the next segment is judged by itself; a cut made further left then removes
    // both.
    if (empty <= 5) continue;
    const int start = col + 1;
    if (hi - lo > 6) {
      if (empty >= 20) b.x1 = start * 8;
      return;
    }
    b.x1 = start * 8;
  }
}

// A single-step variant of TrimA: three empty byte columns are enough for a cut, but only a mark
// whose ink spans at most seven rows is removed.
void TrimB(const std::vector<uint8_t>& bits, int w, int h, Box& b) {
  if (w > 4000) return;
  int col = std::min(b.x1 / 8, (w - 1) / 8);
  const int first = std::max(b.x0 / 8, 0);
  const int y0 = std::max(b.y0, 0), y1 = std::min(b.y1, h - 1);
  int lo = h, hi = -1, segment = 0;
  while (col >= first && ByteColumnHasInk(bits, w, col, y0, y1, lo, hi)) {
    ++segment;
    --col;
  }
  if (segment == 0 || segment > 3) return;
  int empty = 0, dl = h, dh = -1;
  while (col >= first && !ByteColumnHasInk(bits, w, col, y0, y1, dl, dh)) {
    ++empty;
    --col;
  }
  if (empty > 2 && hi - lo <= 6) b.x1 = (col + 1) * 8;
}

}  // namespace

void TextRectangleForNoPhoto(int W, int H, Rect& t) {
  if (W <= 950) {
    if (t.x0 <= 270) t.x0 = 270;
    if (t.y0 <= 30) t.y0 = 30;
    t.x1 = std::min(t.x1, W - 10);
    t.y1 = std::min(t.y1, H - 20);
  } else {
    if (t.x0 <= 330) t.x0 = 330;
    if (t.y0 <= 30) t.y0 = 30;
    t.x1 = std::min(t.x1, W - 50);
    t.y1 = std::min(t.y1, H - 50);
  }
}

// Moves the found edges to where the text is expected. For W = 1000 a right edge of 700 becomes
// 950, 950 becomes 930 and 900 becomes 920. Not every result is bounded by the image here, so the
// caller clamps afterwards. photoLow is 0 without a photo, which rules out the small shift of y0.
void AdjustTextRectangle(int W, int H, int photoLow, Rect& t) {
  if (t.x0 < 400) t.x0 += 10;
  if (t.y0 > 80) t.y0 = 40;
  else if (t.y0 < 35 && photoLow > 260) t.y0 += 10;
  if (W > 950) {
    const int g = t.x1;
    if (g < 900 && W - g >= 250) t.x1 = W - 50;
    else if (W - g < 60) t.x1 = g - 20;
    else if (W - g < 120 || g - t.x0 > 640) t.x1 = g + 20;
    else t.x1 = W - 80;
  }
  if (H - t.y1 > 110) t.y1 = H - 60;
  else if (H - t.y1 <= 60) t.y1 = std::min(H - 1, t.y1 + 20);
  else t.y1 += 30;
}

// Distance below the local threshold that a pixel needs to count as ink; a card with a bright
// overall threshold gets by with the smaller one.
int TextMargin(int threshold) { return threshold < 180 ? 15 : 5; }

// Straightens the card, finds the photo, turns the card if needed, limits the text area and
// extracts its lines. Returns the number of lines, which may be 0, or -75 if binarising fails and
// -90 if the line finder fails; photo and text are already filled in then. Rectangles refer to
// layout.work, and image itself may be turned in place.
int LayoutFirstGeneration(GreyImage& image, FirstLayout& layout, const char* normImageFile) {
  layout = FirstLayout{};
  const int W = image.width, H = image.height;
  int T = 0;
  // Only the middle half in each direction is measured, which keeps the card's edges out of the
  // threshold.
  RectThreshold(image, Rect{W / 4, 3 * W / 4, H / 4, 3 * H / 4}, T);
  std::vector<ComponentBox> comps;
  double angle = 0;
  if (FindComponents(image, T, comps) && !comps.empty()) {
    const auto skew = SkewComponents(comps);
    if (EstimateSkew(skew, -0.34906585, 0.34906585, 0.0174532925, 2, angle) == 0) {
      double fine = angle;
      // The second search covers 2 degrees either side of the first answer. It writes to its own
      // variable, so if it fails the coarse angle stays in use; if the first one fails the card
      // isn't rotated.
      if (EstimateSkew(skew, angle - 0.034906585, angle + 0.034906585, 0.000872664625, 2, fine) == 0)
        angle = fine;
    } else {
      angle = 0;
    }
  }
  layout.work = RotateImage(image, angle, 1);
  GreyImage& work = layout.work;
  Smooth3x3(work);
  const int Wp = work.width, Hp = work.height;
  Rect text{0, Wp - 1, 0, Hp - 1}, photo{};
  {
    // FindPhoto paints components white, so it gets a copy; the text is later binarised from the
    // untouched work image.
    GreyImage copy = work;
    Rect edges = text;
    FindPhoto(copy, text, T, photo, edges);
    text = edges;
  }
  const bool found = photo.y1 - photo.y0 > 0 && photo.x1 - photo.x0 > 0;
  if (!found) {
    photo = Rect{};
    TextRectangleForNoPhoto(Wp, Hp, text);
  } else {
    layout.photoFound = true;
    const int th = text.y1 - text.y0 + 1, tw = text.x1 - text.x0 + 1;
    // A photo in the right half at low y means the card is upside down. In both cases the text
    // then starts at the photo's right edge.
    if (photo.y0 - text.y0 >= th / 3 || photo.x0 - text.x0 <= tw / 2) {
      text.x0 = photo.x1;
    } else {
      Turn180InPlace(work);
      Turn180InPlace(image);
      // The ends swap roles so that x0 stays the smaller one: for Wp = 1000, columns 700 to 900
      // become 99 to 299.
      auto mirror = [&](Rect& r) {
        r = Rect{Wp - 1 - r.x1, Wp - 1 - r.x0, Hp - 1 - r.y1, Hp - 1 - r.y0};
      };
      mirror(photo);
      mirror(text);
      text.x0 = photo.x1;
    }
  }
  layout.photo = photo;
  if (normImageFile) SaveImageFile(normImageFile, image);
  AdjustTextRectangle(Wp, Hp, photo.y0, text);
  // Each upper end is clamped against the lower end already corrected, so the rectangle holds at
  // least one pixel and lies within the image.
  text.x0 = std::clamp(text.x0, 0, Wp - 1);
  text.x1 = std::clamp(text.x1, text.x0, Wp - 1);
  text.y0 = std::clamp(text.y0, 0, Hp - 1);
  text.y1 = std::clamp(text.y1, text.y0, Hp - 1);
  layout.text = text;
  std::vector<uint8_t> bits;
  int w = 0, h = 0;
  if (!BinariseTextArea(work, text, TextMargin(T), bits, w, h)) return -75;
  std::vector<Box> boxes;
  if (!BlockFinder(bits, w, h, boxes)) return -90;
  CleanLineBoxes(boxes);
  const int n = static_cast<int>(boxes.size());
  int taken = 0;
  // taken counts accepted lines while k counts boxes, removed ones included. The first five lines
  // get the far-reaching TrimA, those from the seventh on TrimB, both on a copy of the box.
  for (int k = 0; k < n && taken < 32; ++k) {
    Box b = boxes[k];
    if (b.removed) continue;
    if (!(b.w() >= 30 && b.h() >= 20 && b.h() <= 200)) continue;
    if (taken <= 4) TrimA(bits, w, h, b);
    // Once six lines are taken, the last two boxes must prove themselves: they need to end more
    // than 24 rows before the far end in y or be at least 32 high.
    const bool take = k < n - 2 || taken < 6 || b.y1 < (text.y1 - text.y0) - 24 || b.y1 - b.y0 > 30;
    if (!take) continue;
    if (taken >= 6) TrimB(bits, w, h, b);
    layout.lines.push_back(Rect{b.x0 + text.x0, b.x1 + text.x0, b.y0 + text.y0, b.y1 + text.y0});
    ++taken;
  }
  const int m = static_cast<int>(layout.lines.size());
  // The right end is capped 50 pixels before the image edge; a line already beyond that is pulled
  // back to it.
  auto extend = [&](int i, int by) { layout.lines[i].x1 = std::min(Wp - 50, layout.lines[i].x1 + by); };
  // With ten or more lines the last two grow by 120, and the last but one by 240 in all if there
  // are at least 14 and the last ends before 450. With seven to nine only the last grows, by 40.
  if (m > 9) {
    extend(m - 2, 120);
    if (m > 13 && layout.lines[m - 1].x1 < 450) extend(m - 2, 120);
    extend(m - 1, 120);
  } else if (m >= 7) {
    extend(m - 1, 40);
  }
  return m;
}

}  // namespace zdv
