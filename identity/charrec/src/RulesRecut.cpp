// Pair re-cut rules: the boundary between cells i and i+1 moved to a new column.
#include <algorithm>

#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

namespace {

// The two parts of the pair at cut column c: the left one up to c (cells i..i+1, or cell i
// alone when c does not reach cell i+1) and the rest from c + 1.
struct Halves {
  // Rectangles and readings stay together so that a caller emits exactly the area that was
  // recognised.
  Rect leftRect, rightRect;
  Candidates left, right;
};

// The part that covers both cells takes the pair's top and bottom, the part inside one cell only
// that cell's, so a neighbour's height does not add blank rows. With cl(1) = 30 a cut at 35 gives
// the left part both cells; a cut at 30 still counts as inside cell i, and the right part then
// spans both.
Halves Cut(Pos& p, int c) {
  Halves h;
  if (c > p.cl(1)) {
    h.leftRect = {p.cl(0), p.top(1), c, p.bottom(1)};
    h.rightRect = {c + 1, p.ct(1), p.cr(1), p.cb(1)};
    h.left = p.recognise(0, 1, h.leftRect);
    h.right = p.recognise(1, 1, h.rightRect);
  } else {
    h.leftRect = {p.cl(0), p.ct(0), c, p.cb(0)};
    h.rightRect = {c + 1, p.top(1), p.cr(1), p.bottom(1)};
    h.left = p.recognise(0, 0, h.leftRect);
    h.right = p.recognise(0, 1, h.rightRect);
  }
  return h;
}

// Emits left before right to keep reading order and leaves the position on cell i+1, the last one
// used. It checks nothing, so callers must have accepted both readings.
int EmitBoth(Pos& p, const Rect& left, const Candidates& l, const Rect& right, const Candidates& r) {
  p.emit_rect(left, l);
  p.emit_rect(right, r);
  p.position = p.i + 1;
  return 1;
}

}  // namespace

// Called from merge_pair, ahead of its merging rules, so that 月 or 年 touching a digit is not
// joined into one character. It does not check that cell i+1 exists; the caller has to.
int month_pair_cut(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  if (p.cw(0) > 25 || p.cw(1) < 12 || p.cw(1) > 40 || p.gap(1) != 0) return 0;
  // The plain middle of the pair: columns 100 to 149 are cut at 124.
  const int c = (p.cl(0) + p.cr(1)) / 2;
  const Halves h = Cut(p, c);
  const int lc = Code(h.left), rc = Code(h.right);
  // The distance limit applies to the narrow partner only. 月 or 年 is accepted on its code, and 月
  // on the right even from a lower place in the list.
  const bool dateLeft = (lc == kYue || lc == kNian) && is_narrow(rc) && Dist(h.right) < 70;
  const bool dateRight = is_narrow(lc) && Dist(h.left) < 90 && Among(h.right, kYue, 4);
  if (!dateLeft && !dateRight) return 0;
  // The right rectangle starts at the cut column itself.
  return EmitBoth(p, {p.cl(0), p.top(1), c, p.bottom(1)}, h.left, {c, p.ct(1), p.cr(1), p.cb(1)}, h.right);
}

// Cuts a wide second cell so that its front joins cell i. Both parts must read well, but only the
// left one is emitted here; the right reading merely confirms the cut.
int seven_one_cut(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  if (p.i >= n - 1 || p.cw(1) <= p.run() * 3 / 2) return 0;
  // Half the pair has to be close to the typical width: with typical_width = 40 it must be 35 to
  // 45.
  if (Abs(p.W(1) / 2 - st.typical_width) > 5) return 0;
  const int c = p.cl(0) + p.W(1) / 2;
  const Rect left{p.cl(0), p.top(1), c, p.bottom(1)};
  const Candidates l = p.recognise(0, 1, left);
  const Candidates r = p.recognise(1, 1, {c + 1, p.top(1), p.cr(1), p.bottom(1)});
  if (!(Code(l) == kBa && Dist(l) <= 55 && is_level1(Code(r)) && Dist(r) <= 80)) return 0;
  return p.emit_and_shrink(left, l, c);
}

// Tries one cut after another, and the first whose parts read well enough wins. The variable c is
// shared: rules 5 and 7 use the value left by rules 2 to 4, so reordering these or assigning c
// between them changes where they cut. Most rules emit the left part only and use the right
// reading as a check.
int recut_pair(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  // 1.
  if (p.gap(1) > 8 || p.ch(1) < 12) return 0;
  const int run = p.run(), dw = p.dw(), dh = p.dh(), D0 = p.D0();
  const int W1 = p.W(1);
  const int x0 = p.cl(0);
  const int overlap = p.cr(0) - p.cl(1) + 1;
  const int mid = (x0 + p.cr(1)) / 2;
  // 2. A day digit touching 日 after 月.
  int c = LowPeakLater(st, x0 + 5, p.cr(0) - 8);
  if (W1 < 30 && c > x0 + 3 && p.prevIs(kYue)) {
    const Rect left{x0, p.ct(0), c, p.cb(0)};
    const Candidates l = p.recognise(0, 0, left);
    const Candidates r = p.recognise(0, 1, {c + 1, p.top(1), p.cr(1), p.bottom(1)});
    if (is_digit(Code(l)) && Code(r) == kRi) return EmitBoth(p, left, l, {c, p.top(1), p.cr(1), p.bottom(1)}, r);
  }
  // 3. Two characters of double width overlapping.
  if (p.cr(0) >= p.cl(1) && W1 > 60 && Abs(W1 - 2 * run) <= W1 / 10 && W1 <= 120) {
    c = mid;
    // Moves the cut one column left if H drops from c - 1 to c and is level from there, while L is
    // the same across all three columns.
    if (st.L(c - 1) == st.L(c) && st.L(c) == st.L(c + 1) && st.H(c) < st.H(c - 1) && st.H(c) == st.H(c + 1)) --c;
    const Halves h = Cut(p, c);
    if (is_hanzi(Code(h.left)) && is_hanzi(Code(h.right))) {
      // Sorting the two distances lets either half be the weaker one: 80 and 95 pass, but 90 and
      // 90 fail because the better one must be below 85.
      const int lo = std::min(Dist(h.left), Dist(h.right)), hi = std::max(Dist(h.left), Dist(h.right));
      if (lo < 85 && hi < 100) return p.emit_and_shrink(h.leftRect, h.left, c);
      if (p.cw(0) <= 8 && p.ch(0) <= 8 && overlap > 2 && lo < 105 && hi < 130)
        return p.emit_and_shrink(h.leftRect, h.left, c);
    }
  }
  // 4. A narrow overlapping pair.
  if (p.cr(0) >= p.cl(1) && W1 > 30 && W1 <= 50 && p.cw(1) < p.cw(0) && D0 > 110) {
    c = mid;
    const Halves h = Cut(p, c);
    if (is_narrow(Code(h.left)) && Dist(h.left) < 70 && Code(h.right) >= 0 && Code(h.right) <= 6721 &&
        Dist(h.right) < 85)
      return EmitBoth(p, h.leftRect, h.left, h.rightRect, h.right);
  }
  // 5. A digit at the front of cell i (the cut of the last sub-rule that set one).
  if (Abs(c - x0 - dw) <= 2 && Abs(p.cw(0) - run - dw) <= 3) {
    const Rect left{x0, p.ct(0), c, p.cb(0)};
    const Candidates l = p.recognise(0, 0, left);
    const Candidates r = p.recognise(0, 0, {c + 1, p.ct(0), p.cr(0), p.cb(0)});
    // Both parts must beat the whole cell by 20 and never exceed 80: D0 = 90 gives 70, D0 = 150
    // gives 80.
    const int limit = std::min(D0 - 20, 80);
    if (is_narrow(Code(l)) && is_digit(Code(l)) && is_level1(Code(r)) && Dist(l) <= limit && Dist(r) <= limit)
      return p.cut_and_revisit(left, l, c);
  }
  // 6. A wide pair with a narrow first cell.
  if (W1 > 99) {
    // A separate variable keeps c intact for rule 7.
    const int c6 = LowPeakLater(st, p.cl(1) + 5, p.cr(1) - 8);
    const bool first = p.cw(1) > 2 * p.cw(0) && p.cw(0) >= dw + 8 && p.cw(1) > run + 8 && c6 > p.cl(1) + 1 &&
                       c6 - x0 < 100;
    const bool second = p.cw(1) > p.cw(0) + 30 && c6 - x0 < 60;
    if (first || second) {
      const Rect left{x0, p.top(1), c6, p.bottom(1)};
      const Candidates l = p.recognise(0, 1, left);
      if (is_level1(Code(l)) && Code(l) != kYi && Dist(l) < 60) return p.emit_and_shrink(left, l, c6);
    }
  }
  // 7. 年 before a digit.
  if (p.ch(1) >= dh + 10 && dh > 39 && W1 > 20 && W1 < 40 && c > p.cl(1) + 7) {
    // The cut still comes from rules 2 to 4. The right part must not read as a hanzi, or 年 would
    // be cut out of a longer text without a digit to support it.
    const Rect left{x0, p.top(1), c, p.bottom(1)};
    const Candidates l = p.recognise(0, 1, left);
    const Candidates r = p.recognise(1, 1, {c + 1, p.ct(1), p.cr(1), p.cb(1)});
    if (Code(l) == kNian && Dist(l) < 120 && !is_hanzi(Code(r)) && Dist(r) < 100 && p.gap(2) > 10)
      return p.emit_and_shrink(left, l, c);
  }
  // 8.
  if (2 * p.cw(1) < 3 * p.ch(1) && 2 * p.cw(1) < 3 * run && (is_hanzi(p.C0()) || D0 < 180) && overlap < 2) return 0;
  // 9. A cut one run width in.
  c = x0 + run + 1;
  // The cut has to fall inside cell i+1 and leave at least 5 columns after it.
  if (c > p.cl(1) && c <= p.cr(1) - 5 && run <= 99) {
    const Rect left{x0, p.top(1), c, p.bottom(1)};
    const Candidates l = p.recognise(0, 1, left);
    const int lc = Code(l), ld = Dist(l);
    // The first way wants room for another full character: x0 = 100 and run = 40 put c at 141, so
    // cr(1) must be at least 179 to leave 38 columns. A very wide second cell or a deep overlap
    // replaces that condition.
    if ((is_hanzi(lc) && ld <= 79 && p.cr(1) - c >= run - 2) || (p.cw(1) > 150 && is_hanzi(lc) && ld <= 85) ||
        (overlap > 15 && is_level1(lc) && ld <= 69))
      return p.emit_and_shrink(left, l, c);
  }
  // 10. The low-margin peak of cell i+1.
  c = LowPeakLater(st, p.cl(1) + 5, p.cr(1) - 8);
  if (c < p.cr(1) - 4 && c - x0 < 75) {
    const Rect left{x0, p.top(1), c, p.bottom(1)};
    const Candidates l = p.recognise(0, 1, left);
    const Candidates r = p.recognise(1, 1, {c + 1, p.ct(1), p.cr(1), p.cb(1)});
    const int lc = Code(l), ld = Dist(l), rc = Code(r), rd = Dist(r);
    // Two digits are believed only if the cut is at the middle or 18 to 24 columns in, and at
    // least one of them reads at 99 or better.
    if (is_narrow(lc) && is_narrow(rc) && !(ld > 99 && rd > 99) && (Abs(c - mid) <= 1 || Abs(c - x0 - 21) <= 3))
      return p.emit_and_shrink(left, l, c);
    if (ld < 80 && rd < 80 && lc != kOne && rc != kOne) return p.emit_and_shrink(left, l, c);
    if ((lc == kNian || lc == kRi || lc == kYue || ld <= 79) && !is_hanzi(rc)) return p.emit_and_shrink(left, l, c);
    // Cell i may be 月 by itself while the cut spoils it, so the function ends here and rules 11 to
    // 13 are not tried.
    if (Among(p.single(), kYue, 4) && ld > 180) return 0;
    if (c - x0 > 15 && is_narrow(rc) && rd < 60 && (p.i > 0 || ld < 150 || !is_hanzi(lc)))
      return p.emit_and_shrink(left, l, c);
    if (Abs(c - mid) <= 2 && W1 >= 100 && W1 <= 119 && overlap > 5 && is_hanzi(lc) && rc == kCun && D0 > 240)
      return p.emit_and_shrink(left, l, c);
  }
  // 11. The middle of a wide pair.
  if (W1 > 60 && W1 < 120) {
    // Rounds up, unlike mid: a sum of 75 gives 38 here and 37 there.
    c = (x0 + p.cr(1) + 1) / 2;
    if (c > p.cl(1) && p.cw(0) > 8) {
      const Rect left{x0, p.top(1), c, p.bottom(1)};
      const Candidates l = p.recognise(0, 1, left);
      const Candidates r = p.recognise(1, 1, {c + 1, p.ct(1), p.cr(1), p.cb(1)});
      if (is_hanzi(Code(l)) && is_hanzi(Code(r)) && Dist(l) < D0 && Dist(r) < D0) {
        if (Abs(p.cw(1) - run) <= 5 && run <= 55 && Dist(l) > 150 && p.C0() == kOne && p.gap(1) > 5) return 0;
        // Both parts already beat D0. Beyond that, either both gain more than 30 or one of them is
        // below 70.
        if ((Dist(l) < D0 - 30 && Dist(r) < D0 - 30) || Dist(l) < 70 || Dist(r) < 70)
          return p.emit_and_shrink(left, l, c);
      }
    }
  }
  // 12. The high-margin dip of cell i+1.
  c = p.cl(1) + st.high_margin_dip(p.cl(1), p.cr(1) + 1);
  // The dip counts only near the middle: a cut 50 columns in may be at most 5 from mid.
  if (Abs(c - mid) <= (c - x0) / 10) {
    const Halves h = Cut(p, c);
    const int lc = Code(h.left), ld = Dist(h.left), rc = Code(h.right), rd = Dist(h.right);
    if (p.cw(1) >= 91 && p.cw(1) <= 119 && is_hanzi(lc) && is_hanzi(rc) && ld < D0 - 50 && rd < 80)
      return p.emit_and_shrink(h.leftRect, h.left, c);
    if (Abs(c - x0 - dw) <= 3 && is_narrow(lc) && is_narrow(rc) && ld <= 109 && rd <= 109 && (ld < 96 || rd < 96))
      return p.emit_and_shrink(h.leftRect, h.left, c);
  }
  // 13. The front of cell i before cell i+1.
  const int b = p.cl(1) - 1;
  // Cell i reaches at least 4 columns into cell i+1, so it is cut just before that cell starts.
  // The front must be 50 to 60 wide.
  if (b - x0 + 1 >= 50 && b - x0 + 1 <= 60 && p.cr(0) > b + 3 && D0 > 65) {
    const Rect left{x0, p.ct(0), b, p.cb(0)};
    const Candidates l = p.recognise(0, 0, left);
    // If the code stays the same, the cut has to earn its place by improving the distance by at
    // least 10.
    if ((Code(l) == p.C0() && Dist(l) <= 59 && Dist(l) <= D0 - 10) || (Code(l) == kLian && p.C0() > 3755))
      return p.cut_and_revisit(left, l, b);
  }
  return 0;
}

}  // namespace zdv::charrec
