// Box records and line measures of one input line, box classification through kglyph.dll with
// the search that suits the box's shape, the glyph profiles, and the second-stage gate that
// decides whether a doubtful box is cut into pieces.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Recognition.h"
#include "charlib/korean_classes.h"

namespace kglyphset {

// Turns page coordinates into along (reading direction) and across sizes, so later steps need not
// know the line's orientation. A vertical line measures across from its right edge leftwards.
// Returns the number of boxes measured, or 0 with the context untouched when there is no line, no
// box or no positive count.
int BuildBoxRecords(const _seg_lineinfo* line, const _seg_charinfo* first, int count, RecogCall& call) {
  if (!line || !first || count <= 0) return 0;
  const bool vertical = (first->flags & 0x80) != 0;
  call.lineVertical = vertical;
  const int lineExtent = vertical ? line->right - line->left + 1 : line->bottom - line->top + 1;
  int n = 0;
  // The list may end before count, or kMaxLineBoxes may cut it off, so the box count stored inside
  // the loop is provisional and is rewritten from n afterwards.
  for (const _seg_charinfo* box = first; box && n < count && n < kMaxLineBoxes; box = box->next, ++n) {
    BoxRecord& r = call.boxes[n];
    r = BoxRecord{};
    r.lineExtent = static_cast<std::uint16_t>(lineExtent);
    r.boxCount = static_cast<std::uint8_t>(count);
    r.index = static_cast<std::uint8_t>(n);
    r.boxFlags = static_cast<std::uint8_t>(box->flags & 0xFF);
    if (vertical) {
      r.topL = static_cast<std::uint16_t>(box->right);
      r.leftL = static_cast<std::uint16_t>(box->top);
      r.across = static_cast<std::uint16_t>(box->right - box->left + 1);
      r.along = static_cast<std::uint16_t>(box->bottom - box->top + 1);
      r.lineLeftL = static_cast<std::uint16_t>(line->top);
      r.lineStart = static_cast<std::uint16_t>(line->right);
    } else {
      r.topL = static_cast<std::uint16_t>(box->top);
      r.leftL = static_cast<std::uint16_t>(box->left);
      r.across = static_cast<std::uint16_t>(box->bottom - box->top + 1);
      r.along = static_cast<std::uint16_t>(box->right - box->left + 1);
      r.lineLeftL = static_cast<std::uint16_t>(line->left);
      r.lineStart = static_cast<std::uint16_t>(line->top);
    }
    const int boxClass = box->flags & 0x7F;
    // A labelled box (class 32 or more) takes the line extent as its along size for now; the
    // shared-edge pass below replaces it when several boxes have one left edge.
    call.alongSize[n] = boxClass >= 32 ? lineExtent : r.along;
    call.acrossSize[n] = r.across;
    call.offset[n] = vertical ? r.lineStart - r.topL : r.topL - r.lineStart;
    call.farOffset[n] = call.offset[n] + call.acrossSize[n];
    // With offset 4 and across size 20, farOffset is 24 and midOffset is 10 + 3 + 4 = 17.
    call.midOffset[n] = call.acrossSize[n] / 2 + 3 + call.offset[n];
    // Blank pixels since the previous box, or since the line's start for the first one. A box at
    // 10 with along size 5 ends at 14, so a next box at 17 gives 17 - 10 - 5 = 2. Overlapping
    // boxes give 0.
    const int g = n == 0 ? r.leftL - r.lineLeftL : r.leftL - call.boxes[n - 1].leftL - call.boxes[n - 1].along;
    call.gap[n] = std::max(0, g);
  }
  for (int i = 0; i < n; ++i) call.boxes[i].boxCount = static_cast<std::uint8_t>(n);

  LineMetrics& m = call.metrics;
  m = LineMetrics{};
  m.boxCount = n;
  m.lineExtent = lineExtent;
  m.lineStart = vertical ? line->right : line->top;
  m.lineEnd = vertical ? line->left : line->bottom;
  m.lowerBand = lineExtent / 10 + lineExtent / 2;

  // Word-gap estimate from the gap histogram.
  int hist[15] = {};
  // Starts at 1 because gap[0] is the line's margin, not a space between boxes.
  for (int i = 1; i < n; ++i)
    if (call.gap[i] < 15) ++hist[call.gap[i]];
  m.gapLimit = 10;
  int running = 0;
  for (int k = 0; k < 15; ++k) {
    running += hist[k];
    // The limit is the first empty bin from 5 up, once the gaps counted so far exceed 64 percent
    // of n + 1. Ten boxes with eight gaps under 5 and none of 5 give 800 / 11 = 72, so the limit
    // is 5. A line of fewer than five boxes cannot reach the share and keeps 10.
    if (k >= 5 && hist[k] == 0 && running * 100 / (n + 1) > 64) {
      m.gapLimit = k;
      break;
    }
  }

  // A labelled box followed by boxes of the same left edge shares its width among them.
  for (int i = 0; i < n;) {
    if ((call.boxes[i].boxFlags & 0x7F) < 32) {
      ++i;
      continue;
    }
    int run = 1;
    while (i + run < n && call.boxes[i + run].leftL == call.boxes[i].leftL) ++run;
    // Three boxes sharing a width of 60 get 20 apiece. A run of one keeps the line extent set
    // above.
    if (run > 1)
      for (int j = 0; j < run; ++j) call.alongSize[i + j] = call.boxes[i].along / run;
    i += run;
  }
  return n;
}

// Estimates the size of a full character from the box sizes and line extent that BuildBoxRecords
// leaves in the context, so it must run after it.
void MeasureLine(int n, RecogCall& call) {
  LineMetrics& m = call.metrics;
  int maxAcross = 0;
  for (int i = 0; i < n; ++i) maxAcross = std::max(maxAcross, call.acrossSize[i]);
  int sum = 0, count = 0;
  for (int i = 0; i < n; ++i) {
    const int v = call.acrossSize[i];
    // Low boxes such as punctuation would pull the average down, so only those of at least four
    // fifths of the largest count.
    if (4 * maxAcross / 5 <= v && v <= m.lineExtent) sum += v, ++count;
  }
  // The line extent is one sample itself, which also keeps the divisor above zero. Extent 48 with
  // boxes 40, 44 and 20 gives (48 + 84) / 3 = 44, and charAcross becomes 40.
  const int avg = (m.lineExtent + sum) / (count + 1);
  m.charAcross = avg * 11 / 12;
  m.halfAcross = (avg + 1) / 2;
  m.twoThirdsAcross = 2 * (avg + 1) / 3;

  int along = 2 * m.charAcross / 3;
  for (int i = 0; i < n; ++i) {
    const int a = call.alongSize[i];
    // The estimate only grows here, from two thirds of charAcross, and takes a length within 7 of
    // charAcross or shorter than the box's own across size. This keeps merged, overlong boxes from
    // setting it.
    if (a > along && (std::abs(a - m.charAcross) < 8 || a < call.acrossSize[i])) along = a;
  }
  const int q = m.lineExtent / 4;
  int square = 0;
  for (int i = 0; i < n; ++i) {
    const int a = call.alongSize[i];
    if (call.acrossSize[i] - q <= a && a <= call.acrossSize[i] + q && a >= m.charAcross - q) ++square;
  }
  if (square > 4) along -= 2;
  // Comes after the reduction by 2, so an estimate of 12 that drops to 10 also falls back to
  // charAcross.
  if (along >= 200 || along < 11) along = m.charAcross;
  m.charAlong = along;
  m.halfAlong = (along + 1) / 2;
  m.twoThirdsAlong = 2 * (along + 1) / 3;
}

namespace {

// Profiles of the 64 x 64 glyph over its inner 62 x 62 pixels, the ink count and the edge runs
// of the 32 x 32 reduction.
void GlyphProfiles(RecogCall& call) {
  GlyphFeatures& g = call.glyph;
  auto px = [&](int r, int c) { return g.glyph[r][c] ? 1 : 0; };
  for (int i = 0; i < 64; ++i) {
    g.rowInk[i] = g.colInk[i] = g.colRuns[i] = g.rowRuns[i] = 0;
    // -1 marks a row or column in which no run edge was found.
    g.colFirstTop[i] = g.colFirstBottom[i] = g.rowFirstStart[i] = g.rowFirstEnd[i] = -1;
  }
  std::fill(std::begin(g.rowRunHist), std::end(g.rowRunHist), 0);
  std::fill(std::begin(g.colRunHist), std::end(g.colRunHist), 0);
  int ink = 0;
  // Staying inside the outer border lets the neighbour tests below read r - 1, r + 1, c - 1 and c
  // + 1 without bounds checks.
  for (int r = 1; r <= 62; ++r)
    for (int c = 1; c <= 62; ++c) {
      if (!px(r, c)) continue;
      ++ink;
      ++g.rowInk[r];
      ++g.colInk[c];
      // A run is counted at its first pixel, the one with blank above it; the row runs below use
      // the pixel to the left in the same way.
      if (!px(r - 1, c)) {
        ++g.colRuns[c];
        if (g.colFirstTop[c] < 0) g.colFirstTop[c] = r;
      }
      if (!px(r + 1, c) && g.colFirstBottom[c] < 0) g.colFirstBottom[c] = r;
      if (!px(r, c - 1)) {
        ++g.rowRuns[r];
        if (g.rowFirstStart[r] < 0) g.rowFirstStart[r] = c;
      }
      if (!px(r, c + 1) && g.rowFirstEnd[r] < 0) g.rowFirstEnd[r] = c;
    }
  for (int i = 1; i <= 61; ++i) {
    ++g.rowRunHist[std::min(15, g.rowRuns[i])];
    ++g.colRunHist[std::min(15, g.colRuns[i])];
  }
  g.zero = 0;
  g.cornerInk = g.glyph[61][61] + g.glyph[61][62] + g.glyph[62][61] + g.glyph[62][62];
  g.inkBands = 0;
  // Row 62 serves only to close a band that reaches row 61. A band needs at least three inked rows
  // in succession.
  for (int r = 1, run = 0; r <= 62; ++r) {
    if (r <= 61 && g.rowInk[r] > 0) {
      ++run;
    } else {
      if (run >= 3) ++g.inkBands;
      run = 0;
    }
  }
  call.inkCount = 1 + ink;

  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // A reduced pixel is set when at least two of its four source pixels are.
      const int n = px(2 * y, 2 * x) + px(2 * y, 2 * x + 1) + px(2 * y + 1, 2 * x) + px(2 * y + 1, 2 * x + 1);
      g.reduced[y][x] = n > 1 ? 1 : 0;
    }
  // Runs from one edge: the first and second ink runs along a row or column read from that
  // edge, counted only while the runs start within `limit` steps.
  auto runs = [](const std::uint8_t* line, int step, int limit, int& margin, int& run1, int& run2) {
    // A blank line keeps margin 32 and both runs 0. With limit 22, ink at 3 to 6 and again from 24
    // gives margin 3, run1 4 and run2 0.
    margin = 32;
    run1 = run2 = 0;
    int i = 0;
    while (i < 32 && !line[i * step]) ++i;
    if (i == 32) return;
    margin = i;
    if (i >= limit) return;
    while (i < 32 && line[i * step]) ++run1, ++i;
    while (i < 32 && !line[i * step]) ++i;
    if (i >= limit) return;
    while (i < 32 && line[i * step]) ++run2, ++i;
  };
  // These are the first indexes of call.edgeRuns. Left and right entries are then indexed by row,
  // top and bottom entries by column.
  enum { kLeft1, kLeft2, kRight1, kRight2, kTop1, kTop2, kBottom1, kBottom2, kLeftM, kRightM, kBottomM, kTopM };
  auto& e = call.edgeRuns;
  for (int y = 0; y < 32; ++y) {
    std::uint8_t row[32], rev[32];
    for (int x = 0; x < 32; ++x) row[x] = g.reduced[y][x], rev[x] = g.reduced[y][31 - x];
    runs(row, 1, 22, e[kLeftM][y], e[kLeft1][y], e[kLeft2][y]);
    runs(rev, 1, 22, e[kRightM][y], e[kRight1][y], e[kRight2][y]);
  }
  for (int x = 0; x < 32; ++x) {
    std::uint8_t col[32], rev[32];
    for (int y = 0; y < 32; ++y) col[y] = g.reduced[y][x], rev[y] = g.reduced[31 - y][x];
    runs(col, 1, 32, e[kTopM][x], e[kTop1][x], e[kTop2][x]);
    runs(rev, 1, 32, e[kBottomM][x], e[kBottom1][x], e[kBottom2][x]);
  }
}

// The page holds one bit per pixel, leftmost pixel in the high bit, rows padded to whole bytes: at
// x = 10 the test reads byte 1 with mask 0x20. Points off the page count as blank, so boxes may
// overhang it.
bool PageInk(const RecogCall& call, int x, int y) {
  if (x < 0 || y < 0 || x >= call.pageWidth || y >= call.pageHeight) return false;
  const int row = (call.pageWidth + 7) / 8;
  return (call.page[std::size_t(y) * row + x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

// x runs along the line and y across it, both ends inclusive. Besides filling out, the call
// overwrites the context's crop, glyph, profiles, ink count and box sizes, which reranking and
// SecondStageGate then read. Returns the candidate count, 0 for a box that is empty or too large.
int ClassifyBox(RecogCall& call, int x0, int x1, int y0, int y1, int alongThreshold, int acrossThreshold,
                RECG_CANDIDATES& out, char direction, int mode) {
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  call.boxAlong = w;
  call.boxAcross = h;
  // Sides of hostile boxes can reach 65535: the area is counted in 64 bits.
  if (w <= 0 || h <= 0 || ((std::int64_t(w) * h) & ~std::int64_t(7)) > kMaxCropPixels) return 0;

  // Crop in page orientation: a vertical box is h pixels wide (across) and w high (along).
  const bool vertical = call.lineVertical;
  const int cw = vertical ? h : w, ch = vertical ? w : h;
  const int left = vertical ? y0 : x0, top = vertical ? x0 : y0;
  const int row = (cw + 7) / 8;
  // Row padding can make the byte count far exceed the pixels divided by eight: a crop one pixel
  // wide and 800 high needs 800 bytes.
  if (std::size_t(row) * ch > kMaxCropBytes) return 0;
  std::memset(call.crop, 0, std::size_t(row) * ch);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      if (PageInk(call, left + x, top + y)) call.crop[std::size_t(y) * row + x / 8] |= 0x80 >> (x % 8);

  NormaliseGlyph64(call.crop, call.glyph.glyph, cw, ch);
  GlyphProfiles(call);

  // Long thin boxes, about three to one either way: w = 28 and h = 10 qualifies, as 30 >= 30.
  const bool extreme = w + 2 >= 3 * h || (h < 8 && w >= 2 * h) || h + 2 >= 3 * w;
  const bool small = !extreme && (2 * w < alongThreshold || 2 * h < acrossThreshold);
  KGLYPH_HANDLE* k = call.kglyph;
  int n = 0;
  bool full = true;
  if (extreme || small) {
    n = KGLYPH_RecogSecondGroupBits(k, call.crop, cw, ch, &out, direction);
    // The second-group answer stands only if it found something at distance 100 or less and, in
    // mode 0, its best class lies below the jamo.
    full = n <= 0 || out.dist[0] > 100 || (mode == 0 && out.cls[0] >= charlib::kKoreanFirstJamo);
  }
  if (full)
    n = mode == 1 ? KGLYPH_RecogAllBits(k, call.crop, cw, ch, &out, direction)
                  : KGLYPH_RecogNoJamoBits(k, call.crop, cw, ch, &out, direction);
  return std::max(0, n);
}

// Relies on extentBeforeSplit, which SecondStageGate sets before cutting. With extent 48, a piece
// of 15 goes to the second group and one of 16 to the full search; neither falls back to the
// other.
int ClassifyGlyph64(RecogCall& call, const std::uint8_t glyph[64][64], int pieceSize, RECG_CANDIDATES& out) {
  const unsigned char* bytes = &glyph[0][0];
  const int n = pieceSize < call.extentBeforeSplit / 3
                    ? KGLYPH_RecogSecondGroupBytes(call.kglyph, bytes, 64, 64, &out, 'H')
                    : KGLYPH_RecogAllBytes(call.kglyph, bytes, 64, 64, &out, 'H');
  return std::max(0, n);
}

namespace {

constexpr int kClassInfinity = 7369;
constexpr int kClassLowerU = 7274 + ('u' - 'a');
constexpr int kClassLowerR = 7274 + ('r' - 'a');

// Candidates of the context as the commit lists (count entries, -1 after them).
void LoadCandidates(RecogCall& call, int count, std::int32_t* cls, std::int32_t* dist) {
  for (int i = 0; i < count; ++i) cls[i] = call.candCls[i], dist[i] = call.candDist[i];
  // The end mark needs one entry beyond count, so the target arrays hold 11 for at most 10
  // candidates.
  cls[count] = -1;
}

}  // namespace

// Expects the state ClassifyBox left for this box. Commits either the whole box or its pieces to
// the window, advancing the counter once per commit.
void SecondStageGate(RecogCall& call, int count) {
  count = std::clamp(count, 0, 10);
  call.candCls[count] = -1;
  count = SortCandidates(call.candCls, call.candDist, count);
  RerankCandidates(call, call.candCls, call.candDist, call.metrics, call.glyph, call.boxAlong, call.boxAcross);
  // Reranking can change the order, and the tests below take entry 0 as the best, so the list is
  // sorted again.
  count = SortCandidates(call.candCls, call.candDist, count);

  const int d = count > 0 ? call.candDist[0] : -1;
  const int c = count > 0 ? call.candCls[0] : -1;
  const int w = call.boxAlong, h = call.boxAcross;
  bool split = false, middle = false;
  if (count > 0) {
    if ((d > 105 && c < charlib::kKoreanFirstHanja) || (d > 85 && c >= charlib::kKoreanFirstHanja && c <= 7478))
      split = true;
    if (c >= charlib::kKoreanFirstAscii && c < charlib::kKoreanFirstSymbol && d > 85) split = true;
    if (c == kClassInfinity) split = middle = true;
    if (c == kClassLowerU && call.boxClass >= 2) split = true;
    // From here on the rules only cancel a cut, so they must follow those that ask for one. An
    // infinity sign with w = 50 and h = 20 asks for a cut, but 40 < 50 cancels it.
    if (d < 115 && c == 1813) split = false;
    if (c == kClassLowerR && h > w) split = false;
    if (2 * h < w) split = false;
    if (w < 16 && h < 16) split = false;
    // 3844 is the 62 x 62 inner area of the glyph. From an inkCount of 2307 the share reaches 60
    // percent and the box stays whole.
    if (call.inkCount * 100 / 3844 >= 60) split = false;
    if ((c == 297 || c == 7420 || c == 7421) && d < 120) split = false;
    if (call.current.boxFlags & 0x20) split = false;
  }

  int pieces = 0;
  if (split && !call.splitDisabled) {
    call.bestBeforeSplit = d;
    call.extentBeforeSplit = call.metrics.lineExtent;
    call.forceMiddle = middle ? 1 : 0;
    pieces = ResegmentBox(call, call.crop, w, h, call.boxVertical, call.pieces, call.current);
    // Cleared so that the middle cut applies to this box alone.
    call.forceMiddle = 0;
  }

  std::int32_t cls[11], dist[11];
  // Fewer than two pieces means no cut, and the whole box is committed below.
  if (pieces >= 2) {
    for (int p = 0; p < pieces; ++p) {
      const PieceRecord& piece = call.pieces[p];
      const int n = std::min<int>(piece.count, 10);
      // Pieces go through the context's candidate arrays because LoadCandidates reads from there.
      for (int i = 0; i < n; ++i) call.candCls[i] = piece.cls[i], call.candDist[i] = piece.dist[i];
      call.candCls[n] = -1;
      call.candAux[0] = 0;
      call.boxAlong = piece.box.along;
      call.boxAcross = piece.box.across;
      RerankCandidates(call, call.candCls, call.candDist, call.metrics, call.glyph, call.boxAlong, call.boxAcross);
      const int sorted = SortCandidates(call.candCls, call.candDist, n);
      call.current = piece.box;
      LoadCandidates(call, sorted, cls, dist);
      CommitToWindow(call, cls, dist, call.counter, 9);
      ++call.counter;
      // The window is a ring of three slots. After the counter moves from 4 to 5, slot 2 is next,
      // and its old gap and line-end marks are cleared so they do not carry over.
      WindowSlot& next = call.slot[call.counter % 3];
      next.gapKind = 0;
      next.lineEnd = 0;
    }
    return;
  }
  LoadCandidates(call, count, cls, dist);
  CommitToWindow(call, cls, dist, call.counter, 10);
  ++call.counter;
}

}  // namespace kglyphset
