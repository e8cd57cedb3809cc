// FirstPass.h - the first-pass driver: walks the cells of a line and asks the character
// rules, in a fixed order, which of them reads the next character.
//
//   FirstPassChain   the rules of the chain in their order (a missing rule is skipped)
//   JoinStep         a join of cells that the whole-line reading makes at a cell
//   DefaultChain     the chain of the recogniser
//   run_first_pass   the pass over n cells
//
// Notes
//  1. The first group of rules (single_cell_rules .. merge_pair) is asked for every cell; the
//     second group only for a cell not pre-marked as a letter or digit. The first rule that
//     answers 1 has read (or dropped) the cells.
//  2. Where no rule answers, the cell's own reading goes through the acceptance filters and is
//     emitted alone, or dropped. Only a narrow piece (not pre-marked as a letter or digit, less
//     than three quarters of the run height wide) that the whole-line reading joins with the
//     cells after it is emitted as that joined character instead: the strokes of a character
//     that falls apart into thin pieces (川, 州, 别) would otherwise each become a "1".
//  3. A thin last cell that stands apart and touches the window's right edge is the edge of
//     something beyond the field (a photo's frame), not a character: the line ends before it.
#pragma once

#include <vector>

#include "LineState.h"

namespace zdv::charrec {

struct FirstPassChain {
  CellRule single_cell_rules = nullptr;
  CellRule merge_five_six = nullptr;
  CellRule merge_four = nullptr;
  CellRule merge_three = nullptr;
  CellRule merge_pair = nullptr;
  CellRule separated_cell_accept = nullptr;
  CellRule merge_pair_late = nullptr;
  CellRule split_first_char = nullptr;
  CellRule recut_pair = nullptr;
  CellRule split_digits = nullptr;
  CellRule split_dates = nullptr;
  CellRule merge_pair_last = nullptr;
  CellRule trim_rules = nullptr;  // reads st.row_gap_up and st.row_gap_down
  CellRule seven_one_cut = nullptr;
};

struct JoinStep {
  int span = 0;  // k > 0: cells position..position+k read as one character with cand
  Candidates cand;
};

const FirstPassChain& DefaultChain();

// joins: one entry per cell, or empty.
void run_first_pass(LineCellState& st, int n, int runMode, const FirstPassChain& chain,
                    const std::vector<JoinStep>& joins = {});

}  // namespace zdv::charrec
