// Multi-cell merge rules: whether the next character is the union of three to six cells.
#include <algorithm>

#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

// Tries six cells, then five. Span indexes count the cells added to the current one, so span 5 is
// six cells and span 4 is five. The first rule that holds decides.
int merge_five_six(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int run = p.run();
  // 1. Six cells of one run width; the gap before the sixth is not looked at.
  if (p.i + 5 < n && Abs(p.W(5) - run) <= 3 && p.W(5) <= 50 && Abs(p.W(5) - p.cw(6)) <= 3) {
    int sum = 0;
    bool small = true;
    // No gap may exceed 5 and the total must stay below 12: 3, 3, 3, 2 passes and 3, 3, 3, 3
    // fails.
    for (int k = 1; k <= 4; ++k) sum += p.gap(k), small = small && p.gap(k) <= 5;
    if (small && sum < 12) {
      // The reading is emitted without a check of its code or Dist, so the geometry alone decides
      // this merge.
      const Candidates l = p.recognise(0, 5, {p.cl(0), p.top(5), p.cr(5), p.bottom(5)});
      return p.emit_span(5, l);
    }
  }
  // 2.
  if (p.W(4) > 90 || p.i + 4 >= n) return 0;
  const int g4 = p.gap(1) + p.gap(2) + p.gap(3) + p.gap(4);
  // 3. Square rule.
  if (g4 < 3 && Abs(p.W(4) - p.H(4)) <= (p.H(4) + 5) / 10 && p.gap(5) > 5) {
    // A failed reading does not end the function; the touching and near rules below can still
    // accept the same five cells without looking at the reading.
    if (p.D(4) < 100 && is_hanzi(p.C(4))) return p.emit_span(4, p.span(4));
  }
  // 4. Touching rule.
  if (p.gap(1) <= 1 && p.gap(2) <= 1 && p.gap(3) <= 1 && p.gap(4) <= 1 && p.gap(5) > 5 && p.W(4) < run * 3 / 2)
    return p.emit_span(4, p.span(4));
  // 5. Near rule.
  if (p.gap(1) <= 2 && p.gap(2) <= 2 && p.gap(3) <= 2 && p.gap(4) <= 1 && p.gap(5) > 20 && p.W(4) <= run * 3 / 2 &&
      run < 60)
    return p.emit_span(4, p.span(4));
  // 6. Run rule.
  if (p.gap(5) > 5 && p.R(4) <= (p.H(4) + 4) / 8 && run > 25 && run < 100) {
    // kDian is tolerated up to 200, twice the limit for other hanzi, but only in a span of at most
    // 40.
    if ((p.D(4) < 100 && is_hanzi(p.C(4))) || (Among(p.span(4), kDian, 3) && p.W(4) <= 40 && p.D(4) < 200))
      return p.emit_span(4, p.span(4));
  }
  return 0;
}

// Rules for four cells, tried in order. Some refusals return 0 at once and so also block the rules
// after them, which makes the order part of the logic.
int merge_four(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int run = p.run();
  // 1, 2.
  if (p.W(3) > 90 || p.i + 3 >= n) return 0;
  // With run = 40, a W3 of 64 or more needs a gap of at least 20 on both sides.
  if (p.W(3) > run + 23 && run > 22 && (p.gap(4) < 20 || p.gap(0) < 20)) return 0;
  // 3. Quick marks on the last cells.
  if (p.mark(3)) {
    // Of the marked fourth cells only a '1' goes on to the rules, and not when an existing fifth
    // cell carries a mark other than one.
    if (p.markNotOne(4) && p.i + 4 < n) return 0;
    if (p.alnum(3) != '1') return 0;
  }
  const int W3 = p.W(3), H3 = p.H(3);
  const int g = p.gap(1) + p.gap(2) + p.gap(3);
  // The span is requested only when a rule accepts, and each accepting rule emits the same four
  // cells.
  auto accept = [&] { return p.emit_span(3, p.span(3)); };
  // 4. Surname rule.
  if ((p.C0() == kWen || p.C0() == kZhi) && 2 * W3 < 3 * H3 && W3 < 80 && st.lines_done <= 2 &&
      p.gap(4) > p.gap(1) && p.gap(4) > p.gap(2) && p.gap(4) > p.gap(3)) {
    // A kLiu that is not the first candidate is enough, but the Dist limit still applies to the
    // span's leading reading.
    if (Among(p.span(3), kLiu, 3) && p.D(3) <= 160) return accept();
  }
  // 5. Square rule.
  if (g < 5 && Abs(W3 - H3) <= H3 / 10 && p.gap(4) > 5) {
    // The tolerance is a tenth of H3, rounded down: for H3 = 45, W3 may be 41 to 49.
    if ((p.D(3) < 100 && is_hanzi(p.C(3))) || (p.D(3) < 150 && p.C(3) == kDian)) return accept();
  }
  // 6. Isolated rule.
  if (g <= 6 && p.gap(0) >= 20 && p.gap(4) > 12 && W3 < 80 && p.i <= 3) {
    const Candidates& l = p.span(3);
    // A leading kSun or kZheng is accepted at any Dist, since the wide outer gaps already isolate
    // the span.
    if (Dist(l) < 75 || Code(l) == kSun || Code(l) == kZheng) return accept();
    // kChuan may be second, yet the limit of 120 is applied to the first candidate. The ch values
    // must also fit: with ch(0) = 30, ch(1) is at most 21 and ch(3) at least 37.
    if ((Code(l) == kChuan || Code(l, 1) == kChuan) && Dist(l) < 120 && p.ch(0) > p.ch(1) + 8 && p.ch(3) > p.ch(0) + 6)
      return accept();
  }
  // 7. Touching rule: whatever the cells read.
  if (p.gap(1) <= 1 && p.gap(2) <= 1 && p.gap(3) <= 1 && p.gap(4) > 5) return accept();
  // 8. Near rule.
  if (p.gap(1) <= 2 && p.gap(2) <= 2 && p.gap(3) <= 2 && p.gap(4) > 15 && p.i <= 4 && W3 < 80) {
    if (p.D(3) < 150) return accept();
  }
  // 9. Fitting rule.
  if (p.gap(1) <= 2 && p.gap(2) <= 1 && p.gap(3) <= 1 && p.gap(4) > 0 && p.R(3) <= W3 / 10) return accept();
  // 10. Run rule.
  if (p.R(3) <= W3 / 8 && p.gap(4) >= 4 && p.i > 0 && p.gap(3) < 15) {
    // This refusal ends the function, so the narrow-span and late square rules are not tried. A
    // non-hanzi reading, by contrast, falls through to them.
    if (W3 > 50 && p.D(3) > 200 && run < 50) return 0;
    if (is_hanzi(p.C(3))) return accept();
  }
  // 11. Narrow-span rule.
  if (p.cw(4) > 35 && W3 < run && W3 > 30 && W3 < 60) {
    const int c = p.C(3), d = p.D(3);
    if ((g <= 1 && is_hanzi(c) && d < 140) || ((c == kJin || c == kZhong || c == kZhou2) && d < 100) ||
        (is_hanzi(c) && d < 80 && g <= p.gap(4) / 2) ||
        (is_hanzi(c) && d < 130 && p.line() == 0 && g <= std::min(p.gap(4), p.gap(0)) / 4) ||
        ((c == kShi2 || c == kShen2 || Code(p.span(3), 1) == kShen2) && d < 180))
      return accept();
  }
  // 12. Late square rule.
  if (g <= 5 && Abs(W3 - H3) <= H3 / 10 && p.gap(4) >= 3) {
    // The following gap may be as small as 3 here, where the earlier square rule wanted more than
    // 5, so the reading must be better in return.
    if ((is_hanzi(p.C(3)) && p.D(3) < 70) || (is_level1(p.C(3)) && p.D(3) < 80)) return accept();
  }
  return 0;
}

// Weighs three cells as one character against the first two as a pair. Early guards return 0 for
// good; later rules mostly fall through when the reading fails, so moving a rule can change
// results above and below it.
int merge_three(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  // 1.
  if (!(p.i + 2 < n && p.gap(2) <= 30)) return 0;
  const int run = p.run(), rh = p.rh(), dw = p.dw();
  // The third cell may be the last one, so each later use of W3 is paired with a check of
  // exists(3). Keep that pairing in new rules.
  const int W1 = p.W(1), W2 = p.W(2), H2 = p.H(2), R2 = p.R(2), W3 = p.W(3);
  auto accept = [&] { return p.emit_span(2, p.span(2)); };
  // 2. A wide third cell: cut it at its dip.
  if (W2 >= 91 && W1 < 45 && p.cw(2) > 70) {
    // The dip is an offset within the third cell and is turned into a column here. The part up to
    // that column must make the union nearly square or close to run.
    const int c = p.cl(2) + st.low_margin_dip(p.cl(2), p.cr(2) + 1);
    const int w = c - p.cl(0);
    if ((Abs(w - H2) <= H2 / 6 && H2 < 60) || (Abs(w - run) <= 10 && run > 30 && run < 60)) {
      const Rect r{p.cl(0), p.top(2), c, p.bottom(2)};
      const Candidates l = p.recognise(0, 2, r);
      if (is_hanzi(Code(l)) && Code(l) != kYi && Dist(l) < 60) {
        p.emit_rect(r, l);
        // The rest of the third cell becomes a cell of its own: its left edge moves past the cut
        // before its width is set again. Position stops at the second cell, the last one fully
        // used, so that the remainder is handled next.
        st.cell_left[p.i + 2] = c + 1;
        st.set_width(p.i + 2);
        position = p.i + 1;
        return 1;
      }
    }
  }
  if (W2 > 90) return 0;
  // 3. A wide last triple after one narrow hanzi.
  if (n == p.i + 3 && p.emitted() <= 1 && W2 >= 61 && is_hanzi(p.prevCode()) && p.prevWidth() <= 39) return 0;
  // 4. Surname rule.
  if ((p.C0() == kWen || p.C0() == kZhi) && W2 < 2 * H2 && st.lines_done <= 2 && p.gap(1) < p.gap(3) &&
      p.gap(2) < p.gap(3)) {
    // kLiu may be first or second, but the limit of 160 applies to the leading reading.
    if ((p.C(2) == kLiu || Code(p.span(2), 1) == kLiu) && p.D(2) <= 160) return accept();
  }
  // 5. Dot rule.
  if (p.alnum(0) == '7' && (H2 + 4) / 7 + 1 >= R2) {
    // The only merge open to a cell marked '7' at this point; it has to come before the
    // quick-digit refusal below.
    if (p.C(2) == kBa && p.D(2) < 51) return accept();
  }
  // 6. Quick digits do not merge.
  if ((p.quickDigitNotOne(0) && p.ch(0) > rh / 2 + 2) || p.quickDigitNotOne(1) || p.quickDigitNotOne(2)) return 0;
  // The emitted() test comes first because the comparison needs a previous character.
  if (p.emitted() > 0 && H2 >= rh + 15 && n == p.i + 3 && p.bottom(2) - p.prevBottom() > 15) return 0;
  // 7.
  if (p.ch(0) >= 26 && p.ch(1) >= 26 && p.ct(0) - p.ct(1) > 20) return 0;
  // 8. Digit continuation guard.
  if (is_digit(p.prevCode()) && p.prevDist() < 70 && Abs(p.prevTop() - p.ct(0)) <= 1) {
    // A first cell that matches the previous digit in position and height probably continues the
    // number, so a much taller union is refused.
    if (Abs(p.ch(0) - p.prevHeight()) <= 1 && H2 > rh + 20) return 0;
    if (p.cb(1) < p.ct(0) && p.cw(1) < 6 && W1 < 10 && Abs(p.cw(2) - dw) <= 2 && W2 < 30) return 0;
  }
  // 9. The pair, recognised afresh.
  {
    Candidates pair;
    // The pair's list is replaced before D1 and C1 are read, so all later comparisons use this new
    // reading.
    st.classify_cells(p.i, p.i + 1, pair);
    st.set_span_list(1, pair);
  }
  const int D1 = p.D(1), C1 = p.C(1);
  // A readable pair followed by a clear blank is taken as complete, and the third cell is left
  // alone.
  if (D1 <= 99 && p.gap(2) >= 6 && is_hanzi(C1)) return 0;
  if (D1 <= 60 && p.R(1) <= 5 && p.gap(2) >= 1 && Abs(W1 - p.H(1)) <= 6) return 0;
  // Zero means a square union; the rules below compare X with a fraction of H2 or W2.
  const int X = Abs(W2 - H2);
  // Holds when the pair reads narrow and is either good in itself or more than 10 better than the
  // triple. With D(2) = 120, a D1 of 109 blocks the merge and 110 does not. Both values are looked
  // up at each call, so a replaced triple list counts.
  auto pairGuard = [&] { return is_narrow(C1) && (D1 < 75 || D1 < p.D(2) - 10); };
  // 10. Touching start.
  if (p.gap(1) == 0 && p.gap(2) <= 1 && p.gap(3) > 5) {
    if (2 * W2 < 3 * run || (H2 / 10 >= X && W2 <= 50)) {
      // Once this block is entered it always decides: the pair wins only if it reads narrow and
      // either beats the triple by more than 10 or has D1 of at most 74.
      if (D1 >= p.D(2) - 10 && D1 > 74) return accept();
      if (is_narrow(C1)) return 0;
      return accept();
    }
    if (p.gap(2) == 0 && p.gap(3) > 20 && W2 <= 50) {
      if (p.D(2) < 160) return accept();
    }
  }
  // 11. Close cells.
  if (p.gap(1) <= 2 && p.gap(2) <= 2 && !(p.gap(1) > 0 && p.gap(2) > 0)) {
    if (p.gap(3) > 9) {
      p.span(2);
      if (pairGuard()) return 0;
      // kNian among the pair's candidates keeps the third cell out, even when the pair is not
      // narrow.
      if (Among(p.span(1), kNian, 3)) return 0;
      if (D1 < p.D(2) - 50 && p.top(1) - p.ct(2) > 5) return 0;
      // Here the shape is sufficient and the triple's reading is not checked; with run = 40 this
      // covers W2 up to 59.
      if (2 * W2 < 3 * run || W2 / 8 >= X) return accept();
      if (p.gap(0) > 10 && W2 < 80 && p.D(2) < 75 && p.C(2) < 6722) return accept();
    }
    if (Abs(W2 - p.cw(3)) <= (W2 + 4) / 8 && R2 <= (H2 + 4) / 7 + 1) {
      // Tested before pairGuard, so a good narrow pair cannot stop kGong2.
      if (p.C(2) == kGong2 && p.D(2) < 180) return accept();
      if (pairGuard()) return 0;
      if (2 * W2 < 3 * run || W2 / 8 >= X || (p.gap(0) >= 11 && W2 <= 79 && p.D(2) <= 74 && p.C(2) <= 6721))
        return accept();
    } else if (H2 / 8 < X || (p.exists(3) && W2 + 10 >= W3)) {
      // The one branch of this chain that goes on to the later rules after a failed test without
      // refusing; a pair guard here would end the search too early.
      if (Abs(W2 - dw) <= 2 && is_narrow(p.C(2)) && p.D(2) <= 79) return accept();
    } else {
      p.span(2);
      if (pairGuard()) return 0;
      return accept();
    }
  }
  // 12. A tall third cell hanging low.
  if (p.ct(2) - p.ct(0) > 15 && p.ch(2) > 40 && p.ch(0) > 25 && H2 > 70) return 0;
  // 13. Square close triple.
  if (p.gap(1) <= 4 && p.gap(2) <= 3 && p.gap(3) > 8 && H2 / 8 >= X) {
    const int c = p.C(2), d = p.D(2);
    if (pairGuard()) return 0;
    if (is_hanzi(c) && d < 100) return accept();
    // These four shapes may read as poorly as 149, but must then beat the pair and have a wider
    // gap after them.
    if ((c == kChuan || c == kSi || c == kYang || c == kYun) && d < 150 && d < D1 && p.gap(3) > 12) return accept();
    if (is_hanzi(c) && d < 110 && X <= 1 && W2 < 50) return accept();
  }
  // 14. Run-wide triple.
  if (p.gap(1) <= 3 && p.gap(2) <= 3 && p.gap(3) > 15 && (W2 < run + 4 || Abs(W2 - p.cw(3)) <= (W2 + 7) / 8)) {
    const int c = p.C(2), d = p.D(2);
    if (pairGuard()) return 0;
    if (is_hanzi(c) && d < 110) return accept();
    if (c == kXie && d < 140 && st.lines_done == 0) return accept();
  }
  // 15. Stroke triple.
  if (2 * p.gap(2) < p.gap(3) && 2 * p.gap(1) < p.gap(3) && p.gap(2) < p.gap(0) && p.gap(1) <= p.gap(0) &&
      ((H2 + 4) / 8 >= X || (p.prevWidth() * 3 / 4 <= W2 && W2 < p.prevWidth() && p.exists(3) && W3 - W2 > 30))) {
    const Candidates& l = p.span(2);
    // Whichever of the two slots holds kChuan is judged by its own Dist.
    const bool chuan = (Code(l) == kChuan && Dist(l) <= 100) || (Code(l, 1) == kChuan && l.dist(1) <= 100);
    if (chuan && W2 <= run && p.cw(1) < p.cw(0)) return accept();
    if (is_hanzi(Code(l)) && Code(l) != kYi && Dist(l) <= 85 && W2 <= 60) return accept();
    if ((Code(l) == kNian || Code(l) == kYang) && Dist(l) <= 150) return accept();
  }
  // 16. End of an address line.
  if ((H2 + 4) / 6 >= X && n == p.i + 3 && p.D0() > 199 && p.line() > 2) {
    if (p.C(2) == kZhuang && p.D(2) <= 100) return accept();
  }
  if (W2 / 6 >= R2 && p.exists(3) && W3 - W2 >= 21) {
    if (is_hanzi(p.C(2)) && p.C(2) < 6720 && p.C(2) != kYi && p.D(2) < 100) return accept();
  }
  // 17. Continuation of the previous character's height.
  if (p.emitted() > 0 && Abs(H2 - p.prevHeight()) <= 4) {
    if (p.emitted() >= 2 && Abs(W2 - p.prevWidth()) <= p.prevWidth() / 6 + 1) {
      const int c = p.C(2), d = p.D(2);
      // After kSi or kYin no Dist limit applies to kChuan; otherwise it is 75 within the first six
      // cells, or 80 when the triple ends the line.
      if (c == kChuan && ((d <= 75 && p.i <= 5) || (d <= 80 && n == p.i + 3) || p.prevHas(kSi, 2) || p.prevHas(kYin, 2)))
        return accept();
      if ((c == kHai || c == kXiao || c == kZhuang) && d <= 130 && n == p.i + 3) return accept();
      if (is_level1(c) && c != kYi && d < 70) return accept();
    }
    if (p.prevIs(kSi) && p.prevWidth() + 4 < W2 && W2 <= p.prevWidth() + 10) {
      // The union is a little too wide, so it is read again at the previous character's width:
      // with prevWidth 40, a W2 of 45 to 50 is trimmed.
      const Rect r{p.cl(0), p.top(2), p.cl(0) + p.prevWidth(), p.bottom(2)};
      const Candidates l = p.recognise(0, 2, r);
      if (Code(l) == kChuan && Dist(l) <= 60) {
        p.emit_rect(r, l);
        // All three cells are used up, including the columns trimmed off, so position moves to the
        // third.
        position = p.i + 2;
        return 1;
      }
    }
  }
  // 18. Month triple.
  if (Abs(W2 - p.cw(3)) <= (W2 + 4) / 8 && R2 <= (H2 + 4) / 6 + 1 && p.gap(0) > 30 && p.gap(3) > 40 && W2 < 25) {
    if (Among(p.span(2), kYue, 3) && !is_hanzi(p.prevCode())) return accept();
  }
  // 19. Tall middle stroke.
  if (H2 / 10 >= X && p.ch(1) >= p.ch(0) + 10 && p.ch(1) >= p.ch(2) + 8 && p.ct(0) - p.ct(1) >= 11) {
    const int c = p.C(2), d = p.D(2);
    if (is_hanzi(c) && c != kYi && d < 70) return accept();
    if (c == kShan && d < 110 && p.gap(1) <= 9 && p.gap(2) <= 9 && p.gap(1) < p.gap(3)) return accept();
  }
  // 20. Square isolated triple.
  const int inner = std::max(p.gap(1), p.gap(2));
  // Neither outer gap may be smaller than the larger inner gap, or the triple would not stand
  // apart from its neighbours.
  if (H2 / 10 >= X && R2 <= 5 && p.gap(0) >= inner && p.gap(3) >= inner) {
    if ((p.cw(1) < 7 && p.cw(2) < 7) || X <= 3) {
      Candidates fresh;
      st.classify_cells(p.i, p.i + 2, fresh);
      // Stored before pairGuard and the code tests, so that they judge the new list.
      st.set_span_list(2, fresh);
    }
    if (pairGuard()) return 0;
    if (p.known(2) && is_hanzi(p.C(2)) && p.D(2) < 90) return accept();
    // kWei is accepted on a poor reading because the blanks on both sides differ by at most 2.
    if (p.C(2) == kWei && p.D(2) < 200 && p.gap(3) > 8 && Abs(p.gap(0) - p.gap(3)) <= 2 && W2 < 40) return accept();
  }
  // 21. Thin triple.
  if (p.gap(1) <= 1 && p.gap(2) <= 1 && W2 > 15 && W2 <= 24) {
    const int c = p.C(2), d = p.D(2);
    if (pairGuard()) return 0;
    // A span of 16 to 24 can be one broken digit or dash, so codes from kFirstDigit to kDash are
    // accepted here.
    if (c >= kFirstDigit && c <= kDash && d < 110 && p.gap(3) > 4) return accept();
    if (is_narrow(c) && d < 90 && Abs(W2 - dw) <= 3 && p.exists(3) && W2 + 10 < W3) return accept();
  }
  // 22. A line start whose next cell stands much lower.
  if (p.i == 0 && p.ct(3) - p.top(2) > 15 && Abs(p.cw(3) - W2) <= W2 / 8 && H2 > 30) return 0;
  // 23. Tall triple.
  if ((H2 + 5) / 10 + 1 >= R2 && H2 > 30 && p.exists(3) && W2 + 7 < W3) {
    const int c = p.C(2), d = p.D(2);
    if (pairGuard()) return 0;
    // The three refusals tighten as the following gap grows. A hanzi with d = 150 still passes if
    // the inner gaps are at most 10, the following gap is at most 15 and the union is not wide and
    // low.
    if (d > 140 && (p.gap(1) > 10 || p.gap(2) > 10 || (2 * st.typical_width < W2 && W2 > 50 && H2 < 35))) return 0;
    if (d > 110 && p.gap(3) > 15 && p.prevNarrow()) return 0;
    if (d > 90 && p.gap(3) > 25) return 0;
    if (is_hanzi(c) && W2 > 19) return accept();
  }
  // 24. Flat triple.
  if (H2 <= 8 && W2 > 35 && p.gap(1) <= 3 && p.gap(2) <= 3 && p.gap(3) > 4 && p.exists(3) && W3 > 20) {
    const int c = p.C(2), d = p.D(2);
    if (pairGuard()) return 0;
    // kYi is not excluded here as it is in other rules, because a flat union is just its shape.
    if (is_hanzi(c) && d < 120) return accept();
  }
  // 25. Medium triple.
  if (p.gap(1) + p.gap(2) <= 6 && p.gap(3) >= 12 && W2 >= 40 && W2 <= 80 && Abs(W2 - p.cw(5)) <= 3) {
    const Candidates& l = p.span(2);
    if (is_hanzi(Code(l)) && Dist(l) < 60) return accept();
    // kLiu is allowed up to 180, three times the general limit, even as second candidate.
    if ((Code(l) == kLiu || Code(l, 1) == kLiu) && Dist(l) < 180) return accept();
  }
  // 26. Small triple.
  if (p.gap(1) + p.gap(2) <= 3 && p.gap(3) > 4 && W2 > 24 && W2 <= 35 && (H2 + 4) / 6 >= R2) {
    if (is_hanzi(p.C(2)) && p.D(2) < 60) return accept();
  }
  // 27. Named shapes.
  if (p.gap(1) <= 3 && p.gap(2) <= 4 && p.gap(3) > 4 && H2 / 6 >= X) {
    if (p.C(2) == kMen && p.D(2) < 70) return accept();
  }
  if (p.gap(1) <= 4 && p.gap(2) <= 3 && X <= 4) {
    if (p.C(2) == kBei && p.D(2) < 80) return accept();
  }
  // 28. Name line after a wide blank.
  if (p.exists(3) && W3 - W2 > 19 && p.line() == 0 && p.gap(0) > 29 && W2 <= 80 && p.gap(1) + p.gap(2) <= 5 && W2 < 2 * H2 + 2) {
    const int c = p.C(2), d = p.D(2);
    // Tight inner gaps, 2 in total, allow d below 80; a following gap above 14 allows d below 100.
    if (is_level1(c) && c != kYi && ((d < 80 && p.gap(1) + p.gap(2) <= 2) || (d < 100 && p.gap(3) > 14)))
      return accept();
  }
  // 29. Last: only 门.
  if (R2 > (run + 5) / 6 || !p.exists(3) || W2 + 25 >= W3 || p.ch(1) > 8 || p.mark(0) || p.markNotOne(2)) return 0;
  // Reached only when no earlier rule decided, so any other code leaves the three cells unmerged.
  if (p.C(2) == kMen && p.D(2) < 100) return accept();
  return 0;
}

}  // namespace zdv::charrec
