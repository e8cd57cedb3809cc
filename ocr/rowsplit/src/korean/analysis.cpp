// analysis.cpp - the Korean cutter's entry and its line analysis: text rows, specks, column
// profiles, column runs with their ink rows, thin links and the character pitch.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cutter.h"

namespace rowsplit::korean {

namespace {

// Turns a packed line image into column runs with their ink rows and passes them to DecideCuts.
// CutCharBoxes and RecutBox unpack the image to one byte per pixel, reset the line's fields in
// SplitContext, fill the column profiles, find the runs, cut thin links and find the runs again.
// The order matters: runs are built from colCount, ink rows need the runs, and cutting a link
// changes colCount alone, so it shows only after another run search. EstimatePitch is called
// later, while the line constants are computed, and classifies small runs on the way.
constexpr int kMinSide = 2;
constexpr int kMaxHeight = 500;      // refused from this height on
constexpr int kSpeckMinHeight = 24;  // lines lower than this keep their specks
constexpr int kSpeckMaxW8 = 4000;
constexpr int kSpeckMaxHeight = 200;
constexpr int kHistogram = 300;

}  // namespace

void InitSplitContext(SplitContext* ctx) {
  ctx->enabled = 1;
  ctx->recutting = 0;
  ctx->nBoxes = 0;
  ctx->splitRemainder = false;
  // -1 means no alternative cut column; the decision rules test it as y >= 0.
  ctx->altCut = -1;
  ctx->oneByteCheck = false;
  ctx->dictDir = nullptr;
  ctx->option1 = ctx->option2 = 0;
  std::fill(std::begin(ctx->regionStats), std::end(ctx->regionStats), 0);
  ctx->classifier = nullptr;
  ctx->classify = KGLYPH_RecogNoJamoBytes;
}

// Finds the first and last rows whose ink is large enough against the mean ink per row, and
// returns the total ink. When no row passes, textTop and textBottom are left alone, so the caller
// must preset them; a blank line thus keeps its full height.
int FindTextRows(SplitContext& c) {
  long total = 0;
  for (int y = 0; y < c.height; ++y) {
    int n = 0;
    const unsigned char* row = c.image.data() + static_cast<size_t>(y) * c.w8;
    for (int x = 0; x < c.width; ++x) n += row[x];
    c.rowSums[y] = n;
    total += n;
  }
  long a = total / c.height;
  bool v = c.direction == 'V';
  for (int y = 0; y < c.height; ++y) {
    // With a mean of 40, a horizontal line starts at the first row with more than 20 ink pixels, a
    // vertical one at the first with more than 2.
    if (c.rowSums[y] > (v ? a >> 4 : a / 2)) { c.textTop = y; break; }
  }
  for (int y = c.height - 1; y >= 0; --y) {
    long n = c.rowSums[y];
    // The bottom is more lenient for horizontal lines: a row with 5 ink pixels counts whatever the
    // mean, so a thin descender or a comma's tail stays inside the text rows.
    if (v ? n > a / 16 : (n > a / 2 || n >= 5)) { c.textBottom = y; break; }
  }
  c.Ht = c.textBottom - c.textTop + 1;
  return static_cast<int>(total);
}

void CleanSpecks(SplitContext& c, int limit) {
  if (c.w8 >= kSpeckMaxW8 || c.height >= kSpeckMaxHeight) return;
  // Neighbours are counted in an untouched copy; otherwise a pixel cleared earlier in the scan
  // would lower the counts of those after it and strokes would erode from one side.
  std::vector<unsigned char> src(c.image);
  auto at = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= c.w8 || y >= c.height) return 0;
    return src[static_cast<size_t>(y) * c.w8 + x] ? 1 : 0;
  };
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.w8; ++x) {
      if (!at(x, y)) continue;
      int ul = at(x - 1, y - 1), u = at(x, y - 1), ur = at(x + 1, y - 1);
      int l = at(x - 1, y), r = at(x + 1, y);
      int dl = at(x - 1, y + 1), d = at(x, y + 1), dr = at(x + 1, y + 1);
      int n = ul + u + ur + l + r + dl + d + dr;
      // A pixel between two horizontal or two vertical neighbours is part of a stroke and stays.
      // At the limit of 2 used by CutCharBoxes the count alone already ensures this; the two tests
      // matter for higher limits.
      bool clear = n < limit && !(l && r) && !(u && d);
      bool edgeColumn = x == 0 || x == c.w8 - 1;
      // Exactly three neighbours, all on one side, mean a one-pixel bump on a straight edge, which
      // is shaved off. In the last row only the side above can count.
      if (!clear && !edgeColumn && n == 3) {
        bool above = ul && u && ur, below = dl && d && dr, left = ul && l && dl, right = ur && r && dr;
        if (y == c.height - 1) clear = above;
        else clear = above || below || left || right;
      }
      if (clear) c.image[static_cast<size_t>(y) * c.w8 + x] = 0;
    }
  }
}

// Each search starts at its limit but runs to the far end of the image. With rows 5 to 20 and ink
// only in rows 2 and 25, first is 25 and last is 2: the extent becomes 0 while colBottom lies
// above colTop, the state CutThinLinks tests as b < t.
int ColumnInk(SplitContext& c, int x, int top, int bottom) {
  int first = -1, last = -1;
  for (int y = std::max(top, 0); y < c.height; ++y)
    if (Pixel(c, x, y)) { first = y; break; }
  for (int y = std::min(bottom, c.height - 1); y >= 0; --y)
    if (Pixel(c, x, y)) { last = y; break; }
  if (first < 0 || last < 0) {
    c.colTop[x] = c.colBottom[x] = c.colExtent[x] = 0;
    return 0;
  }
  c.colTop[x] = static_cast<std::int16_t>(first);
  c.colBottom[x] = static_cast<std::int16_t>(last);
  c.colExtent[x] = static_cast<std::int16_t>(std::max(last - first + 1, 0));
  return c.colExtent[x];
}

// Counts over the band, which both entries set to the full image height, so ink outside the text
// rows still keeps a column from reading as empty.
int ColumnCount(SplitContext& c, int x) {
  int n = 0;
  for (int y = c.bandTop; y <= c.bandBottom; ++y) n += Pixel(c, x, y) ? 1 : 0;
  c.colCount[x] = static_cast<std::int16_t>(n);
  return n;
}

// Builds the runs from colCount: S and E are the first and last column, B the width, and G the
// blank columns before the run. Every slot is reset first, so T, U and H must be measured again
// after each call.
int FindColumnRuns(SplitContext& c) {
  for (int i = 0; i < kRunSlots; ++i) c.runs[i] = Run{0, 0, 0, 0, 0, 0, c.height - 1, 0};
  int r = 0;
  bool open = false;
  for (int x = 0; x < c.width && r < kMaxRuns; ++x) {
    if (c.colCount[x] >= 1) {
      if (!open) { open = true; c.runs[r].S = x; }
      ++c.runs[r].B;
    } else if (open) {
      // A run of one column is not closed at the first blank. Ink in column 10 and in 12 to 20
      // gives S 12, E 20 and B 10. If column 12 is blank too, the run closes with E 11 before S
      // 12, gets no height from RunInkExtent and is later skipped as a speck.
      if (x == c.runs[r].S + 1) {
        c.runs[r].S = x + 1;
      } else {
        c.runs[r].E = x - 1;
        open = false;
        ++r;
        // The blank that closes a run is also the first column of the next run's gap.
        if (r < kRunSlots) ++c.runs[r].G;
      }
    } else {
      ++c.runs[r].G;
    }
  }
  // A run that touches the right edge never meets a closing blank, so it is closed here.
  if (open && r < kMaxRuns) {
    c.runs[r].E = c.width - 1;
    ++r;
  }
  // Three wide, distant, zero-height entries follow the last run, so rules that look ahead see
  // neighbours too far away to join.
  for (int i = r; i < r + 3; ++i) c.runs[i] = Run{0, 0, 255, 60, 0, 0, c.height - 1, 0};
  c.nRuns = r;
  return r;
}

int RunInkExtent(SplitContext& c, int k, int first, int last) {
  Run& run = c.runs[k];
  auto none = [&] { run.T = run.U = 0; run.H = 0; return 0; };
  if (first < 0 || last >= c.width || last < first) return none();
  long colSum = 0;
  for (int x = first; x <= last; ++x) colSum += c.colCount[x];
  if (colSum == 0) return none();
  // The ink that must be gathered from an edge before a row counts as the run's top or bottom; it
  // lets small specks apart from the body be ignored.
  int allowance = colSum > 9 ? 6 : 2;
  auto rowInk = [&](int y) {
    int n = 0;
    const unsigned char* row = c.image.data() + static_cast<size_t>(y) * c.w8;
    for (int x = first; x <= last; ++x) n += row[x];
    return n;
  };
  int top = -1, firstInk = -1;
  {
    int sum = 0, lastEmpty = -1;
    for (int y = c.bandTop; y <= c.bandBottom; ++y) {
      int n = rowInk(y);
      if (n == 0) lastEmpty = y;
      else if (firstInk < 0) firstInk = y;
      sum += n;
      // The top is the row after the last blank one passed. With an allowance of 6, three pixels
      // in row 2, blank rows 3 to 9 and a body from row 10 give top 10.
      if (sum >= allowance) { top = lastEmpty < 0 ? c.bandTop : lastEmpty + 1; break; }
    }
  }
  if (firstInk < 0) return none();
  int bottom = -1, lastInk = -1;
  {
    int sum = 0, lastEmpty = -1;
    for (int y = c.bandBottom; y >= c.bandTop; --y) {
      int n = rowInk(y);
      if (n == 0) lastEmpty = y;
      else if (lastInk < 0) lastInk = y;
      sum += n;
      if (sum >= allowance) { bottom = lastEmpty < 0 ? c.bandBottom : lastEmpty - 1; break; }
    }
  }
  // Ink below the allowance: the rows that hold it.
  if (top < 0) top = firstInk;
  if (bottom < 0) bottom = lastInk;
  // Two small clumps can make the searches cross: five pixels in row 2 and five in row 20 give top
  // 20 and bottom 2, and the swap makes the run span both.
  if (bottom < top) std::swap(top, bottom);
  run.T = top;
  run.U = bottom;
  run.H = bottom - top + 1;
  return run.H;
}

bool IsColumnBandEmpty(const SplitContext& c, int x, int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, c.height - 1);
  if (bottom < top) return true;
  for (int y = top; y <= bottom; ++y)
    if (Pixel(c, x, y)) return false;
  return true;
}

void CutThinLinks(SplitContext& c, int minWidth) {
  for (int k = 0; k < c.nRuns; ++k) {
    const Run& run = c.runs[k];
    if (run.B < 36 || run.B < minWidth) continue;
    // Six columns at each end are left out, so a link is not cut close to the run's edges.
    for (int x = run.S + 6; x <= run.E - 7; ++x) {
      if (c.colCount[x] > 2) continue;
      if (Count(c, x - 1) == 0 && Count(c, x + 1) == 0) c.colCount[x] = 0;
      // Counts zeroed earlier in this scan already read as empty here, so a column just cut on the
      // left keeps this one from being cut.
      if (c.colCount[x] < 2 && Count(c, x - 2) && Count(c, x - 1) && Count(c, x + 1) && Count(c, x + 2)) {
        int t = c.colTop[x], b = c.colBottom[x];
        bool cut = b < t;
        // A link holds only if the two columns on either side have ink within one row of it. A
        // single pixel in row 30 beside a column with ink only in rows 10 and 50 joins nothing and
        // is cut.
        for (int nx : {x + 1, x - 1, x - 2, x + 2})
          cut = cut || IsColumnBandEmpty(c, nx, t - 1, b + 1);
        if (cut) c.colCount[x] = 0;
      }
    }
  }
}

int EstimatePitch(SplitContext& c, int n) {
  int Ht = c.Ht, hRef = c.k.hRef;
  int a = Ht;
  // The width expected from the heights: Ht 40 with hRef 36 gives 38, while a text height far
  // above the reference is replaced by it.
  if (Ht > 50 || Ht > hRef + hRef / 2) a = hRef;
  else if (Ht < hRef + hRef / 4) a = (Ht + hRef) / 2;
  int i0 = a / 2;
  int wideRun = 0;
  for (int j = 0; j < n; ++j) {
    Run& r = c.runs[j];
    RunInkExtent(c, j, r.S, r.E);
    if (r.B < r.H * 12 / 10 && r.B < Ht && r.B > wideRun) wideRun = r.B;
    r.C = 0;
    if (r.B <= (2 * Ht) / 3 + 2 && r.H >= (Ht + 3) / 6 && r.H < 7 * r.B) {
      r.C = GlyphShapeCode(c, j);
      // A comma or full stop larger than a third of the text height is taken for an ordinary run.
      if ((r.C == ',' || r.C == '.') && (Ht / 3 < r.B || Ht / 3 < r.H)) r.C = 0;
    }
  }
  std::array<int, kHistogram> A{};
  auto count = [&](int w) {
    if (w >= 0 && w < kHistogram) ++A[w];
  };
  for (int j = 0; j < n; ++j) {
    const Run& r = c.runs[j];
    // Narrow strokes, recognised marks and overly wide runs say little about the pitch on their
    // own. They count only together with an unmarked neighbour, when the joint width lies between
    // i0 and a.
    bool joined = (r.H / 2 >= r.B && r.B < 24) || r.B > 299 || r.C != 0 || r.B >= Ht + 5;
    if (!joined) { count(r.B); continue; }
    if (j > 0 && c.runs[j - 1].C == 0) {
      int w = c.runs[j - 1].B + r.G + r.B;
      if (w > i0 && w < a) count(w);
    }
    if (j + 1 < n && c.runs[j + 1].C == 0) {
      int w = r.B + c.runs[j + 1].G + c.runs[j + 1].B;
      if (w > i0 && w < a) count(w);
    }
  }
  std::array<int, kHistogram> M{};
  for (int x = 10; x <= 289; ++x) {
    // Each width gathers the counts within a tenth of itself: 35 sums 32 to 38. The range 10 to
    // 289 keeps the window inside the histogram.
    int cw = std::min(x / 10, 10);
    for (int i = x - cw; i <= x + cw && i < kHistogram; ++i) M[x] += A[i];
  }
  int limit = std::min(a * 18 / 10, 290);
  int peak = -1, peakH = -1;
  for (int x = std::max(i0, 16); x < limit; ++x)
    if (M[x] >= peakH) { peak = x; peakH = M[x]; }
  if (peak >= 0) {
    int second = -1, secondH = -1;
    for (int x = peak + 5; x < limit; ++x)
      if (A[x] != 0 && M[x] > secondH) { second = x; secondH = M[x]; }
    // The first peak may come from character halves, so a clearly larger width with enough support
    // wins. Peak 20 with 8 runs loses to 30 with 5, as 300 >= 260, 10 > 8 and 5 > 4.
    if (second >= 0 && second * 10 >= peak * 13 && 2 * secondH > peakH && secondH > 4) {
      peak = second;
      peakH = secondH;
    }
  }
  int P = peak;
  // Fewer than four supporting runs are too few to trust the histogram, so the height-based width
  // stands.
  if (peak < 0 || peakH < 4 || P <= 5) P = a;
  if (wideRun < 290 && P + 3 < wideRun && M[wideRun] >= peakH - 3 && M[wideRun] > 7) P = wideRun;
  P = std::max(P, a * 3 / 4);
  c.pitch = P;
  c.pitchPeak = peakH;
  return P;
}

int CutCharBoxes(const unsigned char* lineImage, int width, int height, RowSplitBox* boxes, int capacity,
                 int direction, SplitContext* ctx) {
  if (!lineImage || !boxes || !ctx || capacity <= 0) return 0;
  if (width > kMaxWidth || width < kMinSide || height < kMinSide || height >= kMaxHeight) return 0;
  SplitContext& c = *ctx;
  c.direction = direction;
  c.width = width;
  c.height = height;
  c.w8 = ((width + 7) / 8) * 8;
  try {
    c.image.assign(static_cast<size_t>(c.w8) * height, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  int stride = (width + 7) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      c.image[static_cast<size_t>(y) * c.w8 + x] = (lineImage[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
  c.boxes = boxes;
  c.capacity = capacity;
  c.nBoxes = 0;
  c.splitRemainder = false;
  c.altCut = -1;
  c.bandTop = 0;
  c.bandBottom = height - 1;
  c.textTop = 0;
  c.textBottom = height - 1;
  std::fill(c.colCount.begin(), c.colCount.end(), 0);
  std::fill(c.colTop.begin(), c.colTop.end(), 0);
  std::fill(c.colBottom.begin(), c.colBottom.end(), 0);
  std::fill(c.colExtent.begin(), c.colExtent.end(), 0);
  FindTextRows(c);
  // The text rows are found before cleaning, since their height decides whether the line is tall
  // enough to lose its specks; the column profiles come after it and see the cleaned image.
  if (c.Ht >= kSpeckMinHeight) CleanSpecks(c, 2);
  for (int x = 0; x < width; ++x) {
    ColumnInk(c, x, c.textTop, c.textBottom);
    ColumnCount(c, x);
  }
  int n = FindColumnRuns(c);
  for (int k = 0; k < n; ++k) RunInkExtent(c, k, c.runs[k].S, c.runs[k].E);
  CutThinLinks(c, c.Ht * 5 / 4);
  n = FindColumnRuns(c);
  for (int k = 0; k < n; ++k) RunInkExtent(c, k, c.runs[k].S, c.runs[k].E);
  n = FindColumnRuns(c);
  for (int k = 0; k < n; ++k) RunInkExtent(c, k, c.runs[k].S, c.runs[k].E);
  DecideCuts(c, n);
  // The boxes belong to the caller, so the pointer is dropped before the context is used again.
  c.image.clear();
  c.boxes = nullptr;
  return c.nBoxes;
}

int RecutBox(const unsigned char* image, int width, int height, RowSplitBox* boxes, int capacity, int lineHeight,
             int textHeight, SplitContext* ctx) {
  if (!image || !boxes || !ctx || capacity <= 0) return 0;
  if (width > kMaxWidth || width < kMinSide || height < kMinSide || height >= kMaxHeight) return 0;
  SplitContext& c = *ctx;
  // The rules measure the line by its height: the image takes the line's height, its rows below
  // the box white.
  const int rows = std::clamp(lineHeight, height, kMaxHeight - 1);
  c.direction = 'H';
  c.width = width;
  // The line constants q and halfH come from this height. A box 20 rows high in a line of 40 gets
  // q = 10 instead of 5, so gaps are judged as in the full line.
  c.height = rows;
  c.w8 = ((width + 7) / 8) * 8;
  try {
    c.image.assign(static_cast<size_t>(c.w8) * rows, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int stride = (width + 7) / 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      c.image[static_cast<size_t>(y) * c.w8 + x] = (image[static_cast<size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
  c.boxes = boxes;
  c.capacity = capacity;
  c.nBoxes = 0;
  c.splitRemainder = false;
  c.altCut = -1;
  c.bandTop = 0;
  c.bandBottom = rows - 1;
  c.textTop = 0;
  c.textBottom = height - 1;
  c.Ht = height;
  std::fill(c.colCount.begin(), c.colCount.end(), 0);
  std::fill(c.colTop.begin(), c.colTop.end(), 0);
  std::fill(c.colBottom.begin(), c.colBottom.end(), 0);
  std::fill(c.colExtent.begin(), c.colExtent.end(), 0);
  for (int x = 0; x < width; ++x) {
    ColumnInk(c, x, 0, height - 1);
    ColumnCount(c, x);
  }
  int n = FindColumnRuns(c);
  for (int k = 0; k < n; ++k) RunInkExtent(c, k, c.runs[k].S, c.runs[k].E);
  // A box 20 rows high asks for runs of 30 columns, but CutThinLinks leaves anything below 36
  // alone.
  CutThinLinks(c, (3 * height + 1) / 2);
  n = FindColumnRuns(c);
  for (int k = 0; k < n; ++k) RunInkExtent(c, k, c.runs[k].S, c.runs[k].E);
  // Set last, because the pitch and the width limits in DecideCuts depend on the text height of
  // the line, not on the height of this box.
  c.Ht = std::max(textHeight, 1);
  DecideCuts(c, n);
  c.image.clear();
  c.boxes = nullptr;
  return c.nBoxes;
}

int CutLine(const unsigned char* image, int width, int height, RowSplitBox* boxes, int capacity, int direction, void* ctx) {
  return CutCharBoxes(image, width, height, boxes, capacity, direction, static_cast<SplitContext*>(ctx));
}

}  // namespace rowsplit::korean
