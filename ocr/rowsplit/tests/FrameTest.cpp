// The shared frame: packed-bit routines, line profiles and blocks to text lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/bits.h"
#include "frame/chain.h"
#include "frame/profiles.h"
#include "frame/rowsegment.h"
#include "SegTestSupport.h"
#include "rowsplit/RowSplitK.h"

namespace {

using rowsplit::Plane;
using rowsplit::Rect;
using rowsplit::RunList;

Plane View(testkit::PackedPage& p) { return Plane(p.bits.data(), p.width, p.height); }

TEST(PackedBits, RectanglesInsideOneByteTouchNothingElse) {
  testkit::PackedPage p = segtest::BlankPage(16, 3);
  segtest::FillRect(p, 0, 0, 15, 2);
  Plane v = View(p);
  rowsplit::EraseBitRect(v, Rect{2, 1, 4, 1});
  EXPECT_EQ(p.bits[2], 0xC7);  // row 1, byte 0: columns 2..4 cleared
  EXPECT_EQ(p.bits[3], 0xFF);
  EXPECT_EQ(p.bits[0], 0xFF);
  std::vector<unsigned char> out;
  int len = rowsplit::CopyBitRect(v, Rect{9, 0, 13, 1}, out);
  ASSERT_EQ(len, 1);
  EXPECT_EQ(out[0], 0x7C);  // columns 9..13 of byte 1
  // A rectangle reaching past the page is clipped, not followed.
  rowsplit::EraseBitRect(v, Rect{-5, -5, 100, 0});
  EXPECT_EQ(p.bits[0], 0);
  EXPECT_EQ(p.bits[1], 0);
  Rect box;
  ASSERT_TRUE(rowsplit::InkBox(v, Rect{0, 0, 15, 2}, &box));
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.bottom, 2);
}

TEST(LineProfiles, TypicalRunLength) {
  struct Case { std::vector<int> lengths; int expected; } cases[] = {
      {{20, 20, 20, 20}, 16},                // at most four runs
      {{5, 6, 7, 8, 8}, 40},                 // none longer than 8
      {{5, 30, 6, 7, 25}, 30},               // two long ones: the first
      {{20, 22, 24, 26, 28, 30}, 27},        // k = 6: mean of ranks 3..4
  };
  for (const Case& c : cases) {
    RunList runs;
    int at = 0;
    for (int l : c.lengths) { runs.push_back({at, at + l}); at += l + 10; }
    EXPECT_EQ(rowsplit::TypicalRunLength(runs), c.expected);
  }
}

TEST(LineProfiles, FewRunsDropLinesThinnerThanFourteenRows) {
  testkit::PackedPage p = segtest::BlankPage(200, 120);
  segtest::FillRect(p, 0, 10, 199, 29);  // 20 rows: kept
  segtest::FillRect(p, 0, 32, 199, 43);  // 12 rows: below 7 * 16 / 8, in a gap too short to look again
  segtest::FillRect(p, 0, 46, 199, 65);  // 20 rows: kept
  RunList runs = rowsplit::FindStripLines(View(p), Rect{0, 0, 199, 119}, true);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 10);
  EXPECT_EQ(runs[0].end, 30);
  EXPECT_EQ(runs[1].start, 46);
}

TEST(LineProfiles, FaintLineInAWideGapIsFoundByDensity) {
  testkit::PackedPage p = segtest::BlankPage(200, 200);
  for (int y : {10, 150}) segtest::FillRect(p, 0, y, 199, y + 19);
  // A faint line: one pixel in sixteen, rows 80..99.
  for (int y = 80; y < 100; ++y)
    for (int x = 0; x < 200; x += 16) p.Set(x, y);
  RunList runs = rowsplit::FindStripLines(View(p), Rect{0, 0, 199, 199}, true);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_GE(runs[1].start, 78);
  EXPECT_LE(runs[1].end, 102);
}

TEST(LineProfiles, WholeBlockTallLineAndTouchingLines) {
  // One run 120 rows high of regular, spaced glyph-sized squares: one tall line.
  testkit::PackedPage tall = segtest::BlankPage(1000, 140);
  for (int x = 10; x + 110 < 1000; x += 130) segtest::FillRect(tall, x, 10, x + 109, 129);
  RunList runs;
  EXPECT_EQ(rowsplit::AnalyseWholeBlock(View(tall), Rect{0, 0, 999, 139}, true, &runs), rowsplit::WholeBlockResult::kTallLine);
  ASSERT_EQ(runs.size(), 1u);

  // Two touching lines of equal height with a valley between them: split in two.
  testkit::PackedPage two = segtest::BlankPage(600, 100);
  for (int x = 0; x < 600; x += 3) {
    segtest::FillRect(two, x, 5, x + 1, 40);
    segtest::FillRect(two, x, 45, x + 1, 80);
  }
  for (int y = 41; y <= 44; ++y)
    for (int x = 0; x < 600; x += 4) two.Set(x, y);  // the valley: 150 of 400 pixels a row
  EXPECT_EQ(rowsplit::AnalyseWholeBlock(View(two), Rect{0, 5, 599, 80}, true, &runs), rowsplit::WholeBlockResult::kRefined);
  EXPECT_EQ(runs.size(), 2u);
}

// Each line of the truth is found by exactly one line of the result, and no line is left over.
void ExpectEachLineOnce(const testkit::TextBlockTruth& truth, const ROWLINE* lines) {
  std::vector<const ROWLINE*> found;
  for (const ROWLINE* l = lines; l; l = l->next) found.push_back(l);
  ASSERT_EQ(found.size(), truth.lines.size());
  for (size_t i = 0; i < truth.lines.size(); ++i) {
    int mid = (truth.lines[i].box.top + truth.lines[i].box.bottom) / 2;
    EXPECT_LE(found[i]->top, mid) << "line " << i;
    EXPECT_GE(found[i]->bottom, mid) << "line " << i;
    EXPECT_LE(std::abs(found[i]->top - truth.lines[i].box.top), 6) << "line " << i;
  }
}

TEST(BlockLines, RenderedPagesInOneToThreeColumns) {
  for (int columns = 1; columns <= 3; ++columns) {
    SCOPED_TRACE(columns);
    testkit::TextStyle style;
    style.family = columns == 2 ? "NanumMyeongjo" : "NanumGothic";
    style.pixelSize = columns == 3 ? 34 : 42;
    auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(9 * columns, columns), style, columns, 2480, 60, columns);
    auto blocks = segtest::BlocksOf(page);
    BLOCKLine* out = nullptr;
    GetRowSegment(page.page.bits.data(), page.page.width, page.page.height, blocks.Head(), &out);
    int n = 0;
    for (BLOCKLine* b = out; b; b = b->next, ++n) {
      ASSERT_LT(b->blockIndex, static_cast<int>(page.blocks.size()));
      ExpectEachLineOnce(page.blocks[b->blockIndex], b->lines);
    }
    EXPECT_EQ(n, static_cast<int>(page.blocks.size()));
    FreeBLOCKLine(out);
  }
}

TEST(BlockLines, SmallEmptyAndLoneGlyphBlocks) {
  testkit::PackedPage p = segtest::BlankPage(400, 200);
  segtest::FillRect(p, 100, 100, 129, 127);  // a lone glyph of 30 x 28
  segtest::BlockList blocks;
  blocks.Add(0, 0, 0, 50, 2);       // lower than 3 rows: skipped, index still counted
  blocks.Add(0, 200, 0, 399, 90);   // empty
  blocks.Add(0, 80, 80, 160, 150);  // the lone glyph
  BLOCKLine* out = nullptr;
  EXPECT_EQ(GetRowSegment(p.bits.data(), p.width, p.height, blocks.Head(), &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->blockIndex, 1);
  EXPECT_EQ(out->lines, nullptr);
  ASSERT_NE(out->next, nullptr);
  const BLOCKLine* g = out->next;
  EXPECT_EQ(g->blockIndex, 2);
  ASSERT_NE(g->lines, nullptr);
  EXPECT_EQ(g->lines->next, nullptr);
  EXPECT_EQ(g->lines->left, 80);
  EXPECT_EQ(g->lines->bottom, 150);
  ASSERT_EQ(g->lines->nPieces, 1);
  EXPECT_EQ(g->lines->pieces[0][0], 100);
  EXPECT_EQ(g->lines->pieces[0][1], 100);
  EXPECT_EQ(g->lines->pieces[0][2], 129);
  EXPECT_EQ(g->lines->pieces[0][3], 127);
  FreeBLOCKLine(out);
}

TEST(BlockLines, VeryLongLineKeepsItsFirst55Pieces) {
  testkit::PackedPage p = segtest::BlankPage(12100, 80);
  for (int x = 20; x + 30 < 12020; x += 40) segtest::FillRect(p, x, 20, x + 29, 55);
  segtest::BlockList blocks;
  blocks.Add(0, 0, 0, 12099, 79);
  BLOCKLine* out = nullptr;
  GetRowSegment(p.bits.data(), p.width, p.height, blocks.Head(), &out);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out->lines, nullptr);
  EXPECT_EQ(out->lines->next, nullptr);
  EXPECT_EQ(out->lines->nPieces, ROWSPLIT_MAX_PIECES);
  EXPECT_LT(out->lines->pieces[54][2], 12000);
  FreeBLOCKLine(out);
}

TEST(BlockLines, PictureJoiningTwoLinesIsClearedAndTheLinesFound) {
  testkit::PackedPage p = segtest::BlankPage(1400, 200);
  for (int x = 300; x + 30 < 1380; x += 42) {
    segtest::FillRect(p, x, 40, x + 29, 75);
    segtest::FillRect(p, x, 110, x + 29, 145);
  }
  segtest::FillRect(p, 20, 30, 260, 150);  // a picture before the lines, as high as both
  segtest::BlockList blocks;
  blocks.Add(0, 0, 0, 1399, 199);
  BLOCKLine* out = nullptr;
  GetRowSegment(p.bits.data(), p.width, p.height, blocks.Head(), &out);
  ASSERT_NE(out, nullptr);
  int lines = 0;
  for (ROWLINE* l = out->lines; l; l = l->next) ++lines;
  EXPECT_EQ(lines, 2);
  EXPECT_FALSE(p.At(100, 60));  // the picture is gone from the page
  EXPECT_TRUE(p.At(310, 50));   // the text is not
  FreeBLOCKLine(out);
}

TEST(BlockLines, BlocksReachingOutsideThePageReadOnlyThePage) {
  testkit::PackedPage p = segtest::BlankPage(100, 60);
  segtest::FillRect(p, 10, 10, 90, 40);
  segtest::BlockList blocks;
  blocks.Add(0, -50, -20, 500, 900);
  blocks.Add(1, 95, 10, 400, 58);
  BLOCKLine* out = nullptr;
  GetRowSegment(p.bits.data(), p.width, p.height, blocks.Head(), &out);
  ASSERT_NE(out, nullptr);
  FreeBLOCKLine(out);
}

// A table cell holding one short word: its glyphs leave rows of the line all but empty (the gap
// over a Hangul final consonant, the stems standing over 東 and 京), which must neither split
// the word into two lines nor cut its strokes off at the line's edge.
TEST(BlockLines, AShortWordInACellIsOneLineHoldingAllItsInk) {
  struct Case {
    const char* family;
    const char* text;
  };
  const Case cases[] = {
      {"NanumGothic", "성명"},       {"NanumGothic", "홍길동"},     {"Noto Sans CJK KR", "성명"},
      {"Noto Sans CJK KR", "홍길동"}, {"Noto Sans CJK KR", "주소"}, {"Noto Sans CJK JP", "東京"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.text);
    testkit::TextStyle style;
    style.family = c.family;
    style.pixelSize = 48;
    testkit::GlyphPage page = testkit::RenderGlyphLine(c.text, style, 30);
    ASSERT_EQ(page.blocks.size(), 1u);
    ASSERT_EQ(page.blocks[0].lines.size(), 1u);
    const testkit::InkBox ink = page.blocks[0].lines[0].box;
    segtest::BlockList blocks;
    blocks.Add(0, 0, 0, page.page.width - 1, page.page.height - 1);
    BLOCKLine* out = nullptr;
    GetRowSegment(page.page.bits.data(), page.page.width, page.page.height, blocks.Head(), &out);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->lines, nullptr);
    const ROWLINE* line = out->lines;
    EXPECT_EQ(line->next, nullptr);

    EXPECT_LE(line->top, ink.top);
    EXPECT_GE(line->bottom, ink.bottom);
    for (int i = 0; i < line->nPieces; ++i) {
      EXPECT_LE(line->pieces[i][1], ink.top) << "piece " << i;
      EXPECT_GE(line->pieces[i][3], ink.bottom) << "piece " << i;
    }
    FreeBLOCKLine(out);
  }
}

// Short words set one above the other with ordinary spacing stay two lines; so do two bands
// of ink a few rows apart that are each as thick as their glyphs are wide, also when the glyphs
// of one stand over the gaps of the other (lines of a turned page come that close).
TEST(BlockLines, ShortLinesSetOneAboveTheOtherStayApart) {
  testkit::TextStyle style;
  style.pixelSize = 48;
  style.lineSpacing = 120;
  testkit::GlyphPage page = testkit::RenderGlyphPage({"성명", "주소"}, style, 1, 300);
  ASSERT_EQ(page.blocks.size(), 1u);
  segtest::BlockList blocks = segtest::BlocksOf(page);
  BLOCKLine* out = nullptr;
  GetRowSegment(page.page.bits.data(), page.page.width, page.page.height, blocks.Head(), &out);
  ASSERT_NE(out, nullptr);
  ExpectEachLineOnce(page.blocks[0], out->lines);
  FreeBLOCKLine(out);

  testkit::PackedPage p = segtest::BlankPage(300, 140);
  for (int x = 40; x < 200; x += 44) {
    segtest::FillRect(p, x, 20, x + 29, 55);
    segtest::FillRect(p, x, 60, x + 29, 95);
  }
  segtest::BlockList squares;
  squares.Add(0, 0, 0, 299, 139);
  out = nullptr;
  GetRowSegment(p.bits.data(), p.width, p.height, squares.Head(), &out);
  ASSERT_NE(out, nullptr);
  int lines = 0;
  for (ROWLINE* l = out->lines; l; l = l->next) ++lines;
  EXPECT_EQ(lines, 2);
  FreeBLOCKLine(out);

  testkit::PackedPage q = segtest::BlankPage(600, 140);
  for (int x = 40; x < 520; x += 36) {
    segtest::FillRect(q, x, 20, x + 27, 49);
    segtest::FillRect(q, x + 18, 59, x + 45, 88);
  }
  segtest::BlockList offset;
  offset.Add(0, 0, 0, 599, 139);
  out = nullptr;
  GetRowSegment(q.bits.data(), q.width, q.height, offset.Head(), &out);
  ASSERT_NE(out, nullptr);
  lines = 0;
  for (ROWLINE* l = out->lines; l; l = l->next) ++lines;
  EXPECT_EQ(lines, 2);
  FreeBLOCKLine(out);
}

}  // namespace

namespace {

// A cutter that gives one box over the whole line image.
int WholeLine(const unsigned char*, int width, int height, RowSplitBox* boxes, int, int, void*) {
  boxes[0] = RowSplitBox{};
  boxes[0].width = static_cast<std::uint16_t>(width);
  boxes[0].height = static_cast<std::uint16_t>(height);
  return 1;
}

TEST(LineImages, KoreanAndJapaneseStylesWidenLinesTheirOwnWay) {
  testkit::PackedPage p = segtest::BlankPage(200, 100);
  segtest::FillRect(p, 20, 30, 49, 69);
  segtest::FillRect(p, 33, 22, 35, 29);  // a stroke 8 rows above the piece
  segtest::FillRect(p, 120, 30, 149, 69);
  struct Case { const rowsplit::LineImageStyle* style; int top; int boxes; } cases[] = {
      {&rowsplit::kKoreanLines, 26, 1},    // columns followed for a tenth of the height
      {&rowsplit::kJapaneseLines, 24, 1},  // traces for a sixth
  };
  for (const Case& c : cases) {
    ROWLINE line{};
    line.left = 10; line.top = 30; line.right = 190; line.bottom = 69;
    line.nPieces = 1;
    line.pieces[0][0] = 10; line.pieces[0][1] = 30; line.pieces[0][2] = 190; line.pieces[0][3] = 69;
    ROWLINE erase{};
    erase.left = 110; erase.top = 0; erase.right = 199; erase.bottom = 99;
    INDEXCHAIN* chain = rowsplit::ChainHorLines(View(p), &line, &erase, nullptr, WholeLine, 4, nullptr, *c.style);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(line.top, c.top);
    EXPECT_EQ(chain->lineTop, c.top);
    int margin = 40 / c.style->marginDivisor;
    EXPECT_EQ(chain->top, 30 - margin);        // the image starts a margin above the line
    EXPECT_EQ(chain->height, 40 + 2 * margin);
    EXPECT_EQ(chain->left, 8);                 // the byte holding the line's left column
    int n = 0;
    for (INDEXCHAIN* k = chain; k; k = k->next) ++n;
    EXPECT_EQ(n, c.boxes);
    rowsplit::FreeChain(chain);
  }
}

}  // namespace
