// Single-cell rules: look-alike corrections of the single list, marks and specks that are no
// characters, and the contexts in which cell i is a character by itself.
#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

int single_cell_rules(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  Candidates& s = p.single();
  auto setFirst = [&](int c) {
    if (s.count == 0) s.count = 1;
    s.c[0].code = c;
  };
  const CharRecord* prev = p.prev();

  // 1. 工 against "1".
  if (p.C0() == kGong && p.C0b() == kOne &&
      ((p.markNotOne(1) && p.cw(0) < p.cw(1) - 5) || (p.prevNarrow() && p.cw(0) < p.prevWidth() - 5)))
    std::swap(s.c[0].code, s.c[1].code);
  // 2. A thin cell before a digit is "1", unless the two read as one character far better.
  if (p.markNotOne(1) && 2 * p.cw(0) <= p.cw(1) && p.C0() != kOne && !PairOutreadsPiece(p)) setFirst(kOne);
  // 3. A low dot between digits is a comma.
  if (p.emitted() > 3 && p.ch(0) <= 10 && p.ct(0) - p.prevTop() > 15 && p.gap(0) > 12 && p.gap(1) > 12 &&
      Abs(p.gap(1) - p.gap(0)) <= 5 && p.line() <= 3 && Abs(p.cb(0) - p.prevBottom()) <= 2) {
    const auto& chars = st.line_chars;
    const int k = p.emitted();
    const bool matches = Abs(p.ch(0) - p.ch(2)) <= 2 || Abs(p.ch(0) - p.ch(3)) <= 2 ||
                         Abs(p.ch(0) - chars[k - 2].height) <= 2 || Abs(p.ch(0) - chars[k - 3].height) <= 2;
    if (is_digit(p.prevCode()) && p.prevDist() < 60 && p.mark(1) && matches) {
      Candidates comma;
      comma.count = 10;
      comma.c[0] = {kComma, 10};
      for (int j = 1; j < 10; ++j) comma.c[j] = {0, 500};
      s = comma;
      return p.accept(s);
    }
  }
  // 4. A confident hanzi.
  if (is_hanzi(p.C0()) && p.D0() < 60) {
    if (p.gap(1) > 9) return p.accept(s);
    if (Abs(p.cw(0) - p.cw(1)) <= p.cw(0) / 10 && (3 * p.cw(0) >= 2 * p.ch(0) || p.i > 0)) return p.accept(s);
    if (p.R(0) <= 1 && p.D0() <= 50 && 5 * p.ch(0) <= 8 * p.cw(0)) return p.accept(s);
  }
  // 5. Marks after a narrow character.
  if (p.prevNarrow() && p.cw(0) <= 8 && p.ch(0) <= (2 * p.ch(1) + 2) / 3 + 1) {
    const bool touches = p.ct(0) == p.cb(1) || p.cr(0) - p.cl(1) >= 1;
    if (p.ch(0) < 4 && touches && p.gap(1) == 0) return 0;
    if (p.ct(0) - p.ct(1) > 6 && p.quickDigit(1) && p.ct(0) - p.prevTop() > 6 && p.cb(1) - p.cb(0) > 8 &&
        p.prevBottom() - p.cb(0) > 8)
      return 1;
    if (Abs(p.ct(1) - p.prevTop()) <= 2 && Abs(p.cw(1) - p.dw()) <= 3 && Abs(p.ch(1) - p.prevHeight()) <= 3) {
      if (p.ct(0) - p.ct(1) > 14 || p.cb(1) - p.cb(0) > 9) return 1;
      if (p.ct(0) - p.ct(1) > 4 && p.cb(1) - p.cb(0) > 5 && p.gap(1) < 3 && p.gap(0) < 3 && p.i > 0 && p.gap(-1) > 5)
        return 1;
    }
    if (p.ct(0) - p.ct(1) > 14 && p.ch(0) < 15 && Abs(p.ct(1) - p.prevTop()) <= 2) return 1;
    if (p.exists(2) && p.W(2) <= 6 && p.ch(0) <= 6 && p.ct(0) - p.prevTop() > 6) return 1;
    if (p.exists(1) && p.W(1) <= 4 && p.mark(2) && p.ct(0) - p.ct(2) > 7 && p.cb(2) - p.cb(0) > 8 && p.ct(0) - p.prevTop() > 6)
      return 1;
  }
  // 6. A mark after "1".
  if (p.prevIs(kOne) && p.cw(0) <= 6 && p.ch(0) <= 9 && p.markNotOne(1)) {
    if (p.ct(0) - p.ct(1) > 8 && p.ct(0) - p.prevTop() > 6 && p.cb(1) - p.cb(0) > 8 && p.prevBottom() - p.cb(0) > 8)
      return 1;
    if (Abs(p.ct(1) - p.prevTop()) <= 2 && Abs(p.ch(1) - p.prevHeight()) <= 3 &&
        (p.ct(0) - p.ct(1) > 15 || p.cb(1) - p.cb(0) > 15))
      return 1;
  }
  // 7. A tall stroke with a gap in it before a lower wide cell.
  if (p.rh() > 39 && p.C0() == kOne && p.ch(0) > 50 && p.dw() == 0 && p.cw(1) > 35 &&
      st.find_row_gap_up(p.i, p.i, p.cl(0), p.ct(0), p.cr(0), p.cb(0)) > 0 && p.ch(1) < p.ch(0) - 5)
    return 1;
  // 8. A poor "1" after "9" before a taller digit.
  if (p.prevIs(Digit(9)) && p.markNotOne(1) && p.gap(0) <= 1 && p.gap(1) == 0 && p.ch(1) - p.ch(0) > 9 &&
      p.ct(1) == p.prevTop() && p.ch(1) == p.prevHeight() && p.C0() == kOne && p.D0() > 180)
    return 1;
  // 9. Pieces after 年 or 月.
  if (p.prevIs(kNian) || p.prevIs(kYue)) {
    if (p.markNotOne(1) && p.cb(0) - p.cb(1) > 25 && p.cb(0) - p.prevBottom() > 25 && p.ct(0) - p.ct(1) > 15 &&
        p.D0() > 170 && p.ch(0) > 50)
      return 1;
    if (st.find_row_gap_up(p.i, p.i, p.cl(0), p.ct(0), p.cr(0), p.cb(0)) > 4 && p.mark(2) &&
        Abs(p.ct(1) - p.ct(2)) <= 1 && p.ct(0) - p.ct(1) > 10 && p.cw(1) > 4 && p.gap(2) > 10 && p.gap(1) < 5 &&
        p.exists(1) && p.W(1) < 20)
      return 1;
  }
  // 10. A "7" with a separate foot is "2".
  if (p.C0() == Digit(7) && p.ch(1) <= 4 && p.cw(1) >= 3 && p.cw(1) <= 5 && p.cb(1) == p.cb(0) &&
      p.cl(1) >= p.cl(0) && p.cl(1) <= p.cr(0)) {
    if (p.D0() > 80 && p.alnum(2) == '2' && p.exists(1) && p.cw(2) == p.W(1) && p.C0b() == Digit(2) && p.D0() < 90)
      setFirst(Digit(2));
    else if (p.prevHas(kNian, 2) && p.gap(0) > 15 && p.gap(2) > 15 && p.C0b() == Digit(2))
      setFirst(Digit(2));
  }
  // 11. Digits among digits (not a piece whose pair with the next cell reads far better).
  const int c0 = p.C0(), d0 = p.D0();
  if (c0 >= kFirstDigit && c0 <= kDash) {
    const bool sevenOk = p.alnum(1) != '7' || (p.line() != 3 && p.line() != 4) || 5 * p.ch(0) >= 3 * p.rh();
    if (d0 < 150 && p.quickDigitNotOne(1) && sevenOk && (p.cw(0) < p.dw() + 10 || d0 < 80 || p.cw(0) < 30) &&
        !PairOutreadsPiece(p))
      return p.accept(s);
    if (Abs(p.cw(0) - p.dw()) <= 3 && p.dw() >= 11 && d0 <= 90 && c0 != kOne) return p.accept(s);
    if (Abs(p.cw(0) - 20) <= 3 && p.ch(0) > 25 && p.ch(0) > p.rh() / 2 + 2 && c0 != kOne) {
      if (d0 < 90 && c0 != Digit(7)) return p.accept(s);
      if (c0 == Digit(7) && d0 < 80 &&
          (p.line() == 1 || p.line() == 2 || p.line() > 5 || 5 * p.ch(0) > 3 * p.rh()))
        return p.accept(s);
      if (p.prevNarrow() && Abs(p.cw(1) - p.run()) <= 1 && p.run() >= 40 && p.run() <= 80 && d0 < 120)
        return p.accept(s);
    }
    if (p.ch(1) <= 8 && p.cw(1) <= 6 && d0 < 120 && c0 != kOne && p.ct(1) - p.ct(0) > 10 && p.cb(0) - p.cb(1) > 10)
      return p.accept(s);
  }
  // 12. After a narrow character, a cell at its top before a lower cell.
  if (p.prevNarrow() && Abs(p.ct(0) - p.prevTop()) <= 3 && p.ct(1) - p.ct(0) > 7 && p.ch(1) > 15 && p.cw(1) > 10 &&
      p.cw(0) < 20 && d0 < 200)
    return p.accept(s);
  // 13. After 年 or 月.
  if (p.prevIs(kNian) || p.prevIs(kYue)) {
    if (d0 > 250 && is_narrow(c0)) return 0;
    if (d0 > 170 && p.cw(0) > 2 * p.prevWidth() && p.gap(1) < 16) return 0;
    if (p.gap(1) < 11) {
      const bool two = p.cw(1) >= 18 && p.cw(0) >= 15 && p.ct(1) - p.ct(0) >= 4 && p.cb(1) - p.cb(0) >= 6;
      const bool markBeside = p.mark(1) && p.gap(0) >= 21 && p.gap(2) >= 21 && Abs(p.ct(0) - p.ct(1)) <= 2;
      if (!two && !markBeside) return 0;
    }
    return p.accept(s);
  }
  // 14. Digit runs after a date word.
  if (p.emitted() >= 2 && is_digit(p.prevCode()) && d0 < 240 && Abs(p.ct(0) - p.prevTop()) <= 2 &&
      Abs(p.ch(0) - p.prevHeight()) <= 2) {
    if (p.ct(1) - p.ct(0) > 4 && p.cb(0) - p.cb(1) > 4 && (p.prevIs(kNian, 1) || p.prevIs(kYue, 1)))
      return p.accept(s);
    if (p.prevHas(kYue, 9, 1) && p.prevIs(Digit(3)) && p.ct(1) - p.ct(0) > 9 && c0 == kOne) return p.accept(s);
  }
  // 15. "1" after "3" before a lower cell.
  if (p.prevIs(Digit(3)) && c0 == kOne && d0 < 150 && p.ct(1) - p.ct(0) > 14) return p.accept(s);
  // 16. 年 or 月 after a digit.
  if ((c0 == kNian || c0 == kYue) && prev && !is_hanzi(p.prevCode()) && p.ch(1) >= 16) {
    if (p.cr(0) - p.cl(1) + 1 >= 3) {
      st.cell_left[p.i + 1] = p.cr(0) + 1;
      st.set_width(p.i + 1);
    }
    return p.accept(s);
  }
  // 17. Surnames standing apart.
  if ((c0 == kLiu || c0 == kZhang) && d0 < 130 && p.gap(1) > 20) return p.accept(s);
  // 18. "1" between digit columns.
  if (p.emitted() >= 2 && is_narrow(p.prevCode(1)) && c0 == kOne) {
    if (d0 <= 50 && p.ct(1) - p.ct(0) > 14 && p.ch(1) > 20 && p.cw(1) > 20 && Abs(p.prevBottom(1) - p.cb(0)) <= 1)
      return p.accept(s);
    if (p.cw(1) > 17 && p.ch(1) > 19 && p.ct(1) - p.ct(0) > 14 && Abs(p.ct(2) - p.ct(1)) <= 1 && p.gap(2) > 10 &&
        d0 < 200)
      return p.accept(s);
  }
  return 0;
}

int separated_cell_accept(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  if (p.cl(1) < p.cr(0) - 15 || !is_hanzi(p.C0()) || p.D0() >= 70) return 0;
  if (p.gap(1) > 5) return p.accept(p.single());
  if (p.known(1) && p.D(1) <= 150) return 0;
  if (p.D0() <= 65 || p.cl(1) > p.cr(0) - 3) return p.accept(p.single());
  return 0;
}

}  // namespace zdv::charrec
