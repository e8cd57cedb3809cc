// LineState.h - the working state of one text line while its cells are read.
//
//   code classes       hanzi, level-1 hanzi, digit, narrow, one, digit-or-letter
//   SpanEntry          the union box of cells i..i+k and its distance to the run and typical width
//   LineCellState      cell tables, gaps, pre-marks, column margins, run measures, the span
//                      table and its list cache, the characters emitted so far, and the steps
//                      the drivers and the character rules share (classify, emit, measure)
//   CellRule           the signature of every rule of the first-pass chain
//
// Notes
//  1. Rows are label-image rows ("top" is the lowest row index, the band's first row is 1);
//     columns are label-image columns. Boxes are inclusive.
//  2. The cell tables hold kCellTableSize entries: the cells, the sentinel positions after the
//     last cell (the drivers copy the last cell's box there) and room for look-ahead.
//  3. Every position past the last cell starts cleared, pre-marks included, so nothing of an
//     earlier line is ever read.
//  4. A rule answers 1 when it emitted (or dropped) and has moved the position as it needs
//     (consume: +k; cut and revisit: -1 after moving cell_left; split in place: unchanged), 0
//     when it does not apply. The driver then goes on with position + 1.
//  5. The span list cache: measure_spans clears it; span_list(k) recognises cells i..i+k at most
//     once per position, so later rules at the same position reuse the first result.
//  6. span_list(0) is the single list the driver classified for cell i alone.
//  7. The emit steps stop at kMaxLineChars characters; a line never holds more.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "charrec/Classifier.h"
#include "charrec/CodeSpace.h"
#include "charrec/LineCells.h"
#include "charrec/Recogniser.h"
#include "Rules.h"

namespace zdv::charrec {

// Code classes of the character rules.
constexpr int kCodeZero = 6721;
constexpr int kCodeOne = 6722;
constexpr int kCodeX = 6751;
constexpr int kCodeY = 6752;
inline bool is_hanzi(int c) { return c >= 0 && c < 6721; }
inline bool is_level1(int c) { return c >= 0 && c < 3755; }
inline bool is_digit(int c) { return c >= 6721 && c <= 6730; }
inline bool is_narrow(int c) { return c == 6721 || (c >= 6723 && c <= 6755); }
inline bool is_one(int c) { return c == kCodeOne; }
inline bool is_digit_or_letter(int c) { return c >= 6721 && c <= 6755; }
inline int digit_code(int d) { return kCodeZero + d; }

// Entries past the cells: the drivers' sentinels and the rules' look-ahead.
constexpr int kCellTableSize = kMaxCells + kCellSentinels + 8;
constexpr int kMarginOffset = 3;      // col_low_margin[x + 3] holds column x
constexpr int kMarginTableSize = 1024;

struct SpanEntry {
  int top = 0, bottom = 0, width = 0, height = 0;
  int width_to_run = 0, width_to_typical = 0;
};

class LineCellState;

// Every rule of the first-pass chain: position is the driver's (advanced, stepped back or
// left as Note 4 says), n the number of cells the rule may look at.
using CellRule = int (*)(LineCellState& st, int& position, int n);

class LineCellState {
 public:
  // Takes the cells of a grouped label image (GroupCells) into the cell tables.
  LineCellState(LineLabels& labels, const Classifier& classifier);

  LineLabels& labels;
  const Classifier& classifier;

  // What the pipelines tell about the line.
  int line_index = 0;
  int last_line_index = 0;
  int lines_done = 0;        // card lines recognised before this one
  int line_height = 0;       // label-image rows (band rows + 2)
  bool address_tail = false;
  bool second_pass = false;  // the number-line pass is running
  bool bracket_flag = false;
  bool direct_pass = false;  // the second-generation pipeline reads this line image itself

  // Cell tables (Notes 2 and 3); n cells.
  int n = 0;
  std::vector<int> cell_top, cell_bottom, cell_left, cell_right, cell_height, cell_width;
  std::vector<int> cell_gap;
  std::vector<char> cell_alnum_char;  // pre-mark: '0'..'9' or a letter, 0 when none
  std::vector<int> cell_alnum_dist;
  void set_width(int i) { cell_width[i] = cell_right[i] - cell_left[i] + 1; }
  void set_height(int i) { cell_height[i] = cell_bottom[i] - cell_top[i] + 1; }
  // Copies the last cell's box into the `count` positions after it and computes every
  // cell's width and height.
  void fill_sentinels(int count);

  // Column margins of the last column_margins call, at index x + kMarginOffset.
  std::vector<int> col_low_margin, col_high_margin;
  int L(int x) const { return col_low_margin[x + kMarginOffset]; }
  int H(int x) const { return col_high_margin[x + kMarginOffset]; }

  // Run measures.
  int typical_width = 0;
  int run_width = 0, run_height = 0;
  int last_digit_width = 0, last_digit_height = 0, last_zero_width = 0;
  int row_gap_up = 0, row_gap_down = 0;  // remembered by the driver for the trim rule

  // The characters emitted so far.
  std::vector<CharRecord> line_chars;
  int line_char_count() const { return static_cast<int>(line_chars.size()); }
  // The last emitted character (back = 0) or the one before it (back = 1); null when none.
  const CharRecord* prev(int back = 0) const;

  // Learned digit templates of the field box; the reader keeps them across its lines. The
  // shape rules correct every classify_cells result and the number rules every
  // classify_cells_digit result while shape_rules is set.
  LearnedDigits* learned = nullptr;
  bool shape_rules = true;
  ShapeContext shape_context() const;

  // Span table and span list cache of the current position.
  int position = 0;
  std::array<SpanEntry, 6> span_table{};
  void measure_spans(int i, int n, int runWidth, int typicalWidth);
  Candidates& single_list() { return span_lists_[0]; }
  // Span list k (cells position..position+k, k = 0..4): recognised on first use.
  Candidates& span_list(int k);
  bool span_known(int k) const { return span_known_[k]; }
  void set_span_list(int k, const Candidates& list) {
    span_lists_[k] = list;
    span_known_[k] = true;
  }

  // Classification. window: label-image columns left..right, rows low..high.
  // When set, classify_cells answers through this instead of the classifier (the rule tests
  // script the lists their drawn cells read as); the shape rules are not applied then.
  std::function<int(int first, int last, const Box& window, Candidates& out)> classify_script;
  // The same for the letter-and-digit readings (classify_cells_digit and the quick pre-mark).
  std::function<int(int first, int last, const Box& window, int mode, Candidates& out)>
      classify_digit_script;
  ClassifyContext context() const;
  int classify_cells(int first, int last, const Box& window, Candidates& out,
                     Box* box = nullptr);
  // Over the union of the cells' current table boxes.
  int classify_cells(int first, int last, Candidates& out, Box* box = nullptr);
  int classify_cells_digit(int first, int last, const Box& window, int mode, Candidates& out,
                           Box* box = nullptr, Feature* feature = nullptr);
  // The quick pre-mark: the ASCII character of the best letter or digit below 90, else 0.
  char classify_cells_alnum(int first, int last, const Box& window, int mode,
                            Candidates* out = nullptr, int* dist = nullptr);
  Box cell_box(int first, int last) const;  // union of the table boxes of cells first..last

  // Line measures shared by the rules.
  void estimate_typical_width(int n);
  int line_skip_check(int n, int enabled) const;
  void emit_char_span(int first, int last, const Candidates& list);
  void emit_char_rect(int left, int top, int right, int bottom, const Candidates& list);
  void emit_alnum_cell(int first, int last, int left, int top, int right, int bottom);
  int flat_top_cut(int x) const;
  int refine_cut(int x) const;

  // Column margins and the scans over them (columns; results as each says).
  void column_margins(int left, int low, int right, int high);
  int high_margin_dip(int i, int end) const;  // offset from i, 0 when none
  int low_margin_dip(int i, int end) const;   // offset from i, 0 when none
  int low_margin_peak(int i, int n, bool firstOnTies = false) const;   // offset, 0 when none
  int high_margin_peak(int i, int n, bool firstOnTies = false) const;  // offset, 0 when none
  int low_margin_rise(int i, int n) const;               // column; n - 2 when none
  int find_high_margin_step(int i, int n, int height) const;  // column; i when none
  int find_low_margin_drop(int i, int n) const;          // column; i when none
  // Sum of the blank rows above and below the ink of `cell` per column x0..x1;
  // offset of the cut from x0, 0 when none.
  int find_cut_column(int x0, int y0, int x1, int y1, int cell) const;
  // Offset of the first empty row inside the ink of labels first+1..last+1, 0 when none.
  int find_row_gap_up(int first, int last, int left, int low, int right, int high) const;
  int find_row_gap_down(int first, int last, int left, int low, int right, int high) const;
  int count_full_columns(int cell) const;
  int last_tall_cell_right(int n) const;

 private:
  void record(const Box& box, const Candidates& list);
  std::array<Candidates, 5> span_lists_{};
  std::array<bool, 5> span_known_{};
};

int index_of_max(const int16_t* v, int n);
bool contains_int(const int32_t* v, int value, int n);
// Whether code is among the first m codes of a list.
bool among_first(const Candidates& list, int code, int m);

}  // namespace zdv::charrec
