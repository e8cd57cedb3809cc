// The Korean cutter: size limits, column runs, scores, small-glyph templates and the boxes it
// cuts from rendered Korean lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "SegTestSupport.h"
#include "korean/cutter.h"
#include "korean/glyph_features.h"
#include "rowsplit/RowSplitK.h"

namespace rowsplit::korean {
extern const std::uint8_t kTemplates[67][64];
extern const char kTemplateChars[];
}  // namespace rowsplit::korean

namespace {

using namespace rowsplit::korean;

std::vector<unsigned char> LineOf(int w, int h, int boxes) {
  testkit::PackedPage p = segtest::BlankPage(w, h);
  for (int i = 0; i < boxes && 10 + i * 40 + 29 < w && h >= 4; ++i) segtest::FillRect(p, 10 + i * 40, h / 4, 10 + i * 40 + 29, h - h / 4);
  return p.bits;
}

TEST(KoreanCutter, RefusesLinesOutsideItsSizes) {
  SplitContext ctx;
  InitSplitContext(&ctx);
  std::vector<RowSplitBox> boxes(499);
  struct Case { int w, h; bool cut; } cases[] = {{8000, 40, true}, {8001, 40, false}, {400, 499, true}, {400, 500, false}, {1, 40, false}, {400, 1, false}};
  for (const Case& c : cases) {
    auto img = LineOf(c.w, c.h, 5);
    int n = CutCharBoxes(img.data(), c.w, c.h, boxes.data(), 499, 'H', &ctx);
    EXPECT_EQ(n > 0, c.cut) << c.w << " x " << c.h;
  }
}

TEST(KoreanCutter, OneColumnDoesNotFormARunOfItsOwn) {
  SplitContext ctx;
  InitSplitContext(&ctx);
  ctx.width = 20;
  ctx.height = 10;
  std::fill(ctx.colCount.begin(), ctx.colCount.end(), 0);
  ctx.colCount[5] = 3;                                 // one column between white ones
  for (int x = 10; x <= 14; ++x) ctx.colCount[x] = 4;  // an ordinary run
  ASSERT_EQ(FindColumnRuns(ctx), 2);
  EXPECT_EQ(ctx.runs[0].S, 7);  // moved past the column, then closed empty
  EXPECT_EQ(ctx.runs[0].E, 6);
  EXPECT_EQ(ctx.runs[0].B, 1);
  EXPECT_EQ(ctx.runs[1].S, 10);
  EXPECT_EQ(ctx.runs[1].E, 14);
  EXPECT_EQ(ctx.runs[1].G, 3);  // white columns 7, 8, 9 (6 was passed over)
  EXPECT_EQ(ctx.runs[2].B, 255);
  EXPECT_EQ(ctx.runs[2].G, 60);
}

// A classifier that answers one class and distance for every glyph.
int gClass = 0, gDistance = 0;
std::int32_t FixedAnswer(KGLYPH_HANDLE*, const unsigned char*, std::int32_t, std::int32_t, RECG_CANDIDATES* out, std::int32_t) {
  out->cls[0] = static_cast<std::uint16_t>(gClass);
  out->dist[0] = static_cast<std::uint16_t>(gDistance);
  return 1;
}

TEST(KoreanCutter, ScoresAdjustedByClassAndShape) {
  SplitContext ctx;
  InitSplitContext(&ctx);
  auto img = LineOf(200, 40, 1);
  std::vector<RowSplitBox> boxes(499);
  CutCharBoxes(img.data(), 200, 40, boxes.data(), 499, 'H', &ctx);
  // CutCharBoxes released its image; rebuild one to score against.
  ctx.w8 = 200;
  ctx.height = 40;
  ctx.image.assign(200 * 40, 1);
  ctx.classifier = reinterpret_cast<KGLYPH_HANDLE*>(&ctx);  // any non-null handle: the fake ignores it
  ctx.classify = FixedAnswer;
  struct Case { int cls, dist, w, h, expected; } cases[] = {
      {100, 90, 30, 30, 60},    // two-byte class: 2d/3
      {7300, 90, 30, 30, 100},  // one-byte class above 40
      {7300, 30, 30, 30, 30},
      {100, 30, 10, 30, 85},    // tall narrow glyph
      {100, 30, 80, 8, 5},      // flat glyph: 50 / (w / h)
      {432, 60, 30, 30, 70},    // 다: 30 worse
      {159, 60, 30, 30, 25},    // 기: 25 better, not below 25
      {1353, 90, 30, 30, 35},
  };
  for (const Case& c : cases) {
    gClass = c.cls;
    gDistance = c.dist;
    EXPECT_EQ(ScoreBox(ctx, 0, c.w - 1, 0, c.h - 1), c.expected) << c.cls << " " << c.dist;
  }
  ctx.classifier = nullptr;
  EXPECT_EQ(ScoreBox(ctx, 0, 9, 0, 9), kNoScore);
}

TEST(KoreanCutter, BestCutColumnBeyondTheImageTakesItsFirstColumn) {
  SplitContext ctx;
  InitSplitContext(&ctx);
  ctx.width = ctx.w8 = 100;
  ctx.height = 30;
  ctx.altCut = 7;
  EXPECT_EQ(BestCutColumn(ctx, 90, 120), 90);
  EXPECT_EQ(ctx.altCut, -1);
  EXPECT_EQ(BestCutColumn(ctx, -5, -8), 0);
}

TEST(KoreanCutter, ValleyCutsMoreThanTwoPitchesApartAreRefused) {
  SplitContext ctx;
  InitSplitContext(&ctx);
  ctx.width = ctx.w8 = 400;
  ctx.height = 40;
  ctx.image.assign(400 * 40, 1);
  ctx.runs[0] = rowsplit::korean::Run{0, 399, 400, 0, 0, 0, 39, 40};
  std::vector<RowSplitBox> boxes(499);
  ctx.boxes = boxes.data();
  ctx.capacity = 499;
  int list[] = {100, 300, -1};
  EXPECT_EQ(ApplyValleyCuts(ctx, 2, 0, list, 90), -1);
  EXPECT_EQ(ctx.nBoxes, 0);
  EXPECT_EQ(ApplyValleyCuts(ctx, 2, 0, list, 100), 0);
  EXPECT_EQ(ctx.nBoxes, 2);
  EXPECT_EQ(ctx.runs[0].S, 300);
  EXPECT_TRUE(ctx.splitRemainder);
}

TEST(SmallGlyphs, TemplatesDrawnFromFontsHoldTheKnownRows) {
  const std::uint8_t zero[] = {0xdd, 0xba, 0x87, 0x65, 0x54, 0x43, 0x32, 0x21, 0x21, 0x10, 0x10, 0x00};
  const std::uint8_t slash[] = {0xe0, 0xe0, 0xe0, 0xe0, 0xe1, 0xe2, 0xe2, 0xe4};
  EXPECT_EQ(kTemplateChars[0], '0');
  EXPECT_EQ(kTemplateChars[53], '/');
  EXPECT_EQ(kTemplateChars[41], '&');
  EXPECT_EQ(std::strlen(kTemplateChars), 67u);
  EXPECT_EQ(std::memcmp(kTemplates[0], zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(kTemplates[53], slash, sizeof slash), 0);
  for (int t = 0; t < 67; ++t)
    for (int j = 0; j < 64; ++j) {
      EXPECT_NE(kTemplates[t][j] >> 4, 15);
      EXPECT_NE(kTemplates[t][j] & 15, 15);
    }
}

// The glyph of one character of a rendered line, sampled as the recogniser samples a run.
std::vector<unsigned char> SampledGlyph(const testkit::GlyphPage& line, int* w, int* h) {
  const auto& b = line.blocks[0].lines[0].glyphs[0].box;
  *w = b.right - b.left + 1;
  *h = b.bottom - b.top + 1;
  std::vector<unsigned char> g(32 * 32);
  SampleGlyph(*w, *h, [&](int x, int y) { return line.page.At(b.left + x, b.top + y); }, g.data());
  return g;
}

TEST(SmallGlyphs, RenderedSignsAreKnown) {
  testkit::TextStyle style;
  style.family = "DejaVu Sans";
  style.pixelSize = 44;
  struct Case { const char* text; int code; } cases[] = {{"0", '0'}, {"/", '/'}, {"(", '('}, {")", ')'}, {"7", '7'}};
  for (const Case& c : cases) {
    auto line = testkit::RenderGlyphLine(c.text, style);
    int w, h;
    auto g = SampledGlyph(line, &w, &h);
    EXPECT_EQ(MatchSmallGlyph(g.data(), w, h, 2, h + 2, h + 4, 'H'), c.code) << c.text;
  }
  // A ',' or ':' drawn the same way is refused on a vertical line.
  auto colon = testkit::RenderGlyphLine(":", style);
  int w, h;
  auto g = SampledGlyph(colon, &w, &h);
  int code = MatchSmallGlyph(g.data(), w, h, 10, h + 10, 40, 'V');
  EXPECT_NE(code, ':');
}

}  // namespace

namespace {

struct Cut {
  int boxes;
  std::vector<int> codes;
};

// Cuts a line image of the given filled rectangles (left, top, right, bottom) without a
// classifier.
Cut CutRects(int w, int h, const std::vector<std::array<int, 4>>& rects) {
  testkit::PackedPage p = segtest::BlankPage(w, h);
  for (const auto& r : rects) segtest::FillRect(p, r[0], r[1], r[2], r[3]);
  SplitContext ctx;
  InitSplitContext(&ctx);
  std::vector<RowSplitBox> boxes(499);
  Cut out;
  out.boxes = CutCharBoxes(p.bits.data(), w, h, boxes.data(), 499, 'H', &ctx);
  for (int i = 0; i < out.boxes; ++i) out.codes.push_back(boxes[i].cutCode);
  return out;
}

TEST(KoreanCutDecisions, LoneRunsSpecksAndTheFallback) {
  // A single run narrower than 20 columns: one box, code 901.
  Cut narrow = CutRects(100, 40, {{{30, 5, 45, 34}}});
  ASSERT_EQ(narrow.boxes, 1);
  EXPECT_EQ(narrow.codes[0], 901);
  // A single run wider than 500 columns: nothing.
  EXPECT_EQ(CutRects(700, 40, {{{10, 5, 620, 34}}}).boxes, 0);
  // Two-column specks between characters give no box; the characters take the fallback code
  // when nothing could be scored.
  Cut line = CutRects(300, 40, {{{10, 5, 39, 34}}, {{60, 20, 61, 20}}, {{80, 5, 109, 34}}, {{130, 5, 159, 34}}});
  ASSERT_EQ(line.boxes, 3);
  for (int code : line.codes) EXPECT_EQ(code, 244);
}

TEST(KoreanCutDecisions, ABoxArrayThatFillsUpKeepsItsLastRecordForTheRest) {
  testkit::PackedPage p = segtest::BlankPage(1200, 40);
  for (int i = 0; i < 40; ++i) segtest::FillRect(p, 10 + i * 28, 5, 10 + i * 28 + 19, 34);
  SplitContext ctx;
  InitSplitContext(&ctx);
  std::vector<RowSplitBox> boxes(10);
  EXPECT_EQ(CutCharBoxes(p.bits.data(), 1200, 40, boxes.data(), 10, 'H', &ctx), 10);
  EXPECT_EQ(boxes[9].left, 10 + 39 * 28);  // the last record holds the last box
}

}  // namespace

namespace {

TEST(KoreanCutDecisions, AOneRowDashIsKeptAndAOneRowScrapIsNot) {
  // Two characters with a one-row dash between them (a hyphen of a thin font at 8 points), then
  // a one-row scrap a few columns wide: the dash is a box of its own, the scrap gives none.
  testkit::PackedPage p = segtest::BlankPage(300, 40);
  segtest::FillRect(p, 10, 5, 39, 34);
  segtest::FillRect(p, 60, 20, 80, 20);
  segtest::FillRect(p, 100, 5, 129, 34);
  segtest::FillRect(p, 150, 20, 155, 20);
  segtest::FillRect(p, 175, 5, 204, 34);
  SplitContext ctx;
  InitSplitContext(&ctx);
  std::vector<RowSplitBox> boxes(499);
  int n = CutCharBoxes(p.bits.data(), 300, 40, boxes.data(), 499, 'H', &ctx);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(boxes[1].left, 61);  // the speck cleaning takes a pixel off each end
  EXPECT_EQ(boxes[1].width, 19);
  EXPECT_EQ(boxes[1].top, 20);
  EXPECT_EQ(boxes[1].height, 1);
  EXPECT_EQ(boxes[2].left, 100);
  EXPECT_EQ(boxes[3].left, 175);
}

}  // namespace

namespace {

TEST(KoreanRecut, ABoxOfTwoJoinedGlyphsIsCutInTwoWhateverTheLineHeight) {
  // Two glyphs 30 rows high joined by a diagonal hair line, cut as a line taller than the box
  // (its rows below the box read white), lower than it, and taller than a line may be; a box of
  // 500 rows is refused.
  testkit::PackedPage p = segtest::BlankPage(80, 30);
  segtest::FillRect(p, 2, 0, 35, 29);
  p.Set(36, 15);
  p.Set(37, 20);
  segtest::FillRect(p, 38, 0, 75, 29);
  struct Case { int lineHeight, textHeight; } cases[] = {{44, 32}, {20, 32}, {600, 32}};
  for (const auto& c : cases) {
    SplitContext ctx;
    InitSplitContext(&ctx);
    std::vector<RowSplitBox> boxes(500);
    int n = RecutBox(p.bits.data(), 80, 30, boxes.data(), 500, c.lineHeight, c.textHeight, &ctx);
    ASSERT_EQ(n, 2) << c.lineHeight;
    EXPECT_EQ(boxes[0].left, 2);
    EXPECT_LE(boxes[0].left + boxes[0].width - 1, 36);
    EXPECT_GE(boxes[1].left, 37);
    EXPECT_EQ(boxes[1].left + boxes[1].width - 1, 75);
    EXPECT_EQ(boxes[1].top, 0);
    EXPECT_EQ(boxes[1].height, 30);
  }
  SplitContext ctx;
  InitSplitContext(&ctx);
  std::vector<RowSplitBox> boxes(500);
  testkit::PackedPage tall = segtest::BlankPage(40, 500);
  EXPECT_EQ(RecutBox(tall.bits.data(), 40, 500, boxes.data(), 500, 40, 30, &ctx), 0);
}

}  // namespace
