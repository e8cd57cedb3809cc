// Trim and re-recognition rules: a poorly read cell is trimmed of stray rows, cut of a digit
// tail or re-read in a smaller box, and emitted with the better list.
#include "RulesCommon.h"

namespace zdv::charrec {

using namespace rules;
using namespace code;

int trim_rules(LineCellState& st, int& position, int n) {
  Pos p(st, position, n);
  const int x0 = p.cl(0), top = p.ct(0), right = p.cr(0), bottom = p.cb(0);
  const int w = p.cw(0), h = p.ch(0);
  const int a = st.row_gap_up, b = st.row_gap_down;

  // 1. 五 re-read inside one row less on each side may be 玉.
  if (p.C0() == kWu && p.D0() > 100 && p.line() <= 1) {
    const Candidates l = p.recognise(0, 0, {x0, top + 1, right, bottom - 1});
    if (Code(l) == kYu2 && Dist(l) < 100 && Dist(l) < p.D0() - 20) p.single() = l;
  }
  const int d0 = p.D0();
  // 2. The head of a wide cell on an address line, one run width.
  if (d0 > 100 && p.line() > 3 && st.direct_pass && p.run() < w && w < p.run() + 10) {
    const Rect r{x0, top, x0 + p.run() + 1, bottom};
    const Candidates l = p.recognise(0, 0, r);
    if (Code(l) >= 0 && Code(l) < 6720 && Dist(l) < 50) return p.emit_rect(r, l);
  }
  // 3. Two rows off the top on the name line.
  if (d0 > 80 && p.line() == 0 && st.direct_pass && p.ch(1) > 29 && p.ct(1) - top > 5) {
    const Rect r{x0, top + 2, right, bottom};
    const Candidates l = p.recognise(0, 0, r);
    if (Code(l) >= 0 && Code(l) < 6720 && Dist(l) < 50) return p.emit_rect(r, l);
  }
  // 4.
  if (d0 < 130) return 0;
  // 5. A hanzi with a "2" as its tail.
  const int g = x0 + st.low_margin_peak(x0, right + 1, false);
  if (Abs(g - x0 + 1 - p.run()) <= 3 && Abs(right - g + 1 - p.dw()) <= 2) {
    const Candidates l = p.recognise(0, 0, {x0, top, g, bottom});
    const Candidates r = p.recognise(0, 0, {g + 1, top, right, bottom});
    if (is_level1(Code(l)) && Dist(l) < 120 && Code(r) == Digit(2) && Dist(r) < 60) {
      p.emit_rect({x0, top, g, bottom}, l);
      p.emit_rect({g, top, right, bottom}, r);
      return 1;
    }
  }
  // 6. A tall cell with a gap under a stray piece at its top.
  int f = -1;
  if (p.line() <= 1 && p.emitted() <= 3 && h >= 50 && 4 * h >= 5 * w) {
    f = st.find_row_gap_up(p.i, p.i, x0, top, right, bottom);
    if (f >= 5 && h - f > 44 && h / 5 >= f) {
      const Rect r{x0, top + f, right, bottom};
      const Candidates l = p.recognise(0, 0, r);
      if (is_level1(Code(l)) && Dist(l) < 90) return p.emit_rect(r, l);
    }
  }
  // 7. The head without its short tail on the name line; emitted at full width.
  if (p.line() == 0 && p.emitted() <= 2 && right - g <= 10 && w >= 45) {
    const Candidates l = p.recognise(0, 0, {x0, top, g, bottom});
    if (is_level1(Code(l)) && Dist(l) < 70 && Dist(l) < d0 - 40)
      return p.emit_rect({x0, top + (f > 0 ? f : 0), right, bottom}, l), 1;
  }
  // 8. 宽 with a stray row under its right part.
  if (d0 > 130 && h > 40 && p.line() <= 1) {
    const int down = st.find_row_gap_down(p.i, p.i, g + 1, top, right, bottom);
    if (down >= 1 && down <= 4) {
      const Candidates l = p.recognise(0, 0, {x0, top, right, bottom - 3});
      if (Code(l) == kKuan && Dist(l) <= 109) return p.accept(l);
    }
  }
  // 9. A cell reaching far below the previous character late on a long line.
  if (p.emitted() >= 11 && p.prevHeight() >= 31 && bottom - p.prevBottom() >= 11) {
    const Rect r{x0, top, right, p.prevBottom() - 1};
    const Candidates l = p.recognise(0, 0, r);
    if (is_hanzi(Code(l)) && Dist(l) < d0 - 50) return p.emit_rect(r, l);
  }
  // 10.
  if (d0 <= 149) return 0;
  // 11. Below the driver's top gap.
  if (a > 0 && a <= 8) {
    const Rect r{x0, top + a, right, bottom};
    const Candidates l = p.recognise(0, 0, r);
    if (Dist(l) < d0 - 60 || (is_narrow(Code(l)) && Dist(l) < d0 - 30)) return p.emit_rect(r, l);
  }
  // 12. Above the driver's bottom gap.
  if (b >= 1 && b < h / 4) {
    const Rect r{x0, top, right, bottom - b};
    const Candidates l = p.recognise(0, 0, r);
    if (Dist(l) <= d0 - 36 && is_narrow(Code(l)) && is_narrow(p.C0())) return p.emit_rect(r, l);
  }
  // 13. A leading "2" on the first cell of a late line.
  if (p.i == 0 && p.line() > 4 && p.line() == st.last_line_index - 1 && w >= 2 * h) {
    const int c = x0 + w / 4;
    const Rect r{x0, top, c, bottom};
    const Candidates l = p.recognise(0, 0, r);
    if (Code(l) == Digit(2) && Dist(l) <= 95) return p.cut_and_revisit(r, l, c);
  }
  // 14. A poor "4" or "0" read in a box two rows smaller on each side.
  if ((p.C0() == Digit(4) || p.C0() == Digit(0)) && d0 >= 151) {
    const Candidates l = p.recognise(0, 0, {x0, top + 2, right, bottom - 2});
    if (is_hanzi(Code(l)) && Dist(l) < d0 - 30) return p.accept(l);
  }
  return 0;
}

}  // namespace zdv::charrec
