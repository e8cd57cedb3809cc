// First-character split rules: the first character cut off the front of a wide cell i.
#include <algorithm>

#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

namespace {

// Holds when the best code is narrow and its distance either beats the whole cell's by more than
// 50 or is under 70 outright. With d0 = 150 a distance of 99 passes; with d0 = 90 the flat limit
// of 70 is the looser one and decides.
bool NarrowGood(const Candidates& l, int d0) { return is_narrow(Code(l)) && (Dist(l) < d0 - 50 || Dist(l) < 70); }

}  // namespace

// Both attempts cut near the middle of the cell, first as a narrow pair and then as two hanzi. A
// return of 0 lets split_first_char go on to its next rule, so an acceptance here keeps the later
// cuts from being tried.
int split_halves(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), dw = p.dw(), D0 = p.D0();
  // (a) two digits.
  if (dw > 0 && 2 * dw <= w && w < 3 * dw && w < 60) {
    const int c = x0 + w / 2;
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
    if (is_narrow(lc) && is_narrow(rc)) {
      if (ld <= D0 - 20 && rd < D0 - 30 && ld < 160 && rd < 160) return p.emit_and_cut(c, l);
      if (rd < 80 && D0 > 180 && p.markNotOne(1) && ld < 120) {
        const Rect li = p.ink(0, 0, p.leftOf(c)), ri = p.ink(0, 0, p.rightOf(c));
        // Position decides where the distances alone did not: the right half must line up with the
        // next cell and the left with the previous character's bottom, while the two bottoms
        // differ by more than 7 rows.
        if (Abs(ri.top - p.ct(1)) <= 2 && Abs(ri.bottom - p.cb(1)) <= 2 && ri.bottom - li.bottom > 7 &&
            Abs(li.bottom - p.prevBottom()) <= 2)
          return p.emit_and_cut(c, l);
      }
    }
    if (lc == kOne && is_narrow(rc) && p.prevIs(kNian)) return p.emit_and_cut(c, l);
  }
  // (b) two hanzi.
  if (w >= 75 && w <= 110) {
    int c = st.refine_cut(x0 + w / 2);
    // When st.L falls by exactly 1 at each of the three steps up to c, as in 40, 39, 38, 37, the
    // cut moves back two columns.
    if (st.L(c - 2) == st.L(c - 3) - 1 && st.L(c - 1) == st.L(c - 2) - 1 && st.L(c) == st.L(c - 1) - 1) c -= 2;
    Candidates l = p.readLeft(c);
    const Candidates r = p.readRight(c);
    if (Dist(r) < 70 && Dist(l) > 100) {
      // A good right half beside a poor left one is a reason to re-read the left four columns
      // narrower. Only the list is replaced; the cut itself stays at c.
      const Candidates narrower = p.readLeft(c - 4);
      if ((is_hanzi(Code(narrower)) && Code(narrower) != kYi && Dist(narrower) < 70) ||
          (Dist(narrower) < Dist(l) - 25 && Dist(narrower) <= 85))
        l = narrower;
    }
    const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
    if (is_hanzi(lc) && ld < 70) return p.emit_and_cut(c, l);
    if ((lc == kChen && ld > 80) || !is_hanzi(lc) || !is_hanzi(rc)) return 0;
    const int lo = std::min(ld, rd), hi = std::max(ld, rd);
    // The width backs up the distances here: the left part must be within 4 columns of p.run(),
    // and then the better half may be as poor as 110 and the worse as 119.
    if (D0 > 170 && lo <= 110 && hi < 120 && Abs(c - x0 - p.run()) <= 4) return p.emit_and_cut(c, l);
    if (lo < 70 && ld < D0 && rd < D0) return p.emit_and_cut(c, l);
    if ((rc == kJiang && rd <= 104 && D0 > 150 && ld < 130) || (rc == kHang && Among(l, kYu, 9)))
      return p.emit_both(c, l, c + 1, r);
  }
  return 0;
}

// Tries cuts at a profile peak, a flat run, a third, a half, a digit width and the cell height, in
// that order, and emits the first whose reading is good enough. The peak and flat-run steps can
// also end the whole rule early and leave the cell as it is.
int split_profile(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0), right = p.cr(0), D0 = p.D0(), run = p.run(), dw = p.dw();
  if (p.i > 0 && D0 <= 100 && p.gap(0) > 50 && p.gap(1) > 50 && Abs(w - h) <= 6 && w < 50) return 0;
  const bool lastCell = p.i == n - 1;
  // Peak cut.
  const int c1 = LowPeakLater(st, x0 + 15, right - 8);
  if (c1 - x0 > 100) return 0;
  if (c1 > x0) {
    const Candidates l = p.readLeft(c1);
    if (c1 - x0 > 30 && c1 - x0 < 60 && Abs(c1 - x0 - run) <= 2 &&
        ((is_hanzi(Code(l)) && Dist(l) <= 105) || Code(l) == kSu))
      return p.emit_and_cut(c1, l);
    if (p.emitted() == 2 && 2 * (c1 - x0) > w && c1 - x0 < w - 5 && is_hanzi(Code(l)) && Dist(l) < 90 && D0 > 140)
      return p.emit_and_cut(c1, l);
  }
  // Flat-run cut.
  int c2 = st.flat_top_cut(c1);
  // The tolerance is an eighth of the run in whole columns: run = 40 admits offsets 35 to 45, and
  // a run under 8 needs an exact match.
  if (run > 0 && Abs(c2 - x0 - run) <= run / 8 && c2 - x0 < 100) {
    if (st.H(c2 + 1) > st.H(c2) && st.H(c2 + 2) > st.H(c2 + 1)) c2 += 2;
    const Candidates l = p.readLeft(c2);
    // The left part reads worse than the whole cell and under 10 columns would remain before a
    // gap, so the cell is kept whole and none of the later cuts is tried.
    if (Dist(l) > D0 && right - c2 < 10 && p.gap(1) > 10) return 0;
    if (is_hanzi(Code(l)) && Dist(l) <= 125 && c2 - x0 > 29 && p.line() > 0 && !(lastCell && right - c2 < 10))
      return p.emit_and_cut(c2, l);
    const Rect li = p.ink(0, 0, p.leftOf(c2));
    if (NarrowGood(l, D0) && !(li.Height() >= 50 && li.Height() > p.dh() + 8)) return p.emit_and_cut(c2, l);
  }
  // Third cut.
  const int c3 = x0 + w / 3;
  if (c3 - x0 > 30 && c3 - x0 < 80 && Abs(c3 - x0 - run) <= run / 10) {
    const Candidates l = p.readLeft(c3);
    if (is_hanzi(Code(l)) && Dist(l) < 119 && w > 119) return p.emit_and_cut(c3, l);
    if (NarrowGood(l, D0)) return p.emit_and_cut(c3, l);
  }
  // Half cut.
  const int c4 = x0 + w / 2;
  if (Abs(c4 - x0 - run) <= run / 10 && c4 - x0 < 100 && (p.gap(0) < 50 || p.gap(1) < 50)) {
    const Candidates l = p.readLeft(c4), r = p.readRight(c4);
    const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
    if (is_hanzi(lc) && ld < 130 && c4 - x0 > 20 && p.line() > 0) return p.emit_and_cut(c4, l);
    if (NarrowGood(l, D0) && w < 60) return p.emit_and_cut(c4, l);
    if (lc == kShui && ld < 150) return p.emit_and_cut(c4, l);
    if (rc == kCun && rd <= 120 && ld < 140) return p.emit_and_cut(c4, l);
    if (is_hanzi(lc) && is_hanzi(rc) && ld < 100 && rd < 100 && w > 120 && p.i >= n - 2) return p.emit_and_cut(c4, l);
    if (is_narrow(lc) && is_narrow(rc) && ld <= 130 && rd <= 90 && D0 > 134 && Abs(c4 - x0 - dw) <= 2)
      return p.emit_and_cut(c4, l);
  }
  // Digit cut.
  const int c5 = x0 + (dw > 0 ? dw : 21);
  if (c5 - x0 < w - 10) {
    const Candidates l = p.readLeft(c5), r = p.readRight(c5);
    if (NarrowGood(l, D0)) return p.emit_and_cut(c5, l);
    if (Code(l) >= Digit(1) && Code(l) <= Digit(8) && Dist(l) <= 65 && Code(r) == kHao && lastCell)
      return p.emit_and_cut(c5, l);
    if (is_hanzi(Code(r)) && Dist(r) < 100) {
      // With a hanzi already read on the right, the left is read again in a box one column smaller
      // on each side. The cut still falls at c5.
      const Rect inner{x0 + 1, p.ct(0), c5 - 1, p.cb(0)};
      const Candidates l2 = p.recognise(0, 0, inner);
      if (is_narrow(Code(l2)) && Dist(l2) < 120) return p.emit_and_cut(c5, l2);
    }
  }
  // Height cut.
  int c6 = x0 + h;
  if (st.L(c6) == st.L(c6 + 1)) ++c6;
  if (c6 < right) {
    const Candidates l = p.readLeft(c6);
    if (is_hanzi(Code(l)) && Dist(l) < D0 - 40 && Dist(l) < 120 && p.cl(1) <= right) return p.emit_and_cut(c6, l);
    if ((is_hanzi(Code(l)) && Code(l) != kYi && Dist(l) <= 69) || (is_level1(Code(l)) && Dist(l) <= 79))
      return p.emit_and_cut(c6, l);
  }
  return 0;
}

// One cut, the first low peak, is judged by its offset against several expected widths. The bands
// overlap, so an offset of 20 refused by the first test can still be taken by a later one.
int split_low_peak_digit(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), D0 = p.D0(), run = p.run(), dw = p.dw();
  int c = LowPeakFirst(st, x0 + 5, right - 8);
  int off = c - x0;
  if (off <= 0) return 0;
  auto isDate = [](int code) { return code == kNian || code == kRi || code == kYue; };
  // (1) a digit's width.
  if ((dw > 0 && off >= dw - 4 && off <= dw + 3) || (dw == 0 && off >= 20 && off <= 23)) {
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
    if (NarrowGood(l, D0) && right - c > 12) return p.emit_and_cut(c, l);
    if (p.prevNarrow() && is_narrow(lc) && ld < D0 - 30 && right - c > 12) return p.emit_and_cut(c, l);
    if (is_narrow(lc) && is_hanzi(rc)) {
      // A hanzi on the right that barely improves on the whole cell is refused: D0 = 120 with rd =
      // 95 gains only 25 and is weak, whereas rd = 65 is not. Date characters are never weak.
      const bool weak = (D0 - rd < 30 || D0 - ld < 25) && rd >= 70 && D0 - rd < 50 && !isDate(rc);
      if (!weak) return p.emit_and_cut(c, l);
    }
    if (rc == kNian && rd < D0 - 30 && D0 >= ld - 5 && off > 20) return p.emit_and_cut(c, l);
  }
  // (2) 18 to 22 columns in.
  if (off > 17 && off <= 22) {
    int c2 = c;
    if (st.H(c2) == st.H(c2 + 1)) ++c2;
    const Candidates l = p.readLeft(c2), r = p.readRight(c2);
    if (is_narrow(Code(l)) && is_narrow(Code(r)) && Dist(l) < D0 - 50 && Dist(r) < D0 - 50 &&
        (Dist(l) < 80 || Dist(r) < 80))
      return p.emit_and_cut(c2, l);
    if (isDate(Code(l)) && !is_hanzi(Code(r))) return p.emit_and_cut(c2, l);
  }
  // (3) the rest a run or a digit wide.
  if (Abs(w - run - off) <= 3 && off >= 30 && off <= 60) {
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    if (is_hanzi(Code(l)) && is_hanzi(Code(r)) && Dist(l) <= 74 && Dist(r) <= 74) return p.emit_and_cut(c, l);
  }
  if (Abs(w - dw - off - 1) <= 4 && off > 9 && off <= 20 && p.emitted() > 0) {
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    if (!is_hanzi(Code(l)) && !is_hanzi(Code(r)) && Dist(l) < 100 && Dist(r) < 100 &&
        (p.prevIs(kNian) || (p.i == n - 1 && p.gap(0) > 50)))
      return p.emit_and_cut(c, l);
  }
  // A whole cell read as kSun can be a 3 followed by kXiao. The cut is taken two columns before
  // the peak, and each part only has to beat D0.
  if (p.C0() == kSun && off >= 20 && off <= 26 && w <= 80 && w < 2 * run && run <= 50) {
    c -= 2;
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    if (Code(l) == Digit(3) && Code(r) == kXiao && Dist(l) < D0 && Dist(r) < D0) return p.emit_and_cut(c, l);
  }
  return 0;
}

int split_low_dip(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), D0 = p.D0(), run = p.run(), dw = p.dw();
  const int dip = st.low_margin_dip(x0 + 5, right + 1);
  // dip is counted from x0 + 5, so a dip of 15 puts the cut 20 columns in.
  int c = x0 + 5 + dip;
  if (dip >= 5 && dip < 85 && c <= right - 10) {
    if (st.L(c - 5) == st.L(c - 4) && st.L(c - 4) == st.L(c - 3) && st.H(c - 2) == st.H(c - 1) &&
        st.H(c - 1) == st.H(c))
      --c;
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    const int lc = Code(l), ld = Dist(l), off = c - x0;
    if ((Code(r) == kHang || Code(r, 1) == kHang) && Dist(r) < D0 - 60 && ld < D0 - 50) return p.emit_and_cut(c, l);
    // Three expected widths are allowed: dw, a fixed 20, and half a run when dw is 0. The fixed
    // width has the stricter limit, 70 instead of 85.
    if (is_narrow(lc) && ((ld < 85 && dw > 0 && Abs(off - dw) <= 2) || (ld < 70 && Abs(off - 20) <= 2) ||
                          (ld < 85 && dw == 0 && Abs(off - run / 2) <= 3))) {
      const Rect li = p.ink(0, 0, p.leftOf(c));
      return p.cut_and_revisit({x0, li.top, c, li.bottom}, l, c);
    }
    if (lc == kOne && ld <= 55 && right - c >= 60 && right - c <= 65) return p.emit_and_cut(c, l);
    if (is_hanzi(lc) && ld <= 60 && off > 30 && off <= 60 && w > 150) return p.emit_and_cut(c, l);
    if (Abs(off - w / 3) <= 2) {
      const Candidates l1 = p.readLeft(c - 1);
      if (is_narrow(Code(l1)) && Dist(l1) <= 84) return p.emit_and_cut(c - 1, l1);
    }
  }
  if (w >= 61 && w <= 79 && p.gap(1) >= 21 && run >= 31 && run <= 44) {
    const int cr = x0 + run;
    const Candidates l = p.readLeft(cr), r = p.readRight(cr);
    if (Code(l) == kHeng && Dist(l) <= 100 && Dist(r) <= 129) return p.emit_and_cut(cr, l);
  }
  return 0;
}

int split_high_peak(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0), right = p.cr(0), D0 = p.D0(), run = p.run();
  int c = HighPeakFirst(st, x0 + 5, right - 2);
  // On a flat stretch of four equal columns the cut moves two columns in, and off is measured
  // after that move.
  if (st.H(c) == st.H(c + 1) && st.H(c + 1) == st.H(c + 2) && st.H(c + 2) == st.H(c + 3)) c += 2;
  const int off = c - x0;
  if (!(off >= 14 && off < w - 5 && off <= 79)) return 0;
  const Candidates l = p.readLeft(c);
  const int lc = Code(l), ld = Dist(l);
  // Up to 69 passes outright; from 70 the reading must beat D0 by at least 60, so D0 = 150 stops
  // at 90.
  if (is_narrow(lc) && ld <= 134 && !(ld > 69 && ld > D0 - 60)) return p.emit_and_cut(c, l);
  if (lc == Digit(0) && ld < D0 - 35 && ld < 125 && D0 > 160) return p.emit_and_cut(c, l);
  if (is_hanzi(lc) && lc != kYi) {
    if (ld < 70 && !(lc == kGuan && p.line() == 0)) return p.emit_and_cut(c, l);
    if (ld <= 84 && Abs(off - h) <= 5) return p.emit_and_cut(c, l);
    if (ld <= 119 && Abs(off - w / 3) <= 2 && w >= 111) return p.emit_and_cut(c, l);
    if (ld < 120 && Abs(off - w / 2) <= 2 && w > 45) return p.emit_and_cut(c, l);
    if (ld < 125 && Abs(off - w / 2) <= 5 && Abs(off - run) <= 2 && w > 45) return p.emit_and_cut(c, l);
  }
  if ((lc == Digit(2) || lc == Digit(3)) && ld < D0 - 36 && D0 > 160) {
    const Candidates r = p.readRight(c);
    if (Code(r) == Digit(0) && Dist(r) <= 60) return p.emit_and_cut(c, l);
  }
  // The last try re-reads one column narrower for kNian alone, but still cuts at c.
  const Candidates l1 = p.readLeft(c - 1);
  if (Code(l1) == kNian && Dist(l1) <= 149) return p.emit_and_cut(c, l1);
  return 0;
}

int split_high_peak_late(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0);
  const int c = HighPeakLater(st, x0 + 3, right - 3);
  const int off = c - x0;
  if (!(off >= 10 && off < std::min(90, w - 5))) return 0;
  const int end = st.L(c - 1) - st.L(c) >= 16 ? c - 1 : c;
  const Candidates l = p.readLeft(end), r = p.readRight(end);
  const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
  if (is_hanzi(lc) && ((ld < 160 && is_narrow(rc) && rd <= 100) || (ld < 100 && is_hanzi(rc) && rd <= 100)))
    return p.emit_and_cut(end, l);
  // Any code passes here when more than 40 columns remain, so the exclusions below matter only for
  // a shorter rest.
  if (ld <= 90 && right - end > 40) return p.emit_and_cut(end, l);
  if (ld > 75 || lc == kYi || lc == kOne || Code(l, 1) == kYi || (lc == kGuan && p.line() == 0)) return 0;
  return p.emit_and_cut(end, l);
}

int split_middle(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0), right = p.cr(0), D0 = p.D0(), run = p.run();
  if (w < 25 || w >= 140) return 0;
  int c = x0 + w / 2;
  if (st.L(c - 1) - st.L(c) >= 20) --c;
  const Candidates l = p.readLeft(c), r = p.readRight(c);
  const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
  if (is_hanzi(lc) && is_hanzi(rc)) {
    const int lo = std::min(ld, rd);
    if (Abs(w / 2 - run) <= (run + 4) / 8 && lo < 85) return p.emit_and_cut(c, l);
    if (ld < 100 && rd < 100 && lo < 80) return p.emit_and_cut(c, l);
    if ((rc == kJiang && Among(l, kZhe, 4)) || (rc == kShe && Among(l, kSu2, 8))) return p.emit_and_cut(c, l);
    // Even when both halves improve, a cell about two runs wide but less than twice its height,
    // and over twice as wide as the next, is passed over here if D0 > 120 and ld < 150.
    if (w >= 50 && w < 110 && ld < D0 - 5 && rd < D0 - 35 &&
        !(w < 2 * h && w > 2 * p.cw(1) && Abs(w - 2 * run) <= 3 && D0 > 120 && ld < 150))
      return p.emit_and_cut(c, l);
  }
  if (is_narrow(lc) && (rc == kNian || ld < 80)) return p.emit_and_cut(c, l);
  if (lc == Digit(9) && rc == Digit(8) && rd < D0 - 50 && ld < D0 && w > 37 && w <= 45) return p.emit_and_cut(c, l);
  if (h > 50) {
    // trim rows are taken off the bottom of the right half before it is read again. The result is
    // used only if its ink is over 30 rows high and ends more than 8 rows above the cell's bottom.
    const int trim = st.find_row_gap_down(p.i, p.i, c + 1, p.ct(0), right, p.cb(0));
    const Rect rr{c + 1, p.ct(0), right, p.cb(0) - trim};
    const Candidates r2 = p.recognise(0, 0, rr);
    const Rect ri = p.ink(0, 0, rr);
    if (is_narrow(Code(r2)) && Dist(r2) <= 74 && ri.Height() > 30 && p.cb(0) - ri.bottom > 8) {
      p.emit_rect(p.leftOf(c), l);
      p.emit_rect({c + 1, ri.top, right, ri.bottom}, r2);
      return 1;
    }
  }
  return 0;
}

int split_run_width(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), D0 = p.D0(), run = p.run();
  if (!(run > 20 && run <= 90 && w > run + 5)) return 0;
  if (p.line() <= 1 && w <= 99 && p.emitted() >= 2) return 0;
  if (p.prevIs(kOne)) return 0;
  const int c = st.refine_cut(x0 + run);
  const int off = c - x0;
  const Candidates l = p.readLeft(c), r = p.readRight(c);
  const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
  if (is_hanzi(lc) && ld <= 84) return p.emit_and_cut(c, l);
  if (Abs(w / 2 - run) <= 3) {
    if (is_hanzi(lc) && ld < D0 && ld < 150 && off > 23) return p.emit_and_cut(c, l);
    if (off > 20 && is_narrow(rc) && rd < 70 && p.prevNarrow()) return p.emit_and_cut(c, l);
  }
  if (Abs(w / 3 - run) <= 3 && is_hanzi(lc) && ld < 150 && ld < D0 &&
      !((rc == kNian || rc == kRi || rc == kYue) && rd < 100))
    return p.emit_and_cut(c, l);
  if ((lc == kChu || lc == kShan) && ld < 150 && rd <= 134 && w <= 109) return p.emit_and_cut(c, l);
  if (p.line() > 2 && w <= 120 && p.C0() != kWang) {
    // Measures the run from the right end instead. Only the right part is tested, and the left is
    // emitted with whatever list it reads.
    const int ct = right - run;
    if (ct - x0 > 20) {
      const Candidates r2 = p.readRight(ct);
      if (is_hanzi(Code(r2)) && Dist(r2) < 70) return p.emit_and_cut(ct, p.readLeft(ct));
    }
  }
  return 0;
}

int split_digit_width(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), D0 = p.D0(), dw = p.dw();
  if (!(dw > 0 && w > dw + 5)) return 0;
  int c = x0 + dw;
  if (st.H(c - 1) == st.H(c) && st.H(c - 2) - st.H(c) > 10) c -= 2;
  const Candidates l = p.readLeft(c);
  if (is_narrow(Code(l)) && Dist(l) < 80) return p.emit_and_cut(c, l);
  if (p.prevNarrow() && is_narrow(Code(l)) && Dist(l) < 95) return p.emit_and_cut(c, l);
  if (is_digit(p.prevCode()) && p.prevDist() <= 60) {
    // A well-read digit before the cell supplies the baseline: the left box ends at its bottom
    // row. The right box starts two columns before c, so the two boxes overlap.
    const Rect lr{x0, p.ct(0), c, p.prevBottom()};
    const Rect rr{c - 2, st.L(c), right, p.cb(0)};
    const Candidates l2 = p.recognise(0, 0, lr), r2 = p.recognise(0, 0, rr);
    if (is_narrow(Code(l2)) && Dist(l2) < 100 && Dist(l2) < D0 - 80 && Among(r2, kRi, 2)) {
      p.emit_rect(lr, l2);
      p.emit_rect(rr, r2);
      return 1;
    }
  }
  return 0;
}

int split_square(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0);
  if (!(h >= 40 && h <= 60 && w > 129)) return 0;
  int c = x0 + h;
  if (st.H(c - 1) == st.H(c) && Abs(st.H(c + 1) - st.H(c)) > 10) --c;
  const Candidates l = p.readLeft(c);
  if (is_hanzi(Code(l)) && Dist(l) <= 85) return p.emit_and_cut(c, l);
  if (Code(l) == kChang && Dist(l) <= 130 && w > 200) return p.accept(l);
  return 0;
}

int split_equal(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0);
  // Rounds w / (h + 1) to the nearest count of square characters: w = 150 and h = 50 give 175 / 51
  // = 3, and a cut 50 columns in. A count of 1 leaves nothing to split.
  const int k = (w + h / 2) / (h + 1);
  if (k <= 1) return 0;
  int c = x0 + w / k;
  if (st.H(c + 1) - st.H(c) > 15)
    ++c;
  else if (st.L(c + 1) == st.L(c) && st.L(c + 2) - st.L(c) > 12)
    c += 2;
  const Candidates l = p.readLeft(c);
  const int d = Dist(l);
  if (is_hanzi(Code(l)) && (d < 80 || (d < 100 && w > 130) || (d < 180 && w >= 150))) return p.emit_and_cut(c, l);
  return 0;
}

// The early returns sort out cells that are small, already well read or close to one character's
// proportions. The rules then run in a fixed order until one returns nonzero.
int split_first_char(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int w = p.cw(0), h = p.ch(0), D0 = p.D0(), run = p.run();
  // 1 - 6. Cells not worth trying.
  if (h < 15 || w < 30) return 0;
  if (p.R(0) <= 3 && w < 70 && D0 <= 150) return 0;
  if (D0 < 100) {
    // Between 80 and 99 a cell is still tried unless it is under 40 wide or about as wide as a
    // neighbour: w = 50 allows a difference of 3 columns from the next and 5 from the previous.
    if (w < 40 || (p.exists(1) && Abs(w - p.cw(1)) <= 3) || (p.i > 0 && Abs(w - p.cw(-1)) <= (w + 5) / 10) ||
        D0 < 80)
      return 0;
  }
  if (2 * w < 3 * h && p.R(0) < 10) return 0;
  if (Abs(w - h) <= w / 5 && w < 2 * run && D0 < 150) return 0;
  if (p.gap(1) > 30 && w < 40 && p.C0() == kNan2) return 0;
  if ((p.C0() == kGuo || p.C0() == kJiang) && D0 < 120) return 0;
  // 7.
  for (CellRule rule : {split_halves, split_profile, split_low_peak_digit, split_low_dip})
    if (rule(st, position, n)) return 1;
  // 8. A short last cell read as 区.
  if (w < 35 && p.line() < 5 && p.i == n - 1 && w < run && (p.C0() == kQu || p.C0b() == kQu)) return 0;
  // 9.
  for (CellRule rule : {split_high_peak, split_high_peak_late, split_middle, split_run_width, split_digit_width,
                        split_square, split_equal})
    if (rule(st, position, n)) return 1;
  return 0;
}

}  // namespace zdv::charrec
