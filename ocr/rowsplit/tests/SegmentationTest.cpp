// RowSplitK.dll's entries on rendered Korean pages: regions, lines, boxes, ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "SegTestSupport.h"
#include "kglyph/kglyph.h"
#include "kglyph/model.h"
#include "kglyphset/KGLYPHSET.h"
#include "rowsplit/RowSplitK.h"
#include "testkit/TestSupport.h"

namespace {

// A folder holding a small kglyph.db: the segmentation entries need a model that opens, and the
// recognition entries one that answers.
std::string ModelFolder() {
  // Both statics are built on the first call, so every test shares one folder and one model file.
  // The string is returned by value, which gives each test its own writable buffer to pass as
  // dir.data().
  static testkit::TempFolder folder("rowsplit-model");
  static const std::string dir = [] {
    kglyph::KglyphContents c;
    c.tableARows = 1;
    c.tableARowBytes = 4;
    c.tableA.assign(4, 1);
    c.mean.assign(kglyph::kFeatureCount, 3);
    c.projection.assign(8 * kglyph::kFeatureCount, 0);
    // Row r of the projection picks up 49 consecutive features starting at 49 * r: row 0 takes
    // columns 0 to 48, row 7 takes 343 to 391. No column feeds two rows.
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 49; ++i) c.projection[r * kglyph::kFeatureCount + 49 * r + i] = 64;
    // The table sizes have to agree with each other. With 8 projected values per vector, these 24
    // numbers are three prototypes, one for each entry of classes, and the 16 centre values are
    // two centres, one for each entry of clusterEnds.
    c.prototypes = {1, 2, 3, 4, 5, 6, 7, 8, -8, -7, -6, -5, -4, -3, -2, -1, 9, 9, 9, 9, 9, 9, 9, 9};
    c.classes = {0, 117, 1353};
    c.centres = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    c.clusterEnds = {2, 3};
    std::vector<std::uint8_t> bytes = kglyph::WriteKglyphModel(c);
    std::ofstream(folder.File("kglyph.db"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The trailing slash matters, because the file name is appended directly, as in dir +
    // "kglyph.db".
    return folder.Path() + "/";
  }();
  return dir;
}

// Owns a region list and frees it when the test leaves, including when an ASSERT returns early. A
// null head is allowed, since the free entry accepts null. Don't copy an object of this type: both
// copies would free the same list.
struct Regions {
  _seg_regioninfo* head = nullptr;
  ~Regions() { KX_KR40_FreeSegInfo(head); }
  int Count() const {
    int n = 0;
    for (auto* r = head; r; r = r->next) ++n;
    return n;
  }
};

TEST(SegImg, EmptyListsAndMissingModelGiveNull) {
  auto page = testkit::RenderGlyphLine("한글 문장", testkit::TextStyle{});
  segtest::PageHandle h(page.page);
  std::string dir = ModelFolder();
  // The handle, the size and the model folder are all valid here, so the null result can come only
  // from the empty block list. Each later call likewise spoils one argument and leaves the others
  // good.
  EXPECT_EQ(KX_KR40_SegImg(h.h, page.page.width, page.page.height, nullptr, dir.data()), nullptr);
  EXPECT_EQ(GetIdx(h.h, page.page.width, page.page.height, nullptr, dir.data()), nullptr);
  auto blocks = segtest::BlocksOf(page);
  char missing[] = "/nonexistent/";
  EXPECT_EQ(KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), missing), nullptr);
  std::string longDir(300, 'a');
  EXPECT_EQ(KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), longDir.data()), nullptr);
  EXPECT_EQ(KX_KR40_SegImg(nullptr, page.page.width, page.page.height, blocks.Head(), dir.data()), nullptr);
  // A handle smaller than the page it is said to hold is refused.
  EXPECT_EQ(GetIdx(h.h, page.page.width, page.page.height + 10, blocks.Head(), dir.data()), nullptr);
  // Every release entry has to accept null, because callers hand back whatever a refused call
  // returned without checking it first.
  KX_KR40_FreeSegInfo(nullptr);
  KX_KR40_FREERGNINFO(nullptr);
  FreeIdx(nullptr);
  FreeChainIdx(nullptr);
  FreeBLOCKLine(nullptr);
}

TEST(SegImg, ClearsOutsideTheBlocksAndClampsThem) {
  testkit::TextStyle style;
  auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(4), style, 1, 1200, 0);
  // The square must be drawn before the handle is made, because PageHandle copies the page bits
  // and later drawing would not reach the copy.
  segtest::FillRect(page.page, 0, 0, 20, 20);  // ink outside every block
  segtest::PageHandle h(page.page);
  segtest::BlockList blocks;
  const auto& r = page.blocks[0].rect;
  blocks.Add(0, r.left, r.top, 5000, 9000);
  std::string dir = ModelFolder();
  Regions regions{KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data())};
  ASSERT_EQ(regions.Count(), 1);
  // Clamping is written back into the caller's own block node. Edges are inclusive, so the largest
  // right edge is the width minus one, not the width.
  EXPECT_EQ(blocks.nodes[0].right, page.page.width - 1);
  EXPECT_EQ(blocks.nodes[0].bottom, page.page.height - 1);
  std::vector<unsigned char> after = h.Bytes();
  // The clearing happens in the memory behind the handle, not in a private copy. A test that needs
  // the original page again has to make a new handle.
  EXPECT_EQ(after[0], 0);
  EXPECT_EQ(regions.head->nLines, static_cast<int>(page.blocks[0].lines.size()));
}

TEST(SegImg, SkippedBlocksShiftTheRegionsAndEmptyBlocksKeepTheirRectangle) {
  auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(3), testkit::TextStyle{}, 1, 1200, 0);
  segtest::PageHandle h(page.page);
  segtest::BlockList blocks;
  blocks.Add(0, 0, 0, 100, 1);  // lower than 3 pixels
  blocks.Add(0, 1100, 0, 1199, 50);  // no ink
  const auto& r = page.blocks[0].rect;
  blocks.Add(0, r.left, r.top, r.right, r.bottom);
  std::string dir = ModelFolder();
  Regions regions{KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data())};
  // Three blocks give two regions. The first block covers rows 0 to 1, only 2 pixels high, and
  // leaves no region at all, so the head belongs to the second block. Code that pairs regions with
  // blocks by position must allow for that shift.
  ASSERT_EQ(regions.Count(), 2);
  EXPECT_EQ(regions.head->nLines, 0);
  EXPECT_EQ(regions.head->left, 1100);
  EXPECT_EQ(regions.head->bottom, 50);
  EXPECT_EQ(regions.head->next->nLines, 3);
}

TEST(SegImg, VerticalBlockLinesComeRightToLeft) {
  auto flat = testkit::RenderGlyphPage({"가나다라마바사", "아자차카타파하"}, testkit::TextStyle{}, 1, 800, 0);
  testkit::PackedPage page = segtest::TurnClockwise(flat.page);
  segtest::PageHandle h(page);
  segtest::BlockList blocks;
  const auto& r = flat.blocks[0].rect;
  // TurnClockwise sends (x, y) to (height - 1 - y, x), so the old bottom becomes the new left and
  // the old top the new right. On a page 100 high, a block 10,20 to 300,59 becomes 40,10 to
  // 79,300.
  blocks.Add(1, flat.page.height - 1 - r.bottom, r.left, flat.page.height - 1 - r.top, r.right);
  std::string dir = ModelFolder();
  Regions regions{KX_KR40_SegImg(h.h, page.width, page.height, blocks.Head(), dir.data())};
  ASSERT_EQ(regions.Count(), 1);
  // The direction given with the block, 1 here, comes back as the lowest bit of the region's
  // flags. The boxes of such a line carry 0x80 in their own flags, checked below on the first box.
  EXPECT_EQ(regions.head->flags & 1, 1);
  ASSERT_EQ(regions.head->nLines, 2);
  const _seg_lineinfo* first = regions.head->lines;
  const _seg_lineinfo* second = first->next;
  EXPECT_GT(first->left, second->right);  // line 0 is the rightmost column
  ASSERT_NE(first->chars, nullptr);
  EXPECT_NE(first->chars->flags & 0x80, 0);
  // Boxes of a vertical line run top to bottom.
  for (const _seg_charinfo* c = first->chars; c && c->next; c = c->next) EXPECT_LE(c->top, c->next->top);
}

TEST(SegImg, ALineOfMoreThan255BoxesGoesOnAsFurtherLines) {
  testkit::PackedPage p = segtest::BlankPage(7400, 80);
  // Each box is 16 pixels wide with 8 blank pixels after it, so none can merge with its neighbour.
  // The last one starts at 20 + 299 * 24 = 7196 and ends at 7211, inside the 7400 pixel page.
  for (int i = 0; i < 300; ++i) segtest::FillRect(p, 20 + i * 24, 20, 20 + i * 24 + 15, 51);
  segtest::PageHandle h(p);
  segtest::BlockList blocks;
  blocks.Add(0, 0, 0, 7399, 79);
  std::string dir = ModelFolder();
  Regions regions{KX_KR40_SegImg(h.h, p.width, p.height, blocks.Head(), dir.data())};
  ASSERT_EQ(regions.Count(), 1);
  ASSERT_EQ(regions.head->nLines, 2);
  EXPECT_EQ(regions.head->lines->nChars, 255);
  EXPECT_EQ(regions.head->lines->next->nChars, 45);
  // Both parts read left to right and the second continues where the first ended.
  const _seg_charinfo* last = regions.head->lines->chars;
  while (last->next) last = last->next;
  // Box 254 ends at 6131 and box 255 starts at 6140, so a repeated or misplaced box at the split
  // would break this comparison.
  EXPECT_LT(last->right, regions.head->lines->next->chars->left);
}

TEST(Chains, LineNumbersStayConsecutiveOverLinesWithoutBoxes) {
  testkit::PackedPage p = segtest::BlankPage(600, 200);
  // x runs over 20, 60, ... 460, which gives 12 glyphs per row, each 30 wide and 36 high. The line
  // rectangle from 80 to 120 below gets no ink on purpose.
  for (int x = 20; x < 500; x += 40) {
    segtest::FillRect(p, x, 20, x + 29, 55);
    segtest::FillRect(p, x, 140, x + 29, 175);
  }
  segtest::PageHandle h(p);
  ROWLINE lines[3] = {};
  const int rects[3][4] = {{10, 15, 590, 60}, {10, 80, 590, 120}, {10, 135, 590, 180}};
  // The three nodes live on the stack and are linked by hand. Each line consists of a single piece
  // that repeats its own rectangle.
  for (int i = 0; i < 3; ++i) {
    lines[i].left = rects[i][0]; lines[i].top = rects[i][1]; lines[i].right = rects[i][2]; lines[i].bottom = rects[i][3];
    lines[i].nPieces = 1;
    std::copy(rects[i], rects[i] + 4, lines[i].pieces[0]);
    if (i < 2) lines[i].next = &lines[i + 1];
  }
  INDEXCHAIN* chain = GetHorWordIdx(h.h, p.width, p.height, lines, nullptr, nullptr, nullptr);
  ASSERT_NE(chain, nullptr);
  int count[2] = {0, 0};
  for (INDEXCHAIN* c = chain; c; c = c->next) {
    // This has to be an ASSERT, because lineNo indexes the two-element count array on the next
    // line. The empty middle line uses up no number, so the third rectangle reports 1 and not 2.
    ASSERT_LE(c->lineNo, 1);
    ++count[c->lineNo];
    EXPECT_EQ(c->boxesInLine, 12);
    EXPECT_EQ(c->height, 36);
    EXPECT_EQ(c->width, 30);
    EXPECT_EQ((c->left - 20) % 40, 0);
    EXPECT_TRUE(c->top == 20 || c->top == 140);
  }
  EXPECT_EQ(count[0], 12);
  EXPECT_EQ(count[1], 12);
  FreeChainIdx(chain);
  ROWLINE* fixed = AnSegment();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->right, 888);
  int n = 0;
  for (ROWLINE* l = fixed; l; l = l->next) ++n;
  EXPECT_EQ(n, 5);
  // The caller owns this list and releases it node by node with delete, so next must be read
  // before its node goes.
  while (fixed) { ROWLINE* next = fixed->next; delete fixed; fixed = next; }
}

}  // namespace

namespace {

// Each edge may be off by 2 pixels on its own; a single edge that is off by 3 rejects the match.
bool Near(const testkit::InkBox& g, int l, int t, int r, int b) {
  return std::abs(g.left - l) <= 2 && std::abs(g.right - r) <= 2 && std::abs(g.top - t) <= 2 && std::abs(g.bottom - b) <= 2;
}

// Without its classifier the cutter leaves a syllable whole or in pieces flagged for the
// recogniser to join; what matters is that no box reaches into the next syllable.
TEST(SegImg, RenderedPagesAreCutAtEverySyllableEdge) {
  testkit::TextStyle style;
  for (const char* fam : {"NanumGothic", "NanumMyeongjo", "UnDotum", "UnBatang"}) {
    style.family = fam;
    auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(20), style, 2, 2480, 40);
    segtest::PageHandle h(page.page);
    auto blocks = segtest::BlocksOf(page);
    std::string dir = ModelFolder();
    Regions regions{KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data())};
    int total = 0, hit = 0, hitGroup = 0, boxes = 0;
    int bi = 0;
    // bi pairs regions with the rendered blocks by position, which holds only while no block is
    // skipped.
    for (auto* r = regions.head; r; r = r->next, ++bi) {
      const auto& truth = page.blocks[bi];
      int li = 0;
      for (auto* l = r->lines; l; l = l->next, ++li) {
        std::vector<const _seg_charinfo*> bx;
        for (auto* c = l->chars; c; c = c->next) bx.push_back(c);
        boxes += bx.size();
        // Surplus lines have no expected glyphs to score, but their boxes are already in the
        // total, so they still count against the limit at the end.
        if (li >= (int)truth.lines.size()) continue;
        for (const auto& g : truth.lines[li].glyphs) {
          ++total;
          bool one = false, grp = false;
          for (size_t i = 0; i < bx.size(); ++i) {
            if (Near(g.box, bx[i]->left, bx[i]->top, bx[i]->right, bx[i]->bottom)) one = true;
            int l0 = bx[i]->left, t0 = bx[i]->top, r0 = bx[i]->right, b0 = bx[i]->bottom;
            // Grows the union of boxes i to j until it matches the glyph or passes its right edge
            // by more than 3. For a glyph spanning 100 to 139 cut into 100 to 118 and 122 to 139,
            // neither box matches alone but the union does, so only hitGroup rises.
            for (size_t j = i; j < bx.size(); ++j) {
              if (j > i) { l0 = std::min(l0, bx[j]->left); t0 = std::min(t0, bx[j]->top); r0 = std::max(r0, bx[j]->right); b0 = std::max(b0, bx[j]->bottom); }
              if (Near(g.box, l0, t0, r0, b0)) grp = true;
              if (r0 > g.box.right + 3) break;
            }
          }
          hit += one; hitGroup += grp;
        }
      }
    }
    SCOPED_TRACE(fam);
    ASSERT_GT(total, 200);
    // Percentages are compared by cross-multiplying, which avoids integer division. With 300
    // glyphs, 294 must match as a group and 150 as a single box, and at most 599 boxes may exist,
    // so cutting everything into splinters cannot pass.
    EXPECT_GE(hitGroup * 100, total * 98) << hitGroup << " of " << total;
    EXPECT_GE(hit * 100, total * 50) << hit << " of " << total << " in one box";
    EXPECT_LT(boxes, 2 * total);
  }
}

}  // namespace

namespace {

// Flattens a result to one vector per text line across all regions, with code, left edge and score
// for each character. A line without characters still adds an empty vector, so the outer size is
// the line count.
std::vector<std::vector<std::uint16_t>> Codes(const _regioninfo* r) {
  std::vector<std::vector<std::uint16_t>> out;
  for (; r; r = r->next)
    for (const _lineinfo* l = r->lines; l; l = l->next) {
      out.emplace_back();
      for (const _charinfo* c = l->chars; c; c = c->next) {
        out.back().push_back(c->code[0]);
        out.back().push_back(static_cast<std::uint16_t>(c->left));
        out.back().push_back(static_cast<std::uint16_t>(c->score[0]));
      }
    }
  return out;
}

TEST(Recog, RawResultIsTheLibrarysOnThisHeapAndRecogImgReads) {
  auto page = testkit::RenderGlyphPage(testkit::SampleKoreanText(4, 3), testkit::TextStyle{}, 1, 1400, 0);
  segtest::PageHandle h(page.page);
  auto blocks = segtest::BlocksOf(page);
  std::string dir = ModelFolder();
  Regions regions{KX_KR40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data())};
  ASSERT_NE(regions.head, nullptr);
  EXPECT_EQ(KX_KR40_Recog(nullptr, h.h, page.page.width, page.page.height, dir.data(), 0, 0, 1, nullptr, nullptr), nullptr);
  _regioninfo* mine = KX_KR40_Recog(regions.head, h.h, page.page.width, page.page.height, dir.data(), 0, 0, 1, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  KGLYPH_HANDLE* classifier = KGLYPH_Open((dir + "kglyph.db").c_str());
  ASSERT_NE(classifier, nullptr);
  // The bits are read back after segmentation, so the library call works on the same cleared page
  // and the same region list as the call it is compared with.
  std::vector<unsigned char> bits = h.Bytes();
  _regioninfo* lib = KX_KGLYPHSET_RecogIdx(bits.data(), page.page.width, page.page.height, regions.head, 0, dir.data(), classifier, nullptr, nullptr);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(Codes(mine), Codes(lib));
  EXPECT_EQ(Codes(mine).size(), 4u);
  // Each result goes back to the release function of the side that made it; the two are not
  // interchangeable here.
  KX_KGLYPHSET_FreeInfo(lib);
  KX_KR40_FREERGNINFO(mine);

  // Segmentation changed the first handle's memory, so the combined entry gets a fresh copy of the
  // page and a fresh block list.
  segtest::PageHandle again(page.page);
  auto blocks2 = segtest::BlocksOf(page);
  _regioninfo* read = KX_KR40_RECOGIMG(again.h, page.page.width, page.page.height, blocks2.Head(), dir.data(), 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->nLines, 4);
  KX_KR40_FREERGNINFO(read);
  KGLYPH_Close(classifier);
}

}  // namespace

namespace {

TEST(Chains, StrokesLeavingAPieceWidenTheLineAndEraseRectanglesAreClamped) {
  testkit::PackedPage p = segtest::BlankPage(200, 100);
  segtest::FillRect(p, 20, 30, 49, 69);  // a glyph
  segtest::FillRect(p, 33, 24, 35, 29);  // a stroke above the piece
  segtest::FillRect(p, 120, 30, 149, 69);
  segtest::PageHandle h(p);
  ROWLINE line{};
  line.left = 10; line.top = 30; line.right = 190; line.bottom = 69;
  line.nPieces = 1;
  line.pieces[0][0] = 10; line.pieces[0][1] = 30; line.pieces[0][2] = 190; line.pieces[0][3] = 69;
  // This node comes first in the list to show that a rectangle which isn't erased does not end the
  // walk: the one linked after it must still take effect.
  ROWLINE skipped{};                                 // bottom 0: not erased
  skipped.left = 0; skipped.top = 0; skipped.right = 199;
  ROWLINE erase{};                                   // reaches past the page: clamped
  erase.left = 110; erase.top = -10; erase.right = 900; erase.bottom = 900;
  skipped.next = &erase;
  INDEXCHAIN* chain = GetHorWordIdx(h.h, p.width, p.height, &line, &skipped, nullptr, nullptr);
  ASSERT_NE(chain, nullptr);
  INDEXCHAIN* second = chain->next;
  EXPECT_EQ(second, nullptr);  // the second glyph was erased from the call's copy
  // The stroke covers rows 24 to 29, 6 above the line, but the line is 40 high and may grow by
  // only 4, so the top stops at 26. The call writes this into the caller's ROWLINE. The stroke
  // lies within columns 20 to 49, so the box width stays 30.
  EXPECT_EQ(line.top, 30 - 4);      // widened by the stroke, at most a tenth of the height
  EXPECT_EQ(chain->lineTop, 26);
  EXPECT_EQ(chain->top, 26);
  EXPECT_EQ(chain->left, 20);
  EXPECT_EQ(chain->width, 30);
  FreeChainIdx(chain);
  EXPECT_TRUE(p.At(130, 40));  // the caller's page is left as it was
}

TEST(Init, TheDictionaryFolderIsBounded) {
  // A folder name of 383 characters is refused with 0, as is null. Only the successful call, which
  // returns 1, is paired with KX_KR40_Term.
  std::string tooLong(383, 'a');
  EXPECT_EQ(KX_KR40_Init(tooLong.data()), 0);
  EXPECT_EQ(KX_KR40_Init(nullptr), 0);
  std::string dir = ModelFolder();
  EXPECT_EQ(KX_KR40_Init(dir.data()), 1);
  KX_KR40_Term();
}

}  // namespace
