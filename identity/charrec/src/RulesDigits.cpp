// Digit-run split rules: the first digit (or digits) cut off a cell of touching digits.
#include <algorithm>

#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

// Tests a cut at the midpoint, then one at two thirds. On success just the left part is emitted;
// the right part is read as evidence, so a good left reading alone is not enough to cut.
int split_digit_pair(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0);
  if (Abs(w / 2 - p.dw()) > 4) return 0;
  int c = x0 + w / 2;
  Candidates l = p.readLeft(c), r = p.readRight(c);
  // The right part must read narrow with Dist of at most 80. The left part may match that, or have
  // kRi, kNian or kYue among its candidates, in which case its own Dist is not checked.
  if (is_narrow(Code(r)) && Dist(r) <= 80 &&
      ((is_narrow(Code(l)) && Dist(l) <= 80) || Among(l, kRi, 4) || Among(l, kNian, 4) || Among(l, kYue, 4)))
    return p.emit_and_cut(c, l);
  const char m = p.alnum(1);
  if ((p.line() == 5 || p.emitted() == 4) && p.emitted() >= 4 && !is_hanzi(st.line_chars[3].code()) &&
      (m == '0' || m == '1' || m == '2')) {
    // Gives the left part more room: with x0 = 100 and w = 30 the cut moves from 115 to 120. Both
    // sides must be read again because the earlier lists belong to the midpoint.
    c = x0 + 2 * w / 3;
    l = p.readLeft(c), r = p.readRight(c);
    if (Among(l, kNian, 2) && Code(r) == kOne) return p.emit_and_cut(c, l);
  }
  return 0;
}

// Reads the cell as three near-equal parts. It usually emits the first part and leaves the rest
// for later passes; one branch emits all three at once.
int split_digit_triple(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), dw = p.dw();
  if (!(3 * dw - 3 <= w && w >= 50 && w <= 75)) return 0;
  const int t = x0 + w / 3;
  // With nothing emitted yet, a step of more than 1 in H beside an unchanged L moves the first cut
  // one column left. The second cut, e, is still derived from t, so the middle part gains that
  // column.
  const int c = (p.emitted() == 0 && st.L(t) == st.L(t + 1) && st.H(t) - st.H(t + 1) > 1) ? t - 1 : t;
  // For x0 = 100 and w = 60, t is 120 and e is 141, so the middle part covers columns 121 to 141
  // and the rest starts at 142.
  const int e = t + w / 3 + 1;
  const Rect mid{c + 1, p.ct(0), e, p.cb(0)}, rest{e + 1, p.ct(0), right, p.cb(0)};
  Candidates l = p.readLeft(c);
  const Candidates m = p.recognise(0, 0, mid), r = p.recognise(0, 0, rest);
  if (is_narrow(Code(m)) && is_narrow(Code(r)) && Dist(l) < 200 && Dist(m) < 200 && Dist(r) < 200) {
    if (is_narrow(Code(l))) return p.emit_and_cut(c, l);
    if (!is_hanzi(p.prevCode()) && Code(l, 1) == Digit(9) && l.dist(1) - Dist(l) <= 10 && l.dist(1) < 170 &&
        Dist(r) < 80) {
      // Only the codes are exchanged, so the 9 now leads but carries the Dist of the former first
      // candidate. All three parts are emitted here, because a later pass would not know of this
      // swap.
      std::swap(l.c[0].code, l.c[1].code);
      p.emit_rect(p.leftOf(c), l);
      p.emit_rect(mid, m);
      p.emit_rect(rest, r);
      return 1;
    }
  }
  // Two leading nines are enough, whatever the third part reads.
  if (Code(l) == Digit(9) && Code(m) == Digit(9) && Dist(l) < 150 && Dist(m) < 150) return p.emit_and_cut(c, l);
  return 0;
}

// Tests the midpoint from strict evidence to weaker evidence, then tries small corrections of the
// left part. The order matters, since the first test that holds decides the cut.
int split_digit_half(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), dw = p.dw(), D0 = p.D0();
  if (!(2 * dw - 3 <= w && w >= 32 && w <= 60)) return 0;
  const int c = x0 + w / 2;
  const Candidates l = p.readLeft(c), r = p.readRight(c);
  const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
  const bool bothNarrow = is_narrow(lc) && is_narrow(rc);
  if (bothNarrow && ld <= 120 && rd <= 120) return p.emit_and_cut(c, l);
  if (lc == Digit(9) && ld < 140 &&
      ((rd < 140 && D0 > 135) || (rd < 120 && D0 > 125 && p.prevIs(kOne) && p.line() == 2)))
    return p.emit_and_cut(c, l);
  // Pairs up to 120 on both sides have already returned, so this adds uneven ones: 125 with 50
  // passes, 125 with 70 does not.
  if (bothNarrow && std::max(ld, rd) < 130 && std::min(ld, rd) < 60) return p.emit_and_cut(c, l);
  if (rc == Digit(3) && rd < 90 && p.line() == 5 && st.last_line_index - 1 == 5) return p.emit_and_cut(c, l);
  if (is_narrow(rc) && rd <= 94 && Abs(right - c - dw) <= 2) {
    // Slides the cut left along columns whose L equals that at c, by four columns at most.
    int s = c;
    while (s > c - 4 && st.L(s - 1) == st.L(c)) --s;
    const Candidates l1 = p.readLeft(s);
    if (is_narrow(Code(l1)) && Dist(l1) <= 140 && rd < 85) return p.emit_and_cut(s, l1);
    // Keeps the cut at c but drops the first column from the left part's image, and then asks for
    // a stricter Dist than the slid cut did.
    const Candidates l2 = p.recognise(0, 0, {x0 + 1, p.ct(0), c, p.cb(0)});
    if (is_narrow(Code(l2)) && Dist(l2) <= 110 && rd < 95 && D0 >= 130 && !is_hanzi(p.prevCode()))
      return p.emit_and_cut(c, l2);
  }
  return 0;
}

// Accepts a low peak only within 3 of run from x0, then judges it by the left part alone.
int split_low_peak_run(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), right = p.cr(0), top = p.ct(0), dw = p.dw(), dh = p.dh();
  int c = LowPeakLater(st, x0 + 5, right - 8);
  if (Abs(c - x0 - p.run()) > 3) return 0;
  // Steps back two columns when L stays level for one column and then drops: values 30, 29, 10
  // give a drop of 20, above the limit of 15.
  if (Abs(st.L(c) - st.L(c + 1)) <= 2 && Abs(st.H(c) - st.H(c + 1)) <= 2 && Abs(st.H(c + 1) - st.H(c + 2)) <= 2 &&
      st.L(c) - st.L(c + 2) > 15)
    c -= 2;
  const Candidates l = p.readLeft(c);
  const int lc = Code(l), ld = Dist(l);
  if (is_hanzi(lc) && lc != kYi && ld < 60) return p.emit_and_cut(c, l);
  const int d = DigitOf(lc);
  // 1, 3, 4 and 7 are not accepted by this test.
  if ((d == 0 || d == 2 || d == 5 || d == 6 || d == 8 || d == 9) && ld < 60 && Abs(c - x0 - dw) <= 2)
    return p.emit_and_cut(c, l);
  // A poor narrow reading is retried on a box limited to dh + 2 rows. The two line_height tests
  // keep that box inside the line.
  if (is_narrow(lc) && ld >= 121 && dh >= 21 && dh < st.line_height - 2 && top + dh + 2 < st.line_height) {
    const Rect box{x0, top, c - 2, top + dh + 2};
    const Candidates l3 = p.recognise(0, 0, box);
    if (Code(l3) == Digit(3) && Dist(l3) < 65) return p.cut_and_revisit(box, l3, c - 2);
  }
  return 0;
}

// Cuts at the first high peak, provided that it lies at least 10 columns in and more than 6 short
// of w; for w = 40 the offset may be 10 to 33.
int split_high_peak_digit(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), D0 = p.D0(), run = p.run(), dw = p.dw();
  int c = HighPeakFirst(st, x0 + 5, right - 2);
  if (!(c - x0 >= 10 && c - x0 < w - 6)) return 0;
  if (st.H(c) == st.H(c + 1) && st.H(c + 1) == st.H(c + 2)) ++c;
  const int off = c - x0;
  const bool last = p.i == n - 1;
  if (last && w < 35 && w < run && p.line() < 5 && (p.C0() == kQu || p.C0b() == kQu)) return 0;
  const Candidates l = p.readLeft(c), r = p.readRight(c);
  const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
  if (is_narrow(lc) && ld < D0 - 40 && (off > 14 || ld < 80)) return p.emit_and_cut(c, l);
  if (is_narrow(rc) && rd <= 60 && Abs(right - c - dw) <= 3) return p.emit_and_cut(c, l);
  if (rc == kSheng2 && rd < 120 && p.line() == 3 && p.emitted() == 2 && w > 100) return p.emit_and_cut(c, l);
  // Stands after the three accepting tests above, so it blocks only the weaker ones below.
  if (last && rd > 150 && off < run * 3 / 5) return 0;
  if (is_level1(lc) && lc != kYi && ld <= 70 && ld <= D0 - 41 && off > 14) return p.emit_and_cut(c, l);
  // A left part of 35 to 50 columns may itself hold two digits. With x0 = 100 and off = 40 the
  // halves are 100 to 120 and 121 to 140; both must read narrow, but only the first is emitted.
  if (off >= 35 && off <= 50) {
    const int m = x0 + off / 2;
    const Candidates a = p.readLeft(m);
    const Candidates b = p.recognise(0, 0, {m + 1, p.ct(0), c, p.cb(0)});
    if (is_narrow(Code(a)) && Dist(a) <= 79 && is_narrow(Code(b)) && Dist(b) <= 60) return p.emit_and_cut(m, a);
  }
  return 0;
}

// Uses the dip's offset from x0 to choose between two sets of tests; a zero or negative offset
// gives no cut.
int split_low_dip_digit(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0), right = p.cr(0), D0 = p.D0(), run = p.run(), dw = p.dw();
  const int dip = st.low_margin_dip(x0, right + 1);
  int c = x0 + dip;
  if (dip <= 0) return 0;
  // An offset near dw or near 20 is settled entirely in this block, so the tests for 9 to 15 below
  // never see it.
  if ((dw > 9 && Abs(dip - dw) <= 4) || Abs(dip - 20) <= 4) {
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    if (Code(l, 1) == kYi && Dist(l) > 80 && Dist(r) > 160 && D0 < 140) return 0;
    if (is_narrow(Code(l)) && Dist(l) < D0 - 30 && p.line() > 2) return p.emit_and_cut(c, l);
    if (is_narrow(Code(r)) && Dist(r) < 60 && Dist(l) < D0 - 80) return p.emit_and_cut(c, l);
    return 0;
  }
  if (dip < 9 || dip > 15) return 0;
  // On a flat stretch of four columns the cut goes to its left end. The offset is at least 9 here,
  // so c stays right of x0.
  if (st.H(c - 3) == st.H(c - 2) && st.H(c - 2) == st.H(c - 1) && st.H(c - 1) == st.H(c)) c -= 3;
  Candidates l = p.readLeft(c);
  const Candidates r = p.readRight(c);
  if (w > 3 * run && w >= 2 * h && w > 60 && p.gap(0) > 30 && p.gap(1) > 30 && Code(l) == kOne &&
      Dist(l) <= D0 - 10) {
    const Candidates wider = p.readLeft(c + 1);
    // One more column is taken only if it improves Dist by 10 or more: 60 must become 50 or less.
    if (Code(wider) == kOne && Dist(wider) <= Dist(l) - 10) return p.emit_and_cut(c + 1, wider);
    return p.emit_and_cut(c, l);
  }
  if (Code(l) == kOne && Dist(l) < D0 - 50 && Dist(l) < 100 && p.gap(0) > 10) return p.emit_and_cut(c, l);
  if (is_narrow(Code(r)) && Dist(r) < 60 && Dist(l) < D0 - 5 && Abs(right - c - dw) <= 5) return p.emit_and_cut(c, l);
  if (Code(l) == kOne && p.i == 0 && right - c >= 51 && right - c <= 64 && Dist(l) < 70 &&
      p.line() == st.last_line_index - 1 && st.last_line_index <= 6)
    return p.emit_and_cut(c, l);
  if (Code(l) == Digit(9) && Dist(l) < 120 && p.prevIs(kOne)) return p.emit_and_cut(c, l);
  return 0;
}

// Filters the cell, then runs the rules in order until one succeeds. Each rule returns 0 before it
// emits or cuts anything, so the next one starts from the same cell.
int split_digits(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int w = p.cw(0), h = p.ch(0), D0 = p.D0();
  if (h < 14 || w < 30 || D0 < 80) return 0;
  if (split_digit_pair(st, position, n)) return 1;
  // The pair rule runs before this filter, so cells with D0 from 80 to 100 get that one chance
  // only.
  if (D0 <= 100 || (w < 35 && Abs(w - h) <= 4 && D0 < 140)) return 0;
  for (CellRule rule : {split_digit_triple, split_digit_half, split_low_peak_run, split_high_peak_digit,
                        split_low_dip_digit})
    if (rule(st, position, n)) return 1;
  return 0;
}

}  // namespace zdv::charrec
