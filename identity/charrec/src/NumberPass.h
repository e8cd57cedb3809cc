// NumberPass.h - the number-line pass: reads the identity-number line with the letter-and-digit
// classifier only, finds where the number starts and ends from the gaps between the cells,
// aligns each cell's rows with the digits read before it, and joins or cuts cells with five
// digit rules.
//
//   NumberRun               the run state the drivers and the digit rules share
//   run_number_pass         first-generation cards (after a first pass that looked like a number)
//   run_number_pass_kind2   second-generation cards (the pipeline knows the line is the number)
//   merge_three_digit ...   the digit rules, asked in this order; each answers 1 when it took
//                           the position (the position moved as for the first-pass rules), 0
//                           when it declined
//
// Notes
//  1. The caller has emptied line_chars and set second_pass. The run starts from the digit
//     widths and heights the first pass left (0 for a line read by this pass alone).
//  2. Cells m and after (the end of the number) are not read: their gaps read 255.
//  3. The learned digit templates (st.learned, when set) take every well-read digit.
#pragma once

#include "LineState.h"

namespace zdv::charrec {

struct NumberRun {
  bool kind2 = false;  // second-generation differences
  int m = 0;           // end of the number: cells from m on are not read
  int s = 0;           // first cell of the number
  Candidates result;   // cell R read alone
};

void run_number_pass(LineCellState& st, int n, int startColumn);
void run_number_pass_kind2(LineCellState& st, int n);

// n is the end of the number (the run's m).
int merge_three_digit(LineCellState& st, int& position, int n, NumberRun& run);
int merge_two_digit(LineCellState& st, int& position, int n, NumberRun& run);
int split_digit_a(LineCellState& st, int& position, int n, NumberRun& run);
int split_digit_b(LineCellState& st, int& position, int n, NumberRun& run);
int split_digit_c(LineCellState& st, int& position, int n, NumberRun& run);

}  // namespace zdv::charrec
