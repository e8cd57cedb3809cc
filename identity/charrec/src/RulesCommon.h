// RulesCommon.h - the notation the rule families share at one driver position.
//
//   Pos      cells, gaps, span table, lists and context of position i, read through short
//            names (gap(k), W(k), H(k), R(k), T(k), D0, C0, C0', Dk, Ck, alnum(k), prev)
//   Rect     a rectangle of label-image columns and rows (inclusive)
//
// Notes
//  1. gap(k) is the blank columns before cell i+k; k may be -1 (before cell i-1, i > 0).
//  2. span(k) recognises cells i..i+k once per position (the state's cache); recognise()
//     classifies a rectangle afresh every time.
//  3. emit_span, emit_rect, cut_and_revisit carry out the common steps and answer 1.
#pragma once

#include <cstdlib>

#include "LineState.h"
#include "Rules.h"

namespace zdv::charrec::rules {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

inline int Abs(int v) { return v < 0 ? -v : v; }

struct Pos {
  LineCellState& st;
  int& position;
  int n;
  int i;

  Pos(LineCellState& s, int& p, int count) : st(s), position(p), n(count), i(p) {}

  // Cells.
  int gap(int k) const { return i + k >= 0 ? st.cell_gap[i + k] : 0; }
  int cl(int k) const { return st.cell_left[i + k]; }
  int cr(int k) const { return st.cell_right[i + k]; }
  int ct(int k) const { return st.cell_top[i + k]; }
  int cb(int k) const { return st.cell_bottom[i + k]; }
  int cw(int k) const { return st.cell_width[i + k]; }
  int ch(int k) const { return st.cell_height[i + k]; }
  char alnum(int k) const { return st.cell_alnum_char[i + k]; }
  bool mark(int k) const { return alnum(k) != 0; }
  bool markNotOne(int k) const { return alnum(k) != 0 && alnum(k) != '1'; }
  bool quickDigit(int k) const { return alnum(k) >= '0' && alnum(k) <= '9'; }
  bool quickDigitNotOne(int k) const { return quickDigit(k) && alnum(k) != '1'; }
  bool exists(int k) const { return i + k < n; }

  // Span table.
  int W(int k) const { return st.span_table[k].width; }
  int H(int k) const { return st.span_table[k].height; }
  int R(int k) const { return st.span_table[k].width_to_run; }
  int T(int k) const { return st.span_table[k].width_to_typical; }
  int top(int k) const { return st.span_table[k].top; }
  int bottom(int k) const { return st.span_table[k].bottom; }

  // Lists.
  Candidates& single() { return st.single_list(); }
  int D0() { return single().best(); }
  int C0() { return single().code(0); }
  int C0b() { return single().code(1); }
  Candidates& span(int k) { return st.span_list(k); }
  int D(int k) { return span(k).best(); }
  int C(int k) { return span(k).code(0); }
  bool known(int k) const { return st.span_known(k); }

  // Context.
  int run() const { return st.run_width; }
  int rh() const { return st.run_height; }
  int dw() const { return st.last_digit_width; }
  int dh() const { return st.last_digit_height; }
  int emitted() const { return st.line_char_count(); }
  int line() const { return st.line_index; }
  const CharRecord* prev(int back = 0) const { return st.prev(back); }
  int prevCode(int back = 0) const { return prev(back) ? prev(back)->code() : -1; }
  int prevDist(int back = 0) const { return prev(back) ? prev(back)->dist() : 500; }
  int prevTop(int back = 0) const { return prev(back) ? prev(back)->row : 0; }
  int prevBottom(int back = 0) const { return prev(back) ? prev(back)->row + prev(back)->height - 1 : 0; }
  int prevLeft(int back = 0) const { return prev(back) ? prev(back)->column : 0; }
  int prevRight(int back = 0) const { return prev(back) ? prev(back)->column + prev(back)->width - 1 : 0; }
  int prevWidth(int back = 0) const { return prev(back) ? prev(back)->width : 0; }
  int prevHeight(int back = 0) const { return prev(back) ? prev(back)->height : 0; }
  bool prevNarrow() const { return prev() && is_narrow(prevCode()); }
  bool prevIs(int code, int back = 0) const { return prev(back) && prevCode(back) == code; }
  bool prevHas(int code, int m, int back = 0) const { return prev(back) && among_first(prev(back)->cand, code, m); }

  // Recognition of a rectangle over cells first..last (offsets from i).
  Candidates recognise(int first, int last, const Rect& r) {
    Candidates out;
    st.classify_cells(i + first, i + last, Box{r.left, r.right, r.top, r.bottom}, out);
    return out;
  }
  Rect cellRect(int k) const { return {cl(k), ct(k), cr(k), cb(k)}; }
  // The ink box of cells first..last inside r (r itself when it holds none of their ink).
  Rect ink(int first, int last, const Rect& r) const {
    const Box b = RangeBox(st.labels, Box{r.left, r.right, r.top, r.bottom}, i + first, i + last);
    if (b.Empty()) return r;
    return {b.left, b.low, b.right, b.high};
  }
  // Cell i up to column c and from column c + 1, with its own top and bottom.
  Rect leftOf(int c) const { return {cl(0), ct(0), c, cb(0)}; }
  Rect rightOf(int c) const { return {c + 1, ct(0), cr(0), cb(0)}; }
  Candidates readLeft(int c) { return recognise(0, 0, leftOf(c)); }
  Candidates readRight(int c) { return recognise(0, 0, rightOf(c)); }
  // Emit the left part up to c and leave the rest of cell i for the next step.
  int emit_and_cut(int c, const Candidates& list) { return cut_and_revisit(leftOf(c), list, c); }
  // Emit the left part up to c and the right part from `rightFrom`; the position stays.
  int emit_both(int c, const Candidates& l, int rightFrom, const Candidates& r) {
    emit_rect(leftOf(c), l);
    emit_rect({rightFrom, ct(0), cr(0), cb(0)}, r);
    return 1;
  }

  // Common steps.
  int accept(const Candidates& list) {  // emit cell i alone
    st.emit_char_span(i, i, list);
    return 1;
  }
  int emit_span(int k, const Candidates& list) {  // emit cells i..i+k and consume k
    st.emit_char_span(i, i + k, list);
    position = i + k;
    return 1;
  }
  int emit_rect(const Rect& r, const Candidates& list) {
    st.emit_char_rect(r.left, r.top, r.right, r.bottom, list);
    return 1;
  }
  // Emits r and leaves the rest of cell i from column c + 1 for the driver's next step.
  int cut_and_revisit(const Rect& r, const Candidates& list, int c) {
    emit_rect(r, list);
    st.cell_left[i] = c + 1;
    st.set_width(i);
    position = i - 1;
    return 1;
  }
  // Emits r and moves cell i+1's left edge to c + 1; the driver goes on with cell i+1.
  int emit_and_shrink(const Rect& r, const Candidates& list, int c) {
    emit_rect(r, list);
    st.cell_left[i + 1] = c + 1;
    st.set_width(i + 1);
    return 1;
  }
};

inline int Code(const Candidates& l, int k = 0) { return l.code(k); }
inline int Dist(const Candidates& l) { return l.best(); }
inline bool Among(const Candidates& l, int code, int m) { return among_first(l, code, m); }

// Cells i and i+1 read together as a common character at a close distance, where cell i alone
// reads poorly: a left piece such as 亻 with a right part that looks like a digit (二 of 仁).
inline bool PairOutreadsPiece(Pos& p) {
  return p.exists(1) && is_level1(p.C(1)) && p.D(1) < 40 && p.D0() - p.D(1) >= 80;
}

// Margin peaks over the columns from..to as columns of the line: the low-margin peak with ties
// going to the later column or to the first maximum, and the high-margin peak likewise.
inline int LowPeakLater(const LineCellState& st, int from, int to) {
  return from - 5 + st.low_margin_peak(from - 5, to + 9, false);
}
inline int LowPeakFirst(const LineCellState& st, int from, int to) {
  return from - 5 + st.low_margin_peak(from - 5, to + 8, true);
}
inline int HighPeakFirst(const LineCellState& st, int from, int to) {
  return from - 5 + st.high_margin_peak(from - 5, to + 3, true);
}
inline int HighPeakLater(const LineCellState& st, int from, int to) {
  return from - 3 + st.high_margin_peak(from - 3, to + 4, false);
}

}  // namespace zdv::charrec::rules
