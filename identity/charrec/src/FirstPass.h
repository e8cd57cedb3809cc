// FirstPass.h - the first-pass driver: walks the cells of a line and asks the character
// rules, in a fixed order, which of them reads the next character.
//
//   FirstPassChain   the rules of the chain in their order (a missing rule is skipped)
//   FallbackStep     one step of a whole-line reading the driver may fall back on
//   DefaultChain     the chain of the recogniser
//   run_first_pass   the pass over n cells
//
// Notes
//  1. The first group of rules (single_cell_rules .. merge_pair) is asked for every cell; the
//     second group only for a cell not pre-marked as a letter or digit. The first rule that
//     answers 1 has read (or dropped) the cells.
//  2. Where no rule answers, the driver takes the step a fallback reading gives for the cell
//     (a span of cells starting there, or skipping it) when one is given; otherwise the cell's
//     own reading goes through the acceptance filters and is emitted alone.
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

struct FallbackStep {
  int span = -1;  // cells position..position+span read as one character; -1 skips the cell
  Candidates cand;
};

const FirstPassChain& DefaultChain();

// fallback: one entry per cell, or empty.
void run_first_pass(LineCellState& st, int n, int runMode, const FirstPassChain& chain,
                    const std::vector<FallbackStep>& fallback = {});

}  // namespace zdv::charrec
