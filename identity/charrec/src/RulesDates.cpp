// Date split rules: digits fused with 年, 月 and 日 (and a "1" with 日 read as 扫 or 旨) cut
// by the characters read before them.
#include <algorithm>

#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

namespace {

// The dip of the low margin inside cell i when it lies deep enough to separate two parts.
int DeepDip(const Pos& p, const LineCellState& st) {
  // The dip comes back as an offset from the start column, so the cell's left edge is added to get
  // a line column.
  const int c = p.cl(0) + st.low_margin_dip(p.cl(0), p.cr(0) + 1);
  // The first ink row at the cut must lie more than 14 rows below the cell top, with at least four
  // columns up to the cut and five after it. Callers test for a result above 0, since -1 means no
  // usable dip.
  if (st.L(c) > p.ct(0) + 14 && c - p.cl(0) >= 3 && p.cr(0) - c >= 5) return c;
  return -1;
}

// Part tops and heights by their ink.
struct Parts {
  Candidates l, r;
  Rect li, ri;
};
// Reads cell i on both sides of a cut, columns up to c and from c + 1, at the cell's full height.
// The ink boxes li and ri serve the comparisons of tops and heights, because both reading boxes
// share the cell's own top and bottom. Nothing is emitted here, so a caller may reject the pair
// and try another cut.
Parts Read2(Pos& p, int c) {
  Parts s;
  s.l = p.readLeft(c);
  s.r = p.readRight(c);
  s.li = p.ink(0, 0, p.leftOf(c));
  s.ri = p.ink(0, 0, p.rightOf(c));
  return s;
}

}  // namespace

// Tries cuts from five profile features in turn and emits at the first one whose parts pass. It
// runs only when the whole cell reads worse than 151 and another cell follows. Exits through
// emit_both finish the cell, while those through emit_and_cut leave the rest to be read as a fresh
// cell.
int split_one_before_date(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), h = p.ch(0), right = p.cr(0), top = p.ct(0), D0 = p.D0(), dw = p.dw();
  if (!(D0 > 151 && p.i + 1 < n)) return 0;
  // A sharp drop of the low margin a run or a digit width in.
  const int k = st.find_low_margin_drop(x0, right + 1);
  // The drop must lie about one character in: with a run width of 40 and a digit width of 18,
  // offsets 35 to 45 or 17 to 19 pass.
  if (k != x0 && (Abs(k - x0 - p.run()) <= 5 || Abs(k - x0 - dw) <= 1) && right - k > 4 && st.L(k - 1) - st.L(k) > 15) {
    const Parts s = Read2(p, k);
    // A "1" starting more than 10 rows lower than the left part is not enough alone. Either the
    // next cell is a quick digit on the same top line after a non-hanzi record, or the left is a
    // hanzi and both parts clearly outread the whole.
    if (Code(s.r) == kOne && s.ri.top - s.li.top > 10 &&
        ((p.prev() && !is_hanzi(p.prevCode()) && p.quickDigitNotOne(1) && Abs(p.ct(1) - s.ri.top) <= 2) ||
         (is_hanzi(Code(s.l)) && Dist(s.l) < D0 - 50 && Dist(s.r) < D0 - 25)))
      return p.emit_both(k, s.l, k, s.r);
  }
  // The dip.
  const int c = DeepDip(p, st);
  if (c > 0) {
    const Parts s = Read2(p, c);
    const int lc = Code(s.l), ld = Dist(s.l), rc = Code(s.r), rd = Dist(s.r);
    // A "1" stands taller than 日, so the right ink must begin well below the cell top, and the
    // left part may be at most nine columns wide.
    if (lc == kOne && (Among(s.r, kRi, 8) || Among(s.r, kLv, 4)) && c - x0 <= 8 && s.ri.top - top > 14)
      return p.emit_both(c, s.l, c, s.r);
    if (rc == kOne && right - c <= 8 && is_hanzi(lc) && ld < D0 - 50 && rd < D0 - 50) return p.emit_both(c, s.l, c, s.r);
    // After a 3 only 30 and 31 are possible days. A "1" may therefore merely equal the whole
    // cell's distance, while a "0" must beat it by more than 40.
    if (p.prevIs(Digit(3)) && ((lc == kOne && ld <= D0) || (lc == Digit(0) && ld < D0 - 40)) && s.ri.top - top > 15)
      return p.emit_both(c, s.l, c, s.r);
    if (is_hanzi(lc) && ld <= 60 && is_narrow(rc) && rd < 100) return p.emit_both(c, s.l, c, s.r);
  }
  // The later high-margin peak.
  const int pk = HighPeakLater(st, x0 + 3, right - 3);
  if (pk > x0) {
    const Candidates l = p.readLeft(pk);
    if (Abs(pk - x0 - dw) <= 3 && is_narrow(Code(l)) && Dist(l) < D0 - 50) return p.emit_and_cut(pk, l);
    // The left part must be nearly square, with a tolerance that grows with its width: at an
    // offset of 38 it is 42 / 7 = 6, so heights 32 to 44 pass.
    if (Abs(pk - x0 - h) <= (pk - x0 + 4) / 7 && h < 50 && right - pk > 15 && is_hanzi(Code(l)) && Dist(l) < 100 &&
        Dist(l) < D0 - 80)
      return p.emit_and_cut(pk, l);
  }
  // The high-margin step.
  const int s0 = st.find_high_margin_step(x0, right + 1, h);
  if (s0 != x0) {
    const Parts s = Read2(p, s0);
    if (is_digit(Code(s.l)) && (Among(s.r, kRi, 4) || Among(s.r, kYue, 4)) && Dist(s.r) < D0 - 50)
      return p.emit_both(s0, s.l, s0, s.r);
    if (p.prevIs(Digit(3))) {
      if (Code(s.l) == Digit(0) && Dist(s.l) < 100 && Abs(s.li.Height() - p.dh()) <= 2) return p.emit_both(s0, s.l, s0, s.r);
      if (Code(s.r) == kOne && Dist(s.l) < 95) return p.emit_both(s0, s.l, s0, s.r);
    }
  }
  // The last peak, ten columns in.
  const int lp = HighPeakFirst(st, x0 + 10, right - 2);
  if (lp > x0 + 5 && Abs(lp - x0 - dw) <= 3) {
    const Parts s = Read2(p, lp);
    if (is_narrow(Code(s.l)) && Dist(s.l) <= 80) return p.emit_and_cut(lp, s.l);
    // A cell already read as 年 is left whole, as its own right edge could otherwise be taken for
    // the "1".
    if (Code(s.l) == kNian && Dist(s.l) < D0 && p.C0() != kNian && Code(s.r) == kOne && right - lp <= 8)
      return p.emit_both(lp, s.l, lp, s.r);
  }
  return 0;
}

// Splits a cell that follows a digit or letter, where a date character or another digit is likely.
// The cuts are tried from the low-margin dip to the later high-margin peak, the later low-margin
// peak and last a narrow-cell case, so an earlier match hides the later ones.
int split_after_digit(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0), right = p.cr(0), top = p.ct(0), bottom = p.cb(0);
  const int D0 = p.D0(), dh = p.dh();
  const auto& chars = st.line_chars;
  const int k = p.emitted();
  const bool year2001 = k >= 4 && chars[k - 4].code() == Digit(2) && chars[k - 3].code() == Digit(0) &&
                        chars[k - 2].code() == Digit(0) && chars[k - 1].code() == Digit(1);
  // A last record read as "1" counts only when its second candidate is at least 51 farther, since
  // many strokes resemble a "1": distances 30 and 81 pass, 30 and 80 do not. The year 2001 is
  // accepted without that margin.
  const bool afterDigit = p.prevNarrow() || (p.prevIs(kOne) && p.prev()->cand.dist(1) - p.prevDist() >= 51) || year2001;
  if (!(afterDigit && D0 > 120 && h > 21)) return 0;
  // The dip.
  const int c = DeepDip(p, st);
  if (c > 0) {
    const Parts s = Read2(p, c);
    const int lc = Code(s.l), rc = Code(s.r), rd = Dist(s.r);
    if (lc == kOne && (Among(s.r, kRi, 4) || Among(s.r, kLv, 4)) && c - x0 <= 8 && s.ri.top - s.li.top > 7)
      return p.emit_both(c, s.l, c, s.r);
    if (lc == kOne && p.prevIs(Digit(3)) && Abs(top - p.prevTop()) <= 3 && right - c > 14 && s.ri.top - top > 7)
      return p.emit_both(c, s.l, c, s.r);
    if ((lc == kNian || lc == kRi || lc == kYue) && is_digit(rc)) return p.emit_both(c, s.l, c, s.r);
    if (is_hanzi(lc) && rc == kOne && s.ri.top - top > 14) return p.emit_both(c, s.l, c, s.r);
    // Only the right part is emitted here; the left piece yields no character.
    if (p.prevNarrow() && is_narrow(rc) && rd <= 49 && Abs(s.ri.Height() - dh) <= 3 && w < 25 && is_narrow(p.C0()))
      return p.emit_rect({c, p.ct(0), right, bottom}, s.r);
    if (p.C0() == Digit(4)) {
      // Rows below a gap at the foot of the left part can spoil a "0", so they are trimmed for
      // recognition. The emitted box keeps the cell's full height.
      const int trim = st.find_row_gap_down(p.i, p.i, x0, top, c, bottom);
      const Candidates l0 = p.recognise(0, 0, {x0, top, c, bottom - trim});
      if (Code(l0) == Digit(0) && Dist(l0) < 100) return p.emit_both(c, l0, c, s.r);
    }
  }
  // The later high-margin peak.
  const int pk = HighPeakLater(st, x0 + 3, right - 3);
  if (pk - x0 > 14 && right - pk > 4) {
    const Parts s = Read2(p, pk);
    const int lc = Code(s.l), ld = Dist(s.l), rc = Code(s.r);
    // Codes above "0" cover the digits 1 to 9 and the letters and signs after them, so a "0" or a
    // hanzi on the right does not pass.
    if (lc == kNian && rc > Digit(0) && Dist(s.r) < D0 - 30) return p.emit_both(pk, s.l, pk, s.r);
    if (lc == Digit(5) && p.C0() == Digit(6) && ld < D0 - 50 && ld < 100) return p.emit_both(pk, s.l, pk, s.r);
    if (Among(s.l, kSao, 4) && p.mark(1) && rc == kOne) return p.emit_both(pk, s.l, pk, s.r);
    if (p.prevIs(Digit(3)) && lc == kOne && ld <= 120 && (rc == kRi || rc == kSi2) && p.gap(1) > 10)
      return p.emit_both(pk, s.l, pk, s.r);
    if (lc == Digit(0) && ld < D0 - 40 && ld < 100 && w < 25 && p.gap(1) > 30) return p.emit_rect(p.leftOf(pk), s.l);
    // Ink above a row gap can hide a 年. When the gap ends 3 to 19 rows down, the part below it is
    // read alone, and on success the record starts at that lower row.
    const int g = st.find_row_gap_up(p.i, p.i, x0, top, pk, bottom);
    if (g >= 3 && g <= 19 && rc == kOne && p.prevNarrow() && !Among(p.single(), kNian, 8)) {
      const Rect lower{x0, top + g, pk, bottom};
      const Candidates lb = p.recognise(0, 0, lower);
      if (Among(lb, kNian, 3)) {
        p.emit_rect(lower, lb);
        p.emit_rect({pk, top, right, bottom}, s.r);
        return 1;
      }
    }
    if (p.prevIs(Digit(3)) && lc == Digit(0) && ld < 130) {
      // The right part is read again from five columns before the cut, so that a left stroke lost
      // to the "0" is included. The two emitted boxes overlap there.
      const Rect from5{pk - 5, top, right, bottom};
      const Candidates r5 = p.recognise(0, 0, from5);
      if (Among(r5, kKou, 2) && p.ink(0, 0, from5).top - top > 15) return p.emit_both(pk, s.l, pk - 5, r5);
    }
  }
  // The later low-margin peak.
  const int lp = LowPeakLater(st, x0 + 5, right - 8);
  if (lp - x0 >= 16 && right - lp >= 6) {
    const Parts s = Read2(p, lp);
    if ((Code(s.l) == kSheng || Code(s.l) == kNian) && Dist(s.l) < 160 && Code(s.r) == kOne && s.ri.top - top > 14)
      return p.emit_both(lp, s.l, lp, s.r);
    if (p.prevIs(Digit(3)) && p.prevIs(kYue, 1)) {
      const int trim = st.find_row_gap_down(p.i, p.i, x0, top, lp, bottom);
      const Candidates l0 = p.recognise(0, 0, {x0, top, lp, bottom - trim});
      if (Code(l0) == Digit(0) &&
          (Dist(l0) < D0 - 40 || (Dist(l0) < D0 - 30 && Dist(l0) <= 120 && bottom - s.ri.bottom > 7)))
        return p.emit_both(lp, l0, lp, s.r);
    }
  }
  // A narrow cell: "1" and the ink of 日 after a month day.
  const int dipOff = st.low_margin_dip(x0, right + 1);
  // The two records before must be 月 and a 1, 2 or 3, as in the 21日 of a date. The right part is
  // read and emitted by its tight ink box, because in so narrow a cell the blank rows above 日
  // would distort it.
  if (w >= 12 && w <= 20 && dipOff >= 4 && dipOff <= 12 && k >= 2 && p.prevHas(kYue, 2, 1) &&
      (p.prevIs(Digit(1)) || p.prevIs(Digit(2)) || p.prevIs(Digit(3)))) {
    const int cd = x0 + dipOff;
    const Candidates l = p.readLeft(cd);
    const Rect ri = p.ink(0, 0, p.rightOf(cd));
    const Candidates r = p.recognise(0, 0, ri);
    if (Code(l) == kOne && Among(r, kRi, 4) && Dist(r) < 100) {
      p.emit_rect(p.leftOf(cd), l);
      p.emit_rect(ri, r);
      return 1;
    }
  }
  return 0;
}

// Handles what follows a 3 standing on the same bottom line, so the left part is expected to be
// the "1" or "0" of 31 or 30. It looks for the cut first along the high margin, then along the low
// margin.
int split_day_digit(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), top = p.ct(0), bottom = p.cb(0), D0 = p.D0();
  if (!(p.prevIs(Digit(3)) && D0 > 119 && Abs(bottom - p.prevBottom()) <= 7)) return 0;
  // Where the ink stops reaching the line bottom.
  int c1 = -1;
  for (int x = x0 + 2; x < right; ++x)
    if (st.H(x) > 5) {
      c1 = x;
      break;
    }
  if (c1 > 0) {
    const Candidates l = p.readLeft(c1);
    const Candidates r = p.readRight(c1);
    if (Code(l) == kOne && Among(r, kRi, 3)) return p.emit_both(c1, l, c1, r);
    if (Code(l) == kOne) {
      // The right part is retried by its ink box, and then once more from a column earlier. That
      // last attempt accepts only 日 itself, under the tighter limit of 100.
      const Rect i1 = p.ink(0, 0, {c1, top, right, bottom});
      const Candidates r1 = p.recognise(0, 0, i1);
      if ((Code(r1) == kRi || Code(r1) == kZhi2) && Dist(r1) < 140) return p.emit_both(c1, l, i1.left, r1);
      const Rect i2 = p.ink(0, 0, {c1 - 1, top, right, bottom});
      const Candidates r2 = p.recognise(0, 0, i2);
      if (Code(r2) == kRi && Dist(r2) < 100) return p.emit_both(c1, l, i2.left, r2);
    }
    if (p.prevIs(kYue, 1) && Code(l) == Digit(0) && Dist(l) < 110 && right - c1 > 9) return p.emit_and_cut(c1, l);
    // Here 日 is the next cell and this one holds the "1" with some leftover ink. Both characters
    // are emitted, the ink right of the cut is dropped, and the position moves on so that the next
    // cell is not read twice.
    if (w < 20 && p.ch(1) > 30 && p.gap(1) > 8 && Code(l) == kOne) {
      Candidates next;
      st.classify_cells(p.i + 1, p.i + 1, next);
      if (Among(next, kRi, 5)) {
        p.emit_rect(p.leftOf(c1), l);
        st.emit_char_span(p.i + 1, p.i + 1, next);
        position = p.i + 1;
        return 1;
      }
    }
  }
  // Where the low margin stands deep.
  int c2 = -1;
  // A depth above 14 counts only where the margin has levelled off, and one above 16 counts at
  // once. Depths of 2 then 15 fail on the jump of 13, but a following 15 passes.
  for (int x = x0 + 2; x < right; ++x)
    if ((st.L(x) - top > 14 && st.L(x) - st.L(x - 1) < 10) || st.L(x) - top > 16) {
      c2 = x;
      break;
    }
  if (c2 > 0) {
    const Candidates l = p.readLeft(c2);
    if (Code(l) == kOne) {
      const Candidates r = p.readRight(c2);
      if (Among(r, kRi, 9)) return p.emit_both(c2, l, c2, r);
      const Rect ri = p.ink(0, 0, p.rightOf(c2));
      const Candidates r2 = p.recognise(0, 0, ri);
      if (Among(r2, kRi, 4)) return p.emit_both(c2, l, ri.left, r2);
      // After a jump of 10 or more, column c2 already belongs to the right character, so it is
      // read again with that column included.
      if (st.L(c2) - st.L(c2 - 1) >= 10) {
        const Candidates r3 = p.recognise(0, 0, {c2, top, right, bottom});
        if (Among(r3, kRi, 2)) return p.emit_both(c2, l, c2, r3);
      }
    }
  }
  return 0;
}

// Applies when the whole cell reads as 扫 after a digit. A low-margin peak 6 to 9 columns in
// decides the matter alone, even when its parts fail; only without one is the cut placed a digit
// width from the right edge.
int split_yi_ri(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), right = p.cr(0), D0 = p.D0(), dw = p.dw();
  if (!(is_digit(p.prevCode()) && D0 > 80 && p.C0() == kSao)) return 0;
  const int c = LowPeakFirst(st, x0 + 5, right - 8);
  if (c - x0 > 5 && c - x0 < 10) {
    const Parts s = Read2(p, c);
    if (Code(s.l) == kOne && Among(s.r, kRi, 3) && s.ri.top - s.li.top > 7) return p.emit_both(c, s.l, c, s.r);
    return 0;
  }
  // The width condition leaves at least eight columns for the "1", since the right part takes
  // exactly dw columns.
  if (w >= dw + 8 && dw > 14 && dw < 25 && p.prevNarrow()) {
    const int c2 = right - dw;
    const Parts s = Read2(p, c2);
    if (Code(s.l) == kOne && Among(s.r, kRi, 4) && s.ri.top - s.li.top > 7 && Dist(s.r) < D0 - 15)
      return p.emit_both(c2, s.l, c2, s.r);
  }
  return 0;
}

// Takes a "1" off the front of a wide last cell on a line of narrow characters. Only the "1" is
// emitted; the remainder returns to the driver as a shortened cell.
int split_leading_one(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), D0 = p.D0();
  if (!(p.i == n - 1 && w > 60 && p.run() < 30 && D0 > 120 && p.line() > 2)) return 0;
  const int c = st.low_margin_rise(x0, p.cr(0) + 1);
  if (!(c - x0 > 5 && c - x0 < 14)) return 0;
  const Candidates l = p.readLeft(c);
  if (Code(l) == kOne && Dist(l) < 80 && Dist(l) < D0 - 50) return p.emit_and_cut(c, l);
  return 0;
}

// Halves a cell about two run widths wide. The left half needs only to beat the whole by more than
// 10, whatever its class, because the width already suggests two characters.
int split_half_two_run(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), run = p.run(), D0 = p.D0();
  if (!(Abs(w - 2 * run) <= 8 && run > 30 && run < 60 && D0 > 120)) return 0;
  int c = x0 + w / 2;
  // Four equal high-margin values suggest a flat stroke across the middle, so the cut moves to its
  // start. With x0 100 and width 80, the left part is 100 to 139 and the rest starts at 141; after
  // the shift they are 100 to 136 and 138.
  if (st.H(c - 3) == st.H(c - 2) && st.H(c - 2) == st.H(c - 1) && st.H(c - 1) == st.H(c)) c -= 3;
  const Candidates l = p.readLeft(c - 1);
  if (Dist(l) < D0 - 10) return p.cut_and_revisit(p.leftOf(c - 1), l, c);
  return 0;
}

int split_tail_digit(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), h = p.ch(0), right = p.cr(0), run = p.run(), dw = p.dw(), D0 = p.D0();
  // A digit tail after a hanzi a run width wide.
  if (w > run + 11 && w > 40 && p.gap(1) == 0 && D0 > 100) {
    const int c = LowPeakFirst(st, x0 + 38, right - 8);
    if (c - x0 >= run && c - x0 <= run + 5) {
      const Candidates l = p.readLeft(c);
      if (is_level1(Code(l)) && Dist(l) < 100 && Dist(l) < D0 - 20) return p.emit_and_cut(c, l);
    }
  }
  // Square characters of equal width.
  if (w > 95 && h > 30 && h < 60) {
    // Rounds the width to a number of square characters: 130 wide and 40 high gives 150 / 41 = 3,
    // so the first cut is sought near column x0 + 43.
    const int k = (w + h / 2) / (h + 1);
    if (k > 1) {
      const int c = st.refine_cut(x0 + w / k) - 1;
      const Candidates l = p.readLeft(c);
      if (is_level1(Code(l)) && Dist(l) < 100 && Dist(l) < D0 - 20) return p.emit_and_cut(c, l);
      const Rect li = p.ink(0, 0, p.leftOf(c));
      const int e = li.right;
      // Blank columns at the right of the left part can spoil its reading. If the ink still fills
      // four fifths of the width, it is read again up to its last ink column, with the stricter
      // limit of 55.
      if (e < c && 5 * (e - x0) >= 4 * (c - x0) && c - x0 > 39 && Dist(l) > 99 && !is_hanzi(Code(l))) {
        const Candidates l2 = p.readLeft(e);
        if (is_level1(Code(l2)) && Dist(l2) <= 55) return p.emit_and_cut(e, l2);
      }
    }
  }
  // A "2" a digit wide at the end.
  if (Abs(run + dw - w) <= 5 && run > 10 && dw > 10) {
    const int c = right - dw;
    const Candidates l = p.readLeft(c), r = p.readRight(c);
    // The "2" only confirms the cut. The left part is emitted, and the "2" is read again when the
    // driver revisits the rest.
    if (Code(r) == Digit(2) && Dist(r) <= 55 && Dist(l) <= 179) return p.emit_and_cut(c, l);
  }
  return 0;
}

// Looks for the month digit at the front of a cell after a digit and 年. The digit width supplies
// the cut, as the profile is not consulted.
int split_month_after_year(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), top = p.ct(0), dw = p.dw(), dh = p.dh();
  if (!(p.emitted() >= 2 && p.prevHas(kNian, 3) && is_digit(p.prevCode(1)) && p.prevDist(1) <= 80)) return 0;
  if (!(w >= dw + 8 || dw == 0)) return 0;
  const int c = x0 + dw;
  // The cell must start level with the year's last digit, well above the top of 年, and end on the
  // same bottom line as 年.
  if (!(Abs(top - p.prevTop(1)) <= 3 && p.prevTop() - top > 9 && Abs(p.cb(0) - p.prevBottom()) <= 3)) return 0;
  // Only down to the last digit's height.
  const Candidates l = p.recognise(0, 0, {x0, top, c, top + dh});
  if (is_narrow(Code(l)) && Dist(l) < 70 && p.gap(0) > 20) return p.emit_and_cut(c, l);
  return 0;
}

// Finds a second day digit fused with what follows, after 月 and a first day digit. The cell must
// be as tall as 月 and start at least 5 rows above the last digit.
int split_day_after_month(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), w = p.cw(0), top = p.ct(0), bottom = p.cb(0), dw = p.dw();
  if (p.emitted() < 2 || (dw > 0 && w < dw + 8)) return 0;
  if (!(is_digit(p.prevCode()) && p.prevDist() <= 80 && p.prevHas(kYue, 3, 1))) return 0;
  if (!(p.prevTop() - top >= 5 && Abs(p.prevTop(1) - top) <= 3 && Abs(bottom - p.prevBottom()) <= 3)) return 0;
  const int c = x0 + dw;
  // Reading starts at the last digit's top, so that ink above the digit line stays out of the
  // recognition.
  const Candidates l = p.recognise(0, 0, {x0, p.prevTop(), c, bottom});
  if (is_narrow(Code(l)) && Dist(l) < 75) return p.emit_and_cut(c, l);
  return 0;
}

int split_dates(LineCellState& st, int& position, int n) {
  if (st.cell_width[position] < 15) return 0;
  // The order matters, because the first rule to answer 1 ends the search and may already have
  // moved the position or the cell's left edge. A rule that answers 0 has emitted nothing and left
  // the cell as it was, so the next one starts from the same state.
  for (CellRule rule : {split_one_before_date, split_after_digit, split_day_digit, split_yi_ri, split_leading_one,
                        split_half_two_run, split_tail_digit, split_month_after_year, split_day_after_month})
    if (rule(st, position, n)) return 1;
  return 0;
}

}  // namespace zdv::charrec
