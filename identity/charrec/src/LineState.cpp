// The working state of one text line: cell tables, line measures, emit steps and margins.
#include "LineState.h"

#include <algorithm>
#include <cstdlib>

namespace zdv::charrec {
namespace {

constexpr int kCodeEr = 657;   // 二
constexpr int kCodeYi = 3222;  // 一

// An empty list gives -1, which the emit methods treat as no code, so callers need no separate
// test of count.
int Code(const Candidates& list) { return list.count ? list.c[0].code : -1; }

}  // namespace

// The tables get their full size here and not the size of the line, so slots past the last cell
// exist and read 0 until fill_sentinels fills them.
LineCellState::LineCellState(LineLabels& lineLabels, const Classifier& cls)
    : labels(lineLabels), classifier(cls) {
  const size_t size = kCellTableSize;
  for (std::vector<int>* t : {&cell_top, &cell_bottom, &cell_left, &cell_right, &cell_height,
                              &cell_width, &cell_gap, &cell_alnum_dist})
    t->assign(size, 0);
  cell_alnum_char.assign(size, 0);
  // Cells beyond kMaxCells are left out of the tables, and the loops over n never reach them.
  n = std::min<int>(static_cast<int>(labels.cells.size()), kMaxCells);
  for (int i = 0; i < n; ++i) {
    const CellBox& c = labels.cells[i];
    cell_top[i] = c.top, cell_bottom[i] = c.bottom, cell_left[i] = c.left, cell_right[i] = c.right;
    set_width(i), set_height(i);
  }
  line_height = labels.rows;
  // Column x is stored at index x + kMarginOffset, so the tables must cover the stride plus that
  // offset; the 16 extra slots leave room for reads just past the right edge.
  const size_t margins = std::max<size_t>(kMarginTableSize, size_t(labels.stride) + kMarginOffset + 16);
  col_low_margin.assign(margins, 0);
  col_high_margin.assign(margins, 0);
}

// Copies the last cell's box into up to count slots behind it, so look-ahead past the line's end
// reads a real box instead of zeros. With n = 10 and count = 3, slots 10 to 12 are filled; n
// itself does not change. An empty line has nothing to copy and is left alone.
void LineCellState::fill_sentinels(int count) {
  for (int i = 0; i < n; ++i) set_width(i), set_height(i);
  if (n == 0) return;
  for (int k = 1; k <= count && n - 1 + k < kCellTableSize; ++k) {
    const int j = n - 1 + k;
    cell_top[j] = cell_top[n - 1], cell_bottom[j] = cell_bottom[n - 1];
    cell_left[j] = cell_left[n - 1], cell_right[j] = cell_right[n - 1];
    cell_width[j] = cell_width[n - 1], cell_height[j] = cell_height[n - 1];
    cell_alnum_char[j] = 0, cell_alnum_dist[j] = 0;
  }
}

// back = 0 is the last recorded character and back = 1 the one before it; null means the line has
// not got that far. The pointer goes into line_chars, so use it before the next record() call.
const CharRecord* LineCellState::prev(int back) const {
  const int k = line_char_count() - 1 - back;
  return k >= 0 ? &line_chars[k] : nullptr;
}

ClassifyContext LineCellState::context() const {
  ClassifyContext ctx;
  ctx.lineIndex = line_index;
  ctx.charCount = line_char_count();
  ctx.prevCode = line_chars.empty() ? -1 : line_chars.back().code();
  ctx.secondPass = second_pass;
  ctx.bracketFlag = bracket_flag;
  ctx.runWidth = run_width;
  return ctx;
}

// The fields about earlier characters keep their defaults when there is no such record, so the
// shape rules also work at the start of a line.
ShapeContext LineCellState::shape_context() const {
  ShapeContext ctx;
  ctx.lastDigitWidth = last_digit_width;
  ctx.lastDigitHeight = last_digit_height;
  ctx.runWidth = run_width;
  ctx.charCount = line_char_count();
  ctx.lineIndex = line_index;
  if (const CharRecord* p = prev()) {
    ctx.prevCode = p->code();
    ctx.prevDist = p->dist();
    ctx.prevWidth = p->width;
  }
  if (const CharRecord* p2 = prev(1)) ctx.prev2Code = p2->code();
  return ctx;
}

// The box starts inverted (left at the stride, right at 0), so the first cell replaces every edge.
// Slots are checked against the table size and not against n: an unfilled slot holds zeros and
// would pull left and low to 0, so call fill_sentinels before asking for spans that may pass the
// last cell.
Box LineCellState::cell_box(int first, int last) const {
  Box b{labels.stride, 0, labels.rows, 0};
  for (int i = first; i <= last && i < kCellTableSize; ++i) {
    b.left = std::min(b.left, cell_left[i]);
    b.right = std::max(b.right, cell_right[i]);
    b.low = std::min(b.low, cell_top[i]);
    b.high = std::max(b.high, cell_bottom[i]);
  }
  return b;
}

int LineCellState::classify_cells(int first, int last, const Box& window, Candidates& out,
                                  Box* box) {
  // A script takes the place of the classifier and also bypasses the shape rules; the caller then
  // gets its own window back as the box.
  if (classify_script) {
    if (box) *box = window;
    return classify_script(first, last, window, out);
  }
  CharImage image;
  Box b;
  const int r = classifier.ClassifyCells(labels, first, last, window, context(), out, &b, &image);
  if (box) *box = b;
  // The shape rules may change out, and they run only on a result of 1. Box edges are inclusive,
  // hence the + 1 in width and height.
  if (r == 1 && shape_rules)
    fix_alnum_by_shape(b.right - b.left + 1, b.high - b.low + 1, out, image.data(),
                       shape_context());
  return r;
}

int LineCellState::classify_cells(int first, int last, Candidates& out, Box* box) {
  return classify_cells(first, last, cell_box(first, last), out, box);
}

int LineCellState::classify_cells_digit(int first, int last, const Box& window, int mode,
                                        Candidates& out, Box* box, Feature* featureOut) {
  if (classify_digit_script) {
    if (box) *box = window;
    // No image is read on this path, so the feature is zeroed rather than left with the caller's
    // old contents.
    if (featureOut) featureOut->fill(0);
    return classify_digit_script(first, last, window, mode, out);
  }
  CharImage image;
  Feature feature{};
  Box b;
  const int r = classifier.ClassifyCellsDigit(labels, first, last, window, mode, context(), out,
                                              &b, &image, &feature);
  if (box) *box = b;
  if (r == 1 && shape_rules) {
    // Used when no learned digits are set, because the rule takes a reference and needs an object
    // to refer to.
    static const LearnedDigits kNone{};
    ShapeContext ctx = shape_context();
    ctx.firstCellWidth = cell_width[first];
    ctx.firstCellHeight = cell_height[first];
    ctx.cellsEqualHeight = last == first + 1 && cell_height[first] == cell_height[last];
    // Full columns are counted for a single cell only, since count_full_columns matches one label.
    ctx.fullColumns = first == last ? count_full_columns(first) : 0;
    fix_digit_in_number(first, last, b.right - b.left + 1, b.high - b.low + 1, out,
                        image.data(), feature, learned ? *learned : kNone, ctx);
  }
  if (featureOut) *featureOut = feature;
  return r;
}

// Returns the character, or 0 when the cells are not read as a letter or digit with a distance
// below 90. The list and distance are filled in either way, so a caller can still use a rejected
// reading.
char LineCellState::classify_cells_alnum(int first, int last, const Box& window, int mode,
                                         Candidates* out, int* dist) {
  Candidates list;
  const Box b = RangeBox(labels, window, first, last);
  const int w = b.right - b.left + 1, h = b.high - b.low + 1;
  char result = 0;
  if (b.Empty() || w > 130 || h > 150) {
    // An empty or oversized box never reaches the classifier; code -1 at distance 500 marks it as
    // unread.
    list.count = 1;
    list.c[0] = {-1, 500};
  } else if (w > 5 * h && h <= 4) {  // a flat box is a dash
    // For example, a box 16 wide and 3 high passes, as 16 > 15. The dash is reported through the
    // list only: the returned character stays 0.
    list.count = 10;
    list.c[0] = {kDash, 100};
    for (int k = 1; k < 10; ++k) list.c[k] = {0, 10000};
  } else {
    ClassifyContext ctx = context();
    const int got = classify_digit_script
                        ? classify_digit_script(first, last, window, mode, list)
                        : classifier.ClassifyCellsDigit(labels, first, last, window, mode, ctx, list);
    if (got != 1) {
      list = Candidates{};
      list.count = 1;
      list.c[0] = {0, 500};
    } else if (IsAlnumCode(list.code(0)) && list.dist(0) < 90) {
      result = AlnumChar(list.code(0));
    }
  }
  if (out) *out = list;
  if (dist) *dist = list.dist(0);
  return result;
}

// Classifies the span of cells position to position + k on first use and keeps the list until
// measure_spans moves to another position. The reference is to the cached list, so changes made
// through it are seen by later calls.
Candidates& LineCellState::span_list(int k) {
  if (!span_known_[k]) {
    classify_cells(position, position + k, span_lists_[k]);
    span_known_[k] = true;
  }
  return span_lists_[k];
}

// Sets the position that span_list works from and drops its cached lists. Entry k describes cells
// i to i + k and is refreshed only while i + k < cells; past that it keeps earlier values. Entry 0
// gets only its two width differences, not a box.
void LineCellState::measure_spans(int i, int cells, int runWidth, int typicalWidth) {
  position = i;
  span_known_.fill(false);
  span_table[0].width_to_run = std::abs(cell_width[i] - runWidth);
  span_table[0].width_to_typical = std::abs(cell_width[i] - typicalWidth);
  for (int k = 1; k <= 5; ++k) {
    if (i + k >= cells) break;
    const Box b = cell_box(i, i + k);
    SpanEntry& e = span_table[k];
    e.top = b.low, e.bottom = b.high;
    e.width = b.right - b.left + 1, e.height = b.high - b.low + 1;
    if (k <= 4) e.width_to_run = std::abs(e.width - runWidth);
    if (k == 1) e.width_to_typical = std::abs(e.width - typicalWidth);
  }
}

// Votes with the widths of cells not read as letters or digits, sums the votes over neighbouring
// widths and takes the strongest width, then corrects it for a wider second peak, for too few
// votes and for a well-supported widest cell.
void LineCellState::estimate_typical_width(int cells) {
  std::fill(cell_alnum_char.begin(), cell_alnum_char.begin() + std::min(cells, kCellTableSize), 0);
  std::array<int, 320> hist{}, smooth{};
  int maxWidth = 0;
  for (int i = 0; i < cells; ++i) {
    const int w = cell_width[i], h = cell_height[i];
    // Only cells with a side under 30 are tried as letters or digits; larger ones count as full
    // characters without a classifier call.
    if (!(w >= 30 && h >= 30) && h > 8)
      cell_alnum_char[i] = classify_cells_alnum(i, i, cell_box(i, i), 0, nullptr,
                                                &cell_alnum_dist[i]);
    // Only boxes narrower than 1.2 times their height count, which keeps wide joined cells from
    // setting the maximum: 40 by 35 passes (400 < 420), 45 by 35 does not.
    if (w > maxWidth && w * 10 < h * 12) maxWidth = w;
    if ((2 * w > h || w >= 24) && w < 300 && w >= 0 && cell_alnum_char[i] == 0) ++hist[w];
  }
  // Each width that occurs collects the votes within a tenth of it, so 40 sums 36 to 44. Stopping
  // at 289 keeps the highest index at 289 + 28 = 317, inside the 320 slots.
  for (int w = 10; w <= 289; ++w) {
    if (hist[w] == 0) continue;
    for (int v = w - w / 10; v <= w + w / 10; ++v) smooth[w] += hist[v];
  }
  // The >= lets the wider of two equal peaks win.
  int peak = 16, peakValue = -1;
  for (int w = 16; w <= 299; ++w)
    if (smooth[w] >= peakValue) peak = w, peakValue = smooth[w];
  int second = peak + 5, secondValue = -1;
  for (int w = peak + 5; w <= 299; ++w)
    if (smooth[w] >= secondValue) second = w, secondValue = smooth[w];
  // The wider peak wins if it is at least 1.3 times as wide, has over half the votes and more than
  // 3 of them. With 10 votes at 30 and 6 at 40, 400 >= 390 and 6 > 5, so 40 is taken.
  if (secondValue >= 0 && second * 10 >= peak * 13 && secondValue > peakValue / 2 &&
      secondValue > 3)
    peak = second, peakValue = secondValue;
  typical_width = peak;
  // Two votes or fewer among more than five cells are weak evidence, so the line height decides
  // unless the peak already lies within 5 of it.
  if (peakValue <= 2 && std::abs(line_height - peak - 2) > 5 && cells > 5)
    typical_width = line_height - 2;
  if (typical_width <= 5) typical_width = line_height - 2;
  if (typical_width < maxWidth && maxWidth < 320 && smooth[maxWidth] >= peakValue - 3 &&
      smooth[maxWidth] > 7)
    typical_width = maxWidth;
}

int LineCellState::line_skip_check(int cells, int enabled) const {
  if (cells < 5 || enabled == 0) return 0;
  int mid = 0, wide = 0, maxGap = 0;
  for (int i = 1; i < cells; ++i) {
    const int g = cell_gap[i];
    mid += g >= 6 && g <= 9;
    wide += g >= 10;
    maxGap = std::max(maxGap, g);
  }
  if (mid > 1 || wide > 1) return 0;
  if (maxGap <= 30 && mid + wide > 1) return 0;
  return ((maxGap > 50 || maxGap <= 10 || line_index != 0) &&
          (line_height < 75 || line_index != 0))
             ? 1
             : 0;
}

void LineCellState::record(const Box& b, const Candidates& list) {
  if (line_char_count() >= kMaxLineChars) return;
  CharRecord r;
  r.row = b.low;
  r.column = b.left;
  r.height = b.high - b.low + 1;
  r.width = b.right - b.left + 1;
  r.cand = list;
  line_chars.push_back(r);
}

// Drops boxes that look like specks or stray strokes, records the rest, and then updates the run
// and digit sizes that later decisions compare with. The order matters: the tests must see the
// sizes and the previous record from before this character.
void LineCellState::emit_char_span(int first, int last, const Candidates& list) {
  const Box b = cell_box(first, last);
  const int w = b.right - b.left + 1, h = b.high - b.low + 1;
  const int code = Code(list), d = list.best();
  if (h <= 1 || w <= 1) return;
  if (w <= 13 && h <= 11 && code != kComma) return;
  // A 二 this small beside the running character size is taken for a fragment. With a run 40 by 40,
  // it is dropped when narrower than 20 and at most 21 high.
  if (w < run_width / 2 && h <= run_height / 2 + 1 && code == kCodeEr) return;
  const CharRecord* p = prev();
  if (!p) {
    if (w < 18 && h < 15) return;
  } else {
    const int prevRight = p->column + p->width - 1;
    const int prevBottom = p->row + p->height - 1;
    // All three must hold: far to the right of the previous character, poorly matched, and
    // starting clearly lower.
    if (b.left - prevRight > 200 && d > 180 && b.low - p->row > 12) return;
    // A short mark that starts below the previous top and ends well above its bottom is dropped; 一
    // is exempt because it is flat by nature.
    if (b.low - p->row > 5 && h <= 15 && h < run_height / 2 && prevBottom - b.high >= 15 &&
        code != kCodeYi)
      return;
  }
  // Checked here although record() checks it too, so that a character that is not stored cannot
  // change the sizes below.
  if (line_char_count() >= kMaxLineChars) return;
  record(b, list);
  if (code < 0) return;
  if (!is_digit(code)) {
    // 一 would set run_height to the thickness of a single stroke, and a poor match may have a
    // wrong box, so neither updates the run size.
    if (d < 120 && code != kCodeYi) run_width = w, run_height = h;
    return;
  }
  // The digit 1 is too narrow to stand for the width of a digit.
  if (code == kCodeOne) return;
  // A zero clearly wider than the last digit is kept out unless it matched well: after a width of
  // 20, one of width 24 at distance 90 is ignored.
  if (code == kCodeZero && w >= last_digit_width + 4 && last_digit_width > 0 && w >= 24 && d > 80)
    return;
  if ((code == digit_code(4) && w <= 15) || d >= 160) return;
  last_digit_width = w, last_digit_height = h;
  if (code == kCodeZero) last_zero_width = w;
}

// Takes the caller's rectangle as it is and drops only degenerate or tiny boxes, without the
// comparison with the previous character that emit_char_span makes.
void LineCellState::emit_char_rect(int left, int top, int right, int bottom,
                                   const Candidates& list) {
  if (top == bottom || left == right) return;
  const int w = right - left + 1, h = bottom - top + 1;
  if (w <= 6 && h <= 6) return;
  if (line_char_count() >= kMaxLineChars) return;
  record(Box{left, right, top, bottom}, list);
  const int code = Code(list), d = list.best();
  if (d <= 85 && is_hanzi(code)) {
    if (code != kCodeYi) run_width = w, run_height = h;
  } else if (code == kCodeZero && d < 80) {
    // A zero at distance 80 or more falls through to the next test, which never sets
    // last_zero_width.
    last_zero_width = w, last_digit_width = w, last_digit_height = h;
  } else if (is_narrow(code) && (code != digit_code(4) || w > 15)) {
    last_digit_width = w, last_digit_height = h;
  }
}

// Reads the cells inside the rectangle and records the list even if no letter or digit was
// accepted. The digit sizes are updated without a distance test, unlike in emit_char_rect.
void LineCellState::emit_alnum_cell(int first, int last, int left, int top, int right,
                                    int bottom) {
  if (top == bottom || left == right) return;
  Candidates list;
  classify_cells_alnum(first, last, Box{left, right, top, bottom}, 0, &list);
  const int w = right - left + 1, h = bottom - top + 1;
  if (w <= 6 && h <= 6) return;
  if (line_char_count() >= kMaxLineChars) return;
  record(Box{left, right, top, bottom}, list);
  const int code = Code(list);
  if (is_narrow(code) && (code != digit_code(4) || w > 15)) {
    last_digit_width = w, last_digit_height = h;
    if (code == kCodeZero) last_zero_width = w;
  }
}

// Walks left while L equals L(x) and returns the middle of that flat run, or x itself if the run
// is shorter than 6 columns. For x = 20 and a run from 11, s ends at 10 and the cut is 15.
int LineCellState::flat_top_cut(int x) const {
  int s = x - 1;
  while (s >= -kMarginOffset && L(s) == L(x)) --s;
  if (s < -kMarginOffset) s = -1;
  return x - s < 6 ? x : (x + s) / 2;
}

// Moves the cut to the column from x - 3 to x + 4 with the largest L + H, but only for a gain of
// at least 9; ties go to the leftmost. Otherwise it steps back one column when x is the second
// column of a level stretch that follows a jump.
int LineCellState::refine_cut(int x) const {
  if (x < 3) return x;
  int m = x - 3, best = -1;
  for (int c = x - 3; c <= x + 4; ++c) {
    const int s = L(c) + H(c);
    if (s > best) best = s, m = c;
  }
  if (best >= L(x) + H(x) + 9) return m;
  if (L(x) == L(x - 1) && std::abs(L(x) - L(x - 2)) >= 5) return x - 1;
  if (H(x) == H(x - 1) && H(x) - H(x - 2) > 10) return x - 1;
  return x;
}

// Measures for each column the blank rows before its first ink and after its last, counting any
// label as ink. With rows 0 to 39 and ink from 5 to 30, the margins are 5 and 9. Both tables are
// cleared first, so columns outside the range read 0. The right bound is exclusive, while high is
// inclusive.
void LineCellState::column_margins(int left, int low, int right, int high) {
  std::fill(col_low_margin.begin(), col_low_margin.end(), 0);
  std::fill(col_high_margin.begin(), col_high_margin.end(), 0);
  left = std::max(left, 0);
  right = std::min(right, labels.stride);
  low = std::max(low, 0);
  high = std::min(high, labels.rows - 1);
  for (int x = left; x < right; ++x) {
    int first = -1, last = -1;
    for (int y = low; y <= high; ++y)
      if (labels.At(y, x) != 0) {
        if (first < 0) first = y;
        last = y;
      }
    const int idx = x + kMarginOffset;
    if (idx >= static_cast<int>(col_low_margin.size())) break;
    // A blank column gets the full window height in both tables, more than any inked column can
    // have.
    col_low_margin[idx] = first < 0 ? high - low + 1 : first - low;
    col_high_margin[idx] = first < 0 ? high - low + 1 : high - last;
  }
}

namespace {

// Columns outside the table read as 0, so the searches below can probe past either end.
int At(const std::vector<int>& t, int x) {
  const int idx = x + kMarginOffset;
  return idx >= 0 && idx < static_cast<int>(t.size()) ? t[idx] : 0;
}

// Finds the first rise from i + 2 on, then the first fall after it, and returns the offset from i
// of the column just before the fall; 0 means none. Values 5, 5, 8, 8, 3 from i on give 3. With
// fromI, the first comparison is against column i instead of i + 1.
int Dip(const std::vector<int>& t, int i, int end, bool fromI) {
  int k = i + 2;
  for (; k < end; ++k) {
    const int ref = (fromI && k == i + 2) ? At(t, i) : At(t, k - 1);
    if (At(t, k) > ref) break;
  }
  if (k >= end) return 0;
  for (int m = k; m < end; ++m)
    if (At(t, m) < At(t, m - 1)) return m - i - 1;
  return 0;
}

// Returns the offset from i of the largest value, with both ends included. Zeros never count as a
// peak, so a flat zero range gives 0.
int Peak(const std::vector<int>& t, int i, int from, int to, bool firstOnTies) {
  int best = 0, at = -1;
  for (int x = from; x <= to; ++x) {
    const int v = At(t, x);
    if (v > best || (v == best && v > 0 && !firstOnTies)) best = v, at = x;
  }
  return at < 0 ? 0 : at - i;
}

}  // namespace

int LineCellState::high_margin_dip(int i, int end) const { return Dip(col_high_margin, i, end, false); }
int LineCellState::low_margin_dip(int i, int end) const { return Dip(col_low_margin, i, end, true); }

// Here cells is a column position and not a cell count. With i = 10 and cells = 40 the search
// covers columns 15 to 32, or 15 to 31 when the last of equal peaks is wanted.
int LineCellState::low_margin_peak(int i, int cells, bool firstOnTies) const {
  return firstOnTies ? Peak(col_low_margin, i, i + 5, cells - 8, true)
                     : Peak(col_low_margin, i, i + 5, cells - 9, false);
}

int LineCellState::high_margin_peak(int i, int cells, bool firstOnTies) const {
  return firstOnTies ? Peak(col_high_margin, i, i + 5, cells - 3, true)
                     : Peak(col_high_margin, i, i + 3, cells - 4, false);
}

// Returns a column, not an offset from i; end - 2 is the answer when no rise is found.
int LineCellState::low_margin_rise(int i, int end) const {
  for (int k = i + 2; k < end - 2; ++k)
    if (L(k) - L(k - 1) > 12) return k;
  return end - 2;
}

// Returning i means no step was found. With height 40, line_height 45 and H going from 6 to 16, 6
// + 40 - 45 = 1 and the jump is 10, so k is returned.
int LineCellState::find_high_margin_step(int i, int end, int height) const {
  for (int k = i + 2; k < end; ++k)
    if (H(k - 1) + height - line_height <= 3 && H(k) - H(k - 1) > 9) return k;
  return i;
}

int LineCellState::find_low_margin_drop(int i, int end) const {
  for (int k = i + 5; k <= end; ++k) {
    const int a = L(k - 1), b = L(k);
    // A fall to a third or by more than 15 counts: 12 to 4 passes the first test, 40 to 24 the
    // second.
    if (a > 9 && (b <= a / 3 || a - b > 15)) return k;
  }
  return i;
}

// Adds the blank rows above and below one cell's ink in each column, finds the first rise from the
// fourth column on, and returns the last column before the sum drops below that level. Sums 9, 8,
// 7, 7, 12, 14, 6 give 5. The result is an offset from x0 after clamping, and 0 means no cut.
int LineCellState::find_cut_column(int x0, int y0, int x1, int y1, int cell) const {
  const int count = x1 - x0 + 1;
  if (count <= 0 || count > 500) return 0;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, labels.stride - 1);
  y1 = std::min(y1, labels.rows - 1);
  const int label = cell + 1;
  std::vector<int> sum;
  for (int x = x0; x <= x1; ++x) {
    int first = -1, last = -1;
    for (int y = y0; y <= y1; ++y)
      if (labels.At(y, x) == label) {
        if (first < 0) first = y;
        last = y;
      }
    const int rows = y1 - y0 + 1;
    // Inked columns reach at most rows - 1, so a blank column always outranks them.
    sum.push_back(first < 0 ? 2 * rows : (first - y0) + (y1 - last));
  }
  const int m = static_cast<int>(sum.size());
  int p = 3;
  while (p < m && sum[p] <= sum[p - 1]) ++p;
  if (p >= m) return 0;
  const int ref = sum[p];
  if (ref <= 2) return 0;
  for (int q = p + 1; q < m; ++q)
    if (sum[q] < ref) return q - 1;
  return 0;
}

namespace {

// Counts the ink of cells first to last in each row; labels are the cell index plus one. Rows
// outside the image still add a 0, so index k always means row low + k.
std::vector<int> RowCounts(const LineLabels& labels, int first, int last, int left, int low,
                           int right, int high) {
  std::vector<int> rows;
  for (int y = low; y <= high; ++y) {
    int c = 0;
    if (y >= 0 && y < labels.rows)
      for (int x = std::max(left, 0); x <= right && x < labels.stride; ++x) {
        const int v = labels.At(y, x);
        c += v >= first + 1 && v <= last + 1;
      }
    rows.push_back(c);
  }
  return rows;
}

// Returns the first blank row that has ink both before and after it: 0, 3, 2, 0, 0, 4 gives 3. A
// real gap cannot be at index 0, so 0 can mean none.
int FirstGap(const std::vector<int>& rows) {
  bool ink = false;
  const int m = static_cast<int>(rows.size());
  for (int k = 0; k < m; ++k) {
    if (rows[k] > 0) {
      ink = true;
      continue;
    }
    if (!ink) continue;
    for (int j = k + 1; j < m; ++j)
      if (rows[j] > 0) return k;
    return 0;
  }
  return 0;
}

}  // namespace

int LineCellState::find_row_gap_up(int first, int last, int left, int low, int right,
                                   int high) const {
  const int rows = high - low + 1, cols = right - left + 1;
  if (rows < 8 || rows > 240 || cols < 3) return 0;
  return FirstGap(RowCounts(labels, first, last, left, low, right, high));
}

// Searches from the high end by reversing the counts, so a result k means row high - k, whereas
// find_row_gap_up counts from low.
int LineCellState::find_row_gap_down(int first, int last, int left, int low, int right,
                                     int high) const {
  const int rows = high - low + 1, cols = right - left + 1;
  if (rows < 8 || rows > 200 || cols < 8) return 0;
  std::vector<int> counts = RowCounts(labels, first, last, left, low, right, high);
  std::reverse(counts.begin(), counts.end());
  return FirstGap(counts);
}

// Leaves out two columns at each side, so a cell of four columns or fewer gives 0. A column counts
// as full even if one row short.
int LineCellState::count_full_columns(int cell) const {
  int full = 0;
  const int label = cell + 1;
  for (int x = cell_left[cell] + 2; x <= cell_right[cell] - 2; ++x) {
    int c = 0;
    for (int y = cell_top[cell]; y <= cell_bottom[cell]; ++y) c += labels.At(y, x) == label;
    full += c >= cell_height[cell] - 1;
  }
  return full;
}

// Skips trailing low marks such as dots; if no cell is tall enough, the first cell's right edge is
// returned.
int LineCellState::last_tall_cell_right(int cells) const {
  for (int i = std::min(cells, kCellTableSize) - 1; i >= 0; --i)
    if (cell_bottom[i] - cell_top[i] > 10) return cell_right[i];
  return cell_right[0];
}

// The first of equal maxima wins. An empty array also gives 0, so callers must check n before
// using the index.
int index_of_max(const int16_t* v, int n) {
  int at = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] > v[at]) at = i;
  return n < 1 ? 0 : at;
}

bool contains_int(const int32_t* v, int value, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] == value) return true;
  return false;
}

bool among_first(const Candidates& list, int code, int m) {
  for (int i = 0; i < m && i < list.count; ++i)
    if (list.c[i].code == code) return true;
  return false;
}

}  // namespace zdv::charrec
