// The Japanese character cutter on rendered lines and drawn shapes: boxes against the glyphs'
// own ink boxes, the line limits, the probe and the cut-point finders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SegTestSupport.h"
#include "japanese/cutter.h"
#include "jglyph/jglyph.h"
#include "testkit/GlyphPage.h"

namespace {

using namespace rowsplit::japanese;

struct Line {
  int width = 0, height = 0, top = 0;
  std::vector<unsigned char> bits;
};

// Rows top..bottom of a page as a packed line image.
Line Crop(const testkit::PackedPage& p, int top, int bottom) {
  Line l;
  l.top = std::max(top, 0);
  bottom = std::min(bottom, p.height - 1);
  l.width = p.width;
  l.height = bottom - l.top + 1;
  l.bits.assign(static_cast<size_t>((l.width + 7) / 8) * l.height, 0);
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x)
      if (p.At(x, l.top + y)) l.bits[static_cast<size_t>(y) * ((l.width + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
  return l;
}

std::vector<RowSplitBox> Cut(const Line& l, int direction = 'H') {
  std::vector<RowSplitBox> boxes(kBoxSlots);
  int n = CutLine(l.bits.data(), l.width, l.height, boxes.data(), kBoxSlots, direction, nullptr);
  boxes.resize(static_cast<size_t>(std::max(n, 0)));
  return boxes;
}

bool ModelLoaded() {
  static const bool ok = RVKX_JGLYPH_Initial(ROWSPLITJ_TEST_DATA) == 1;
  return ok;
}

// Share of drawn characters whose ink box some cut box matches within `slack` pixels.
double MatchedShare(const testkit::LineTruth& truth, const std::vector<RowSplitBox>& boxes, int rowOffset,
                    int slack, std::string* missed) {
  int hit = 0;
  for (const auto& g : truth.glyphs) {
    bool found = false;
    for (const auto& b : boxes) {
      int l = b.left, t = b.top + rowOffset, r = b.left + b.width - 1, bt = b.top + b.height - 1 + rowOffset;
      if (std::abs(l - g.box.left) <= slack && std::abs(r - g.box.right) <= slack && std::abs(t - g.box.top) <= slack &&
          std::abs(bt - g.box.bottom) <= slack) {
        found = true;
        break;
      }
    }
    if (found) ++hit;
    else if (missed) *missed += g.text;
  }
  return truth.glyphs.empty() ? 0.0 : double(hit) / double(truth.glyphs.size());
}

TEST(JapaneseCutter, RefusesLinesOutsideItsLimits) {
  struct Case { int w, h; bool accepted; } cases[] = {
      {1, 10, false}, {10, 1, false}, {8001, 10, false}, {10, 500, false}, {2, 2, true}, {8000, 499, true}};
  for (const auto& c : cases) {
    Line l;
    l.width = c.w;
    l.height = c.h;
    l.bits.assign(static_cast<size_t>((c.w + 7) / 8) * c.h, 0);
    // A solid block in the middle: an accepted line gives a box, a refused one none.
    int bw = std::min(c.w, 12), bh = std::min(c.h, 12);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) l.bits[static_cast<size_t>(y) * ((c.w + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
    auto boxes = Cut(l);
    if (!c.accepted) {
      EXPECT_TRUE(boxes.empty()) << c.w << "x" << c.h;
    } else if (c.w >= 12 && c.h >= 12) {
      EXPECT_EQ(boxes.size(), 1u) << c.w << "x" << c.h;
    }
  }
  std::vector<RowSplitBox> few(10);
  unsigned char ink[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(CutLine(ink, 8, 4, few.data(), 10, 'H', nullptr), 0) << "an array smaller than a line's boxes";
}

TEST(JapaneseCutter, SpeckAloneGivesNoBoxAndNarrowRunGivesOneWithoutProbe) {
  auto page = segtest::BlankPage(60, 40);
  page.Set(30, 20);
  EXPECT_TRUE(Cut(Crop(page, 0, 39)).empty());

  auto bar = segtest::BlankPage(60, 40);
  segtest::FillRect(bar, 20, 5, 31, 34);
  State().classify = nullptr;  // a probe would leave class 0 and distance 0
  auto boxes = Cut(Crop(bar, 0, 39));
  State().classify = RVKX_JGLYPH_ALL_RECG_64;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].cutCode, 901);
  EXPECT_EQ(boxes[0].left, 20);
  EXPECT_EQ(boxes[0].width, 12);
  EXPECT_EQ(boxes[0].top, 5);
  EXPECT_EQ(boxes[0].height, 30);
  EXPECT_EQ(boxes[0].lineHeight, 40);
  EXPECT_EQ(boxes[0].ch, 1);
}

TEST(JapaneseCutter, UnderlineIsErasedAndMarksItsBoxes) {
  // Three blocks standing on a long rule of 2 rows: the rule joins them into one flat run.
  auto page = segtest::BlankPage(260, 60);
  for (int k = 0; k < 3; ++k) segtest::FillRect(page, 20 + 70 * k, 10, 60 + 70 * k, 44);
  segtest::FillRect(page, 10, 49, 240, 50);
  auto boxes = Cut(Crop(page, 0, 59));
  ASSERT_GE(boxes.size(), 3u);
  int marked = 0;
  for (const auto& b : boxes) {
    EXPECT_LE(b.top + b.height - 1, 46) << "the rule is not part of a box";
    marked += b.aux;
  }
  EXPECT_GT(marked, 0);
}

TEST(JapaneseCutter, BoxCountFallsBackBeforeTheLastSlot) {
  CutterState& s = State();
  std::vector<RowSplitBox> boxes(kBoxSlots);
  auto page = segtest::BlankPage(16, 16);
  segtest::FillRect(page, 2, 2, 12, 12);
  Line l = Crop(page, 0, 15);
  s.boxes = boxes.data();
  s.boxSlots = kBoxSlots;
  ASSERT_GE(AnalyseLine(s, l.bits.data(), l.width, l.height, 'H'), 1);
  for (int k = 0; k < 499; ++k) EmitRange(s, 2, 12, 1, 0, 15);
  EXPECT_EQ(s.boxCount, 499);
  EmitRange(s, 2, 12, 1, 0, 15);
  EXPECT_EQ(s.boxCount, 498);
  // A single-row box is kept from a range at least 3 columns wide, never from runs.
  auto flat = segtest::BlankPage(16, 16);
  segtest::FillRect(flat, 2, 8, 9, 8);
  l = Crop(flat, 0, 15);
  AnalyseLine(s, l.bits.data(), l.width, l.height, 'H');
  EmitRange(s, 2, 9, 1, 0, 15);
  EXPECT_EQ(s.boxCount, 1);
  EmitRuns(s, 0, 0, 1, 0, 15);
  EXPECT_EQ(s.boxCount, 1);
}

TEST(JapaneseCutter, ValleyAndMinimaFindersStayInsideTheirWindow) {
  CutterState& s = State();
  // Two blocks joined by a low bridge: the valley lies in the bridge.
  auto page = segtest::BlankPage(80, 40);
  segtest::FillRect(page, 5, 5, 34, 34);
  segtest::FillRect(page, 35, 30, 44, 33);
  segtest::FillRect(page, 45, 5, 74, 34);
  Line l = Crop(page, 0, 39);
  std::vector<RowSplitBox> boxes(kBoxSlots);
  s.boxes = boxes.data();
  ASSERT_EQ(AnalyseLine(s, l.bits.data(), l.width, l.height, 'H'), 1);
  int v = FindValley(s, 30, 50);
  EXPECT_GE(v, 35);
  EXPECT_LE(v, 44);
  EXPECT_EQ(FindValley(s, 20, s.stride), 20) << "a window reaching the stride";
  EXPECT_EQ(FindValley(s, -5, -8), 0);
  int list[12];
  int n = FindMinima(s, 5, 74, list);
  ASSERT_GE(n, 1);
  EXPECT_GE(list[0], 35);
  EXPECT_LE(list[0], 44);
  // A flat run has no valley: the fallback column is never 0 and lies inside the run.
  auto flat = segtest::BlankPage(80, 40);
  segtest::FillRect(flat, 5, 5, 74, 34);
  l = Crop(flat, 0, 39);
  AnalyseLine(s, l.bits.data(), l.width, l.height, 'H');
  s.pitch = 30;
  n = FindMinima(s, 5, 74, list);
  EXPECT_EQ(n, 1);
  EXPECT_GE(list[0], 5);
  EXPECT_LE(list[0], 74);
}

// Records what the classifier was handed.
int gAlong = 0, gAcross = 0, gMode = 0, gClass = 0, gDistance = 0, gCalls = 0;
int RecordingClassifier(unsigned char*, short along, short across, RECG_CANDIDATES* rec, int mode) {
  gAlong = along;
  gAcross = across;
  gMode = mode;
  ++gCalls;
  rec->cls[0] = static_cast<std::uint16_t>(gClass);
  rec->dist[0] = static_cast<std::uint16_t>(gDistance);
  return 10;
}

TEST(JapaneseCutter, ProbeScoresFragmentsRadicalsAndEmptyBoxes) {
  CutterState& s = State();
  auto page = segtest::BlankPage(100, 50);
  segtest::FillRect(page, 10, 5, 29, 44);  // 20 wide, 40 high
  Line l = Crop(page, 0, 49);
  std::vector<RowSplitBox> boxes(kBoxSlots);
  s.boxes = boxes.data();
  AnalyseLine(s, l.bits.data(), l.width, l.height, 'H');
  s.classify = RecordingClassifier;
  struct Case { int cls, distance, want; } cases[] = {
      {6356, 30, 85},   // あ: a wide kana on a narrow box is a fragment
      {6369, 30, 30},   // く is narrow: its distance stands
      {2970, 10, 100},  // 丶, a component of kanji
      {6600, 250, 250}, // a symbol keeps its distance, read unsigned
      {40000, 60000, 60000},
  };
  for (const auto& c : cases) {
    gClass = c.cls;
    gDistance = c.distance;
    EXPECT_EQ(ProbeBox(s, 10, 29, 0, 49), c.want) << c.cls;
  }
  EXPECT_EQ(gAlong, 20);
  EXPECT_EQ(gAcross, 40);
  gCalls = 0;
  EXPECT_EQ(ProbeBox(s, 50, 90, 0, 49), 490);
  EXPECT_EQ(gCalls, 0) << "an empty box is not classified";
  s.direction = 'V';
  gClass = 100;
  ProbeBox(s, 10, 29, 0, 49);
  EXPECT_EQ(gAlong, 40) << "a vertical line's box is turned upright";
  EXPECT_EQ(gAcross, 20);
  EXPECT_EQ(gMode, 'V');
  s.classify = RVKX_JGLYPH_ALL_RECG_64;
}

struct Face {
  const char* family;
  int pixels;
};

// Rendered lines of kana and kanji with Latin words and numbers: the cut boxes against the
// glyphs' own ink boxes.
TEST(JapaneseCutter, RenderedLinesMatchTheGlyphBoxes) {
  ASSERT_TRUE(ModelLoaded());
  const std::vector<std::string> texts = {
      "東京都千代田区の会議は午後三時から始まります",
      "申込書の記入例をよく読んでください",
      "カタカナとひらがなを正しく書きます",
      "ID 12345 東京都",
      "電話番号は 03 1234 5678 です",
  };
  const Face faces[] = {{"IPAGothic", 42}, {"IPAMincho", 42}, {"Noto Sans CJK JP", 40}, {"VL Gothic", 46}};
  int total = 0, matched = 0;
  std::string report;
  for (const auto& face : faces) {
    testkit::TextStyle style;
    style.family = face.family;
    style.pixelSize = face.pixels;
    style.letterSpacing = 0;
    for (const auto& text : texts) {
      auto page = testkit::RenderGlyphLine(text, style);
      ASSERT_EQ(page.blocks.size(), 1u);
      const auto& truth = page.blocks[0].lines[0];
      int margin = (truth.box.bottom - truth.box.top + 1) / 6;
      Line l = Crop(page.page, truth.box.top - margin, truth.box.bottom + margin);
      auto boxes = Cut(l);
      std::string missed;
      double share = MatchedShare(truth, boxes, l.top, 2, &missed);
      total += static_cast<int>(truth.glyphs.size());
      matched += static_cast<int>(share * truth.glyphs.size() + 0.5);
      if (!missed.empty()) report += std::string(face.family) + ": " + missed + "\n";
    }
  }
  double share = double(matched) / total;
  RecordProperty("matched", std::to_string(share));
  EXPECT_GE(share, 0.97) << report;
  std::printf("horizontal boxes within 2 px: %.1f %% of %d\n%s", 100.0 * share, total, report.c_str());
}

}  // namespace

#include "japanese/prune.h"

namespace {

_lineinfo* LineOf(int chars, int poor, int top, int left = 0, int size = 40) {
  auto* l = new _lineinfo{};
  l->top = top;
  l->bottom = top + size - 1;
  l->left = left;
  l->right = left + chars * (size + 4);
  _charinfo** tail = &l->chars;
  for (int k = 0; k < chars; ++k) {
    auto* c = new _charinfo{};
    c->nCand = 1;
    c->code[0] = 0x8C93;
    c->score[0] = static_cast<std::uint16_t>(k < poor ? 200 : 30);
    c->left = left + k * (size + 4);
    c->right = c->left + size - 1;
    c->top = top;
    c->bottom = top + size - 1;
    *tail = c;
    tail = &c->next;
    ++l->nChars;
  }
  return l;
}

TEST(PruneRecognizedLines, NoisyEdgeLinesAndEnclosedSpecksGo) {
  auto* r = new _regioninfo{};
  _lineinfo* lines[] = {LineOf(12, 10, 0), LineOf(8, 0, 60), LineOf(8, 0, 120), LineOf(12, 9, 180)};
  for (int k = 0; k < 3; ++k) lines[k]->next = lines[k + 1];
  r->lines = lines[0];
  r->nLines = 4;
  PruneRecognizedLines(r);
  ASSERT_EQ(r->nLines, 3) << "10 of 12 poor readings make the first line noise; 9 of 12 leave the last one";
  EXPECT_EQ(r->lines->top, 60);
  // A line of two small characters inside another line's rows is dropped.
  _lineinfo* speck = LineOf(2, 0, 130, 600, 20);
  _lineinfo* last = r->lines;
  while (last->next) last = last->next;
  last->next = speck;
  ++r->nLines;
  PruneRecognizedLines(r);
  EXPECT_EQ(r->nLines, 3);
  _lineinfo* ten = LineOf(10, 10, 0);
  EXPECT_FALSE(IsNoisyLine(ten)) << "a line of 10 characters or fewer is never noise";
  charlib::FreeLineList(ten);
  charlib::FreeRegionList(r);
}

}  // namespace

std::vector<RowSplitBox> Recut(const Line& l, int charHeight) {
  std::vector<RowSplitBox> boxes(kBoxSlots);
  int n = RecutLine(l.bits.data(), l.width, l.height, boxes.data(), kBoxSlots, charHeight);
  boxes.resize(static_cast<size_t>(std::max(n, 0)));
  return boxes;
}

std::vector<std::vector<int>> Described(const std::vector<RowSplitBox>& boxes) {
  std::vector<std::vector<int>> out;
  for (const auto& b : boxes) out.push_back({b.left, b.width, b.top, b.height, b.lineHeight, b.cutCode});
  return out;
}

// The re-cut of a doubtful box works at the line's character height: its boxes carry that line
// height, its decisions take it as the text height, and a thin link is cut only in a run of at
// least 3/2 of the box's own height.
TEST(JapaneseCutter, RecutTakesTheGivenHeightAndTheBoxHeightLinkRule) {
  State().classify = nullptr;
  // Two 24 x 24 blocks joined by a stepped link one pixel thick (columns 24 to 29).
  auto linked = [](int rows) {
    auto page = segtest::BlankPage(54, rows);
    segtest::FillRect(page, 0, 0, 23, 23);
    segtest::FillRect(page, 30, 0, 53, 23);
    for (int x : {24, 25, 28, 29}) page.Set(x, 12);
    for (int x : {26, 27}) page.Set(x, 14);
    return Crop(page, 0, rows - 1);
  };
  const auto tight = Recut(linked(24), 24);
  ASSERT_EQ(tight.size(), 2u);
  EXPECT_EQ(tight[0].left, 0);
  EXPECT_EQ(tight[0].width, 24);
  EXPECT_EQ(tight[1].left + tight[1].width, 54);
  // In a box 40 rows high the 54-column run is under 3/2 of the box: the link stays. The line
  // cutter measures the same picture by its 24-row text band and cuts it.
  const auto tall = Recut(linked(40), 24);
  ASSERT_EQ(tall.size(), 1u);
  EXPECT_EQ(tall[0].width, 54);
  EXPECT_EQ(Cut(linked(40)).size(), 2u);

  // Six blocks 12 wide with gaps of 2: at the line's own height the re-cut decides as the line
  // cutter does; at another height every box carries it and the decisions change.
  auto row = segtest::BlankPage(100, 24);
  for (int k = 0; k < 6; ++k) segtest::FillRect(row, 14 * k, 0, 14 * k + 11, 23);
  const Line six = Crop(row, 0, 23);
  EXPECT_EQ(Described(Recut(six, 24)), Described(Cut(six)));
  const auto at30 = Recut(six, 30);
  ASSERT_FALSE(at30.empty());
  for (const auto& b : at30) EXPECT_EQ(b.lineHeight, 30);
  auto codes = [](const std::vector<RowSplitBox>& boxes) {
    std::vector<int> c;
    for (const auto& b : boxes) c.push_back(b.cutCode);
    return c;
  };
  EXPECT_NE(codes(at30), codes(Cut(six)));
  EXPECT_TRUE(Recut(six, 0).empty());
  State().classify = RVKX_JGLYPH_ALL_RECG_64;
}
