// Cell pair merge rules: whether cells i and i+1 form one character, early in the chain,
// after the single-cell acceptance declined, and after every split rule declined.
#include <algorithm>

#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

namespace {

bool SpeckBesideTall(const Pos& p) {
  return p.cw(1) <= 3 && p.ch(1) <= 6 && Abs(p.ct(0) - p.ct(1)) <= 1 && p.ch(0) > 25;
}
// The allowance is a truncated tenth of cw: 34 against 31 passes, as 3 <= 3, while a cw below 10
// leaves no allowance and demands equal values.
bool Square(const Pos& p, int k) { return Abs(p.cw(k) - p.ch(k)) <= p.cw(k) / 10; }
// Both end columns count, so cr(0) = 20 with cl(1) = 20 gives 1, cl(1) = 21 gives 0, and cells
// further apart give a negative number.
int Overlap(const Pos& p) { return p.cr(0) - p.cl(1) + 1; }  // columns cells i and i+1 share

}  // namespace

// Runs numbered rules from top to bottom, and the first that matches decides. A return of 0 inside
// a rule is a veto that also bars the merges further down, so moving a rule changes results even
// if its own test stays the same. The loosest merges, some of which take the pair whatever it
// reads as, rely on the vetoes ahead of them. Rule 10 can finish the pair in another way:
// month_pair_cut then has already emitted two characters and moved the position, and its success
// is passed on as 1.
int merge_pair(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  // 1.
  if (p.i + 1 >= n || p.W(1) > 90) return 0;
  if (SpeckBesideTall(p)) return 0;
  const int run = p.run(), rh = p.rh(), dw = p.dw();
  // W2 is fetched before it is established that cell i+2 exists. The rules below that test W2
  // therefore also ask p.exists(2) or p.i < n - 2, and a new rule has to do the same.
  const int W1 = p.W(1), H1 = p.H(1), R1 = p.R(1), T1 = p.T(1), W2 = p.W(2);
  const int Z = Abs(W1 - H1);
  // The candidate list goes out as it stands. A rule that matched a lower-placed candidate does
  // not move it to the front.
  auto merge = [&] { return p.emit_span(1, p.span(1)); };
  // The pair's reading is asked for through lambdas, unlike C0 and D0, so it is fetched only once
  // the size and gap tests in front of it have passed. Keep those cheap tests first in a
  // condition.
  auto D1 = [&] { return p.D(1); };
  auto C1 = [&] { return p.C(1); };
  const int C0 = p.C0(), D0 = p.D0();

  // 2. A quick digit as second cell merges only on an address line, or where the pair reads
  // as one character far better than the first cell alone (the strokes of 二 beside 亻 in 仁).
  if (p.quickDigitNotOne(1) && p.cw(0) > 10) {
    // This test comes before the digit limits because the return at the end of the block closes
    // the function to a digit-like second cell beside a first cell wider than 10.
    if (PairOutreadsPiece(p)) return merge();
    const char m = p.alnum(1);
    // Fewer than two lines below the current one rules this out. The second cell may reach two
    // thirds of rh, so with rh = 30 at most 20. A 7 or an 8 is easily a real digit, hence the
    // extra demand that the first cell alone reads badly: D0 above 99 for 7, above 129 for 8.
    if (p.line() > 2 && st.last_line_index - p.line() > 1 && p.ch(1) <= 2 * rh / 3 && dw == 0 && R1 <= 6 &&
        (m != '7' || (D0 > 99 && C0 < 6722 && p.gap(1) <= 2)) && (m != '8' || (D0 > 129 && p.gap(1) <= 4)) &&
        is_level1(C1()) && D1() <= 80)
      return merge();
    return 0;
  }
  // 3.
  if ((C0 == kFirstDigit || (C0 >= kFirstDigit + 2 && C0 <= kDash)) && D0 < 200 && p.mark(1)) return 0;
  // 4. A square first cell with a much wider pair.
  if (p.R(0) <= 1 && p.cw(0) + 8 < W1 && (p.gap(1) > 5 || p.gap(2) < 100) && Square(p, 0)) return 0;
  // 5. A tall "1".
  if (C0 == kOne && Abs(p.cb(0) - p.cb(1)) <= 2 && p.ch(0) > 25) {
    // A tiny second cell is left out of the "1" when the cell after it is a mark too.
    if (p.markNotOne(2) && p.cw(1) <= 5 && p.ch(1) < 5) return 0;
    // Two strokes of nearly one height with a gap above 10 stay apart however well the pair reads;
    // closer ones go on to the comparison below.
    if (p.alnum(1) == '1' && Abs(p.ch(1) - p.ch(0)) <= 2 && p.gap(1) > 10) return 0;
  }
  // Two "1"s of one height on one base that each read well as a digit stay two digits unless
  // the pair reads better as one character: in a proportional face they stand close together.
  // Beside a digit (1011, 1155) digits that read a little less well count, and the pair must
  // read clearly better.
  const bool digitBeside = (p.prev() && is_digit(p.prevCode()) && p.prevDist() < 80) || p.quickDigit(2);
  const int wellRead = digitBeside ? 60 : 50;
  // Lower distances are better. With D0 = 40, a second digit at 45 and a pair at 35, no digit
  // beside gives 35 > 45, which is false, so later rules may still merge. Beside a digit the pair
  // is charged 15 more, 50 > 45 holds, and the two digits stay. The std::max means the pair has to
  // match or beat the worse of the two digits, not the better one.
  if (C0 == kOne && p.alnum(0) == '1' && p.alnum(1) == '1' && Abs(p.cb(0) - p.cb(1)) <= 2 &&
      Abs(p.ch(1) - p.ch(0)) <= 2 && st.cell_alnum_dist[p.i] < wellRead &&
      st.cell_alnum_dist[p.i + 1] < wellRead &&
      D1() + (digitBeside ? 15 : 0) > std::max(D0, st.cell_alnum_dist[p.i + 1]))
    return 0;
  // 6. After 女 or 男 two characters of their own.
  if ((p.prevIs(kNv) || p.prevIs(kNan2)) && p.emitted() >= 2 && p.cw(0) > 18 && p.cw(1) > 19 &&
      Abs(p.cw(0) - p.cw(1)) < 6)
    return 0;
  // 7. After a narrow character.
  bool skipTo9 = false;
  if (p.prevNarrow()) {
    // Beside a narrow character a mark after a cell wider than 20 is kept out of that cell.
    if (p.markNotOne(1) && p.cw(0) > 20) return 0;
    // The pair starts level with a well-read previous character but ends more than 9 lower, so it
    // does not sit on that character's base and is declined.
    if (Abs(p.top(1) - p.prevTop()) <= 2 && p.prevDist() < 80 && p.bottom(1) - p.prevBottom() > 9) return 0;
    // The context is 月 followed by 3, where a "1" may complete the day 31. If a tiny piece touches
    // that "1" and the pair reads badly (201 or more), cell i is accepted alone at once instead of
    // being handed to later rules.
    if (p.prevIs(Digit(3)) && p.prevIs(kYue, 1)) {
      if (!p.known(1)) {
        skipTo9 = true;
      } else if (p.cw(1) <= 6 && p.ch(1) <= 5 && C1() != Digit(0) && D1() >= 201 && C0 == kOne && p.gap(1) == 0) {
        return p.accept(p.single());
      }
    }
  }
  // 8.
  if (!skipTo9 && p.known(1) && D1() > 180 && D0 < 110 && is_narrow(C0) && p.ch(1) <= 8 && p.cw(1) < 9) return 0;
  // 9.
  if (p.prevIs(kYue) && p.prevTop() - p.ct(0) > 15 && p.ch(0) > 40 && p.prevTop() != p.prevHeight() &&
      Abs(p.ct(1) - p.prevTop()) <= 3)
    return 0;
  // 10.
  if (month_pair_cut(st, position, n)) return 1;
  // 11. Surname rule.
  if ((C0 == kWen || C0 == kZhi) && W1 < 2 * H1 && st.lines_done <= 2 && p.gap(1) < p.gap(2)) {
    // The second candidate counts as well as the first, because the context of the first lines and
    // the first cell's code already back the surname.
    if ((C1() == kLiu || Code(p.span(1), 1) == kLiu) && D1() <= 160) return merge();
  }
  // 12. Square pair.
  if (p.gap(1) <= 4 && Z <= (H1 + 5) / 10 && 2 * p.gap(1) < p.gap(2) && p.gap(2) >= 6) {
    // A well-read 3 is not swallowed: with D0 = 60 a pair at 91 or worse is declined, since 91 -
    // 60 = 31 exceeds 30. This must precede the merge below, which accepts up to 119.
    if (D1() - D0 > 30 && D0 < 100 && C0 == Digit(3) && p.cw(1) > 10) return 0;
    if (D1() < 120 && is_hanzi(C1())) return merge();
    if (p.cl(1) < p.cr(0) && H1 / 10 >= R1 && is_hanzi(C1())) return merge();
    if (C1() == kNian) return merge();
  }
  // 13. Touching pair.
  bool toStep14 = false;
  // A 9 read at 100 or better is kept out of this rule, because further down a gap of 0 or 1
  // merges without looking at the reading.
  if (p.gap(1) <= 3 && p.gap(2) >= 8 && !(C0 == Digit(9) && D0 < 101)) {
    // Pairs up to 29 wide pass whatever R1 is. Wider ones need R1 within a tenth of the width: W1
    // = 50 allows R1 up to 5.
    if (!(W1 > 29 && W1 / 10 < R1)) {
      const int d1 = D1(), c1 = C1();
      // A speck as first cell needs a fair pair reading. These three vetoes have to stay ahead of
      // the merges that ignore the distance.
      if (p.cw(0) <= 5 && p.ch(0) <= 5) {
        if (d1 > 180 && p.gap(1) > 1) return 0;
        if (d1 > 140 && p.ct(0) - p.ct(1) > 30 && Abs(p.cw(1) - run) <= 1 && p.gap(2) > 5) return 0;
        if (d1 > 150 && p.cw(0) < 5 && p.ch(0) < 5 && Abs(p.cw(1) - dw) <= 1) return 0;
      }
      if (is_hanzi(c1)) {
        // On the first line, a low pair at the very start that reads worse than 120 is not taken
        // as a character, even if its code is a hanzi.
        if (p.i == 0 && p.line() == 0 && rh * 3 / 4 >= H1 && d1 > 120) return 0;
        if (p.gap(1) <= 2 || (d1 < 100 && !p.mark(0) && !p.mark(1)) ||
            (C0 == kKou && p.ch(1) > p.ch(0) + 9 && d1 <= 140))
          return merge();
      }
      // Reached by non-hanzi pairs, which merge on contact alone; hanzi pairs this close have
      // already merged above.
      if (p.gap(1) <= 1) return merge();
      // At a gap of exactly 2 a non-hanzi pair needs support: either it is a 0 about as wide as
      // dw, or it is under 12 wide and stands isolated inside the line.
      if (p.gap(1) == 2 && ((c1 == Digit(0) && Abs(W1 - dw) <= 2 && d1 < 140) ||
                            (W1 < 12 && p.gap(0) > 50 && p.gap(2) > 49 && p.i + 1 < n - 1 && d1 < 200)))
        return merge();
    }
    if (p.line() == 0 && p.i >= 3 && (W1 + 5) / 10 >= R1 && p.gap(1) <= 2 && rh * 3 / 4 < H1) {
      if (is_level1(C1()) && D1() < 100) return merge();
    }
    if (W1 > 79) {
      toStep14 = true;
    } else {
      // With W1 = 65 and a gap of 2, wide gaps on both sides no longer suffice. The cells then
      // have to overlap, and cr(0) - 5 >= cl(1) means at least 6 shared columns.
      const bool overlapOnly = W1 > 59 && p.gap(1) > 1;
      const bool apart = !overlapOnly && p.gap(2) > 45 && p.gap(0) > 30;
      const bool overlapping = W1 < 80 && p.cr(0) - 5 >= p.cl(1) && p.gap(2) > 50;
      if (apart || overlapping) {
        // Past 60 wide an absolute distance is not enough: the pair must beat the first cell by
        // more than 20, so D0 = 150 needs D1 below 130.
        if (is_hanzi(C1()) && ((D1() <= 130 && W1 <= 60) || D1() < D0 - 20)) return merge();
        if (C1() == kChuan && W1 <= 40 && p.gap(0) > 50 && p.gap(2) > 50 && p.gap(1) <= 1 && p.line() == 0)
          return merge();
      }
    }
  }
  (void)toStep14;
  // 14. After a wide blank on the first two lines.
  if (p.line() <= 1 && W1 <= 83 && p.gap(1) <= 4 && p.gap(2) > 9 && p.emitted() >= 2 && p.cl(0) - p.prevRight() > 50) {
    const int d1 = D1(), c1 = C1();
    // D0 = 200 gives 140 and D0 = 230 is capped at 150. A first cell that reads well pushes the
    // limit down, to 20 at D0 = 80, so the pair has to be far better than it.
    const int limit = std::min(150, D0 - 60);
    if (is_level1(c1)) {
      // The looser alternative, up to 129, is for a pair that ends the line and differs from the
      // previous character's width by no more than a sixth.
      if ((d1 < D0 - 30 && d1 < 100) ||
          (d1 < D0 - 40 && d1 < 130 && n == p.i + 2 && Abs(W1 - p.prevWidth()) <= W1 / 6))
        return merge();
      if (c1 == kShui && d1 < 100 && C0 > 6722) return merge();
    }
    if ((c1 == kXie || C0 == kTian) && d1 <= D0 - 20) return merge();
    // The computed limit only adds something once D0 exceeds 140; up to there the first
    // alternative is at least as generous. With D0 = 200 it lets in distances from 80 to 139.
    if (is_level1(c1) && ((d1 < D0 - 20 && d1 < 80) || d1 < limit || (c1 == kZhang && C0 == kGong3))) return merge();
  }
  // 15. Run-and-typical fit.
  if ((p.gap(1) <= 2 && p.gap(2) >= 4 && R1 <= 3 && T1 <= 3 && p.exists(2) && p.R(2) > 12) || (C0 == kChi && p.gap(1) <= 10) ||
      (p.line() == 0 && p.gap(1) < 2 && p.cw(0) <= 22 && p.emitted() >= 3 && p.prevWidth() > 59)) {
    if (is_hanzi(C1())) return merge();
  }
  // 16. Fitting pair.
  const int fit = std::max(H1 / 6, 5);
  // A wide gate: one matching measure is enough. The floor of 5 helps low pairs, as H1 = 24 would
  // give only 4. The blocks inside apply their own stricter tests.
  if (fit >= R1 || fit >= T1 || Z < H1 / 5) {
    if (H1 / 6 >= Z && p.gap(1) < 15) {
      const Candidates& l = p.span(1);
      const int d1 = Dist(l), c1 = Code(l);
      // A speck after a level-1 character is refused if it turns the reading into a code above
      // 3755 that is more than 5 worse, or spoils a good reading by more than 25.
      if (p.cw(1) <= 5 && p.ch(1) <= 5 && is_level1(C0)) {
        if (c1 > 3755 && d1 > D0 + 5) return 0;
        if (d1 > D0 + 25 && D0 <= 65 && p.cw(0) > 34) return 0;
      }
      // These vetoes weigh the pair against the first cell and guard the merges below that set no
      // distance limit. For a non-hanzi first cell with D0 = 60, a pair at 100 is declined, as 40
      // exceeds 39; at D0 = 120 the first test alone applies, with its limit of 80, and it leaves
      // kOne out.
      if (is_hanzi(C0)) {
        if (d1 >= 151 && D0 <= 69) return 0;
      } else if ((C0 != kOne && C0 < 6756 && d1 - D0 > 80) || (d1 - D0 > 39 && D0 < 110)) {
        return 0;
      }
      // A flat, low second cell can turn the first cell into kBu by accident, so that reading is
      // rejected before touching cells merge below.
      if (c1 == kBu && p.cw(1) >= 2 * p.ch(1) && p.ch(1) < 7) return 0;
      if ((p.gap(1) == 0 || Among(l, kTong, 4) || Among(l, kWu, 4) || Among(l, kShi2, 2)) && d1 < 180) return merge();
      if ((Among(l, kBei, 4) || Among(l, kHua, 4) || Among(l, kDao, 4)) && d1 < 120) return merge();
      if (c1 == kMen && ((d1 < 100 && p.gap(1) <= 6 && p.cw(1) > p.cw(0) + 6) ||
                         (d1 < 120 && Abs(p.gap(2) - p.gap(0)) <= 3 && p.gap(2) > 5 && p.gap(0) > 5 && W1 <= 35 &&
                          p.alnum(0) != '1' && p.alnum(1) != '1')))
        return merge();
      // From here the tests trade distance against evidence: up to 80 nearly every code will do,
      // up to 90 a level-1 code and a gap of at most 2 are needed.
      if (d1 <= 80 && c1 != kYi && c1 != Digit(0)) return merge();
      if (d1 <= 90 && is_level1(c1) && c1 != kYi && p.gap(1) <= 2) return merge();
      // No distance limit here. The fit carries the decision: with H1 = 45 both R1 and T1 must be
      // within 5, since (45 + 5) / 10 = 5.
      if (p.gap(1) <= 4 && R1 <= (H1 + 5) / 10 && T1 <= (H1 + 5) / 10 && is_hanzi(c1)) return merge();
      if (is_level1(c1) && ((d1 < 100 && R1 <= 3 && T1 <= 3) || (d1 < 85 && std::min(R1, T1) <= 6))) return merge();
      if (c1 == kLin && d1 < 85 && 4 * p.ch(0) < 3 * p.ch(1) && T1 <= 3 && p.gap(1) <= 2) return merge();
    }
    // Adding cell i+2 would give a span well beyond run, so the pair is the largest sensible
    // character here and a few specific codes are accepted on a looser fit.
    if (H1 / 6 >= R1 && T1 <= 5 && p.exists(2) && W2 > run + 20 && W2 > 50) {
      const Candidates& l = p.span(1);
      const int d1 = Dist(l), c1 = Code(l);
      if (c1 == kShi && p.ch(1) < 10) return merge();
      if (c1 == kChang2 && d1 < 50 && 2 * p.ch(1) < p.ch(0)) return merge();
      if (c1 == kShi2 && std::min(R1, T1) <= 5) return merge();
      if ((c1 == kYou || Code(l, 1) == kYou) && d1 < 120 && std::min(R1, T1) <= 5) return merge();
    }
    // At the end of a line W1 must lie from run - H1 / 6 to run + 2: for run = 40 and H1 = 42 that
    // is 33 to 42.
    if (n == p.i + 2 && p.line() > 2 && run - H1 / 6 <= W1 && W1 < run + 3) {
      if (Among(p.span(1), kZhuang, 4) && D1() < 130) return merge();
    }
    // Only pairs with at least two cells before and one after qualify, and the pair must be within
    // 5 of the next cell's width, so a neighbour confirms the size.
    if (run / 10 >= R1 && W2 > run + 20 && W2 > 50 && Abs(W1 - p.cw(2)) <= 5 && 1 < p.i && p.i < n - 2) {
      const int d1 = D1(), c1 = C1();
      if (d1 - D0 > 50 && p.cw(0) > 30) return 0;
      if (is_hanzi(c1)) {
        // A 4 followed at a distance by a thin upright cell, more than three times as high as
        // wide, is kept as a digit when the pair reads poorly.
        if (d1 > 140 && C0 == Digit(4) && c1 > 3755 && p.gap(1) > 14 && p.ch(1) > 3 * p.cw(1) && D0 < 130) return 0;
        if (C0 != kOne) return merge();
        if (d1 > 160 && c1 > 3755 && D0 < 80) return 0;
        // Only a first cell read as kOne gets this far. The second cell is classified by itself,
        // because "1" plus 9 or 0 can pass for a hanzi. A good 9 or 0, or another "1" standing
        // further off than half the pair's width, keeps the two apart.
        Candidates alone;
        st.classify_cells(p.i + 1, p.i + 1, alone);
        if (((Code(alone) == Digit(9) || Code(alone) == Digit(0)) && Dist(alone) < 100) ||
            (Code(alone) == kOne && W1 / 2 < p.gap(1) && d1 > 60))
          return 0;
        return merge();
      }
      if (Abs(W1 - dw) <= 2 && d1 < 100) return merge();
    }
  }
  // 17. Gapped pair.
  if (p.gap(1) <= 5 && p.gap(0) > 7 && p.gap(2) > 6) {
    if (H1 / 6 >= R1 || H1 / 6 >= T1 || Z < H1 / 5 || R1 < 6 || T1 <= 5) {
      const Candidates& l = p.span(1);
      if (Code(l) == kMen && Dist(l) < 150) return merge();
      if (is_hanzi(Code(l)) && Dist(l) < 130 && p.gap(0) > 15 && p.gap(2) > 15) return merge();
      // After a digit 月 is expected, so a place among the leading candidates is enough if the next
      // cell is a mark that starts higher than the pair.
      if (is_digit(p.prevCode()) && p.top(1) - p.ct(2) > 2 && p.markNotOne(2) && Among(l, kYue, 2)) return merge();
    }
    if (run / 5 >= R1 && p.exists(2) && W2 > run + 20 && W2 > 60 && W1 <= run + 8) {
      if (is_level1(C1()) && D1() < 80) return merge();
      if (Z <= H1 / 5 + 2 && p.gap(1) <= 3 && p.alnum(2) >= '2' && p.alnum(2) <= '9' && C0 == kOne && D0 > 100) {
        if (C1() == kMen && D1() < 65) return merge();
      }
    }
    if (run / 5 >= R1 && p.gap(1) <= 5 && p.exists(2) && W2 > run + 15 && W2 > 50) {
      const int d1 = D1(), c1 = C1();
      // The lower bound matters: a negative code would otherwise pass the test against 6720.
      const bool below = c1 >= 0 && c1 < 6720;
      if (run / 8 >= R1 && below && ((p.gap(0) > 19 && p.gap(2) > 19) || d1 < 80)) return merge();
      if (below && d1 < 60) return merge();
      if (run / 8 >= R1 && n == p.i + 2 && p.line() == 0 && below) return merge();
    }
  }
  // 18. Small pair.
  if (p.gap(1) <= 3 && p.gap(0) > 7 && p.gap(2) > 10 && W1 < 35) {
    const int d1 = D1(), c1 = C1();
    // A pair that is not a hanzi merges here only between a narrow character and a 3.
    if (!is_hanzi(c1)) {
      if (p.top(1) - p.ct(2) > 8 && p.prevNarrow() && p.alnum(2) == '3') return merge();
    } else if (d1 < 90 || (d1 < 110 && C0 == kOne && !p.mark(1) && d1 < D0)) {
      return merge();
    }
  }
  // 19. Isolated tall pair.
  if (p.gap(2) > 25 && p.i < n - 2 && p.gap(1) <= 3 && Z <= 6) {
    if (D1() < 150) return merge();
  }
  // 20. Touching pair narrower than one and a half times its height.
  if (p.gap(1) == 0 && p.gap(2) > 3 && 2 * W1 < 3 * H1 && (W1 < 65 || run > 50)) {
    const int d1 = D1(), c1 = C1();
    // Codes are ignored here; touching plus a plausible width decides. Only the alternative for
    // more than 3 shared columns also asks for a distance below 200.
    if ((p.gap(2) > 4 && 2 * W1 < 3 * run) || Abs(W1 - dw) <= 3 || (Overlap(p) > 3 && d1 < 200)) return merge();
    if ((p.gap(2) > 10 && Abs(W1 - p.cw(2)) <= W1 / 8 && p.i + 2 < n) || (d1 < 60 && c1 != kOne && c1 != kYi) ||
        (d1 < 120 && c1 == kNian))
      return merge();
  }
  // 21. Digit-sized pair.
  if (!p.mark(0) && !p.mark(1) && p.gap(1) <= 7 && Abs(W1 - dw) <= 4) {
    const int d1 = D1(), c1 = C1();
    // This comes first because the last line of this rule merges touching cells up to 25 wide
    // without looking at how they read.
    if (d1 >= D0 + 20 && d1 > 199 && p.prevNarrow()) return 0;
    if (is_narrow(c1) && (p.gap(1) < 5 || d1 < 80)) return merge();
    if (is_digit(p.prevCode())) {
      if ((c1 == kYe || c1 == kYue) && d1 < 130) return merge();
      // After a digit a 0 broken in two is likely, so the limit rises from 99 to 129 if the width
      // is within 2 of dw.
      if (c1 == Digit(0) && (d1 < 100 || (d1 < 130 && Abs(W1 - dw) <= 2))) return merge();
    }
    if (p.gap(1) == 0 && W1 <= 25) return merge();
  }
  // 22. Thin pair.
  if (!p.mark(0) && !p.mark(1) && p.gap(1) <= 4 && W1 > 17 && W1 <= 23) {
    const int d1 = D1(), c1 = C1();
    if (c1 == Digit(0) && d1 < 76) return merge();
    if (p.gap(1) == 0 && p.exists(2) && W2 - W1 > 9 && p.gap(1) < p.gap(2) && is_narrow(c1)) return merge();
    if (is_narrow(c1) && d1 < 105 && p.gap(1) == 0 && 5 * p.ch(2) < 3 * H1 && p.ct(2) - p.top(1) > 5) return merge();
    if (p.cr(0) - 2 >= p.cl(1) && is_narrow(c1) && p.exists(2) && W2 - W1 >= 9) return merge();
  }
  // 23. Wide pair.
  if (W1 > 60 && W1 <= 90 && p.gap(2) / 5 >= p.gap(1) && p.exists(2) && W2 > 120 && p.emitted() >= 2) {
    // The blank is looked for before the previous character, not before the pair, so this covers
    // the second character after a wide blank. The next block covers the first.
    if (p.line() == 0 && R1 <= 10 && p.emitted() >= 3 && p.gap(1) <= 3 && p.gap(2) > 4 &&
        p.prevLeft() - p.prevRight(1) > 50) {
      if (is_level1(C1()) && D1() < D0 && D1() < 70) return merge();
    }
    if (p.line() == 0 && p.cl(0) - p.prevRight() > 29) {
      const int d1 = D1(), c1 = C1();
      if (is_level1(c1) && d1 < D0 && d1 < 140 && p.emitted() >= 3) return merge();
      if (is_hanzi(c1) && ((d1 < D0 - 50 && d1 < 110) || (d1 < 100 && p.cw(0) < 11))) return merge();
      if (c1 == kDeng && d1 < 100) return merge();
    }
    if (p.line() <= 1 && st.last_line_index > 8 && p.cl(0) - p.prevRight() > 59) {
      if (is_hanzi(C1()) && D1() < 95) return merge();
    }
  }
  // 24. 彳 with its right part.
  if (p.gap(1) == 0 && p.gap(0) > 3 && 5 * H1 >= 3 * W1 && W1 < 65 && C0 == kChi) {
    if (C1() >= 0 && C1() < 6720 && C1() != kYi && D1() < 70) return merge();
  }
  // 25. Tall second cell.
  if (p.gap(2) > 7 && 2 * p.ch(1) >= 3 * p.ch(0) && p.cw(0) <= 12 && p.gap(1) <= 4 && W1 <= 55 && p.cw(1) > 34) {
    if (D1() < 76) return merge();
    if (D1() < 101 && p.gap(2) > 9 && p.ch(0) <= 10) return merge();
  }
  return 0;
}

// A second, looser pass over the same pair. Nothing is carried over from merge_pair, so the vetoes
// for specks, square first cells and the previous character are repeated here; a change to one of
// them usually belongs in both functions.
int merge_pair_late(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  // 1.
  if (p.i + 1 >= n || p.W(1) > 90) return 0;
  if (p.R(0) <= 1 && Square(p, 0) && p.W(1) - p.cw(0) > 8) return 0;
  // Two cells that both pass as digits other than "1" are never joined in this pass.
  if (p.quickDigitNotOne(0) && p.quickDigitNotOne(1)) return 0;
  if (SpeckBesideTall(p)) return 0;
  const int dw = p.dw();
  const int W1 = p.W(1), H1 = p.H(1), R1 = p.R(1), T1 = p.T(1), W2 = p.W(2);
  const int C0 = p.C0(), D0 = p.D0();
  auto merge = [&] { return p.emit_span(1, p.span(1)); };
  auto D1 = [&] { return p.D(1); };
  auto C1 = [&] { return p.C(1); };
  const bool noMarks = !p.mark(0) && !p.mark(1);
  // 2. Context of the previous character.
  if (p.prevNarrow()) {
    if (p.markNotOne(1) && p.cw(0) > 20) return 0;
    if (Abs(p.top(1) - p.prevTop()) <= 2 && p.prevDist() < 80 && p.bottom(1) - p.prevBottom() > 9) return 0;
    // The reading counts as a veto only if the pair's list is already known; otherwise the rules
    // below decide.
    if (p.known(1) && D1() >= D0 + 20 && D1() > 199) return 0;
  }
  if (p.prevIs(kYue) && p.prevTop() - p.ct(0) > 15 && p.ch(0) > 40 && p.prevTop() != p.prevHeight() &&
      Abs(p.ct(1) - p.prevTop()) <= 3)
    return 0;
  // After 男 matching the next cell's width within 3 is enough, whatever the pair reads as. The
  // vetoes above still come first.
  if (p.prevIs(kNan2) && p.known(1) && Abs(W1 - p.cw(2)) <= 3) return merge();
  // 3. Square tight pair.
  if (p.gap(1) <= 1 && p.gap(0) >= 9 && p.gap(2) >= 6 && H1 / 10 >= T1) {
    if (D1() < D0 && is_hanzi(C1())) return merge();
  }
  // 4.
  if (p.gap(1) == 0 && p.cw(0) <= 8 && p.ch(0) <= 15 && p.gap(2) >= 1 && W1 >= 15 && W1 <= 25 && p.exists(2) && W2 >= W1 + 8) {
    if (is_narrow(C1()) && D1() <= 89) return merge();
    // A mark in cell i+2 suggests a row of digits, so the pair merges even if its own reading
    // failed the line above.
    if (p.mark(2)) return merge();
  }
  // 5.
  if (p.gap(1) <= 3 && p.gap(0) > 4 && p.gap(2) > 4 && noMarks && Abs(W1 - 20) <= 4) {
    if (C1() >= kFirstDigit && C1() <= kDash) return merge();
  }
  // 6.
  if (p.ch(0) <= 8 && p.cw(0) <= 8 && p.gap(1) <= 2 && p.gap(0) > 4 && p.gap(2) > 4 && Abs(W1 - 20) <= 5) {
    if (is_narrow(C1()) && D1() < 120) return merge();
  }
  // 7. A small piece at the top overlapping its neighbour.
  if (Overlap(p) > 1 && p.ch(0) <= 10 && p.cb(0) <= st.line_height / 2 + 2 && W1 <= 29) {
    // kOne is left out because a piece lying across its neighbour makes a poor "1". Such a pair
    // can still merge below on its width, from dw - 4 to dw + 5, with no distance limit.
    if (C1() != kOne && D1() < 120) return merge();
    if (is_narrow(C1()) && dw - 4 <= W1 && W1 <= dw + 5) return merge();
  }
  // 8.
  if (noMarks && p.gap(1) <= 2 && W1 < dw && D0 > 150) {
    if (is_narrow(C1()) && (D1() < 80 || Abs(W1 - dw) <= 4)) return merge();
  }
  // 9. Body pair.
  if (noMarks && p.i >= 1 && p.gap(0) >= 20 && p.gap(1) <= 7 && Abs(W1 - p.cw(2)) <= (W1 + 3) / 6) {
    const int d1 = D1(), c1 = C1();
    if (is_level1(c1) && c1 != kYi && d1 < 60) return merge();
    if (c1 == kNan && d1 <= 84 && 2 * p.ch(1) < H1) return merge();
    if (c1 == kLi && d1 < 80) return merge();
    if (c1 == kHan && d1 < 140 && p.line() == 1) return merge();
    if (c1 == kZhou && d1 < 140 && p.line() == 0) return merge();
    // No distance is asked: the fixed place, third on the first line right after kMing, and the
    // wide gap behind the pair stand in for it.
    if (p.line() == 0 && p.emitted() == 2 && p.prevIs(kMing) && is_hanzi(c1) && p.gap(1) <= 1 && p.gap(2) >= 31)
      return merge();
  }
  // 10.
  if (R1 <= 5 && p.gap(0) > 15 && p.gap(2) > 15 && p.gap(1) < 10) {
    if (D1() < 80 && is_hanzi(C0)) return merge();
  }
  // 11. Tight pair.
  if (noMarks && W1 / 6 >= T1 && p.gap(1) <= 8) {
    const int d1 = D1(), c1 = C1();
    if (c1 == kBa && d1 < 120) return merge();
    if ((d1 <= 89 && p.gap(1) <= 1) || (d1 <= 84 && p.gap(1) <= 4 && is_level1(c1))) return merge();
    // Having failed the line above, kYi needs a height of at most 10, so that a tall pair is not
    // reduced to it.
    if (c1 == kYi && H1 <= 10) return merge();
    if (is_level1(c1) && c1 != kYi && d1 < 70) return merge();
    if ((c1 == kHu || c1 == kPing) && d1 < 140 && p.ch(0) <= 7 && p.cw(0) <= 11) return merge();
  }
  // 12. Thin gapped pair.
  if (noMarks && p.gap(1) <= 2 && p.gap(2) >= 6 && W1 <= 35) {
    const int d1 = D1(), c1 = C1();
    if (c1 == kZhu && d1 < 100) return merge();
    if (is_hanzi(c1) && c1 != kYi && d1 <= 85) return merge();
    if (c1 == Digit(0) && d1 <= 50 && p.gap(1) <= 1) return merge();
  }
  // 13. Tiny second cell.
  if (p.gap(1) <= 4 && p.cw(1) <= 12 && p.ch(1) <= 8 && p.gap(2) > 4 && W1 <= 40) {
    if (is_hanzi(C1()) && C1() != kYi && D1() <= 120) return merge();
  }
  // 14. Two small cells.
  if (p.cw(0) <= 6 && p.ch(0) <= 6 && Overlap(p) > 0 && W1 <= 25 && Abs(p.cb(0) - p.cb(1)) <= 2) {
    if (is_narrow(C1()) && D1() < 200) return merge();
  }
  return 0;
}

// The last pass has no cap of 90 on the width and accepts weaker evidence. Besides merging, it can
// accept cell i alone, rewrite the pair's list, cut three cells into two characters or drop a
// speck, so a nonzero return does not always mean a merge.
int merge_pair_last(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  // 1.
  if (p.i + 1 >= n) return 0;
  const int run = p.run();
  const int W1 = p.W(1), H1 = p.H(1), R1 = p.R(1), T1 = p.T(1), W2 = p.W(2);
  const int Z = Abs(W1 - H1);
  const int C0 = p.C0(), D0 = p.D0();
  auto merge = [&] { return p.emit_span(1, p.span(1)); };
  // 2. With the pair list known.
  if (p.known(1)) {
    const int d1 = p.D(1), c1 = p.C(1);
    // A speck that turns a level-1 character into a worse, rarer code is not allowed to join: cell
    // i is accepted alone. Returning 0 here would leave it undecided.
    if (c1 > 3755 && d1 > D0 + 5 && p.cw(1) <= 5 && p.ch(1) <= 5 && is_level1(C0)) return p.accept(p.single());
    if (d1 > 180 && p.cw(0) <= 5 && p.ch(0) <= 5 && p.gap(1) > 1) return 0;
    if (p.cw(0) <= 5 && p.ch(0) <= 5 && d1 > 140 && p.ct(0) - p.ct(1) > 30 && Abs(p.cw(1) - run) <= 1 && p.gap(2) > 5)
      return 0;
  }
  // 3. A speck after a quick mark.
  if (p.i > 0 && p.cw(0) < 6 && p.ch(0) <= 6 && p.mark(-1) && p.gap(1) > 0) {
    const int d1 = p.D(1);
    if (d1 > 120 && d1 <= 6720) return 0;
  }
  // 4, 5.
  if (p.prevNarrow() && is_narrow(C0) && p.ch(0) < p.dh() + 10) return 0;
  if (p.i == 0 && p.cw(0) <= 9 && Abs(p.cw(1) - p.cw(2)) <= 2 && p.line() >= 5 && p.D(1) > 180) return 0;
  // 6. A known pair that fits its height.
  if (p.known(1) && Z <= H1 / 8 && p.D(1) < 200) {
    const int d1 = p.D(1);
    if (p.gap(1) == 0) return merge();
    // A narrow cell that reads well, followed by a thin upright one, is more likely two digits.
    // With D0 = 90 and a pair at 160 the loss is 70, so cell i goes out alone.
    if (is_narrow(C0) && d1 - D0 >= 60 && D0 < 110 && p.gap(1) > 6 && 3 * p.cw(1) <= p.ch(1))
      return p.accept(p.single());
    // Equal gaps on both sides of cell i+1 do not show which neighbour it belongs to, so they are
    // excluded.
    if (R1 <= 3 && p.gap(2) > 5 && p.gap(1) < 10 && p.gap(1) != p.gap(2)) return merge();
    if (T1 <= 3 && p.gap(1) <= 1 && p.gap(2) > 4) return merge();
    if (p.gap(1) <= 2 && p.gap(2) >= 6 && W1 < 40 && is_level1(p.C(1))) return merge();
  }
  // 7.
  if (p.gap(1) <= 2 && p.gap(2) >= 10 && W1 < 50) {
    if (is_hanzi(p.C(1)) && p.C(1) != kYi && p.D(1) <= 65) return merge();
    if (p.C(1) == kZhou2 && p.D(1) <= 100) return merge();
  }
  // 8. Date repair: 年, two digits, then 月.
  if (p.gap(1) <= 5 && p.emitted() >= 3 && p.prevIs(kNian, 2) && !is_hanzi(p.prevCode()) &&
      !is_hanzi(p.prevCode(1)) && p.gap(2) > 15 && Among(p.span(1), kYue, 9)) {
    // Work on a copy, store it, then merge: the lambda fetches the list again through p.span(1),
    // so without set_span_list first the old leading code would go out. Only the code is replaced;
    // the distance stays that of the former first candidate.
    Candidates l = p.span(1);
    l.c[0].code = kYue;
    st.set_span_list(1, l);
    return merge();
  }
  // 9. Overlapping cells; 小张 cut out of three cells.
  if (p.cl(1) + 2 < p.cr(0) && W1 < 50) {
    const int d1 = p.D(1), c1 = p.C(1);
    if (d1 > 140 && !is_hanzi(c1) && p.exists(2) && W2 >= 60 && W2 <= 100 && p.cw(2) > 2 * W1) {
      // The cut is half way through the three-cell span: cl(0) = 100 and W2 = 80 give c = 140,
      // with the right part starting at 141.
      const int c = p.cl(0) + W2 / 2;
      const Rect left{p.cl(0), p.ct(0), c, p.cb(0)};
      const Rect right{c + 1, p.ct(2), p.cr(2), p.cb(2)};
      const Candidates l = p.recognise(0, 2, left);
      const Candidates r = p.recognise(2, 2, right);
      if (Code(l) == kXiao && Code(r) == kZhang) {
        // The left part goes out first to keep reading order. The position is then set to the last
        // of the three cells used, not to the one after it.
        p.emit_rect(left, l);
        p.emit_rect(right, r);
        position = p.i + 2;
        return 1;
      }
    }
    // Also the way out when the three-cell cut was not confirmed: overlapping cells under 50 wide
    // merge whatever they read as.
    return merge();
  }
  // 10.
  if (p.cr(0) > p.cl(1) && W1 < 55 && p.cw(0) < 6 && p.ch(0) < 6) return merge();
  // 11.
  if (p.gap(0) > p.gap(1) && p.gap(2) > p.gap(1) && p.known(1) && p.gap(2) > 5 && p.D(1) < D0 &&
      (R1 <= H1 / 8 || T1 <= H1 / 8) && is_hanzi(p.C(1)) && p.R(0) > 8) {
    if (is_hanzi(C0)) return merge();
    if (p.cw(0) < 8 && p.ch(0) < 8) {
      Candidates alone;
      st.classify_cells(p.i + 1, p.i + 1, alone);
      // Cell i+1 reads well by itself and beats the pair by more than 30, so cell i adds only
      // noise. Whether it is dropped depends on width: with run = 50 cell i+1 must be at least 40
      // wide to stand alone, otherwise the two still merge.
      if (is_level1(Code(alone)) && Dist(alone) < 90 && Dist(alone) < p.D(1) - 30) {
        if (5 * p.cw(1) >= 4 * run) return 1;  // cell i is a speck: nothing is emitted for it
        return merge();
      }
    }
  }
  // 12.
  if (is_hanzi(C0) && W1 < 30 && p.gap(1) <= 3 && p.gap(2) > 30 && p.i > 0 && p.i < 4 && p.known(1) &&
      is_hanzi(p.C(1)) && !p.mark(1) && p.gap(0) >= 8 && Abs(W1 - p.cw(-1)) <= 3)
    return merge();
  return 0;
}

}  // namespace zdv::charrec
