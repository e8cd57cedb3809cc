// placement.cpp - box output, classifier scores and the placing of cuts of the Korean cutter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cutter.h"

namespace rowsplit::korean {

namespace {

constexpr int kTwoByteLast = 7237;  // classes up to here are two-byte (Hangul and Hanja)
constexpr int kClassDa = 432;       // 다
constexpr int kFavoured[] = {159, 409, 542, 917, 1353, 1561};  // 기 는 들 배 아 자
constexpr int kMaxValleys = 20;

// Once the table is full, the last slot is overwritten and the count stays put: with capacity 3
// and three boxes stored, a fourth goes to slot 2. Reaching the end also clears splitRemainder, so
// a box dropped by a caller leaves that flag standing.
void WriteBox(SplitContext& c, int x0, int x1, int top, int bottom, int code, int ch) {
  if (c.capacity <= 0 || !c.boxes) return;
  int slot = c.nBoxes < c.capacity ? c.nBoxes : c.capacity - 1;
  RowSplitBox& b = c.boxes[slot];
  std::memset(&b, 0, sizeof(b));
  b.indexInLine = static_cast<std::uint8_t>(slot);
  b.ch = static_cast<std::uint8_t>(ch);
  b.top = static_cast<std::uint16_t>(top);
  b.left = static_cast<std::uint16_t>(x0);
  b.height = static_cast<std::uint16_t>(bottom - top + 1);
  b.width = static_cast<std::uint16_t>(x1 - x0 + 1);
  b.lineHeight = static_cast<std::uint16_t>(c.height);
  b.cutCode = static_cast<std::uint16_t>(code);
  if (c.nBoxes < c.capacity) ++c.nBoxes;
  c.splitRemainder = false;
}

// Columns are clamped here but y is not, so the caller must pass a row inside the page.
int RowInk(const SplitContext& c, int y, int x0, int x1) {
  int n = 0;
  for (int x = std::max(x0, 0); x <= std::min(x1, c.w8 - 1); ++x) n += Pixel(c, x, y) ? 1 : 0;
  return n;
}

}  // namespace

// An edge is placed only after more than 3 ink pixels have been met, then moved back to just past
// the last empty row, which trims specks. Row counts 2, 0, 3 give top = row 2. On false, *top and
// *bottom are left untouched.
bool TightBox(const SplitContext& c, int x0, int x1, int y0, int y1, int* top, int* bottom) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, c.height - 1);
  if (y1 < y0 || x1 < x0) return false;
  int t = -1, b = -1;
  {
    int sum = 0, lastEmpty = -1;
    for (int y = y0; y <= y1; ++y) {
      int n = RowInk(c, y, x0, x1);
      if (n == 0) lastEmpty = y;
      sum += n;
      if (sum > 3) { t = lastEmpty < 0 ? y0 : lastEmpty + 1; break; }
    }
  }
  {
    int sum = 0, lastEmpty = -1;
    for (int y = y1; y >= y0; --y) {
      int n = RowInk(c, y, x0, x1);
      if (n == 0) lastEmpty = y;
      sum += n;
      if (sum > 3) { b = lastEmpty < 0 ? y1 : lastEmpty - 1; break; }
    }
  }
  // The scans can cross when ink is sparse: rows 2, 0, 2 give t = 2 and b = 0, and the box is
  // refused.
  if (t < 0 || b < 0 || b < t) return false;
  *top = t;
  *bottom = b;
  return true;
}

void EmitBox(SplitContext& c, int x0, int x1, int code, int y0, int y1) {
  int top, bottom;
  if (!TightBox(c, x0, x1, y0, y1, &top, &bottom)) return;
  if (bottom == 0) return;
  if (bottom == top && x1 - x0 + 1 <= 2) return;
  WriteBox(c, x0, x1, top, bottom, code, 0);
}

// At most two tiny runs are trimmed from the right end, and the first run is never dropped.
void EmitMergedBox(SplitContext& c, int first, int last, int code, int y0, int y1) {
  for (int drop = 0; drop < 2 && last > first; ++drop) {
    const Run& r = c.runs[last];
    if (r.B <= 2 && r.H < 4) --last;
    else break;
  }
  // Tested after trimming: what is left of a run cut by ApplyValleyCuts gets the same code as the
  // pieces emitted before it.
  if (c.splitRemainder && first == last) code = 777;
  int x0 = c.runs[first].S, x1 = c.runs[last].E;
  int top, bottom;
  if (!TightBox(c, x0, x1, y0, y1, &top, &bottom)) return;
  // A box one row high is a stray line, unless it is one run at least a third of the text height
  // wide: a dash or hyphen of a thin font ("900101-1234567" keeps its dash).
  if (bottom - top + 1 <= 1 && !(first == last && 3 * (x1 - x0 + 1) >= c.Ht)) return;
  // The ch field carries the number of merged runs, capped at 3, not a character.
  WriteBox(c, x0, x1, top, bottom, code, std::min(last - first + 1, 3));
}

int ScoreBox(SplitContext& c, int x0, int x1, int y0, int y1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, c.w8 - 1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, c.height - 1);
  if (x1 < x0 || y1 < y0) return kNoScore;
  int rw = x1 - x0 + 1, rh = y1 - y0 + 1;
  // The product is limited before anything is written, because the loops below fill scoreBuffer up
  // to index rw * rh - 1.
  if (static_cast<long>(rw) * rh > kMaxScorePixels) return kNoScore;
  if (!c.classifier || !c.classify) return kNoScore;
  bool v = c.direction == 'V';
  int w = v ? rh : rw, h = v ? rw : rh;
  unsigned char* out = c.scoreBuffer.data();
  if (!v) {
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) out[y * rw + x] = Pixel(c, x0 + x, y0 + y) ? 1 : 0;
  } else {
    // Output row i is column x0 + i read from the bottom row up.
    for (int i = 0; i < rw; ++i)
      for (int j = 0; j < rh; ++j) out[i * rh + j] = Pixel(c, x0 + i, y1 - j) ? 1 : 0;
  }
  RECG_CANDIDATES cand{};
  int got = c.classify(c.classifier, out, w, h, &cand, c.direction);
  if (got <= 0) return kNoScore;
  int cls = cand.cls[0], d = cand.dist[0];
  // Set only when the classifier gives a candidate; the earlier kNoScore returns leave the
  // previous class in place.
  c.lastClass = cls;
  // The adjustments run in order and later ones act on earlier results. A two-byte distance of 90
  // becomes 60; a narrow box is then set to 85 whatever its distance was.
  int s = cls <= kTwoByteLast ? d * 2 / 3 : d;
  if (cls < kTwoByteLast && w <= h / 2) s = 85;
  // For w = 40 and h = 5 this gives 50 / 8 = 6.
  if (w >= 4 * h && h < 10) s = 50 / (w / h);
  if (cls > kTwoByteLast && s > 40) s = 100;
  // The floor of 25 also raises low scores: 85 becomes 60, but 6 becomes 25.
  if (std::find(std::begin(kFavoured), std::end(kFavoured), cls) != std::end(kFavoured) && s < 150) s = std::max(25, s - 25);
  if (cls == kClassDa) s += 30;
  return s;
}

// Starts at the middle of a..b, looks right and then left for a thinner column, and may leave a
// second choice in altCut, which is -1 when there is none.
int BestCutColumn(SplitContext& c, int a, int b) {
  c.altCut = -1;
  a = std::max(a, 0);
  if (b < a || b >= c.w8) return a;
  int L = c.Ht;
  int m = a + (b - a + 1) / 2;
  int e = Extent(c, m);
  for (int i = m + 1; i <= b; ++i) {
    // A column further away must be thinner by one more row for each four columns of distance,
    // which favours cuts near the middle.
    if (Extent(c, i) < e - (i - m + 1) / 4 && Count(c, m) >= Count(c, i)) { m = i; e = Extent(c, i); }
  }
  for (int j = m - 1; j >= a; --j) {
    if (Count(c, j) == 0) break;
    if (e < 6 && std::abs(Extent(c, j) - e) < 4 && Extent(c, (j + m) / 2) > 3 * L / 4) break;
    // Unlike the scan to the right, equal extent is enough close by, so ties move the cut left.
    if (e - (m - j + 1) / 8 >= Extent(c, j) && Count(c, m) >= Count(c, j) && Count(c, j + 2) < 3 * L / 4 &&
        Count(c, j - 1) > 0 && Count(c, j - 2) > 0) {
      m = j;
      e = Extent(c, j);
    }
  }
  if (e >= L / 5 && Count(c, m) >= L / 5) return m;
  // The column is thin in extent or count here, so a blank column to its left is preferred while
  // the counts stay similar.
  for (int k = m; k >= a; --k) {
    if (std::abs(Count(c, k) - Count(c, m)) > L / 6) break;
    if (Count(c, k) == 0) return k;
  }
  if (e > 0 && m <= b + 3) {
    int k = 0;
    for (int x = m; x <= b + 3; ++x) {
      bool same = std::abs(Extent(c, x) - e) < L / 6 && std::abs(Count(c, x) - Count(c, m)) < L / 6 &&
                  std::abs(InkTopOf(c, x) - InkTopOf(c, m)) + std::abs(InkBottomOf(c, x) - InkBottomOf(c, m)) < L / 6;
      if (!same) break;
      ++k;
    }
    // With P = 30 the limit is 8: ten similar columns put altCut at m + 5, inside the stretch,
    // while six put it at m + 6, just past it.
    if (k > 1) c.altCut = k > (c.k.P + 3) / 4 ? m + (k + 1) / 2 : m + k;
  }
  return m;
}

int RefineCut(const SplitContext& c, int x) {
  if (x < 8) return x;
  int bs[17], ts[17];
  for (int i = 0; i <= 16; ++i) {
    int col = x - 8 + i;
    auto step = [&](int (*of)(const SplitContext&, int)) {
      int v0 = of(c, col), v1 = of(c, col - 1);
      int d = (v0 == 0 || v1 == 0) ? 0 : std::abs(v0 - v1);
      // A large jump is measured again over two columns, so an outlier one column wide does not
      // count as a step.
      if (i > 1 && d > 10) {
        int v2 = of(c, col - 2);
        d = (v0 == 0 || v2 == 0) ? 0 : std::abs(v0 - v2);
      }
      return d;
    };
    bs[i] = step(InkBottomOf);
    ts[i] = step(InkTopOf);
  }
  for (int i = 1; i <= 15; ++i) {
    // Index 8 is x itself; to its right, a step above 6 ends the search and keeps x.
    if (i >= 9 && (bs[i] > 6 || ts[i] > 6)) return x;
    if (bs[i] >= 3 && bs[i] <= 5 && bs[i - 1] < 2 && bs[i + 1] < 2 && ts[i - 1] < 6 && ts[i] < 6 && ts[i + 1] < 6 &&
        (ts[i - 1] > 2 || ts[i] > 2 || ts[i + 1] > 2))
      return x - 8 + i;
  }
  return x;
}

int ValleyCuts(const SplitContext& c, int a, int b, int* list) {
  list[0] = -1;
  if (b <= a) return 0;
  int P = c.k.P;
  // P = 50 gives d = 20, tol = 4 and gap = 8; P below 25 falls back to d = 10.
  int d = (P / 25) * 10;
  if (d == 0) d = 10;
  int tol = d / 5, gap = 2 * (d / 5);
  int lp = a;
  while (lp < b && Extent(c, lp + 1) >= Extent(c, lp)) ++lp;
  if (lp >= b) lp = a;
  int rp = b;
  while (rp > lp && Extent(c, rp - 1) >= Extent(c, rp)) --rp;
  if (rp <= lp) rp = b;

  struct Valley { int col, ext, cnt, floorFirst, floorLast, peakBefore, peakAfter; };
  std::vector<Valley> valleys;
  int x = lp;
  int peakExt = Extent(c, lp);
  int highest = peakExt;
  while (x < rp && static_cast<int>(valleys.size()) < kMaxValleys) {
    int before = Extent(c, x);
    while (x < rp && Extent(c, x + 1) <= Extent(c, x) && Count(c, x + 1) <= Count(c, x)) ++x;
    int vc = x, ve = Extent(c, x), vn = Count(c, x);
    int ff = x;
    while (x < rp && std::abs(Extent(c, x + 1) - ve) <= tol && std::abs(Count(c, x + 1) - vn) <= tol) ++x;
    int fl = x;
    while (x < rp && Count(c, x + 1) > Count(c, x) && Extent(c, x + 1) >= Extent(c, x)) ++x;
    int after = Extent(c, x);
    highest = std::max(highest, after);
    // No floor or rise was found, so x moves on by one; without this step the loop could stand
    // still.
    if (vc == ff && fl == x && x == vc) { ++x; continue; }
    valleys.push_back({vc, ve, vn, ff, fl, before, after});
    if (x == fl) ++x;
  }
  int u = std::min(highest, d);
  std::vector<Valley> ok;
  for (const Valley& v : valleys) {
    if (!(a + 2 < v.col && v.col < b - 2)) continue;
    // With fewer than three valleys the drop on the left side is not required.
    bool deep = (valleys.size() < 3 || v.peakBefore - v.ext >= u) && v.peakAfter - v.ext >= u && v.ext <= 2 * u;
    bool thin = v.cnt <= u + gap;
    if (!(deep || thin)) continue;
    if (!(v.floorLast - v.floorFirst + 1 < 9 || v.cnt < d)) continue;
    ok.push_back(v);
  }
  std::stable_sort(ok.begin(), ok.end(), [](const Valley& p, const Valley& q) { return p.ext < q.ext; });
  int n = 0;
  for (size_t i = 0; i < ok.size(); ++i) {
    int col = ok[i].col;
    bool close = col - a < gap || b - col < gap;
    for (int j = 0; j < n && !close; ++j) close = std::abs(list[j] - col) < gap;
    // The valley of least extent is taken even if it lies near an end; later ones must keep gap
    // columns from the ends and from accepted cuts.
    if (i > 0 && close) continue;
    list[n++] = col;
  }
  // The terminator needs one entry beyond the cuts, so list must hold kMaxValleys + 1 values.
  list[n] = -1;
  return n;
}

int ApplyValleyCuts(SplitContext& c, int n, int v, int* list, int P) {
  // Ascending order is needed because each cut moves the run's start to the right. The spacing
  // test comes before any change, so -1 leaves the run and the boxes as they were.
  std::sort(list, list + n);
  for (int i = 1; i < n; ++i)
    if (list[i] - list[i - 1] > 2 * P) return -1;
  Run& r = c.runs[v];
  for (int i = 0; i < n; ++i) {
    int col = list[i];
    EmitBox(c, r.S, col - 1, 777, r.T, r.U);
    if (col > r.S) {
      r.S = col;
      r.B = r.E - col + 1;
    }
  }
  // Set after the loop, since each box written by EmitBox clears the flag.
  c.splitRemainder = true;
  return 0;
}

int ColumnRunCount(const SplitContext& c, int x) {
  int n = 0;
  bool in = false;
  for (int y = c.bandTop; y <= c.bandBottom; ++y) {
    bool b = Pixel(c, x, y);
    if (b && !in) ++n;
    in = b;
  }
  return n;
}

}  // namespace rowsplit::korean
