#include <gtest/gtest.h>

#include "FirstPass.h"
#include "RuleLine.h"
#include "TestModel.h"

using namespace zdv::charrec;
using namespace charrec_test;

namespace {

// A band with shapes side by side.
struct Band {
  Picture p;
  Band(int width, int height) : p(width, height) {}
  Band& Put(int k, int x, int y, int w, int h) {
    const Picture s = Shape(k, w, h);
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx)
        if (s.px[size_t(yy) * w + xx]) p.px[size_t(y + yy) * p.width + x + xx] = 1;
    return *this;
  }
  Band& Bar(int x0, int y0, int x1, int y1) {
    p.Fill(x0, y0, x1, y1);
    return *this;
  }
};

struct FirstPass : ::testing::Test {
  CharDictionary dict;
  Classifier classifier{dict};
  std::vector<int> codes = {100, 200, 300, 400, digit_code(7)};
  void SetUp() override {
    dict.SetModel(RandomModel());
    for (size_t k = 0; k < codes.size(); ++k)
      SetClass(dict, codes[k], CodeOf(classifier, Shape(int(k))));
  }
  LineLabels Cells(const Band& b) {
    LineLabels line = CopyBand(b.p.px.data(), b.p.width, b.p.height, b.p.width);
    LabelComponents(line);
    GroupCells(line);
    return line;
  }
  std::vector<CharRecord> Run(LineLabels& line, int lineIndex = 1,
                              const FirstPassChain& chain = {},
                              const std::vector<JoinStep>& joins = {}) {
    LineCellState st(line, classifier);
    st.line_index = lineIndex;
    st.last_line_index = 5;
    st.column_margins(0, 0, line.stride, line.rows - 1);
    run_first_pass(st, st.n, 0, chain, joins);
    return st.line_chars;
  }
};

// Calls of the scripted rules, in order: (rule, position).
std::vector<std::pair<char, int>> calls;
int answerAt = -1;  // the position at which rule 'p' (merge_pair) reads two cells

int SingleRule(LineCellState&, int& R, int) {
  calls.push_back({'s', R});
  return 0;
}
int PairRule(LineCellState& st, int& R, int n) {
  calls.push_back({'p', R});
  if (R != answerAt || R + 1 >= n) return 0;
  st.emit_char_span(R, R + 1, st.span_list(1));
  R += 1;
  return 1;
}
int LateRule(LineCellState&, int& R, int) {
  calls.push_back({'l', R});
  return 0;
}

}  // namespace

TEST_F(FirstPass, LimitsOfTheLine) {
  const struct {
    const char* what;
    Band band;
    size_t chars;
  } cases[] = {
      {"one tall cell", Band(100, 70).Put(2, 10, 4, 20, 60), 0},
      {"one flat cell", Band(100, 30).Put(2, 10, 4, 60, 20), 1},
      {"one cell 200 wide", Band(260, 30).Put(2, 10, 4, 200, 20), 0},
      {"three cells", Band(200, 44).Put(0, 4, 4, 34, 34).Put(1, 50, 4, 34, 34).Put(2, 96, 4, 34, 34),
       3},
      {"a cell over 400 wide drops the line",
       Band(700, 44).Put(0, 4, 4, 34, 34).Put(1, 50, 4, 34, 34).Bar(100, 30, 502, 34), 0},
  };
  for (const auto& c : cases) {
    LineLabels line = Cells(c.band);
    EXPECT_EQ(Run(line).size(), c.chars) << c.what;
  }
}

TEST_F(FirstPass, MoreThanAHundredCharactersEndTheLine) {
  Band band(120 * 30 + 10, 40);
  for (int k = 0; k < 120; ++k) band.Put(k % 4, 4 + 30 * k, 4, 24, 30);
  LineLabels line = Cells(band);
  ASSERT_EQ(line.cells.size(), 120u);
  EXPECT_EQ(Run(line).size(), 101u);
}

TEST_F(FirstPass, TheFirstRuleThatAnswersReadsTheCells) {
  Band band(200, 44);
  band.Put(0, 4, 4, 34, 34).Put(1, 50, 4, 34, 34).Put(2, 96, 4, 34, 34);
  LineLabels line = Cells(band);
  FirstPassChain chain;
  chain.single_cell_rules = SingleRule;
  chain.merge_pair = PairRule;
  chain.merge_pair_late = LateRule;
  calls.clear();
  answerAt = 0;
  const std::vector<CharRecord> chars = Run(line, 1, chain);
  // Cells 0 and 1 read as one character; the late rule is not asked there.
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].column, line.cells[0].left);
  EXPECT_EQ(chars[0].width, line.cells[1].right - line.cells[0].left + 1);
  const std::vector<std::pair<char, int>> want = {{'s', 0}, {'p', 0}, {'s', 2}, {'p', 2}, {'l', 2}};
  EXPECT_EQ(calls, want);
}

TEST_F(FirstPass, ACellPreMarkedAsADigitSkipsTheSecondGroup) {
  // Small cells of the shape the digit "7" was trained on are pre-marked and read as "7".
  SetClass(dict, digit_code(7), CodeOf(classifier, Shape(4, 18, 26)));
  Band band(200, 44);
  band.Put(4, 4, 8, 18, 26).Put(4, 40, 8, 18, 26).Put(4, 76, 8, 18, 26).Put(4, 112, 8, 18, 26);
  LineLabels line = Cells(band);
  FirstPassChain chain;
  chain.single_cell_rules = SingleRule;
  chain.merge_pair_late = LateRule;
  calls.clear();
  answerAt = -1;
  std::vector<JoinStep> joins(4);
  joins[0].span = 1;  // a pre-marked digit is never joined into a character
  joins[0].cand.count = 1;
  joins[0].cand.c[0] = {300, 20};
  const std::vector<CharRecord> chars = Run(line, 1, chain, joins);
  ASSERT_EQ(chars.size(), 4u);
  for (const CharRecord& r : chars) EXPECT_EQ(r.code(), digit_code(7));
  for (const auto& call : calls) EXPECT_NE(call.first, 'l') << call.second;
}

TEST_F(FirstPass, WhereNoRuleReadsACellOnlyTheJoinOfANarrowPieceIsTaken) {
  // A full character, two narrow pieces, two full characters.
  Band band(320, 44);
  band.Put(0, 4, 4, 34, 34).Put(1, 50, 4, 16, 34).Put(1, 68, 4, 16, 34).Put(2, 130, 4, 34, 34);
  band.Put(3, 180, 4, 34, 34);
  LineLabels line = Cells(band);
  ASSERT_EQ(line.cells.size(), 5u);
  std::vector<JoinStep> joins(5);
  joins[1].span = 1;  // the narrow pieces as one character
  joins[1].cand.count = 1;
  joins[1].cand.c[0] = {300, 20};
  joins[3].span = 1;  // two full characters as one: not taken
  joins[3].cand.count = 1;
  joins[3].cand.c[0] = {400, 20};
  const std::vector<CharRecord> chars = Run(line, 1, {}, joins);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].column, line.cells[0].left);
  EXPECT_EQ(chars[1].code(), 300);
  EXPECT_EQ(chars[1].column, line.cells[1].left);
  EXPECT_EQ(chars[1].width, line.cells[2].right - line.cells[1].left + 1);
  EXPECT_EQ(chars[2].column, line.cells[3].left);
  EXPECT_NE(chars[2].code(), 400);
  EXPECT_EQ(chars[3].column, line.cells[4].left);
  // A rule that answers comes first.
  FirstPassChain chain;
  chain.merge_pair = PairRule;
  calls.clear();
  answerAt = 1;
  const std::vector<CharRecord> ruled = Run(line, 1, chain, joins);
  ASSERT_GE(ruled.size(), 2u);
  EXPECT_NE(ruled[1].code(), 300);
  EXPECT_EQ(ruled[1].width, line.cells[2].right - line.cells[1].left + 1);
}

TEST(FirstPassChainOfTheRecogniser, TouchingPiecesOfOneCharacterAreReadAsOne) {
  // Four touching pieces, then two full characters: the merge rules of the recogniser's chain
  // join the pieces whatever the single pieces read as.
  RuleLine line(400, 50);
  int x = 0;
  for (auto [gap, w] : {std::pair{10, 13}, {1, 15}, {1, 16}, {1, 16}, {6, 30}, {20, 30}}) {
    x += gap;
    line.Box(x + 1, 10, x + w, 39);
    x += w;
  }
  LineCellState& st = line.Build();
  st.cell_right[0] = 24;  // the first two pieces touch
  st.line_index = 1;
  st.last_line_index = 5;
  line.Script(0, 3, Read({{200, 400}}));
  for (int i = 0; i < st.n; ++i) line.Script(i, i, Read({{300 + i, 60}}));
  run_first_pass(st, st.n, 0, DefaultChain());
  ASSERT_EQ(st.line_char_count(), 3);
  EXPECT_EQ(st.line_chars[0].code(), 200);
  EXPECT_EQ(st.line_chars[0].column, st.cell_left[0]);
  EXPECT_EQ(st.line_chars[0].width, st.cell_right[3] - st.cell_left[0] + 1);
  EXPECT_EQ(st.line_chars[1].code(), 304);
  EXPECT_EQ(st.line_chars[2].code(), 305);
  // The same line without rules reads every piece on its own.
  LineCellState& bare = line.Build();
  bare.cell_right[0] = 24;
  bare.line_index = 1;
  bare.last_line_index = 5;
  run_first_pass(bare, bare.n, 0, FirstPassChain{});
  EXPECT_GT(bare.line_char_count(), 3);
}

TEST(FirstPassFilters, ACellNoRuleReadsIsEmittedAloneUnlessAFilterDropsIt) {
  // Two characters, then the cell under test, then (unless it is the last) a third character;
  // no rule of the chain answers, so the acceptance filters decide.
  const struct {
    const char* what;
    int left, top, right, bottom;  // the cell under test, label coordinates of a 300 x 100 band
    int code, dist;
    bool last;
    bool read;
  } cases[] = {
      {"a tall poorly read 1", 100, 10, 105, 95, kCodeOne, 120, false, false},
      {"a tall well read 1", 100, 10, 105, 95, kCodeOne, 90, false, true},
      {"a small cell high above the line's foot", 100, 8, 120, 18, 500, 50, false, false},
      {"a full character", 100, 55, 140, 95, 500, 50, false, true},
      {"a thin last cell on the window's edge", 296, 55, 300, 95, kCodeOne, 50, true, false},
      {"the same cell inside the window", 260, 55, 264, 95, kCodeOne, 50, true, true},
  };
  for (const auto& c : cases) {
    RuleLine line(300, 100);
    // A last cell follows the second character 15 columns apart.
    const int x = c.last ? c.left - 101 : 5;
    line.Box(x, 55, x + 40, 95).Box(x + 45, 55, x + 85, 95).Box(c.left, c.top, c.right, c.bottom);
    if (!c.last) line.Box(c.right + 10, 55, c.right + 50, 95);
    LineCellState& st = line.Build();
    st.line_index = 3;
    st.last_line_index = 5;
    ASSERT_EQ(st.n, c.last ? 3 : 4) << c.what;
    line.Script(0, 0, Read({{100, 30}}));
    line.Script(1, 1, Read({{200, 30}}));
    line.Script(2, 2, Read({{c.code, c.dist}}));
    line.Script(3, 3, Read({{300, 30}}));
    run_first_pass(st, st.n, 0, FirstPassChain{});
    bool read = false;
    for (const CharRecord& r : st.line_chars) read |= r.column == st.cell_left[2];
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_EQ(st.line_char_count(), (c.last ? 2 : 3) + (c.read ? 1 : 0)) << c.what;
  }
}
