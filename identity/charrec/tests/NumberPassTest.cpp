// The number-line pass on drawn lines whose letter-and-digit readings are scripted.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RuleLine.h"
#include "NumberPass.h"

using namespace charrec_test;

namespace {

int Code(char c) {
  if (c >= '0' && c <= '9') return digit_code(c - '0');
  if (c == 'X') return kCodeX;
  if (c == 'Y') return kCodeY;
  return 100;  // a Chinese character
}

// Cells of the given gaps and widths (the first gap is the left margin), rows 4..33; every
// window reads as what the script says for its left column (the whole cell when not given),
// at the given distance.
struct NumberLine {
  RuleLine line;
  std::vector<char> reads;
  std::map<int, std::pair<char, int>> byLeft;  // window left column -> reading
  int dist = 30;
  NumberLine(std::initializer_list<std::pair<int, int>> gapWidth, const std::string& text,
             int width = 800)
      : line(width, 38), reads(text.begin(), text.end()) {
    int x = 0;
    for (auto [gap, w] : gapWidth) {
      x += gap;
      line.Box(x + 1, 4, x + w, 33);
      x += w;
    }
  }
  LineCellState& Build(int digitWidth, int digitHeight = 30) {
    LineCellState& st = line.Build();
    st.last_digit_width = digitWidth;
    st.last_digit_height = digitHeight;
    st.second_pass = true;
    st.classify_digit_script = [this, &st](int first, int, const zdv::charrec::Box& w, int,
                                          Candidates& out) {
      auto it = byLeft.find(w.left);
      const auto [c, d] = it != byLeft.end() ? it->second
                                             : std::pair<char, int>{reads[size_t(first)], dist};
      out = Read({{Code(c), d}, {Code('8'), d + 40}});
      (void)st;
      return 1;
    };
    return st;
  }
  std::string Text(const LineCellState& st) const {
    std::string s;
    for (const CharRecord& r : st.line_chars) {
      const int c = r.code();
      s += c == kCodeOne ? '1' : is_digit(c) ? char('0' + c - kCodeZero) : c == kCodeX ? 'X'
           : c == kCodeY ? 'Y' : '?';
    }
    return s;
  }
};

// n cells 18 wide with gaps of 6.
std::vector<std::pair<int, int>> Digits(int n, int firstGap = 4) {
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < n; ++i) cells.push_back({i == 0 ? firstGap : 6, 18});
  return cells;
}

NumberLine Line(const std::vector<std::pair<int, int>>& cells, const std::string& text) {
  NumberLine line({}, text);
  int x = 0;
  for (auto [gap, w] : cells) {
    x += gap;
    line.line.Box(x + 1, 4, x + w, 33);
    x += w;
  }
  return line;
}

}  // namespace

TEST(NumberPass, ShortLinesYieldNothing) {
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> cells;
    size_t chars;
  } cases[] = {
      {"three cells", {{4, 18}, {6, 18}, {6, 18}}, 0},
      {"four cells over 99 columns", {{4, 18}, {9, 18}, {9, 18}, {10, 18}}, 0},
      {"four cells over 100 columns", {{4, 18}, {9, 18}, {9, 18}, {11, 18}}, 4},
  };
  for (const auto& c : cases) {
    NumberLine line = Line(c.cells, "1234");
    LineCellState& st = line.Build(18);
    run_number_pass(st, st.n, 0);
    EXPECT_EQ(st.line_chars.size(), c.chars) << c.what;
  }
}

TEST(NumberPass, TheNumberStartsAfterALabelPieceButNotAfterANarrowFirstDigit) {
  // 18 digits whose first gap is wide (a narrow "1" first): all 18 are the number. The same
  // after a piece that is no digit: the number starts after it.
  std::vector<std::pair<int, int>> digits = Digits(18);
  digits[1].first = 16;
  NumberLine whole = Line(digits, "110101199001011234");
  LineCellState& st = whole.Build(18);
  run_number_pass(st, st.n, 0);
  EXPECT_EQ(whole.Text(st), "110101199001011234");

  std::vector<std::pair<int, int>> labelled = Digits(18);
  labelled.insert(labelled.begin(), {4, 18});
  labelled[1].first = 16;
  NumberLine after = Line(labelled, "?110101199001011234");
  LineCellState& st2 = after.Build(18);
  after.byLeft[st2.cell_left[0]] = {'?', 300};  // the label piece reads as no digit
  run_number_pass(st2, st2.n, 0);
  EXPECT_EQ(after.Text(st2), "110101199001011234");
}

TEST(NumberPass, TwoOnesAtTheDigitPitchStartNoNumber) {
  // Fixed-pitch digits 27 columns apart, centre to centre: a "1" is 11 wide, the others 19, so
  // two 1s stand 16 columns apart. The last character reads as no digit, so the line is not
  // taken whole; the number still starts at its first digit, not after the first "11".
  const std::string number = "12011319941104184X";
  std::vector<std::pair<int, int>> cells;
  int right = 0;
  for (size_t i = 0; i < number.size(); ++i) {
    const int w = number[i] == '1' ? 11 : 19;
    const int left = 6 + 27 * int(i) + (19 - w) / 2;
    cells.push_back({left - right, w});
    right = left + w;
  }
  NumberLine line = Line(cells, number);
  LineCellState& st = line.Build(19);
  line.byLeft[st.cell_left[17]] = {'?', 300};
  run_number_pass(st, st.n, 0);
  EXPECT_EQ(line.Text(st).substr(0, 17), number.substr(0, 17));
}

TEST(NumberPass, TouchingCellsBeforeAGapAreOneDigit) {
  // Cells 2 and 3 touch (an upper and a lower piece, no blank column between them) and are
  // followed by a gap of 6: one digit, even when the pair reads "1".
  NumberLine line = Line({{4, 18}, {6, 18}}, "121134");
  line.line.Box(51, 4, 58, 18).Box(59, 20, 66, 33);
  line.line.Box(73, 4, 90, 33).Box(97, 4, 114, 33);
  LineCellState& st = line.Build(18);
  ASSERT_EQ(st.n, 6);
  ASSERT_EQ(st.cell_left[3], st.cell_right[2] + 1);
  st.classify_digit_script = [&, inner = st.classify_digit_script](
                                 int first, int last, const zdv::charrec::Box& win, int mode,
                                 Candidates& out) {
    if (first == 2 && last == 2) {  // the upper piece alone reads poorly
      out = Read({{Code('7'), 150}});
      return 1;
    }
    return inner(first, last, win, mode, out);
  };
  run_number_pass(st, st.n, 0);
  ASSERT_EQ(st.line_chars.size(), 5u);
  EXPECT_EQ(line.Text(st), "12134");
  EXPECT_EQ(st.line_chars[2].column, st.cell_left[2]);
  EXPECT_EQ(st.line_chars[2].width, st.cell_right[3] - st.cell_left[2] + 1);
}

TEST(NumberPass, AWideCellIsCutAtItsMiddleOnlyUpToSixtyColumns) {
  for (int w : {40, 60}) {
    NumberLine line = Line({{4, 18}, {6, 18}, {6, 18}, {6, 18}, {6, w}, {6, 18}}, "123456");
    LineCellState& st = line.Build(20);
    const int l = st.cell_left[4], r = st.cell_right[4];
    line.byLeft[l] = {'8', 300};                  // the whole cell
    line.byLeft[(l + r) / 2 + 1] = {'6', 30};     // its right half
    st.classify_digit_script = [&, inner = st.classify_digit_script](
                                   int first, int last, const zdv::charrec::Box& win, int mode,
                                   Candidates& out) {
      if (first == 4 && win.left == l && win.right < r) {  // the left half
        out = Read({{Code('5'), 30}});
        return 1;
      }
      return inner(first, last, win, mode, out);
    };
    run_number_pass(st, st.n, 0);
    EXPECT_EQ(line.Text(st), w == 40 ? "1234566" : "123486") << w;
  }
}

TEST(NumberPass, AOneLostInAWideGapIsPutBack) {
  // Fourteen digits with a gap of 45 before the tenth: a "1" is read 15 to 25 columns left of it.
  std::vector<std::pair<int, int>> cells = Digits(14);
  cells[9].first = 45;
  NumberLine line = Line(cells, "12345678901234");
  LineCellState& st = line.Build(18);
  run_number_pass(st, st.n, 0);
  EXPECT_EQ(line.Text(st), "123456789101234");
  ASSERT_EQ(st.line_chars.size(), 15u);
  EXPECT_EQ(st.line_chars[9].column, st.cell_left[9] - 25);
  EXPECT_EQ(st.line_chars[9].width, 11);
}

TEST(NumberPass, AYIsAOneOnFirstGenerationCardsOnly) {
  for (bool kind2 : {false, true}) {
    NumberLine line = Line(Digits(6), "12345Y");
    LineCellState& st = line.Build(18);
    if (kind2) run_number_pass_kind2(st, st.n);
    else run_number_pass(st, st.n, 0);
    EXPECT_EQ(line.Text(st), kind2 ? "12345Y" : "123451") << kind2;
  }
}

TEST(NumberPass, CellsLeftOfTheStartColumnAreNotRead) {
  NumberLine line = Line(Digits(8), "12345678");
  LineCellState& st = line.Build(18);
  run_number_pass(st, st.n, st.cell_left[3]);
  EXPECT_EQ(line.Text(st), "45678");
}
