// The first-pass driver.
#include "FirstPass.h"

#include <algorithm>
#include <cstdlib>

namespace zdv::charrec {
namespace {

// Reads one text line in a single walk over its cells. Each cell first meets geometric tests that
// can end the line or drop the cell; it is then classified alone, offered to the chain of rules in
// order, and otherwise filtered and emitted. The shared state lives in LineCellState: the box
// arrays, the candidate list of the cell and the characters read so far, on which the tests for
// later cells depend. A return keeps the characters already read, except where line_chars is
// cleared first.
constexpr int kCodeYi = 3222;  // 一

int Ask(CellRule rule, LineCellState& st, int& R, int n) { return rule ? rule(st, R, n) : 0; }

bool QuickDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const FirstPassChain& DefaultChain() {
  // The initialiser is positional and the fields share one type, so a rule in the wrong place
  // still compiles; the order here has to match the struct.
  static const FirstPassChain chain{
      single_cell_rules, merge_five_six,   merge_four,       merge_three, merge_pair,
      separated_cell_accept, merge_pair_late, split_first_char, recut_pair,  split_digits,
      split_dates,       merge_pair_last,  trim_rules,       seven_one_cut};
  return chain;
}

void run_first_pass(LineCellState& st, int n, int runMode, const FirstPassChain& chain,
                    const std::vector<JoinStep>& joins) {
  if (n <= 0) return;
  n = std::min(n, kMaxCells);
  st.fill_sentinels(kCellSentinels);
  auto& top = st.cell_top;
  auto& bottom = st.cell_bottom;
  auto& left = st.cell_left;
  auto& right = st.cell_right;
  auto& height = st.cell_height;
  auto& width = st.cell_width;
  auto& gap = st.cell_gap;
  const int line = st.line_index;

  // A line of one cell.
  if (n == 1) {
    // Below 200 wide, a lone cell is read when it is at least three times as wide as high, when it
    // is nearly square and at least 30 wide, or when address_tail or lateLine lets it through. A
    // cell 34 wide and 40 high passes with a difference of 6; one 12 by 40 needs address_tail.
    const int w = width[0], h = height[0];
    if (w >= 200) return;
    const bool lateLine = (line == 4 || line == 5) && line == st.last_line_index - 2 &&
                          2 * w >= 3 * h;
    if (w < 3 * h && !st.address_tail && (std::abs(w - h) > 10 || w < 30) && !lateLine) return;
  }
  gap[0] = left[0];
  // right is inclusive: a cell ending at 20 and the next starting at 25 leave columns 21 to 24, a
  // gap of 4. Touching or overlapping cells give 0.
  for (int i = 1; i < n; ++i) gap[i] = std::max(0, left[i] - right[i - 1] - 1);
  for (int k = 0; k < 3; ++k) gap[n + k] = 255;

  if (st.line_skip_check(n, runMode)) return;
  st.estimate_typical_width(n);
  st.run_width = st.typical_width;
  st.run_height = st.line_height - 2;
  st.last_digit_width = st.last_digit_height = st.last_zero_width = 0;

  for (int R = 0; R < n; ++R) {
    // Copies from before classification, which may tighten the arrays; the filters at the end
    // therefore read the box again as hh, tt, bb and ww.
    const int w = width[R], h = height[R], t = top[R], b = bottom[R], l = left[R], r = right[R];
    const int w1 = width[R + 1], h1 = height[R + 1], t1 = top[R + 1], b1 = bottom[R + 1];
    const int w2 = width[R + 2], b2 = bottom[R + 2], w3 = width[R + 3];
    const int g = gap[R], g1 = gap[R + 1], g2 = gap[R + 2];
    const int RW = st.run_width, RH = st.run_height;
    const int LDW = st.last_digit_width, LDH = st.last_digit_height;
    const int cnt = st.line_char_count();
    const CharRecord* P = st.prev();
    const CharRecord* P2 = st.prev(1);

    // a. Limits of the line.
    if (w > 400) {
      st.line_chars.clear();
      return;
    }
    if (cnt > 100) return;

    // b. Huge cells and thin first cells.
    if (w >= 101 && h >= 81 && h >= 2 * RH - 3 && RH >= 31) continue;
    st.measure_spans(R, n, RW, st.typical_width);
    const SpanEntry& S1 = st.span_table[1];
    if (R == 0 && w < 9 &&
        ((h > h1 + 15 && h1 >= 31) ||
         (g1 >= 26 && w <= 4 && h1 >= 11 && !QuickDigit(st.cell_alnum_char[1]) &&
          !QuickDigit(st.cell_alnum_char[2]))))
      continue;

    // c. End of the line: what was read so far stays.
    if (P && line == 0 && cnt > 4 && R > 5 && g > 150 && t - P->row > 30 && P2 &&
        P->column - (P2->column + P2->width) < 70)
      return;
    // Blank columns since the last character read, whereas g counts from the previous cell even if
    // that cell was dropped.
    const int D = P ? l - P->column - P->width : 0;
    const bool prevGapKnown = P && P2;
    const int prevGap = prevGapKnown ? P->column - (P2->column + P2->width) : 0;
    if (R == n - 1 && cnt > 0) {
      // Rows by which the cell ends above the foot of the previous character. With that character
      // at row 10, 30 high, and b at 15, E is 25: enough to end the line if the cell is also under
      // 12 wide, starts past column 500 and follows a gap over 80.
      const int E = P->height - b + P->row;
      if ((D > 150 && l > 500 && prevGapKnown && prevGap < 150) ||
          (line > 2 && cnt > 1 && D > 200 && prevGapKnown && prevGap < 20) ||
          (g > 20 && w < 8) || (g > 15 && w < 6 && 5 * h <= 3 * P->height) ||
          (R > 0 && g > 120 && 2 * h <= height[R - 1] && line > 3) ||
          (line == 3 && h >= P->height + 5 && h > 40 && is_level1(P->code()) && w < 7 &&
           l > 680) ||
          (g > 50 && l > 650) || (E > 20 && w < 12 && g > 80 && l > 500) ||
          (line == 0 && E > 20 && P->row - t > 10 && l > 450 && g > 40) || E > 40 ||
          (w < 13 && h < 14 && g > 10) ||
          (3 * w < h && RH > 40 && (h > RH + 20 || (h > RH + 10 && g > 80))) ||
          (r >= st.labels.stride - 3 && w < 8 && g > 10))
        return;
    }
    if (R == n - 2 && cnt > 0) {
      if (D > 24 && w1 < 5 && (w < 7 || (g1 > 100 && h < RH / 2 && h < 18 && w < 15 && LDH > 35)))
        return;
      if (D > 24 && w < 5 && h1 < 7 && g > 90 && g1 > 15) return;
      if (D > 60 && t - P->row > 24 && g1 > 59) return;
      const int F = P->height - b + P->row;
      if (!(F < 40 && (F < 25 || S1.height >= RH - 10 || D < 50 || S1.width >= RW - 8))) continue;
      if (F > 30 && S1.height < 18 && S1.width < RW - 20 && line > 2) return;
      if ((g1 >= 31 && h < RH / 2 && g >= 121 && t - P->row >= 21) ||
          (h > RH + 25 && b - P->height - P->row >= 21 && w1 <= 5))
        continue;
      if (D > 100) {
        if (S1.height < RH - 20 && S1.top - P->row > 25) return;
        if (w + w1 < RW / 3 && S1.top - P->row > 25) return;
        if (S1.width < P->width / 2 && S1.width < 20 && std::abs(S1.top - P->row) > 13 && w < 8 &&
            w1 < 8)
          return;
        if (w1 < 18 && b < t1 - 5 && w < 6 && F > 20) return;
      }
    }
    if (R > 14 && r > 650 && g > 50 &&
        ((P && h > 50 && w < 7 && LDH < 46 && P->row - t > 15) ||
         (h < 20 && g1 > 50 && w1 < 6 && w2 < 6 && w3 < 6 && R >= n - 4 && LDW == 0)))
      return;
    if (g > 50 && w > 100 && w < 130 && h >= st.line_height - 3 && RH < st.line_height - 10) {
      // n - R - 1 cells follow, so one of them may be of normal height. With R at 5 and n at 11,
      // four low cells out of five end the line.
      int low = 0;
      for (int j = R + 1; j < n; ++j)
        low += height[j] < 15 || (RH > 35 && height[j] < 22 && top[j] < 6);
      if (low >= n - R - 2 && low > 3) return;
    }
    if (R >= n - 3 && cnt > 4 && g > 179 && line == 4 && line == st.last_line_index - 2) return;

    // d. Row gaps for the trim rule.
    st.row_gap_up = st.row_gap_down = 0;
    // The upward search needs a cell starting more than 5 rows above the previous character, the
    // downward one a cell hanging more than 8 rows below both neighbours. Otherwise the zeros
    // stand, so trim_rules does not act on gaps from an earlier cell.
    if (R > 0 && P && P->height > 20 && P->row - t > 5)
      st.row_gap_up = st.find_row_gap_up(R, R, l, t, r, b);
    if (R > 0 && height[R - 1] > 24 && b > bottom[R - 1] + 8 && b > b1 + 8)
      st.row_gap_down = st.find_row_gap_down(R, R, l, t, r, b);

    // e. Tiny cells.
    if (w <= 2 && h <= 2) continue;
    if (w < 7 && w1 < 7 && P) {
      const bool apart = b + 3 < t1 || t > b1 + 3;
      if (h < 9 && h1 < 7 && apart && S1.width < 16 && g2 > 20 &&
          P->row + P->height - S1.bottom > 30)
        continue;
      if (g > 180 && w2 < 7 && R >= n - 4 && cnt > 10 && line < 4) return;
    }

    // f, g. Read the cell alone, then the chain.
    st.bracket_flag = R > 0 && g1 >= 5 && w <= 19 && g >= 5;
    Candidates result;
    Box box;
    // bracket_flag is raised for this one call and lowered right after, so that it does not reach
    // what the chain rules do next.
    const int got = st.classify_cells(R, R, st.cell_box(R, R), result, &box);
    st.bracket_flag = false;
    if (got == -1) continue;
    if (!box.Empty()) {
      // Only the rows and the width are tightened; left and right keep the cell's own bounds, so
      // width can differ from right - left + 1.
      top[R] = box.low, bottom[R] = box.high;
      height[R] = box.high - box.low + 1, width[R] = box.right - box.left + 1;
    }
    st.set_span_list(0, result);

    const int start = R;
    if (Ask(chain.single_cell_rules, st, R, n) || Ask(chain.merge_five_six, st, R, n) ||
        Ask(chain.merge_four, st, R, n) || Ask(chain.merge_three, st, R, n) ||
        Ask(chain.merge_pair, st, R, n))
      continue;
    const char mark = st.cell_alnum_char[R];
    const int c = st.single_list().code(0);
    const bool overlapsNext = R + 1 < n && right[R] >= left[R + 1];
    // With LDH at 30 a cell 26 high or lower loses its mark, and so does a '1' whose columns reach
    // into the next cell; both then go through the second group of rules.
    const bool marked = !(mark == 0 || height[R] <= LDH - 4 || (mark == '1' && overlapsNext));
    if (!marked) {
      if (Ask(chain.separated_cell_accept, st, R, n) || Ask(chain.merge_pair_late, st, R, n) ||
          Ask(chain.split_first_char, st, R, n) || Ask(chain.recut_pair, st, R, n) ||
          Ask(chain.split_digits, st, R, n) || Ask(chain.split_dates, st, R, n) ||
          Ask(chain.merge_pair_last, st, R, n) || Ask(chain.trim_rules, st, R, n))
        continue;
    }
    // A narrow piece the whole-line reading joins with the cells after it.
    if (!marked && start < static_cast<int>(joins.size()) &&
        4 * width[R] < 3 * st.run_height) {
      const JoinStep& join = joins[start];
      // A span of 0 means no join at this cell. After a join R stands on its last cell, and the
      // loop's ++R moves past it.
      if (join.span > 0 && R + join.span < n) {
        st.emit_char_span(R, R + join.span, join.cand);
        R += join.span;
        continue;
      }
    }

    // h. Acceptance filters.
    Candidates& list = st.single_list();
    const int hh = height[R], tt = top[R], bb = bottom[R], ww = width[R];
    const int d0 = list.best();
    bool toYi = false;
    if (is_digit_or_letter(c) && P && is_digit_or_letter(P->code())) {
      const int pBottom = P->row + P->height;
      if (std::abs(tt - P->row) < 4 && R + 2 < n && (g < 20 || g1 < 30) && pBottom - bb > 15 &&
          std::abs(pBottom - b2) < 4)
        continue;
      if (tt - t1 > 4 && b1 - bb > 4 && ww < 6 && d0 > 150 && std::abs(t1 - P->row) < 2 &&
          std::abs(h1 - P->height) < 2)
        continue;
      if (hh < 7 && ww >= std::max(2 * hh, 10) && tt - P->row >= 10 && pBottom - bb >= 10) {
        // A flat mark about halfway up the letter or digit before it, say 5 high and 12 wide, at
        // least 10 rows from its top and foot. CorrectLineCodes later turns 一 into a dash when a
        // code above kFirstDigit follows.
        list.c[0].code = kCodeYi;
        toYi = true;
      }
    }
    if (!toYi && is_one(list.code(0)) && d0 > 100) {
      if (5 * hh <= 3 * h1 && hh < 22 && d0 > 150 &&
          ((b1 - bb > 10 && tt - t1 > 3 && (g < 70 || g1 < 70 || R > n - 2)) ||
           (R > 0 && b1 - bb > 40 && t1 - tt > 10 && bottom[R - 1] - bb > 30) ||
           ((g < 70 || g1 < 70) && tt - t1 > 20 && hh < 16)))
        continue;
      if (P && hh >= RH + 15 && ww < 9 && RH > 40 && LDH < 40 && d0 > 170 &&
          bb - P->row - P->height > 15)
        continue;
      if (hh > 70) continue;
    }
    if (P && is_hanzi(P->code()) && RW > 25 && P->row + P->height - b2 > 30 &&
        ((hh < 15 && RW > 30) || (line == 0 && 5 * hh < 2 * P->height && tt <= P->row - 4)))
      continue;
    const int c0 = list.code(0);
    if (hh > RH + 20 && RH > 30 && ww < 18 && c0 >= 6722 && c0 <= 6753 && d0 > 150) continue;
    if (bb < st.line_height - 50 && RH > 30 && hh < 15) continue;

    if (marked) {
      // A marked cell that reads as 6 or 9 goes out with its candidate list. A doubtful 7 with 一
      // as second choice is first offered to seven_one_cut, and what remains is emitted from its
      // box instead of the list.
      if (c0 == digit_code(6) || c0 == digit_code(9)) {
        st.emit_char_span(R, R, list);
        continue;
      }
      if (c0 == digit_code(7) && d0 > 80 && list.code(1) == kCodeYi &&
          Ask(chain.seven_one_cut, st, R, n))
        continue;
      st.emit_alnum_cell(R, R, left[R], top[R], right[R], bottom[R]);
      continue;
    }
    st.emit_char_span(R, R, list);
  }
}

}  // namespace zdv::charrec
