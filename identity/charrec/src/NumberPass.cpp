// The number-line pass and its digit rules.
#include "NumberPass.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zdv::charrec {
namespace {

constexpr int kCodeFour = kCodeZero + 4;

// The best candidate's code alone decides, whatever its distance. A character other than a digit,
// X or Y matches nothing, and neither does the code -1 of a failed reading.
bool Reads(const Candidates& list, char c) {
  const int code = list.code(0);
  if (c >= '0' && c <= '9') return code == digit_code(c - '0');
  if (c == 'X') return code == kCodeX;
  if (c == 'Y') return code == kCodeY;
  return false;
}
// A null record reads as no character, so !Reads(P, '1') is also true before anything has been
// emitted.
bool Reads(const CharRecord* r, char c) { return r && Reads(r->cand, c); }
bool IsDigitOf(int code, int lo, int hi) { return code >= digit_code(lo) && code <= digit_code(hi); }

// The line as the pass and the rules read it at position R.
struct View {
  // A view holds references and a fixed position, so a changed cell box is seen through it at
  // once. Local copies such as w or t in the rules are not refreshed and must be taken again after
  // a Set call.
  LineCellState& st;
  NumberRun& run;
  int R;
  int n;  // end of what the rule may read

  int w(int i) const { return st.cell_width[Idx(i)]; }
  int h(int i) const { return st.cell_height[Idx(i)]; }
  int t(int i) const { return st.cell_top[Idx(i)]; }
  int b(int i) const { return st.cell_bottom[Idx(i)]; }
  int l(int i) const { return st.cell_left[Idx(i)]; }
  int r(int i) const { return st.cell_right[Idx(i)]; }
  int g(int i) const { return st.cell_gap[Idx(i)]; }
  char mark(int i) const { return st.cell_alnum_char[Idx(i)]; }
  bool marked(int i) const { return mark(i) != 0; }
  int markDist(int i) const { return st.cell_alnum_dist[Idx(i)]; }
  // Clamping lets the rules look at R - 1 or R + 4 without a bounds test: index -1 answers with
  // cell 0. Where that would mislead, the callers test R first.
  static int Idx(int i) { return std::clamp(i, 0, kCellTableSize - 1); }

  int D() const { return run.result.best(); }
  int C() const { return run.result.code(0); }
  int cnt() const { return st.line_char_count(); }
  const CharRecord* P() const { return st.prev(); }
  const CharRecord* P2() const { return st.prev(1); }
  // This is one more than the last row of an inclusive box: row 5 with height 20 gives 25, while
  // the box ends at row 24. Some rules therefore take 1 off before they set a cell's bottom from
  // it.
  static int Bottom(const CharRecord* p) { return p->row + p->height; }
  // Blank columns between the last two emitted characters. Both records are dereferenced
  // unchecked, so callers first make sure that two exist (cnt >= 2 or a non-null P2).
  int Pg() const { return P()->column - (P2()->column + P2()->width); }
  int LDW() const { return st.last_digit_width; }
  int LDH() const { return st.last_digit_height; }
  int LZW() const { return st.last_zero_width; }

  // Union box of cells R..R+k (S1: k = 1, S2: k = 2).
  Box S(int k) const { return st.cell_box(R, R + k); }
  static int Width(const Box& b) { return b.right - b.left + 1; }
  static int Height(const Box& b) { return b.high - b.low + 1; }

  // Classifies cells first..last inside the window; mode -1 takes 1 exactly when last is the
  // last cell of the number.
  Candidates Classify(int first, int last, int left, int top, int right, int bottom,
                      int mode = -1) const {
    // A failed reading becomes one candidate with code -1 and distance 500. It thus loses every
    // "distance below" test and matches no character, and the rules need no separate failure path.
    // It does pass the "distance above" tests.
    Candidates out;
    if (mode < 0) mode = last == n - 1 ? 1 : 0;
    if (st.classify_cells_digit(first, last, Box{left, right, top, bottom}, mode, out) != 1) {
      out = Candidates{};
      out.count = 1;
      out.c[0] = {-1, 500};
    }
    return out;
  }

  // The setters renew the derived height or width together with the edge, because h() and w() read
  // those tables and do not compute from the box.
  void SetTop(int i, int v) {
    st.cell_top[Idx(i)] = v;
    st.set_height(Idx(i));
  }
  void SetBottom(int i, int v) {
    st.cell_bottom[Idx(i)] = v;
    st.set_height(Idx(i));
  }
  // The gap table is left alone: after a cut, g(R) is still the gap before the original cell, not
  // the distance to the part just emitted.
  void SetLeft(int i, int v) {
    st.cell_left[Idx(i)] = v;
    st.set_width(Idx(i));
  }
};

// Emits cells R..R+k with the list and consumes them.
int Merge(View& v, int& position, int k, const Candidates& list) {
  // The driver adds 1 after the rule. With R = 4 and k = 2, cells 4, 5 and 6 are emitted, the
  // position becomes 6 and reading goes on at cell 7.
  v.st.emit_char_span(v.R, v.R + k, list);
  position += k;
  return 1;
}

// Emits columns l..c of cell R with the left part's list; the rest of the cell is read next.
int CutAt(View& v, int& position, int c, const Candidates& left) {
  // The left part must be emitted before SetLeft moves the edge it is taken from. Stepping back by
  // 1 cancels the driver's increment, so the same cell is classified anew. A cell of columns
  // 40..79 cut at 59 emits 40..59 and comes back as 60..79.
  const int R = v.R;
  v.st.emit_char_rect(v.l(R), v.t(R), c, v.b(R), left);
  v.SetLeft(R, c + 1);
  position -= 1;
  return 1;
}

}  // namespace

// Joins three cells that are pieces of one digit. The union is read once, and spacing, width
// against the last digit and the distance then decide. It runs before the two-cell rule, which
// could otherwise take the first two pieces and leave the third behind.
int merge_three_digit(LineCellState& st, int& position, int n, NumberRun& run) {
  View v{st, run, position, n};
  const int R = position;
  if (R + 2 >= n) return 0;
  const Box s2 = v.S(2);
  const int S2w = View::Width(s2);
  if (S2w > 30) return 0;
  const Candidates list = v.Classify(R, R + 2, v.l(R), s2.low, v.r(R + 2), s2.high);
  const int d = list.best();
  const bool one = Reads(list, '1');
  const int g = v.g(R), g1 = v.g(R + 1), g2 = v.g(R + 2), g3 = v.g(R + 3), w3 = v.w(R + 3);
  // With inner gaps of at most 1 and a clear gap of 5 or more behind, spacing alone decides; the
  // distance is not asked.
  if (g1 < 2 && g2 < 2 && g3 > 4) return Merge(v, position, 2, list);
  // w3 + g3 is how far the next cell's right edge lies beyond the third cell. At 11 or more the
  // next cell is unlikely to be another fragment of this digit. At the end of the number the gap
  // of 255 satisfies this.
  if (std::abs(S2w - v.LDW()) <= 4 && w3 + g3 >= 11 && g1 <= 1) {
    if (g2 <= 1) return Merge(v, position, 2, list);
    // The middle piece is a speck, and the gap before the third piece may be at most half the gap
    // behind it: g2 = 5 needs g3 of at least 10. Wide gaps on both sides raise the accepted
    // distance from 90 to 120.
    if (v.w(R + 1) < 7 && v.h(R + 1) < 7 && v.w(R + 2) < 9 && g2 < 6 && 2 * g2 <= g3 &&
        ((!one && d < 91) || (g > 10 && g3 > 10 && !one && d < 121)))
      return Merge(v, position, 2, list);
  }
  if (std::abs(S2w - v.LDW()) < 3 && w3 + g3 > 10 && g1 + g2 < 6 &&
      ((!one && d < 111) || (Reads(list, '4') && d < 171 && d < v.D())))
    return Merge(v, position, 2, list);
  return 0;
}

// Decides whether cells R and R+1 are one digit. Early exits protect cells that read well alone,
// then the numbered cases are tried in order and the first that holds wins. Answering 1 without
// emitting or moving the position drops cell R; answering 0 leaves it to the split rules.
int merge_two_digit(LineCellState& st, int& position, int n, NumberRun& run) {
  View v{st, run, position, n};
  const int R = position;
  if (R + 1 >= n) return 0;
  const Box s1 = v.S(1);
  const int S1w = View::Width(s1), S1h = View::Height(s1);
  if (S1w > 30) return 0;
  const int w = v.w(R), h = v.h(R), t = v.t(R), b = v.b(R), l = v.l(R), r = v.r(R);
  const int w1 = v.w(R + 1), h1 = v.h(R + 1), t1 = v.t(R + 1), b1 = v.b(R + 1), l1 = v.l(R + 1);
  const int g = v.g(R), g1 = v.g(R + 1), g2 = v.g(R + 2), g3 = v.g(R + 3), g4 = v.g(R + 4);
  const int D = v.D(), cnt = v.cnt(), LDW = v.LDW();
  const bool Cone = Reads(run.result, '1');
  const CharRecord* P = v.P();
  // A good reading under 60 stays alone unless it is a "1", since a thin stroke that reads well as
  // "1" can still be one side of a wider digit.
  if (!Cone) {
    if (D < 60) return 0;
    // A tiny neighbour more than 10 rows inside both the top and the bottom of a fair digit is not
    // joined to it.
    if (D < 86 && w1 < 5 && h1 < 6 && t1 - t > 10 && b - b1 > 10) return 0;
    if (Reads(run.result, '3') && w1 < 4 && h1 < 7 && S1w < 13 && g1 == 0 && g > 10 && g2 > 10 &&
        g3 > 10)
      return 0;
    // With 17 characters out and two cells left, a cell of ordinary digit width is kept as the
    // 18th and not widened by the last cell.
    if (D < 121 && cnt == 17 && R + 2 == n && LDW - 5 <= w && w < 25 && w + 3 < S1w) return 0;
  }
  if (h < 12 && v.marked(R + 1) && v.mark(R + 1) != '1' && b1 - b > 15) return 0;
  const Candidates single1 = v.Classify(R + 1, R + 1, l1, t1, v.r(R + 1), b1, 0);
  const int Bd = single1.best();
  const bool BcOne = Reads(single1, '1');
  // The speck before a final "1" is dropped by returning 1 with the position unchanged: the
  // driver's increment then reaches the "1", which becomes the 15th character.
  if (cnt == 14 && R + 2 == n && BcOne && w < 5 && h < 5 && t - t1 > 5 && R >= 1 &&
      l1 - v.r(R - 1) < 20 && g1 > 2)
    return 1;  // cell R dropped
  // Hi and Lo are the worse and the better of the two single distances, so a lower bound on Lo
  // means that both cells read badly alone. dW and dZ tell how far the union's width is from the
  // last digit's and the last zero's.
  const int Hi = std::max(D, Bd), Lo = std::min(D, Bd);
  const int dW = std::abs(S1w - LDW), dZ = std::abs(S1w - v.LZW());
  Candidates pair;
  bool paired = false;
  // The union is classified at most once, on first use. Later cases share the list, and some
  // correct its codes before merge() emits it, so a correction must come after the first Pair()
  // call.
  auto Pair = [&]() -> Candidates& {
    if (!paired) pair = v.Classify(R, R + 1, l, s1.low, v.r(R + 1), s1.high), paired = true;
    return pair;
  };
  auto Pd = [&] { return Pair().best(); };
  auto Pc = [&](char c) { return Reads(Pair(), c); };
  auto merge = [&] { return Merge(v, position, 1, Pair()); };

  // 5. Touching cells.
  if (g1 < 2) {
    if (g2 < 5) {
      // When the next gap is also 0 or 1, a third piece may belong here, so this block is skipped
      // and the later cases decide. A union that reads as "1" falls through to them as well.
      if (g2 > 1 && dW < 5) {
        if (w1 < 4 && h1 < 6 && Pc('0') && Pd() > 100) return 0;
        if (w < 5 && h > 4 && Pd() - Bd > 50) return 0;
        // The "1" in cell R is emitted alone, and moving the position by 1 discards cell R+1.
        if (g > 7 && cnt == 6 && P && !Reads(P, '1') && g2 < 5 && Cone && D < 80 && w1 < 9) {
          st.emit_char_rect(l, t, r, b, run.result);
          position += 1;  // cell R+1 dropped
          return 1;
        }
        if (!Pc('1')) return merge();
      }
    } else {
      // The list is filled here because a test below compares pair's codes directly. This branch
      // returns on every path, so touching cells followed by a gap of 5 or more never reach case 6
      // and later.
      Pair();
      if (h < 7 && w < 7) {
        // A small first piece stays apart when the next cell alone reads more than 40 better than
        // the union.
        if (Bd < Pd() - 40) return 0;
        if (R > 2 && Pc('4') && Bd + 20 <= Pd() && t - t1 > 30 && BcOne && b >= b1 - 5 &&
            v.mark(R - 1) == '4' && cnt < 2)
          return 0;
      }
      if (!Cone && Pd() >= D - 1 && w1 < 7 && h1 < 7 && t1 < t) return 0;
      if (Pc('3') && Bd < Pd() && h < 9 && w < 5 && S1w < LDW - 2 && t - t1 > 25 && BcOne &&
          b > b1 + 1 && R >= 1 && b > v.b(R - 1) + 1)
        return 0;
      if (R + 2 == n && Pd() > D + 20 && Pd() > 199 && (cnt == 14 || cnt == 17)) return 0;
      // The right cell alone reads "9" and hangs more than 10 rows lower, so a near tie goes to
      // "9". The codes are swapped and the distances stay: "0" at 70 and "9" at 74 become "9" at
      // 70 and "0" at 74.
      if (Reads(single1, '9') && b1 - b > 10 && Pc('0') && pair.code(1) == digit_code(9) &&
          pair.dist(1) - pair.dist(0) < 6)
        std::swap(pair.c[0].code, pair.c[1].code);
      if (w < 9 && 3 * w <= h && w1 < 16 && 3 * w1 <= h1 && pair.code(0) == pair.code(1) &&
          Pd() > 100 && g2 > 7 && h1 - h > 5)
        return 1;  // cell R dropped
      // Unlike the swap above, this overwrites just the first code, so "5" then stands in the list
      // twice.
      if (Pc('8') && pair.code(1) == digit_code(5) && Pd() > 120 &&
          pair.dist(1) - pair.dist(0) < 16 && r <= l1 && w < 13 && t1 - s1.low > 11 && h1 > 15)
        pair.c[0].code = digit_code(5);
      return merge();
    }
  }
  // 6.
  if (g1 < 3 && g1 <= g2 && dW < 4 && R + 2 < n && View::Width(v.S(2)) >= LDW + 10) {
    if (S1h < 11 && cnt > 4 && P && std::abs(s1.low - P->row) < 4 && 2 * S1h < P->height &&
        Pd() > 120)
      pair.c[0].code = digit_code(7);
    // A low cell that begins before the previous character's right edge overlaps it and is not
    // taken as the start of a new digit.
    if (cnt > 4 && Pd() > 120 && P && l < P->column + P->width && h < 12) return 0;
    if (!Pc('1')) return merge();
  }
  // 7.
  if (dW < 4 && g1 < 5 && g2 > 3) {
    if (!BcOne && Bd < 60 && Bd < Pd() - 50) return 0;
    if (!Pc('1')) return merge();
  }
  // 8.
  if (((g1 == 0 && g2 > 0 && dW < 5 && R + 2 < n && View::Width(v.S(2)) > LDW + 8) ||
       (g1 < 3 && g2 > 7 && g > 7 && dW < 5)) &&
      !Pc('1'))
    return merge();
  // 9.
  if (g1 < 4 && g2 > 7 && g > 7 && dW < 6 && g4 > 6 && cnt > 0 &&
      ((Pc('3') && Pd() < 130 && Reads(P, '4')) ||
       (IsDigitOf(Pair().code(0), 2, 9) && Pd() < 91)))
    return merge();
  // 10.
  if (cnt >= 2 && dW <= 3 && g1 <= 8) {
    if (g >= 15 && g2 >= 12 && v.Pg() >= 13) {
      // Two tall thin strokes with 6 to 8 blank columns between them, listed as 4, 4, 0, are taken
      // as the two sides of a "0". The code is corrected in the shared list before it is emitted.
      if (w < 5 && w1 < 5 && g1 > 5 && h > 25 && h1 > 25 && Pc('4') &&
          Pair().code(1) == kCodeFour && Pair().code(2) == kCodeZero) {
        pair.c[0].code = kCodeZero;
        return merge();
      }
      if (!Pc('1')) return merge();
    }
    // Both cells must read poorly alone: the worse at 196 or more and the better at 101 or more.
    // Distances of 210 and 95 skip this block, because the 95 may be a digit of its own.
    if (!(Hi < 196 || Lo < 101)) {
      if (Pd() < 90 && !Pc('1') && g1 >= 2 * g && g1 >= 2 * g2 - 2) return merge();
      if (!Pc('1') && ((Pd() <= Lo - 50 && Pd() < 120) || Pd() < 70)) return merge();
      if (Pc('0') && Pd() < 110 && g >= 12 && g2 >= 8 && g1 <= 6) return merge();
      if (Pc('4') && Pd() < 170 && g1 <= 5) return merge();
    }
  }
  // 11.
  if (dZ < 2 && g1 < 7 && g2 > 8 && dW < 7) {
    // The worse the single readings, the weaker the "0" that is accepted: under 101 needs Hi above
    // 139, under 121 needs 155 or more, and under 131 needs 170 or more.
    if (Pc('0') && ((Pd() < 101 && Hi > 139) || (Pd() < 131 && Hi > 169) || (Pd() < 121 && Hi > 154)))
      return merge();
    if (cnt >= 2 && st.line_chars[0].column >= 120 && n >= 23) return merge();
  }
  // 12.
  if (Hi > 200 && Lo > 120 && dZ <= 4 && g1 <= 4 &&
      ((Pc('0') && Pd() < 70 && dZ <= 1) || (Pc('X') && Pd() < Lo - 50)))
    return merge();
  // 13.
  if (Hi > 220 && Lo > 160 && dZ <= 2 && g1 <= 8 && !Pc('1') && Pd() < 120 && Lo - Pd() >= 60)
    return merge();
  // 14.
  if (dW < 7 && g1 < 6 && Hi > 199 && Lo > 180) {
    if (Pd() < 120 && !Pc('1') && 2 * g1 <= g + 1 && 2 * g1 <= g2 && dW < 5) return merge();
    // cnt + n - R counts the characters out plus the cells left, this one included. With cnt = 16,
    // n = 20 and R = 17 it is 19, so joining two cells brings the line to 18.
    if (Pc('0') && R > 15 && cnt + n - R == 19 && g3 > 12 && g2 > 11 && v.g(R - 1) > 12 &&
        v.g(R - 2) > 12 && Pd() < Lo)
      return merge();
  }
  // 15.
  if (dZ < 2 && g1 < 13 && g2 > 7 && dW < 2 && Cone && BcOne && Hi > 160 && Lo > 120) {
    if (Pc('0') && Pd() < 86) return merge();
    if (cnt > 7 && Pc('0') && Pd() < 136 && std::abs(h - h1) < 2 && g1 < 9 && P &&
        l - P->column - P->width < 6)
      return merge();
  }
  // 16.
  if (dW < 2 && cnt == 14 && R == n - 2 && g1 < 11 && Lo > 199 && Cone && Pc('2') && Pd() < 190)
    return merge();
  // 17.
  if ((dW <= 3 && g1 <= 5 && g2 >= 6 && cnt == 0) || (dW <= 1 && g1 <= 3 && std::abs(h1 - h) <= 1)) {
    // The union is read again in mode 0, whereas Pair() uses mode 1 when R+1 is the last cell.
    // Just a "3" under 140 is taken from this reading.
    const Candidates list = v.Classify(R, R + 1, l, s1.low, v.r(R + 1), s1.high, 0);
    if (Reads(list, '3') && list.best() < 140) return Merge(v, position, 1, list);
  }
  return 0;
}

// Cuts one wide cell that holds two or more digits. Four places are tried in turn: the blank-row
// cut, the low margin's dip, its peak and the middle. A cut emits the left part and sends the rest
// through the whole chain again, so a cell of three digits is cut step by step.
int split_digit_a(LineCellState& st, int& position, int n, NumberRun& run) {
  View v{st, run, position, n};
  const int R = position;
  const int w = v.w(R), t = v.t(R), b = v.b(R), l = v.l(R), r = v.r(R);
  const int D = v.D(), LDW = v.LDW();
  if (w < 32 || w < LDW + 5) return 0;
  auto Left = [&](int c) { return v.Classify(R, R, l, t, c, b, 0); };
  auto Right = [&](int c) { return v.Classify(R, R, c + 1, t, r, b); };
  // These margins come from the shared table that column_margins fills, not from the cell's box,
  // so the table must describe this cell's columns when a cut is tried.
  auto Lv = [&](int x) { return st.L(x); };
  // First cut: where the blank rows above and below the ink rise and fall back.
  {
    // The search starts 10 columns in, and k counts from the cell's left edge. When nothing is
    // found the offset is 0 and k is 10, which the closeness test to a digit's width or half the
    // cell normally rejects.
    const int k = 10 + st.find_cut_column(l + 10, t, r, b, R);
    if (std::abs(k - LDW) < 5 || std::abs(k - w / 2) < 5) {
      int c = l + k;
      bool backTwo = false;
      // On a flat stretch of the margin the cut moves to its left end, by at most 3 columns. If
      // columns 48, 49 and 50 are level and 47 is not, a cut at 50 moves to 48 and backTwo is set.
      if (Lv(c) == Lv(c - 1) && Lv(c) == Lv(c - 2)) {
        if (Lv(c - 3) == Lv(c)) c -= 3;
        else c -= 2, backTwo = true;
      }
      const Candidates left = Left(c), right = Right(c);
      const int dL = left.best(), dR = right.best();
      const bool oneL = Reads(left, '1'), oneR = Reads(right, '1');
      if (dL < 80 && !oneL) {
        if (backTwo && w >= std::max(4 * LDW, 80)) c = l + k;
        // Fewer than 6 columns remain, they read as "1", and a marked digit stands directly behind
        // them. The position is left unchanged so that the remainder is skipped and not read as a
        // digit.
        if (r - c < 6 && v.marked(R + 1) && v.mark(R + 1) != '1' && v.g(R + 1) < 3 && oneR) {
          st.emit_char_rect(l, t, c, b, left);  // the right sliver is dropped
          return 1;
        }
        return CutAt(v, position, c, left);
      }
      // Without a clearly good left part, the cut has to improve on the distance D of the uncut
      // cell. For D = 170, a left part at 99 passes, being under both 100 and 120.
      if ((dL < 100 && dL < D - 50 && !oneL) || (dR < 85 && dR < D - 100 && !oneR) ||
          (dR < 80 && std::abs((r - c) - LDW) < 5 && !oneR) ||
          (dL < D - 50 && dR < D - 30 && !oneL && !oneR))
        return CutAt(v, position, c, left);
    }
  }
  // Second cut: at the dip of the low margin.
  {
    // When there is no dip, k is 5, again a value the closeness test normally turns away. The step
    // back here needs four level columns, not three.
    const int k = 5 + st.low_margin_dip(l + 5, r);
    if (std::abs(k - LDW) < 6 || std::abs(k - w / 2) < 5) {
      int c = l + k;
      if (Lv(c) == Lv(c - 1) && Lv(c) == Lv(c - 2) && Lv(c) == Lv(c - 3)) c -= 3;
      const Candidates left = Left(c);
      const int dL = left.best();
      const bool oneL = Reads(left, '1');
      if (dL < 80 && !oneL) return CutAt(v, position, c, left);
      if (dL < 101 && !oneL &&
          (std::abs((c - l) - LDW) < 4 || r - c > 50 || std::abs((r - c + 1) - LDW) < 3))
        return CutAt(v, position, c, left);
    }
  }
  // Third cut: at the peak of the low margin.
  {
    const int k = st.low_margin_peak(l, r);
    if (std::abs(k - LDW) < 6 || std::abs(k - w / 2) < 5) {
      const int c = l + k;
      const Candidates left = Left(c);
      const int dL = left.best();
      const bool oneL = Reads(left, '1');
      if (dL < 80 && !oneL) return CutAt(v, position, c, left);
      if (dL < 111 && !oneL &&
          (std::abs((c - l) - LDW) < 4 || std::abs((r - c + 1) - LDW) < 3))
        return CutAt(v, position, c, left);
    }
  }
  // Middle cut.
  if (w < 36 || w > 59) return 0;
  const int c = (l + r) / 2;
  const Candidates left = Left(c), right = Right(c);
  const int dL = left.best(), dR = right.best();
  if (Reads(left, '1')) return 0;
  if (!Reads(right, '1') && dL < D - 50 && dR < D - 50) return CutAt(v, position, c, left);
  if (!Reads(right, '1') && dL < D && dR < D - 50 && w <= 39) return CutAt(v, position, c, left);
  return 0;
}

// Handles a digit whose right part was grouped with the next cell: the cells touch or overlap and
// together are at least one and a half digits wide. The cut is looked for inside cell R+1. At the
// last cell the gap of 255 ends the rule.
int split_digit_b(LineCellState& st, int& position, int n, NumberRun& run) {
  View v{st, run, position, n};
  const int R = position;
  if (R + 1 >= kCellTableSize) return 0;
  const Box s1 = v.S(1);
  const int S1w = View::Width(s1);
  const int l = v.l(R), r = v.r(R), LDW = v.LDW(), D = v.D();
  const int l1 = v.l(R + 1), r1 = v.r(R + 1), t1 = v.t(R + 1), b1 = v.b(R + 1);
  if (v.g(R + 1) > 0 || 2 * S1w < 3 * LDW) return 0;
  // Column c opens the remainder. With R = 10..25, R+1 = 26..50 and c = 32, columns 10..31 are
  // emitted, R+1 becomes 32..50 and is read next. If cell R itself reaches past c, its own
  // remainder is read first, hence the step back.
  auto take = [&](int c, const Candidates& left) {
    st.emit_char_rect(l, s1.low, c - 1, s1.high, left);
    v.SetLeft(R + 1, c);
    if (r > c) {
      v.SetLeft(R, c);
      position -= 1;
    }
    return 1;
  };
  auto near = [&](int c, int within) {
    return std::abs((c - l) - LDW) < within || std::abs((c - l) - S1w / 2) < within;
  };
  auto parts = [&](int c, Candidates& left, Candidates& right) {
    left = v.Classify(R, R + 1, l, s1.low, c, s1.high, 0);
    right = v.Classify(R + 1, R + 1, c + 1, t1, r1, b1, 0);
  };
  // One convincing part is enough. When that is the right part, it must also have a digit's width,
  // and the left part must at least read under 200.
  auto good = [&](int c, const Candidates& left, const Candidates& right) {
    return (left.best() < 80 && !Reads(left, '1')) ||
           (right.best() < 80 && std::abs((r1 - c) - LDW) < 5 && !Reads(right, '1') &&
            left.best() < 200);
  };
  // A cut at or left of the cell's left column leaves no left part: taking it would change
  // nothing, and the cell would be cut there again and again.
  Candidates left, right;
  int c = l1 + st.find_cut_column(l1, t1, r1, b1, R + 1);
  if (c > l && near(c, 5)) {
    parts(c, left, right);
    if (good(c, left, right)) return take(c, left);
  }
  // The dip is tried when the first cut fails. It has one more way to pass: both parts at least 50
  // better than cell R alone, and neither a "1".
  c = l1 + st.low_margin_dip(l1, r1);
  if (c <= l || !near(c, 5)) return 0;
  parts(c, left, right);
  if (good(c, left, right) || (left.best() <= D - 50 && right.best() <= D - 50 &&
                               !Reads(left, '1') && !Reads(right, '1')))
    return take(c, left);
  return 0;
}

// Removes surplus ink or cuts off a first digit. It can answer 0 after changing the cell's box and
// run.result, and the driver then judges the corrected cell. For that reason it has to stay last
// in the chain, and the caller must read the box again afterwards.
int split_digit_c(LineCellState& st, int& position, int n, NumberRun& run) {
  View v{st, run, position, n};
  const int R = position;
  const int w = v.w(R), t = v.t(R), b = v.b(R), l = v.l(R), r = v.r(R);
  const int D = v.D(), LDW = v.LDW(), cnt = v.cnt();
  const CharRecord* P = v.P();
  // 1. A tail of four columns.
  if (D > 150 && w > 25 && w > LDW && R < n - 2 && v.g(R + 1) > 0) {
    const Candidates list = v.Classify(R, R, l, t, r - 4, b, 0);
    if ((Reads(list, '0') || Reads(list, '9')) && list.best() < D - 50) {
      st.emit_char_rect(l, t, r - 4, b, list);
      return 1;
    }
  }
  // 2. A digit width in at the first peak of the low margin.
  const int k = st.low_margin_peak(l, r, true);
  if (w > LDW + 10 && std::abs(k - LDW) < 4) {
    const int c = l + k;
    const Candidates list = v.Classify(R, R, l, t, c, b, 0);
    if (!Reads(list, '1') && list.best() < D - 50 && list.best() < 130)
      return CutAt(v, position, c, list);
  } else if (R == n - 1 && k > 3 && k < 8 && std::abs(w - LDW - k) < 3) {
    const Candidates list = v.Classify(R, R, l + k, t, r, b, 1);
    if (!Reads(list, '1') && list.best() < D - 50 && list.best() < 80) {
      run.result = list;
      v.SetLeft(R, l + k);
      return 0;
    }
  }
  // 3. Rows of the previous digit.
  if (cnt > 0) {
    const int Pb = View::Bottom(P);
    // A poor "8" that reaches below a well-read "3" is read again without the lower rows. The
    // bottom becomes Pb - 1, the previous digit's last row.
    if (Reads(P, '3') && P->dist() < 80 && D > 150 && b >= Pb + 3 && Reads(run.result, '8')) {
      const Candidates list = v.Classify(R, R, l, t, r, Pb - 1);
      if (Reads(list, '3') && list.best() < D - 80) {
        run.result = list;
        v.SetBottom(R, Pb - 1);
        return 0;
      }
    }
    // Ink more than 10 rows above a well-read neighbour with the same bottom is left out by
    // starting at the neighbour's top row.
    if (is_narrow(P->code()) && P->dist() < 61 && D > 150 && P->row - t > 10 &&
        std::abs(b - Pb) < 4) {
      // e narrows the reading window alone; the cell keeps its right edge and just its top is
      // moved when the new reading wins.
      int e = (w < 31 || LDW > 21) ? r : l + LDW - 1;
      if (st.H(e - 1) - st.H(e) > 3 && st.L(e - 1) == st.L(e)) e -= 1;
      const Candidates list = v.Classify(R, R, l, P->row, e, b);
      if (list.best() < D - 80) {
        run.result = list;
        v.SetTop(R, P->row);
        return 0;
      }
    }
  }
  // 4. A 9 whose tail reaches below the previous digit.
  if (cnt > 1 && cnt < 10 && b - View::Bottom(P) > 2 && Reads(run.result, '9') &&
      v.b(R + 1) == View::Bottom(P)) {
    const int b1 = v.b(R + 1);
    const Candidates list = v.Classify(R, R, l, t, r, b1, 0);
    if (Reads(list, '0') && list.best() < 80 && list.best() < D - 20) {
      run.result = list;
      v.SetBottom(R, b1);
      return 0;
    }
  }
  // 5. A cell of three digits or more.
  if (w >= std::max(3 * LDW, 75)) {
    const int kc = 10 + st.find_cut_column(l + 10, t, r, b, R);
    if (std::abs(kc - (w + 1) / 3) < 5) {
      const Candidates list = v.Classify(R, R, l, t, l + kc - 1, b, 0);
      if (!Reads(list, '1') && list.best() < 90) return CutAt(v, position, l + kc, list);
    } else if (LDW - 10 < kc && kc < LDW) {
      const Candidates list = v.Classify(R, R, l, t, l + kc, b, 0);
      if (!Reads(list, '1') && list.best() < 80) return CutAt(v, position, l + kc, list);
    }
  }
  return 0;
}

namespace {

// The end of the number and the gaps of a first-generation line.
int FindEnd(LineCellState& st, int n, int& wideGaps) {
  // Fills the gap table and finds where the number ends. Overlapping cells get gap 0, and gap[0]
  // is the left margin. The entries after the end are set to 255 twice, for the line and then for
  // the number, so that look-ahead from the last digit sees a wide gap even when more cells
  // follow.
  auto& gap = st.cell_gap;
  gap[0] = st.cell_left[0];
  for (int i = 1; i < n; ++i) gap[i] = std::max(0, st.cell_left[i] - st.cell_right[i - 1] - 1);
  for (int k = 0; k < 3; ++k) gap[n + k] = 255;
  const int LDH = st.last_digit_height;
  int m = n;
  for (int j = 0; j < n; ++j) {
    const int hNext = st.cell_height[j + 1];
    const char markNext2 = st.cell_alnum_char[j + 2];
    // No end is sought before the 16th cell. After that a wide gap or a much taller next cell
    // stops the number, and 30 cells is the limit. The height tests need a last digit height of at
    // least 20 to mean anything.
    if ((j >= 15 && gap[j + 1] > 30) ||
        (j >= 16 && hNext > LDH + 15 && LDH > 19 &&
         (markNext2 == 0 || markNext2 == '1' || j + 1 == n - 1)) ||
        (j >= 15 && hNext > LDH + 30 && LDH > 19) || j >= 29) {
      m = j + 1;
      break;
    }
  }
  m = std::min(m, n);
  wideGaps = 0;
  for (int i = 1; i < m; ++i) wideGaps += gap[i] > 5;
  for (int k = 0; k < 3; ++k) gap[m + k] = 255;
  return m;
}

// The first cell of the number on a first-generation line.
int FindStart(LineCellState& st, int m, int wideGaps) {
  auto w = [&](int i) { return st.cell_width[i]; };
  auto h = [&](int i) { return st.cell_height[i]; };
  auto t = [&](int i) { return st.cell_top[i]; };
  auto g = [&](int i) { return st.cell_gap[i]; };
  auto mark = [&](int i) { return st.cell_alnum_char[i]; };
  auto markDist = [&](int i) { return st.cell_alnum_dist[i]; };
  // A gap beside a narrow cell ("1") whose centres stand no farther apart than the line's usual
  // digit pitch is the spacing of a fixed-pitch digit, not the gap after a label: two 1s stand
  // 16 columns apart at the pitch of the other digits.
  auto centres = [&](int i) {  // from the centre of cell i - 1 to that of cell i
    return (st.cell_left[i] + st.cell_right[i] - st.cell_left[i - 1] - st.cell_right[i - 1]) / 2;
  };
  std::vector<int> pitches;
  for (int i = 1; i < m; ++i) pitches.push_back(centres(i));
  int pitch = 0;
  if (!pitches.empty()) {
    // The median keeps one wide label gap from stretching the pitch. For an even count the upper
    // middle value is taken: 14, 15, 16 and 30 give 16.
    std::nth_element(pitches.begin(), pitches.begin() + long(pitches.size() / 2), pitches.end());
    pitch = pitches[pitches.size() / 2];
  }
  auto digitSpacing = [&](int i) {
    return i > 0 && i < m && (w(i - 1) <= 12 || w(i) <= 12) && centres(i) <= pitch + 4;
  };
  // k = 1 keeps cell 0 when the whole line is the number.
  auto startAt = [&](int k) {
    if (k == 1 && mark(0) != 0 && mark(0) != '9' && g(1) <= g(2) && wideGaps == 17) return 0;
    return k;
  };
  // The first break wins: a jump in the top row across a gap, or a gap over 15 that is not mere
  // digit spacing. A start at cell 9 or later is not believed. The gap test is made just while at
  // least 8 cells remain, counting the current one.
  for (int i = 0; i < m; ++i) {
    if (std::abs(t(i) - t(i + 1)) > 9 && g(i + 1) > 10 && h(i + 1) > 14 && h(i) > 5) {
      if (i == 2 && mark(2) != 0 && g(2) > 29 && g(3) < 26 && w(3) <= h(3) / 3) return 2;
      const int k = i + 1;
      if (k < 9) return startAt(k);
      break;
    }
    if (i == 2 && h(2) < 6 && g(2) < 3 && g(1) < 6 && g(3) > 14 && g(4) > 14 && g(5) > 14 &&
        w(1) > 15 && w(0) > 22)
      return 3;
    if (i > m - 8) break;
    if (g(i) > 15 && !digitSpacing(i)) {
      if (i == 3 && mark(2) == '4' && g(3) <= 34 && g(4) <= 25 && g(2) >= 11 && w(3) <= h(3) / 3)
        return 2;
      if (i > 0 && i < 9) return startAt(i);
      break;
    }
  }
  // No clear break was found, so the quick pre-marks and their distances decide whether one or two
  // leading cells belong to a label.
  if ((mark(0) != 0 || mark(1) != 0) && mark(0) == 0 && 2 * w(1) < w(0) && mark(1) != 0 &&
      mark(2) != 0 && w(0) > 45)
    return 1;
  if (mark(2) == '3' && g(2) > 20 && g(1) < 16) return 2;
  if ((mark(2) != 0 || markDist(2) < 120) && 2 * g(1) < g(2) && g(2) > 20 &&
      (g(1) > 5 || w(2) <= w(1)))
    return 2;
  if (markDist(0) > 150) {
    const bool marks23 = mark(2) != 0 && mark(3) != 0;
    if ((markDist(1) > 150 && m > 19 && g(2) > 10 && marks23) ||
        (markDist(1) > 120 && m > 19 && g(2) > 18 && marks23) ||
        (markDist(1) > 150 && m > 18 && g(2) > 20 && g(1) < 3))
      return 2;
  }
  if (t(0) - t(2) > 20 && t(1) - t(2) > 20) return 2;
  return 0;
}

// Prepares the tables, bounds the number and reads it cell by cell. The order matters: the
// sentinels come first because the bounds look past the last cell, and the pre-marks come next
// because FindEnd and FindStart use them.
void RunPass(LineCellState& st, int n, int startColumn, bool kind2) {
  st.bracket_flag = false;
  n = std::min(n, kMaxCells);
  if (n < 4 || st.cell_right[n - 1] - st.cell_left[0] < 100) return;
  st.n = n;
  st.fill_sentinels(5);
  for (int i = 0; i < n; ++i)
    st.cell_alnum_char[i] =
        st.classify_cells_alnum(i, i, st.cell_box(i, i), 0, nullptr, &st.cell_alnum_dist[i]);
  NumberRun run;
  run.kind2 = kind2;
  auto& gap = st.cell_gap;
  int wideGaps = 0;
  if (kind2) {
    gap[0] = st.cell_left[0];
    // Gaps are counted differently here: a cell ending at column 20 and one starting at 21 have
    // gap 1, not 0 as in FindEnd, and overlapping cells give a negative gap. The same rule
    // thresholds therefore mean one column less on these lines.
    for (int i = 1; i < n; ++i) gap[i] = st.cell_left[i] - st.cell_right[i - 1];
    for (int k = 0; k < 3; ++k) gap[n + k] = 255;
    run.m = n;
    int k = 0;
    for (int i = 1; i < n; ++i)
      if (gap[i] > 39) {
        k = i;
        break;
      }
    // The start is the cell just before the first gap over 39. Without such a gap, or when it
    // comes after cell 10, reading starts at cell 0.
    run.s = (k == 0 || k > 10) ? 0 : k - 1;
  } else {
    run.m = FindEnd(st, n, wideGaps);
    run.s = FindStart(st, run.m, wideGaps);
    // A line of exactly a number's 15 or 18 cells, every one of them a quick digit, is the
    // number from its first cell: wide gaps around narrow digits such as "11" start no label.
    if (run.s > 0 && (run.m == 15 || run.m == 18)) {
      bool digits = true;
      for (int i = 0; i < run.m && digits; ++i) digits = st.cell_alnum_char[i] != 0;
      if (digits) run.s = 0;
    }
    // Fourteen cells with exactly one left out at the end: that cell is taken back to reach 15.
    if (run.m - run.s == 14 && n == run.m + 1) ++run.m;
  }
  const int m = run.m;
  LearnedDigits* learned = st.learned;
  // The rules move R and reshape cells in place, so one cell can pass through this loop several
  // times. The view and the copies below are built anew on every pass.
  for (int R = run.s; R < m; ++R) {
    if (st.cell_right[R] < startColumn) continue;
    View v{st, run, R, m};
    const int cnt = v.cnt();
    if (cnt > 22) return;
    const int LDW = v.LDW(), LDH = v.LDH();
    const CharRecord* P = v.P();
    const CharRecord* P2 = v.P2();
    // b. The end of the number.
    {
      const int w = v.w(R), h = v.h(R), g = v.g(R), b = v.b(R), t = v.t(R);
      // Fifteen characters can already be a whole number. Here a further cell must not look like
      // something after its end: a sudden wide gap, a short or badly read last piece, or three
      // thin, poorly read strokes.
      if (cnt == 15) {
        if (R >= 1 && g > v.g(R - 1) + 10 && g > 35) return;
        if (R == m - 1 && R >= 1 && v.b(R - 1) - b > 10) return;
        if (R == m - 1 && w < 10 && ((R >= 1 && g - v.g(R - 1) > 3) || v.markDist(R) > 250)) return;
        if (R == m - 1 && h < 12) return;
        if (m - R == 3 && w < 9 && v.w(R + 1) < 9 && v.w(R + 2) < 11 && g > 9 && v.g(R + 1) > 7 &&
            v.g(R + 2) > 9 && h >= LDH + 5 && v.h(R + 2) >= LDH + 5 && v.markDist(R) > 180 &&
            v.markDist(R + 1) > 180 && v.markDist(R + 2) > 180)
          return;
        if (!kind2) {
          if (R == m - 1 && v.markDist(R) > 180 && v.markDist(run.s) < 61) return;
          if (R > 10 && h - LDH > 9 && 3 * w < h && st.line_chars[6].code() > 51 && g > 15 &&
              v.g(R - 1) < 5 && v.g(R - 2) < 5 && !v.marked(R) && !v.marked(R + 1) &&
              !v.marked(R + 2))
            return;
        }
      }
      if (cnt == 18 && R == m - 1 && v.g(1) < 10 && w < 4 && P->row - t > 2 && P->height - h > 5)
        return;
    }
    // c. Rows aligned with the digits read before.
    {
      // t and b are adjusted as working copies and written back once at the end of the block. This
      // has to precede the classification, since the reading window and the merge rules' union
      // boxes come from the cell table.
      int t = v.t(R), b = v.b(R);
      const int t1 = v.t(R + 1), b1 = v.b(R + 1), w1 = v.w(R + 1), h1 = v.h(R + 1);
      if (P && v.h(R) > LDH + 5 && std::abs(P->width - LDW) < 3 && b - b1 > 4 &&
          b - View::Bottom(P) > 4) {
        const int k = st.find_row_gap_down(R, R, v.l(R), t, v.r(R), b);
        if (k > 0 && k < 6) b -= k;
      }
      // is_narrow leaves out the "1", so a stroke is not trusted as a reference for the rows here;
      // a well-read other digit or a letter is.
      auto narrowRead = [](const CharRecord* r, int below) {
        return r && is_narrow(r->code()) && r->dist() < below;
      };
      if (!kind2) {
        if (P && ((cnt > 6 && narrowRead(P, 51)) || R == m - 1 ||
                  (cnt > 6 && narrowRead(P2, 51) && std::abs(P2->row - P->row) < 3))) {
          const int Pb = View::Bottom(P);
          if (P->row - t > 5 && std::abs(Pb - b) < 2) {
            if (std::abs(P->row - t1) < 3 && std::abs(b - b1) < 3) t = P->row;
            if (w1 < 6 && h1 < 6 && P->row - t > 10) t = P->row;
          }
          if (std::abs(P->row - t) < 2 && Pb < b - 3 && (b1 < b - 3 || R == m - 1)) b = Pb;
        }
        const int gPrev = R >= 1 ? v.g(R - 1) : -1;
        if (R >= 1 && gPrev >= 1 && v.marked(R + 1) && b - v.b(R - 1) > 4 && b - b1 > 4 &&
            v.mark(R) != '2')
          b = b1;
        if (P && R >= 1 && (gPrev == 0 || (gPrev >= 1 && v.marked(R + 1))) && v.marked(R + 1) &&
            std::abs(b1 - b) < 2 && std::abs(b1 - v.b(R - 1)) < 2 &&
            std::abs(t1 - v.t(R - 1)) < 3 && t1 - t > 9)
          t = P->row;
        if (P && b - View::Bottom(P) > 19 && R == m - 1 && std::abs(t - P->row) < 4)
          b = View::Bottom(P);
        if (P2 && R > 9 && cnt > 5 && P->dist() < 85 && P2->dist() < 85 && P->row - t > 4 &&
            std::abs(b - View::Bottom(P)) < 2 && std::abs(P->height - P2->height) < 2 &&
            std::abs(P->row - P2->row) < 2)
          t = P->row;
      } else if (P && cnt > 10 && narrowRead(P, 40) && std::abs(P->row - t1) < 3 &&
                 P->row - t > 5 && std::abs(View::Bottom(P) - b) < 2 && std::abs(b - b1) < 2) {
        t = P->row;
      }
      if (t != v.t(R)) v.SetTop(R, t);
      if (b != v.b(R)) v.SetBottom(R, b);
    }
    // Taken after the alignment, because the copies in the blocks above may hold the old rows.
    const int w = v.w(R), h = v.h(R), t = v.t(R), b = v.b(R), l = v.l(R), r = v.r(R);
    const int w1 = v.w(R + 1), h1 = v.h(R + 1), t1 = v.t(R + 1), b1 = v.b(R + 1);
    const int g = v.g(R), g1 = v.g(R + 1), g2 = v.g(R + 2), g3 = v.g(R + 3);
    // d. A speck before the first digit.
    if (!kind2 && R == run.s && w <= 8 && g1 <= 3 && v.marked(R + 1) && 5 * h < 4 * h1) continue;
    // e. The cell alone.
    int mode = R == m - 1 ? 1 : 0;
    // With 17 characters out and just a low scrap behind it, this cell is probably the last digit
    // and is read in the last cell's mode.
    if (!kind2 && R == m - 2 && cnt == 17 && h1 < std::min(h / 2, 15)) mode = 1;
    Feature feature{};
    if (st.classify_cells_digit(R, R, Box{l, r, t, b}, mode, run.result, nullptr, &feature) != 1)
      continue;
    // f.
    if (P && std::abs(w1 - LDW) <= 2 && b - b1 >= 8 && std::abs(h1 - LDH) <= 1 && w <= 6 &&
        b - View::Bottom(P) >= 8)
      continue;
    if (!kind2 && cnt == 0 && R == 0 && v.mark(1) >= '2' && g1 >= 20 && g2 <= 5 && m == 19 &&
        v.D() >= 101)
      continue;
    // This precedes the digit rules because many of them branch on whether the cell reads "1". The
    // distance is kept.
    if (!kind2 && Reads(run.result, 'Y')) run.result.c[0].code = kCodeOne;
    // g. The digit rules.
    int position = R;
    // Evaluation stops at the first rule that answers 1, so joining is tried before cutting. R
    // takes the rule's position and the loop's increment completes the move.
    if (merge_three_digit(st, position, m, run) || merge_two_digit(st, position, m, run) ||
        split_digit_a(st, position, m, run) || split_digit_b(st, position, m, run) ||
        split_digit_c(st, position, m, run)) {
      R = position;
      continue;
    }
    // 6. Acceptance; split_digit_c may have changed the cell and its result.
    const int hh = v.h(R), tt = v.t(R), bb = v.b(R), ll = v.l(R), ww = v.w(R);
    const int D = v.D();
    const int Pg = P2 ? v.Pg() : 0;
    if (ww < 9 && 2 * hh < LDH) {
      if (kind2) {
        if (g <= 1 && g1 <= 1) continue;
      } else {
        const int G = std::max(g, g1);
        // After a well-read digit other than "1", the piece needs a gap that fits the line's
        // spacing: Pg = 10 gives B = 4, so the larger neighbouring gap must be at least 5. The cnt
        // < 4 test comes first and also keeps a null P from being read.
        const int B = (cnt < 4 || Reads(P, '1') || P->dist() > 69) ? 0 : std::min(5, (Pg + 2) / 3);
        if (!(G > 1 && G > B)) continue;
      }
    }
    // A cell 11 or more rows taller than the last digit is normally foreign ink. Any one of the
    // other conditions excuses it, for instance a count that comes to exactly 18.
    const bool heightOk =
        hh - LDH < 11 || LDH < 25 || (cnt + m - R == 18 && cnt > 15) ||
        std::abs(h1 - LDH) > 2 ||
        (R < 16 && P2 && Pg < 2 * g && (R >= m - 1 || g2 < 2 * g1));
    const bool lostTail = R == m - 1 && R >= 2 && v.g(R - 1) >= 11 && v.g(R - 2) >= 11 && g <= 2 &&
                          hh <= LDH - 10 && D >= 141;
    if (!heightOk || lostTail) continue;
    if (hh < h1 && t1 - tt > 10 && b1 - bb > 10 && ww < 4 && cnt == 0) {
      if (g1 >= 16) continue;
    } else if (cnt >= 18 && 2 * hh <= LDH && ww <= 4 && R >= 1 && 2 * g < v.g(R - 1)) {
      continue;
    }
    // Thin strokes are the likeliest false digits, so a "1" must fit the spacing, rows and count
    // around it. A count of characters out plus cells left above 18 means there are pieces to
    // spare.
    if (Reads(run.result, '1') && P) {
      const int gm1 = R >= 1 ? v.g(R - 1) : 0, gm2 = R >= 2 ? v.g(R - 2) : 0;
      const int l1 = v.l(R + 1), rPrev = R >= 1 ? v.r(R - 1) : 0;
      if (D >= 150 && g <= 2 && cnt >= 6 && R < m - 3 && g1 >= 9 && g2 >= 13 && gm1 >= 13 &&
          gm2 >= 13 && g3 >= 13)
        continue;
      if (cnt >= 9 && ww <= 5 && g <= 2 && cnt + m - R >= 21 && g1 >= 9 && g2 >= 13 &&
          gm2 >= 13 && g3 >= 13 && D >= 101)
        continue;
      const int Pb = View::Bottom(P);
      if (Pb - bb >= 10) {
        if (!kind2) {
          const bool a = ww > 3 || ((hh > 14 || tt - P->row < 10) &&
                                    (P->row - tt < 10 || cnt + m - R < 19 ||
                                     std::abs((l1 - rPrev) - gm1) > 2 || gm1 < 16));
          const bool c = 5 * hh > 3 * h1 || 5 * hh > 3 * P->height ||
                         std::abs(h1 - P->height) > 2 || cnt + m - R < 19;
          if (!(a && c)) continue;
        } else if (ww < 4 && ((hh < 15 && tt - P->row > 9) ||
                              (P->row - tt > 9 && cnt + m - R > 18 &&
                               std::abs((l1 - rPrev) - gm1) < 3 && gm1 > 15))) {
          continue;
        }
      }
      // The count is exactly 18, so this short stroke is needed. It takes the previous character's
      // rows, because the emit step uses the table box.
      if (kind2 && hh < 10 && cnt + m - R == 18 && v.marked(R + 2) && v.mark(R + 2) != '1' &&
          g1 > 0) {
        v.SetTop(R, P->row);
        v.SetBottom(R, P->row + P->height - 1);
      }
      if (R > 4 && R < 10 && g > 22 && gm1 < 21 && g1 < 21 && g2 < 21 && l1 - rPrev > 45 &&
          hh < 6) {
        v.SetTop(R, P->row);
        v.SetBottom(R, P->row + P->height - 1);
      }
      if (!kind2 && cnt > 3 && cnt + m - R > 17 && !Reads(P, '1') && ww < 7 && g1 < 5 && Pg > 7 &&
          ((v.marked(R + 1) && ll - P->column - P->width < 5 && P2 && P->width <= P2->width + 2) ||
           (ll - P->column - P->width < 5 && ww < 5)))
        continue;
    }
    if (D >= 251 && is_narrow(v.C()) && R >= 1 && v.marked(R - 1) && v.b(R - 1) - bb >= 16 &&
        v.t(R - 1) - tt >= 5 && P && P->dist() <= 59)
      continue;
    // Learning comes after the rejections, so that dropped specks leave no template, and before
    // the code of a broken "1" is forced below.
    if (D < 220 && v.h(R) > 12 && learned) learn_digit_template(*learned, R, R, run.result, feature);
    // A missing neighbour counts as a wide gap of 255 here, unlike in the "1" checks above, so the
    // "at most 19" tests fail at the line's start.
    const int gm1 = R >= 1 ? v.g(R - 1) : 255, gm2 = R >= 2 ? v.g(R - 2) : 255;
    if (R >= 9 && cnt + m - R <= 14 && g >= 41 && gm2 <= 19 && gm1 <= 19 && g1 <= 19 && g2 <= 19) {
      // A "1" lost in the wide gap before the cell.
      Candidates one = run.result;
      one.c[0].code = kCodeOne;
      // The inserted "1" is 11 columns wide, lies inside a gap of at least 41 columns and borrows
      // the cell's rows and distances. The cell itself follows as the next character.
      st.emit_char_rect(ll - 25, v.t(R), ll - 15, v.b(R), one);
      st.emit_char_rect(ll, v.t(R), v.r(R), v.b(R), run.result);
      continue;
    }
    if (!kind2 && cnt == 15 && R == m - 3 && v.h(R) < 10 && st.line_chars[0].dist() < 80) {
      // A "1" broken into a short piece: it reaches down to the next cell's bottom.
      v.SetBottom(R, b1);
      // Labels are cell index + 1, so this adds a pixel of cell R at its new bottom row and the
      // ink reaches as far as the box. The bounds test is needed because b1 and ll index the image
      // directly.
      if (b1 >= 0 && b1 < st.labels.rows && ll >= 0 && ll < st.labels.stride)
        st.labels.At(b1, ll) = static_cast<int16_t>(R + 1);
      run.result.c[0].code = kCodeOne;
    }
    st.emit_char_span(R, R, run.result);
  }
}

}  // namespace

void run_number_pass(LineCellState& st, int n, int startColumn) { RunPass(st, n, startColumn, false); }

void run_number_pass_kind2(LineCellState& st, int n) { RunPass(st, n, 0, true); }

}  // namespace zdv::charrec
