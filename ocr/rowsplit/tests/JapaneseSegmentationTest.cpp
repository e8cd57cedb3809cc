// rowsplitj.dll's entries on rendered Japanese pages, horizontal and turned to vertical:
// regions, lines, boxes against the drawn glyphs, recognition, ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "MixedLineSupport.h"
#include "SegTestSupport.h"
#include "rowsplit/rowsplitj.h"
#include "testkit/GlyphPage.h"

namespace {

// The Latin reader the post-recognition opened is released at the end of the program.
class LatinReaderRelease : public ::testing::Environment {
 public:
  void TearDown() override { KX_JPN40_Term(); }
};
// GoogleTest takes ownership of a registered environment and deletes it itself, so nothing here
// frees the pointer. Initialising a namespace-scope constant is what gets it registered before
// main runs the tests.
const auto* const kLatinReaderRelease = ::testing::AddGlobalTestEnvironment(new LatinReaderRelease);

std::string DataDir() { return ROWSPLITJ_TEST_DATA; }

// The tests below take the number of texts as the expected line count, and the texts hold 17, 10,
// 17 and 14 characters without spaces, 58 in all. A change here shifts what the thresholds further
// down allow.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> t = {
      "申込書の記入例をよく読んでください",
      "ID 12345 東京都",
      "カタカナとひらがなを正しく書きます",
      "会議は午後三時から始まります",
  };
  return t;
}

// Frees the list with the library's own function, also when a failed ASSERT leaves the test early.
// A null head is passed on as it is, which the first test checks to be allowed.
struct Regions {
  _seg_regioninfo* head = nullptr;
  ~Regions() { KX_JPN40_FreeSegInfo(head); }
};

// A vertical page: the glyphs of each text drawn upright and stacked top to bottom in a column,
// the first text in the rightmost column; `glyphs` receives every glyph's ink box.
testkit::PackedPage VerticalPage(const testkit::TextStyle& style, std::vector<testkit::InkBox>* glyphs,
                                 testkit::InkBox* block, const std::vector<std::string>& texts = Texts()) {
  // Integer arithmetic: at size 42 the columns are 67 pixels apart, which leaves about 25 blank
  // columns between neighbouring lines of full-width characters.
  const int size = style.pixelSize, columnStep = size * 16 / 10, margin = 40;
  int rows = 0;
  std::vector<testkit::GlyphPage> lines;
  for (const auto& t : texts) {
    lines.push_back(testkit::RenderGlyphLine(t, style));
    // The longest text decides the page height, so shorter columns simply end earlier.
    rows = std::max(rows, static_cast<int>(lines.back().blocks[0].lines[0].glyphs.size()));
  }
  int width = 2 * margin + columnStep * static_cast<int>(lines.size());
  // With the four default texts at size 42 the page is 80 + 4 * 67 = 348 wide and 80 + 17 * 47 =
  // 879 high.
  int height = 2 * margin + rows * (size + size / 8);
  testkit::PackedPage out = segtest::BlankPage(width, height);
  *block = {width, height, -1, -1};
  for (size_t k = 0; k < lines.size(); ++k) {
    const auto& src = lines[k];
    // Columns are counted from the right edge: on the 348-pixel page, text 0 is centred on column
    // 275 and text 1 on column 208.
    int centre = width - margin - columnStep * static_cast<int>(k) - columnStep / 2;
    int y = margin;
    for (const auto& g : src.blocks[0].lines[0].glyphs) {
      int gw = g.box.right - g.box.left + 1, gh = g.box.bottom - g.box.top + 1;
      // A glyph without ink is skipped before y advances, so it leaves no gap in the column and
      // adds no expected box.
      if (gw <= 0 || gh <= 0) continue;
      int x0 = centre - gw / 2;
      // Keep the glyph's place in its em square so small kana stay small and low.
      int y0 = y + (g.box.top - src.blocks[0].lines[0].box.top);
      // Copies ink pixels and leaves blank ones alone, so a glyph whose box overlaps an earlier
      // one does not erase it.
      for (int dy = 0; dy < gh; ++dy)
        for (int dx = 0; dx < gw; ++dx)
          if (src.page.At(g.box.left + dx, g.box.top + dy)) out.Set(x0 + dx, y0 + dy);
      glyphs->push_back({x0, y0, x0 + gw - 1, y0 + gh - 1});
      // The block starts inverted, with left and top at the page size and right and bottom at -1,
      // so the first glyph sets all four sides. Each side ends 10 pixels outside the ink.
      block->left = std::min(block->left, x0 - 10);
      block->top = std::min(block->top, y0 - 10);
      block->right = std::max(block->right, x0 + gw + 9);
      block->bottom = std::max(block->bottom, y0 + gh + 9);
      // The step is the em size plus an eighth, 47 at size 42, whatever the height of the glyph's
      // own ink.
      y += size + size / 8;
    }
  }
  return out;
}

// Share of drawn glyphs that some box of the regions matches within 2 pixels.
double Matched(const _seg_regioninfo* regions, const std::vector<testkit::InkBox>& glyphs) {
  // Each glyph counts once at most, but a box is not used up by a match. Extra boxes do not lower
  // the share, so the callers check the line count as well.
  int hit = 0;
  for (const auto& g : glyphs) {
    bool found = false;
    for (auto* r = regions; r && !found; r = r->next)
      for (auto* l = r->lines; l && !found; l = l->next)
        for (auto* c = l->chars; c && !found; c = c->next)
          found = std::abs(c->left - g.left) <= 2 && std::abs(c->right - g.right) <= 2 && std::abs(c->top - g.top) <= 2 &&
                  std::abs(c->bottom - g.bottom) <= 2;
    hit += found;
  }
  // No glyphs gives 0, so a page that rendered nothing fails the threshold instead of passing with
  // nothing compared.
  return glyphs.empty() ? 0 : double(hit) / glyphs.size();
}

// Runs first: the classifier is loaded once per process, so a missing one must be seen before.
TEST(JapaneseSegImg, MissingClassifierAndEmptyListsGiveNull) {
  auto page = testkit::RenderGlyphLine("日本語", testkit::TextStyle{"IPAGothic", 42, 160, 0});
  segtest::PageHandle h(page.page);
  auto blocks = segtest::BlocksOf(page);
  char missing[] = "/nonexistent/";
  EXPECT_EQ(KX_JPN40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), missing), nullptr);
  EXPECT_EQ(GetIdx(h.h, page.page.width, page.page.height, blocks.Head(), missing), nullptr);
  std::string dir = DataDir();
  // From here on the data directory is the real one, so a null result comes from the missing list,
  // page or regions and not from the missing classifier.
  EXPECT_EQ(KX_JPN40_SegImg(h.h, page.page.width, page.page.height, nullptr, dir.data()), nullptr);
  EXPECT_EQ(KX_JPN40_SegImg(nullptr, page.page.width, page.page.height, blocks.Head(), dir.data()), nullptr);
  EXPECT_EQ(KX_JPN40_Recog(nullptr, h.h, page.page.width, page.page.height, dir.data(), 0, 0, 0, nullptr, nullptr), nullptr);
  // The free functions have to accept null: the Regions destructor calls one of them even when
  // segmentation returned nothing.
  KX_JPN40_FreeSegInfo(nullptr);
  KX_JPN40_FREERGNINFO(nullptr);
  FreeIdx(nullptr);
}

TEST(JapaneseSegImg, HorizontalAndVerticalPagesGiveTheGlyphBoxes) {
  const char* families[] = {"IPAGothic", "Noto Sans CJK JP"};
  for (const char* family : families) {
    testkit::TextStyle style{family, 42, 160, 0};
    auto page = testkit::RenderGlyphPage(Texts(), style, 1, 1200, 0);
    // The horizontal page fills `glyphs` from the renderer's own boxes. `upright` is filled by
    // VerticalPage, because its glyphs stand in other places.
    std::vector<testkit::InkBox> glyphs, upright;
    for (const auto& b : page.blocks)
      for (const auto& l : b.lines)
        for (const auto& g : l.glyphs) glyphs.push_back(g.box);
    std::string dir = DataDir();
    {
      segtest::PageHandle h(page.page);
      auto blocks = segtest::BlocksOf(page);
      Regions r;
      r.head = KX_JPN40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data());
      ASSERT_NE(r.head, nullptr);
      EXPECT_EQ(r.head->nLines, static_cast<int>(Texts().size()));
      EXPECT_EQ(r.head->flags, 0);
      // With 58 glyphs a share of 0.97 allows one miss: 57 of 58 is 0.983, while 56 of 58 is 0.966
      // and fails.
      EXPECT_GE(Matched(r.head, glyphs), 0.97) << family;
    }
    {
      testkit::InkBox rect;
      auto vpage = VerticalPage(style, &upright, &rect);
      segtest::PageHandle h(vpage);
      segtest::BlockList blocks;
      blocks.Add(1, rect.left, rect.top, rect.right, rect.bottom);
      Regions r;
      r.head = KX_JPN40_SegImg(h.h, vpage.width, vpage.height, blocks.Head(), dir.data());
      ASSERT_NE(r.head, nullptr);
      // Bit 0 of the region's flags tells a vertical region; the horizontal page above must leave
      // all the flags clear.
      EXPECT_EQ(r.head->flags & 1, 1);
      ASSERT_EQ(r.head->nLines, static_cast<int>(Texts().size()));
      // The rightmost column of text is line 0, and every box carries the vertical flag.
      int prevRight = 1 << 30;
      // prevRight starts far beyond any page coordinate, so the first line passes. After that each
      // line must end strictly further left than the one before it.
      for (auto* l = r.head->lines; l; l = l->next) {
        EXPECT_LT(l->right, prevRight);
        prevRight = l->right;
        for (auto* c = l->chars; c; c = c->next) EXPECT_EQ(c->flags & 0x80, 0x80);
      }
      EXPECT_GE(Matched(r.head, upright), 0.97) << family << " vertical";
    }
  }
}

TEST(JapaneseRecog, RecognisesTheSegmentedLinesOnThisLibrarysHeap) {
  testkit::TextStyle style{"IPAGothic", 42, 160, 0};
  auto page = testkit::RenderGlyphPage(Texts(), style, 1, 1200, 0);
  std::string dir = DataDir();
  segtest::PageHandle h(page.page);
  auto blocks = segtest::BlocksOf(page);
  Regions seg;
  seg.head = KX_JPN40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data());
  ASSERT_NE(seg.head, nullptr);
  // The same segmentation serves four recognitions, so a call must leave the list it was given
  // usable for the next one.
  for (int raw : {1, 0}) {
    for (int split : {1, 0}) {
      KX_JPN40_EnableSplit2(split);
      _regioninfo* res = KX_JPN40_Recog(seg.head, h.h, page.page.width, page.page.height, dir.data(), 0, 0, raw, nullptr, nullptr);
      ASSERT_NE(res, nullptr);
      EXPECT_EQ(res->nLines, static_cast<int>(Texts().size()));
      int chars = 0;
      for (auto* l = res->lines; l; l = l->next) chars += l->nChars;
      // The texts hold 58 characters without spaces, so the bound of 40 catches lost text while
      // leaving room for joined or dropped boxes. What the characters read as is not compared
      // here.
      EXPECT_GT(chars, 40);
      // Each result is released inside its own pass; the segmentation stays with `seg` until the
      // test ends.
      KX_JPN40_FREERGNINFO(res);
    }
  }
  // The switch outlasts the call that sets it and the last pass leaves it at 0, so it is put back
  // to 1 for the tests that follow.
  KX_JPN40_EnableSplit2(1);
}

}  // namespace

namespace {

// A line of Japanese with Latin words and numbers: the post-recognition reads the runs with the
// Latin reader and puts them back in their place.
TEST(JapanesePostRecognition, LatinAndDigitRunsComeBackInPlace) {
  // `pieces` lists what must be found, in this order, and not the whole line: spaces and the
  // Hangul of the third text are left unchecked.
  struct Case { const char* text; std::vector<std::string> pieces; } cases[] = {
      {"ID 12345 東京都", {"ID", "12345", "東京都"}},
      {"会員番号 ABC 678 です", {"会員番号", "ABC", "678", "です"}},
      {"서울 ABC 123", {"ABC", "123"}},  // the Latin runs of a line in another script
  };
  std::string dir = DataDir();
  for (const auto& c : cases) {
    // 0xEC is the first UTF-8 byte of 서, so the Korean text gets a font with Hangul. The other two
    // begin with an ASCII letter and with 会, whose first byte is 0xE4.
    testkit::TextStyle style{c.text[0] == '\xEC' ? "NanumGothic" : "IPAGothic", 44, 160, 0};
    auto page = testkit::RenderGlyphLine(c.text, style, 30);
    segtest::PageHandle h(page.page);
    auto blocks = segtest::BlocksOf(page);
    Regions seg;
    seg.head = KX_JPN40_SegImg(h.h, page.page.width, page.page.height, blocks.Head(), dir.data());
    ASSERT_NE(seg.head, nullptr);
    for (int raw : {1, 0}) {
      _regioninfo* res = KX_JPN40_Recog(seg.head, h.h, page.page.width, page.page.height, dir.data(), 0, 0, raw, nullptr, nullptr);
      ASSERT_NE(res, nullptr);
      auto lines = segtest::LineTexts(res, platform::kCpShiftJis);
      ASSERT_EQ(lines.size(), 1u);
      // With raw set, only the line count is checked; the runs are expected in place when raw is
      // 0.
      if (raw == 0) {
        // The search resumes behind each piece found, which makes the order count: once ID is
        // found at 0, 12345 must start at 2 or later. After a miss the position stays, so the
        // remaining pieces are still looked for.
        size_t at = 0;
        for (const auto& piece : c.pieces) {
          size_t found = lines[0].find(piece, at);
          EXPECT_NE(found, std::string::npos) << piece << " in " << lines[0];
          if (found != std::string::npos) at = found + piece.size();
        }
      }
      KX_JPN40_FREERGNINFO(res);
    }
  }
}

// Mixed lines set upright in columns: the letters and digits the library read come out in their
// places, the columns in reading order (the rightmost first).
TEST(JapanesePostRecognition, VerticalMixedLinesKeepTheirRunsInPlace) {
  const std::vector<std::string> texts = {"ID 12345 東京都", "会員番号 ABC 678 です"};
  // Entry k belongs to text k, which VerticalPage draws as the column k places from the right.
  const std::vector<std::vector<std::string>> pieces = {{"ID", "12345", "東京都"}, {"会員番号", "ABC", "678", "です"}};
  std::string dir = DataDir();
  testkit::TextStyle style{"IPAGothic", 44, 160, 0};
  std::vector<testkit::InkBox> upright;
  testkit::InkBox rect;
  auto vpage = VerticalPage(style, &upright, &rect, texts);
  segtest::PageHandle h(vpage);
  segtest::BlockList blocks;
  blocks.Add(1, rect.left, rect.top, rect.right, rect.bottom);
  Regions seg;
  seg.head = KX_JPN40_SegImg(h.h, vpage.width, vpage.height, blocks.Head(), dir.data());
  ASSERT_NE(seg.head, nullptr);
  _regioninfo* res = KX_JPN40_Recog(seg.head, h.h, vpage.width, vpage.height, dir.data(), 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(res, nullptr);
  auto lines = segtest::LineTexts(res, platform::kCpShiftJis);
  // An ASSERT, because the loop below indexes `lines` by text number.
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    size_t at = 0;
    for (const auto& piece : pieces[k]) {
      size_t found = lines[k].find(piece, at);
      EXPECT_NE(found, std::string::npos) << piece << " in " << lines[k];
      if (found != std::string::npos) at = found + piece.size();
    }
  }
  KX_JPN40_FREERGNINFO(res);
}

}  // namespace
