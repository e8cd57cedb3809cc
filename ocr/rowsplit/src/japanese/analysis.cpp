// analysis.cpp - the Japanese cutter's line analysis (text band, column profiles, column runs,
// thin links, underlines, lone dots), the pitch estimate and the box output.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cutter.h"
#include "jglyph/jglyph.h"

namespace rowsplit::japanese {

// Created at the first call and never deleted, so the state carries over from line to line. The
// column arrays alone take 80 KB, which is why it sits on the heap and not on a caller's stack.
CutterState& State() {
  static CutterState* state = [] {
    auto* s = new CutterState();
    s->classify = RVKX_JGLYPH_ALL_RECG_64;
    return s;
  }();
  return *state;
}

namespace {

// Does no bounds check: c0 and c1 must lie within the stride. A reversed range counts 0.
int RowInk(const CutterState& s, int y, int c0, int c1) {
  int n = 0;
  for (int x = c0; x <= c1; ++x) n += s.Ink(x, y);
  return n;
}

// Clamps to the padded row length, not to the line's width; the padding columns are white. The
// range can come out reversed, which TightenBox checks for.
void ClampColumns(const CutterState& s, int& c0, int& c1) {
  c0 = std::max(c0, 0);
  c1 = std::min(c1, s.stride - 1);
}

}  // namespace

// The band runs from the first to the last row with enough ink, whatever lies between them. With a
// mean of 6, a row needs more than 3 pixels; from a mean of 8 upwards, 5 pixels suffice. A line
// with no ink gets its whole height as the band.
void FindTextBand(CutterState& s) {
  std::vector<int> rows(static_cast<size_t>(s.height));
  long sum = 0;
  for (int y = 0; y < s.height; ++y) {
    rows[static_cast<size_t>(y)] = RowInk(s, y, 0, s.stride - 1);
    sum += rows[static_cast<size_t>(y)];
  }
  long mean = sum / s.height;
  int first = -1, last = -1;
  for (int y = 0; y < s.height; ++y)
    if (rows[static_cast<size_t>(y)] > mean / 2 || rows[static_cast<size_t>(y)] >= 5) {
      if (first < 0) first = y;
      last = y;
    }
  s.textTop = first < 0 ? 0 : first;
  s.textBottom = last < 0 ? s.height - 1 : last;
}

// Gives the extent from first to last ink pixel, gaps included: ink in rows 4 and 20 gives 17. A
// blank column stores T = B = 0, the same as ink in row 0, so only the returned 0 tells them
// apart.
int MeasureColumn(CutterState& s, int x, int a, int b) {
  int t = -1, bt = -1;
  for (int y = std::max(a, 0); y <= std::min(b, s.height - 1); ++y)
    if (s.Ink(x, y)) {
      if (t < 0) t = y;
      bt = y;
    }
  if (t < 0) {
    s.T[x] = s.B[x] = 0;
    return 0;
  }
  s.T[x] = static_cast<std::int16_t>(t);
  s.B[x] = static_cast<std::int16_t>(bt);
  return bt - t + 1;
}

int CountColumnInk(const CutterState& s, int x) {
  int n = 0;
  for (int y = s.rowFirst; y <= s.rowLast; ++y) n += s.Ink(x, y);
  return n;
}

// Counts an ink pixel when the one above it is white or outside the row window, so each vertical
// stroke counts once.
int CountColumnRuns(const CutterState& s, int x) {
  if (x < 0 || x >= s.stride) return 0;
  int n = 0;
  for (int y = s.rowFirst; y <= s.rowLast; ++y)
    if (s.Ink(x, y) && (y == s.rowFirst || !s.Ink(x, y - 1))) ++n;
  return n;
}

// gap[k] is the white space before run k. For P = 0 0 5 5 0 3, run 0 covers columns 2 to 3 with
// gap 2 and run 1 covers column 5 with gap 1. It reads only P, so setting P to 0 splits a run
// without touching the image.
int SplitRuns(CutterState& s, int w) {
  for (int k = 0; k < kRunSlots; ++k) {
    s.start[k] = s.end[k] = s.width_[k] = s.gap[k] = s.top[k] = s.height_[k] = 0;
    s.bottom[k] = s.height - 1;
  }
  int n = 0;
  bool open = false;
  for (int x = 0; x < w; ++x) {
    if (s.P[x] >= 1) {
      if (!open) {
        s.start[n] = x;
        open = true;
      }
      ++s.width_[n];
    } else {
      if (open) {
        s.end[n] = x - 1;
        open = false;
        // Columns after the 495th run are ignored, which leaves slots for the sentinels and for
        // the shifting in AnalyseLine.
        if (++n == kMaxRuns) break;
      }
      ++s.gap[n];
    }
  }
  if (open) s.end[n++] = w - 1;
  // Three sentinels let rules look ahead past the last run. They also overwrite the trailing white
  // space counted in gap[n].
  for (int k = n; k < n + 3; ++k) {
    s.width_[k] = 255;
    s.gap[k] = 60;
  }
  return n;
}

// Scans inwards from both ends until enough ink is seen and places the edge just after the last
// blank row passed, so small specks are left out. With threshold 6, 2 pixels in row 1, blank rows
// 2 to 5 and 4 pixels in row 6 give top 6. A run with less ink than the threshold gives 0, which
// the lone-dot step relies on.
int MeasureRun(CutterState& s, int k, int c0, int c1) {
  s.top[k] = s.bottom[k] = 0;
  if (c0 < 0 || c1 < 0 || c0 >= s.stride || c1 >= s.stride) return 0;
  int ink = 0;
  for (int x = c0; x <= c1; ++x) ink += s.P[x];
  int a = ink > 9 ? 6 : 2;
  int remembered = s.rowFirst - 1, sum = 0, y = s.rowFirst;
  for (; y <= s.rowLast; ++y) {
    int r = RowInk(s, y, c0, c1);
    if (r == 0) remembered = y;
    sum += r;
    if (sum >= a) break;
  }
  if (y > s.rowLast) return 0;
  int u = remembered + 1;
  remembered = s.rowLast + 1;
  sum = 0;
  for (y = s.rowLast; y >= s.rowFirst; --y) {
    int r = RowInk(s, y, c0, c1);
    if (r == 0) remembered = y;
    sum += r;
    if (sum >= a) break;
  }
  if (y < s.rowFirst || remembered == 0) return 0;
  int v = remembered - 1;
  s.top[k] = u;
  s.bottom[k] = v;
  return v - u + 1;
}

// Only the rows are tightened; the columns are kept as given, apart from clamping. With 3 ink
// pixels or fewer the box stays at -1, which Degenerate turns down.
void TightenBox(CutterState& s, int c0, int c1, int r0, int r1) {
  ClampColumns(s, c0, c1);
  r0 = std::max(r0, 0);
  r1 = std::min(r1, s.height - 1);
  s.boxLeft = s.boxRight = s.boxTop = s.boxBottom = -1;
  if (c1 < c0 || r1 < r0) return;
  int remembered = r0 - 1, sum = 0, top = r0;
  for (int y = r0; y <= r1; ++y) {
    int r = RowInk(s, y, c0, c1);
    if (r == 0) remembered = y;
    sum += r;
    if (sum > 3) {
      top = remembered + 1;
      break;
    }
  }
  remembered = r1 + 1;
  sum = 0;
  int bottom = -1;
  for (int y = r1; y >= r0; --y) {
    int r = RowInk(s, y, c0, c1);
    if (r == 0) remembered = y;
    sum += r;
    if (sum > 3) {
      bottom = remembered - 1;
      break;
    }
  }
  if (bottom == -1) return;
  s.boxTop = top;
  s.boxBottom = bottom;
  s.boxLeft = c0;
  s.boxRight = c1;
}

bool IsColumnBlank(const CutterState& s, int x, int a, int b) {
  if (x < 0 || x >= s.stride) return true;
  for (int y = std::max(a, 0); y <= std::min(b, s.height - 1); ++y)
    if (s.Ink(x, y)) return false;
  return true;
}

namespace {

bool Degenerate(const CutterState& s) {
  return s.boxRight < 0 || s.boxLeft < 0 || s.boxBottom <= 0 || s.boxTop < 0 || s.boxBottom < s.boxTop ||
         s.boxRight < s.boxLeft;
}

void Commit(CutterState& s, int i) {
  RowSplitBox& b = s.staging;
  b.top = static_cast<std::uint16_t>(s.boxTop);
  b.left = static_cast<std::uint16_t>(s.boxLeft);
  b.height = static_cast<std::uint16_t>(s.boxBottom - s.boxTop + 1);
  b.width = static_cast<std::uint16_t>(s.boxRight - s.boxLeft + 1);
  b.lineHeight = static_cast<std::uint16_t>(s.height);
  // Copies only the bytes before INDEXCHAIN's next, so a box record must match that layout up to
  // there.
  std::memcpy(&s.boxes[i], &b, offsetof(INDEXCHAIN, next));
  s.boxCount = i + 1;
  // At 500 boxes the count goes back to 498, so further boxes overwrite the last two slots and
  // never run past the array.
  if (s.boxCount == s.boxSlots) s.boxCount = s.boxSlots - 2;
}

void Stage(CutterState& s, int i, int code) {
  std::memset(&s.staging, 0, sizeof s.staging);
  s.staging.indexInLine = static_cast<std::uint8_t>(i);
  s.staging.cutCode = static_cast<std::uint16_t>(code);
}

}  // namespace

// Emits part of a run, marked by ch = 0. A box one row high and at most two columns wide is
// dropped, and boxCount then stays as it was.
void EmitRange(CutterState& s, int c0, int c1, int code, int r0, int r1) {
  int i = s.boxCount;
  Stage(s, i, code);
  TightenBox(s, c0, c1, r0, r1);
  if (Degenerate(s) || (s.boxBottom == s.boxTop && s.boxRight - s.boxLeft + 1 <= 2)) return;
  s.staging.ch = 0;
  Commit(s, i);
}

// Emits runs i to j as one box after dropping up to two tiny runs from the right end, but never
// run i itself. ch holds the number of runs left, capped at 3.
void EmitRuns(CutterState& s, int i, int j, int code, int r0, int r1) {
  for (int pass = 0; pass < 2 && i != j; ++pass)
    if (s.width_[j] <= 2 && s.height_[j] < 4) --j;
  int b = s.boxCount;
  Stage(s, b, code);
  TightenBox(s, s.start[i], s.end[j], r0, r1);
  if (Degenerate(s) || s.boxBottom == s.boxTop) return;
  s.staging.ch = static_cast<std::uint8_t>(std::min(j - i + 1, 3));
  Commit(s, b);
}

// Builds a histogram A of run widths and a smoothed Bh that adds the widths within a tenth (Bh[50]
// sums A[45] to A[55]), then picks the best supported width. It also refreshes height_ for every
// run. The static arrays allow one call at a time.
int EstimatePitch(CutterState& s, int n, int t, int M) {
  static int A[300], Bh[300];
  std::fill(A, A + 300, 0);
  std::fill(Bh, Bh + 300, 0);
  int W = 0;
  for (int k = 0; k < n; ++k) {
    s.height_[k] = MeasureRun(s, k, s.start[k], s.end[k]);
    int w = s.width_[k];
    if (W < w && w < s.height_[k] * 12 / 10) W = w;
    // Leaves out tall thin strokes, such as width 10 with height 40, and widths of 300 or more,
    // which would index past A.
    if (!((s.height_[k] / 2 >= w && w <= 23) || w >= 300) && w >= 0) ++A[w];
  }
  for (int i = 10; i <= 289; ++i)
    for (int j = i - i / 10; j <= i + i / 10 && j < 300; ++j) Bh[i] += A[j];
  int a = t > 50 ? M : t;
  // For a = 40 the search covers widths 20 to 71. On equal support the wider one wins, because the
  // test is >=.
  int lo = std::max(16, a / 2), hi = std::min(18 * a / 10, 300);
  int p1 = 0, q1 = 0;
  for (int i = lo; i < hi; ++i)
    if (A[i] && Bh[i] >= q1) {
      q1 = Bh[i];
      p1 = i;
    }
  int p2 = 0, q2 = 0;
  for (int i = p1 + 5; i < hi; ++i)
    if (A[i] && Bh[i] >= q2) {
      q2 = Bh[i];
      p2 = i;
    }
  // A second, wider peak replaces the first only when clearly wider and well supported. With p1 =
  // 30, p2 needs at least 39 (up to 49) with half of q1 or more than 3, or at least 36 with half
  // of q1.
  bool keep = (p2 >= 13 * p1 / 10 && p2 <= 49 && (q2 >= q1 / 2 || q2 > 3)) || (p2 >= 6 * p1 / 5 && q2 >= q1 / 2);
  if (!keep) p2 = p1;
  int r = p2, d = A[p2];
  // Moves to the most frequent exact width close by, since the smoothed peak may be off by a few
  // columns.
  for (int j = p2 - 2; j <= p2 + 5; ++j)
    if (j >= 0 && j < 300 && A[j] >= d) {
      d = A[j];
      r = j;
    }
  int e = Bh[p2];
  // Weak support falls back on t, a nearly as well supported widest run W can take over, and a
  // value above 1.8 times M yields to M when at most half the runs back it (M = 20: from 37 on).
  if (e <= 2 && std::abs(t - r) > 5) r = t;
  if (r <= 5) r = t;
  if (r < W && W < 300 && Bh[W] >= e - 3 && Bh[W] > 7) r = W;
  if (9 * M < 5 * r && n / 2 >= e) r = M;
  return r;
}

namespace {

// Clears upwards from y and stops at the first white pixel or after ylow, so thicker ink above is
// kept. E is set even if nothing was cleared.
void EraseColumnUp(CutterState& s, int x, int y, int ylow) {
  for (int row = std::min(y, s.height - 1); row >= std::max(ylow, 0) && s.Ink(x, row); --row)
    s.image[static_cast<size_t>(row) * s.stride + x] = 0;
  s.E[x] = 1;
}

// Follows the line up to 64 columns each way, while P is nonzero, and clears columns whose lower
// edge is within 2 rows of that at x0. The leftward walk includes x0 itself.
void EraseUnderlineAround(CutterState& s, int x0, int limit, int thick) {
  auto visit = [&](int x) {
    if (std::abs(s.B[x] - s.B[x0]) <= 2 && s.E[x] == 0) EraseColumnUp(s, x, s.B[x], s.B[x] - thick);
  };
  for (int x = x0 + 1; x <= std::min(x0 + 64, limit - 1) && s.P[x] != 0; ++x) visit(x);
  for (int x = x0; x >= std::max(x0 - 64, 0) && s.P[x] != 0; --x) visit(x);
}

}  // namespace

// Takes the commonest column extent from 1 to 9 as the line's thickness, needing at least 8 such
// columns. Columns hardly taller than that near the band's bottom hold only the line; they become
// gaps. Thickness 3 accepts extents up to 4.
void RemoveUnderline(CutterState& s, int c0, int c1, int limit, int h) {
  (void)h;
  if (c0 >= c1) return;
  int bins[10] = {};
  for (int x = c0; x < c1; ++x)
    if (s.H[x] >= 1 && s.H[x] <= 9) ++bins[s.H[x]];
  int c = 0, count = 5;
  for (int v = 1; v <= 9; ++v)
    if (bins[v] > count) {
      count = bins[v];
      c = v;
    }
  if (c == 0 || count < 8) return;
  int textHeight = s.textBottom - s.textTop + 1;
  for (int x = c0; x < c1; ++x)
    if (s.H[x] <= c + 1 && std::abs(s.B[x] - s.textBottom) <= textHeight / 4) {
      s.H[x] = 0;
      EraseUnderlineAround(s, x, limit, c + 1);
      // Must follow the erase: the leftward walk starts at this column and would stop at once if P
      // were already 0.
      s.P[x] = 0;
    }
}

// Looks only at the box's middle column: left 100 and width 40 test column 120. It needs the final
// boxes, so it runs after DecideCuts.
void MarkErasedBoxes(CutterState& s) {
  for (int i = 0; i < s.boxCount; ++i) {
    int x = s.boxes[i].left + s.boxes[i].width / 2;
    s.boxes[i].aux = (x < kColumns && s.E[x] == 1) ? 1 : 0;
  }
}

int AnalyseLine(CutterState& s, const unsigned char* bits, int width, int height, int direction, int charHeight) {
  if (!bits || width > kMaxWidth || width < 2 || height < 2 || height > kMaxHeight) return -1;
  // A re-cut box takes the line's height, its rows below the box white.
  const int rows = charHeight > 0 ? std::clamp(charHeight, height, kMaxHeight) : height;
  // Rounds up to whole bytes (21 gives 24). At the largest width it is 8000, still below kColumns.
  s.stride = 8 * ((width + 7) / 8);
  try {
    s.image.assign(static_cast<size_t>(s.stride) * rows, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  int packed = (width + 7) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((bits[static_cast<size_t>(y) * packed + x / 8] >> (7 - x % 8)) & 1) s.image[static_cast<size_t>(y) * s.stride + x] = 1;
  s.direction = direction;
  s.width = width;
  s.height = rows;
  s.boxCount = 0;
  if (charHeight > 0) {
    s.textTop = 0;
    s.textBottom = height - 1;
  } else {
    FindTextBand(s);
  }
  s.rowFirst = 0;
  s.rowLast = rows - 1;
  for (int x = 0; x < kColumns; ++x) s.H[x] = s.T[x] = s.B[x] = s.P[x] = s.E[x] = 0;
  for (int x = 0; x < width; ++x) {
    // H is measured inside the text band, but P counts the full height, so rowFirst and rowLast
    // must be set before this loop.
    s.H[x] = static_cast<std::int16_t>(MeasureColumn(s, x, s.textTop, s.textBottom));
    s.P[x] = static_cast<std::int16_t>(CountColumnInk(s, x));
  }
  int n = SplitRuns(s, width);
  for (int k = 0; k < n; ++k) s.height_[k] = MeasureRun(s, k, s.start[k], s.end[k]);

  // Thin links between touching characters become gaps for the run split: in runs of at least
  // 36 columns and 3/2 of the text band (of the box's height for a re-cut).
  const int linkWidth = charHeight > 0 ? (3 * height + 1) / 2 : 3 * (s.textBottom - s.textTop + 1) / 2;
  for (int k = 0; k < n; ++k) {
    if (s.width_[k] < 36 || s.width_[k] < linkWidth) continue;
    // Keeps cuts away from the run's ends and the neighbours at x - 2 and x + 2 inside it.
    for (int x = s.start[k] + 6; x <= s.end[k] - 7; ++x) {
      if (s.P[x] > 2) continue;
      if (s.P[x - 1] == 0 && s.P[x + 1] == 0) s.P[x] = 0;
      // Asks for ink two columns to each side, so a column just cut prevents another cut in the
      // next two.
      if (s.P[x] < 2 && s.P[x - 2] && s.P[x - 1] && s.P[x + 1] && s.P[x + 2]) {
        if (s.B[x + 1] < s.T[x]) s.P[x] = 0;
        // A pixel in row 30 is cut when one of these columns is white in rows 29 to 31. Only the
        // profile changes; the image keeps the pixel.
        for (int nx : {x + 1, x - 1, x - 2, x + 2})
          if (IsColumnBlank(s, nx, s.T[x] - 1, s.B[x] + 1)) {
            s.P[x] = 0;
            break;
          }
      }
    }
  }
  n = SplitRuns(s, width);
  for (int k = 0; k < n; ++k) s.height_[k] = MeasureRun(s, k, s.start[k], s.end[k]);

  // Underlines.
  s.rowFirst = s.textTop;
  // Underlines are judged within the text band only, so ink outside it does not add to a run's
  // height.
  s.rowLast = s.textBottom;
  for (int k = 0; k < n; ++k) {
    s.height_[k] = MeasureRun(s, k, s.start[k], s.end[k]);
    // Picks wide, flat runs: height 25 qualifies from width 76 on.
    if (s.height_[k] * 3 < s.width_[k] && s.height_[k] > 19) RemoveUnderline(s, s.start[k], s.end[k], s.stride, s.height_[k]);
  }

  s.rowFirst = 0;
  s.rowLast = s.textBottom;
  // Split again, because columns cleared with an underline now count as gaps.
  n = SplitRuns(s, width);

  // Lone dots.
  for (int k = 0; k < n;) {
    s.height_[k] = MeasureRun(s, k, s.start[k], s.end[k]);
    if (s.height_[k] != 0 || s.width_[k] != 1) {
      ++k;
      continue;
    }
    // Moves the sentinels along with the runs; the limit keeps m + 1 inside the slots. k stays
    // put, so the run that moves in is tested next.
    int count = std::min(n - k + 6, kRunSlots - k - 1);
    for (int m = k; m < k + count; ++m) {
      s.start[m] = s.start[m + 1];
      s.end[m] = s.end[m + 1];
      s.width_[m] = s.width_[m + 1];
      s.gap[m] = s.gap[m + 1];
      s.height_[m] = s.height_[m + 1];
      s.top[m] = s.top[m + 1];
      s.bottom[m] = s.bottom[m + 1];
    }
    // The dot's column joins the gap: runs ending at 45 and starting at 56 give 10.
    if (k > 0 && k < n - 1) s.gap[k] = s.start[k] - s.end[k - 1] - 1;
    else if (k == 0) s.gap[0] = 0;
    if (k == n - 1) s.gap[k] = 60;
    n = std::max(n - 1, 0);
  }
  s.rowFirst = 0;
  s.rowLast = s.textBottom;
  return n;
}

int CutLine(const unsigned char* bits, int width, int height, RowSplitBox* boxes, int capacity, int direction, void*) {
  if (!boxes || capacity < kBoxSlots) return 0;
  CutterState& s = State();
  s.boxes = boxes;
  s.boxSlots = kBoxSlots;
  int n = AnalyseLine(s, bits, width, height, direction);
  if (n < 0) return 0;
  DecideCuts(s, n);
  MarkErasedBoxes(s);
  // Frees the pixels between lines; the boxes hold only coordinates.
  s.image.clear();
  s.image.shrink_to_fit();
  return s.boxCount;
}

int RecutLine(const unsigned char* bits, int width, int height, RowSplitBox* boxes, int capacity, int charHeight) {
  if (!boxes || capacity < kBoxSlots || charHeight < 1) return 0;
  CutterState& s = State();
  s.boxes = boxes;
  s.boxSlots = kBoxSlots;
  int n = AnalyseLine(s, bits, width, height, 'H', charHeight);
  if (n >= 0) {
    s.fixedTextHeight = charHeight;
    DecideCuts(s, n);
    // The state is shared, so this must return to 0 or the next CutLine would decide its cuts at
    // this height.
    s.fixedTextHeight = 0;
    MarkErasedBoxes(s);
  }
  s.image.clear();
  s.image.shrink_to_fit();
  return n < 0 ? 0 : s.boxCount;
}

}  // namespace rowsplit::japanese
