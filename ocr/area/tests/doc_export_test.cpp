// Document blocks: the text colour measured on colour pages, text blocks with their region's
// style, and the styles of table cells, on pages built here and recognised results loaded into
// the engine's store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "area/ocr_engine.h"
#include "docemit/DocEmit.h"

namespace {

using namespace area;

// Channels are kept red first; PageDib swaps them to the blue-first order of DIB pixels.
struct Rgb {
  uint8_t r, g, b;
};

// All four edges are inclusive, so 10 to 29 covers 20 pixels.
struct Patch {
  int32_t left, top, right, bottom;
  Rgb colour;
};

// A packed DIB of w x h white pixels, 24-bit or 8-bit grey, with coloured patches.
HGLOBAL PageDib(int32_t w, int32_t h, int bits, const std::vector<Patch>& patches) {
  // Rows round up to 4 bytes: 5 pixels of 24 bits take 15 bytes and get 16.
  const size_t stride = (size_t(w) * size_t(bits / 8) + 3) / 4 * 4;
  const size_t palette = bits == 8 ? 1024 : 0;
  HGLOBAL dib = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, 40 + palette + stride * size_t(h));
  auto* p = static_cast<uint8_t*>(platform::GlobalLock(dib));
  BITMAPINFOHEADER info{40, w, h, 1, uint16_t(bits), BI_RGB, 0, 0, 0, bits == 8 ? 256u : 0u, 0};
  std::memcpy(p, &info, 40);
  // A grey ramp makes each 8-bit pixel value its own grey level.
  for (size_t i = 0; i < palette / 4; ++i) p[40 + 4 * i] = p[41 + 4 * i] = p[42 + 4 * i] = uint8_t(i);
  uint8_t* rows = p + 40 + palette;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Later patches win where patches overlap, because the search runs through the whole list.
      Rgb c{255, 255, 255};
      for (const Patch& q : patches)
        if (x >= q.left && x <= q.right && y >= q.top && y <= q.bottom) c = q.colour;
      // The positive height in the header means rows are stored bottom-up: on a page 60 high, y =
      // 0 goes into stored row 59.
      uint8_t* px = rows + size_t(h - 1 - y) * stride + size_t(x) * size_t(bits / 8);
      // Grey is the plain mean of the channels, so the red patch (200, 40, 40) becomes 280 / 3 =
      // 93.
      if (bits == 24) px[0] = c.b, px[1] = c.g, px[2] = c.r;
      else px[0] = uint8_t((c.r + c.g + c.b) / 3);
    }
  platform::GlobalUnlock(dib);
  return dib;
}

// The page's 1-bit plane marks the patches as ink (the binarisation of colour pages is tested
// with the page image).
void MarkInk(CPageImage* page, const std::vector<Patch>& patches) {
  // Row length and size come from the page, so an image must be open before this is called.
  const size_t rowBytes = page->PlaneRowBytes();
  HGLOBAL plane = platform::GlobalAlloc(platform::kGmemMoveable | platform::kGmemZeroInit, page->PlaneBytes());
  auto* bits = static_cast<uint8_t*>(platform::GlobalLock(plane));
  // Unlike the DIB, the plane runs top-down, with the leftmost pixel in the highest bit: x = 10 is
  // byte 1, mask 0x80 >> 2 = 0x20. With no patches the plane stays blank.
  for (const Patch& q : patches)
    for (int32_t y = q.top; y <= q.bottom; ++y)
      for (int32_t x = q.left; x <= q.right; ++x) bits[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  platform::GlobalUnlock(plane);
  // The page owns its plane, so the old one is released before the new handle takes its place.
  if (page->plane) platform::GlobalFree(page->plane);
  page->plane = plane;
}

// The 20-pixel squares stand 10 apart. The rectangles measured below reach 5 pixels beyond each
// square, so each sees one ink with white around it.
const std::vector<Patch> kPatches = {
    {10, 10, 29, 29, {200, 40, 40}},    // red ink
    {40, 10, 59, 29, {120, 110, 100}},  // grey ink
    {70, 10, 89, 29, {50, 200, 150}},   // green-blue ink, red below 100
    {100, 10, 119, 29, {30, 30, 160}},  // blue ink
};

TEST(DocumentBlocks, TextColourOfTheInkOnColourPages) {
  COCREngine engine("data", 'G', 'G', 'T');
  ASSERT_EQ(engine.OpenImage(PageDib(160, 60, 24, kPatches)), 1);
  ASSERT_EQ(engine.Page()->bitsPerPixel, 24);
  MarkInk(engine.Page(), kPatches);
  struct Case {
    // Colours are red | green << 8 | blue << 16. Weak channels (40, 50, 30) come out as 0 and
    // strong ones unchanged, so (50, 200, 150) gives 200 << 8 | 150 << 16.
    int32_t left, top, right, bottom, colour;
  } cases[] = {
      {5, 5, 34, 34, 200},                    // red 200, green and blue 40 -> 0
      {35, 5, 64, 34, 0},                     // grey counts as black
      {65, 5, 94, 34, 200 << 8 | 150 << 16},  //
      {95, 5, 124, 34, 160 << 16},            //
      {130, 5, 150, 50, 0},                   // no ink at all
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that a result of 0 was really written, also for the rectangle without
    // ink, which still answers 1.
    int32_t colour = -1;
    EXPECT_EQ(engine.RegionTextColour(c.left, c.top, c.right, c.bottom, &colour), 1) << c.left;
    EXPECT_EQ(colour, c.colour) << c.left;
  }

  COCREngine grey("data", 'G', 'G', 'T');
  ASSERT_EQ(grey.OpenImage(PageDib(160, 60, 8, kPatches)), 1);
  MarkInk(grey.Page(), kPatches);
  int32_t colour = -1;
  // A grey page has no colour to measure: the answer is 0, yet the output is still set to black.
  EXPECT_EQ(grey.RegionTextColour(5, 5, 34, 34, &colour), 0);
  EXPECT_EQ(colour, 0);
}

// One region of characters of category `letter` inside the rectangle, one line each.
struct Result {
  // The three levels are linked by raw pointers into these vectors, so the vectors must not grow
  // once linked, and a copied Result would still point into the original.
  std::vector<_charinfo> chars;
  std::vector<_lineinfo> lines;
  std::vector<_regioninfo> regions;
};

Result Regions(const std::vector<std::pair<PlaneRect, char>>& boxes) {
  Result out;
  // All sizes are fixed before the first address is taken; growing later would move the elements
  // and leave the links dangling.
  out.chars.resize(boxes.size() * 2);
  out.lines.resize(boxes.size());
  out.regions.resize(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const PlaneRect& r = boxes[i].first;
    for (int k = 0; k < 2; ++k) {
      _charinfo& c = out.chars[2 * i + size_t(k)];
      // Codes run on across regions: region 0 reads AB, region 1 CD, region 2 EF, which tells the
      // tests whose text a block holds.
      c.nCand = 1, c.code[0] = uint16_t('A' + 2 * i + size_t(k)), c.type = boxes[i].second;
      // Top + 4 to top + 30 inclusive is 27 pixels, the charHeight the tests expect.
      c.left = r.left + 4 + 20 * k, c.right = c.left + 15, c.top = r.top + 4, c.bottom = r.top + 30;
      c.next = k == 0 ? &out.chars[2 * i + 1] : nullptr;
    }
    // This is a reference to the vector's element, so the address stored in the region below stays
    // valid after the loop pass.
    _lineinfo& l = out.lines[i];
    l.nChars = 2, l.chars = &out.chars[2 * i];
    l.left = r.left + 2, l.top = r.top + 4, l.right = r.right - 2, l.bottom = r.top + 30;
    out.regions[i].nLines = 1, out.regions[i].lines = &l;
    out.regions[i].next = i + 1 < boxes.size() ? &out.regions[i + 1] : nullptr;
  }
  return out;
}

TEST(DocumentBlocks, TextBlocksTakeTheirRegionsStyleColourAndText) {
  // The style follows the characters' category under 'G', but under 'E' it is 51 whatever the
  // category.
  for (char letter : {'G', 'E'}) {
    COCREngine engine("data", 'G', letter, 'T');
    ASSERT_EQ(engine.OpenImage(PageDib(160, 60, 24, kPatches)), 1);
    MarkInk(engine.Page(), kPatches);
    const OCRRegion region{5, 5, 34, 50, 0};
    engine.SetRegions(1, &region);
    Result r = Regions({{PlaneRect{5, 5, 34, 50}, 'H'}});
    ASSERT_EQ(engine.LoadRegionResults(r.regions.data()), 1);
    size_t cursor = 0;
    // The block starts reading at cursor 0 and moves it past what it used; ending at the size of
    // the text means nothing was left over.
    SPageText* t = engine.MakeTextBlock(0, &cursor, 5, 5, 34, 34);
    // The string is built from the stored length, so the check doesn't depend on a terminator.
    EXPECT_EQ(std::string(t->text, size_t(t->length)), "AB\r\n");
    EXPECT_EQ(t->lineCount, 1);
    EXPECT_EQ(cursor, engine.text.size());
    EXPECT_EQ(t->style, letter == 'E' ? 51 : 24) << letter;
    EXPECT_EQ(t->charHeight, 27);
    // The block covers the red patch, whose green and blue of 40 drop to 0, leaving 200 in the low
    // byte.
    EXPECT_EQ(t->colour, 200);
    EXPECT_EQ(t->gaps, 8 << 16 | 4);
    EXPECT_EQ(t->direction, 0);  // placed by the page builder
    // The caller owns the block, and its text is a separate array that has to go first.
    delete[] t->text;
    delete t;
  }
}

// A table of two grid rows: cell A over column 0 continues into the second row, B and C are
// single cells of column 1.
GridTable* MergedGrid() {
  // A cell covers one column and one row unless changed afterwards, and has a border on every side
  // except, when asked, the bottom.
  auto cell = [](int32_t col, int32_t row, int32_t flag, int32_t l, int32_t t, int32_t r, int32_t b, int32_t bottomBorder) {
    GridCell c{};
    c.firstColumnLine = col, c.endColumnLine = col + 1, c.firstRowLine = row, c.endRowLine = row + 1;
    c.textFlag = flag, c.left = l, c.top = t, c.right = r, c.bottom = b;
    c.borderLeft = c.borderTop = c.borderRight = 1, c.borderBottom = bottomBorder;
    return c;
  };
  GridCell a = cell(0, 0, 1, 2, 2, 198, 98, 0);
  a.endRowLine = 2;
  // The entry below A has text flag 0 and marks the continuation. The grid thus holds four entries
  // but only three cells of text, hence three children and four page cells in the test.
  return NewGridTable({{a, cell(1, 0, 1, 202, 2, 398, 98, 1)},
                       {cell(0, 1, 0, 2, 102, 198, 198, 1), cell(1, 1, 1, 202, 102, 398, 198, 1)}},
                      2);
}

TEST(DocumentBlocks, TableCellsTakeTheStyleOfTheRegionReadInThem) {
  for (char letter : {'G', 'E'}) {
    COCREngine engine("data", 'G', letter, 'T');
    ASSERT_EQ(engine.OpenImage(PageDib(420, 220, 24, {})), 1);
    MarkInk(engine.Page(), {});
    const OCRRegion region{10, 10, 409, 209, 3};
    engine.SetRegions(1, &region);
    // The cast is unchecked and relies on the region's last field being 3, which makes the child a
    // table.
    auto* table = static_cast<CTable*>(engine.Root()->Child(0));
    ASSERT_EQ(table->AdoptGrid(MergedGrid()), 1);
    ASSERT_EQ(table->ChildCount(), 3);
    std::vector<std::pair<PlaneRect, char>> boxes;
    const char letters[] = {'F', 'K', 'Y'};
    for (int i = 0; i < 3; ++i) {
      const CRectRoot* c = table->Child(i);
      // The boxes are taken from the children after the grid is adopted, so the made-up results
      // lie exactly where the table placed its cells.
      boxes.push_back({PlaneRect{c->left, c->top, c->right, c->bottom}, letters[i]});
      // No recogniser runs here, so the line count is set by hand to match the one line per region
      // that Regions makes.
      static_cast<CColumn*>(table->Child(i))->lineCount = 1;
    }
    Result r = Regions(boxes);
    ASSERT_EQ(engine.LoadRegionResults(r.regions.data()), 1);
    // The text is assembled after the results are loaded and before the page is built from it.
    engine.AssembleText();
    SPage* page = engine.BuildPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->blockCount, 1);
    ASSERT_EQ(page->blocks[0].kind, 3);
    auto* t = static_cast<SPageTable*>(page->blocks[0].block);
    ASSERT_EQ(t->cellCount, 4);
    // Cells in grid order: A, B, the continuation of A, C.
    struct Expect {
      int cell;
      const char* text;
      // Categories F, K and Y map to 22, 23 and 41. C is expected at index 3 because index 2 is
      // the continuation of A.
      int style;
    } expected[] = {{0, "AB\r\n", 22}, {1, "CD\r\n", 23}, {3, "EF\r\n", 41}};
    for (const Expect& e : expected) {
      const SPageCell& c = t->cells[e.cell];
      ASSERT_EQ(c.contentKind, 1) << e.cell;
      auto* text = static_cast<SPageText*>(c.content);
      EXPECT_EQ(std::string(text->text, size_t(text->length)).substr(0, 4), e.text) << e.cell;
      EXPECT_EQ(text->style, letter == 'E' ? 51 : e.style) << e.cell << letter;
      EXPECT_EQ(text->charHeight, 27) << e.cell;
    }
    if (t->cells[2].contentKind == 1) {  // a continuation holding text is styled with its cell
      EXPECT_EQ(static_cast<SPageText*>(t->cells[2].content)->style, letter == 'E' ? 51 : 22);
    }
    // This releases the page together with its blocks, so nothing is deleted by hand as in the
    // text block test.
    FreePage(page);
  }
}

// A Latin-only page: a Latin region above a one-cell table. The drawn table's marks name the
// records of the cell's characters, which follow the Latin region's.
TEST(LatinOnlyText, TableAfterALatinRegionNamesItsOwnRecords) {
  COCREngine engine("data", 'E', 'E', 'T');
  ASSERT_EQ(engine.OpenImage(PageDib(420, 220, 24, {})), 1);
  // The last field decides the child's type: 2 gives the column and 3 the table that the casts
  // below expect.
  const OCRRegion regions[] = {{10, 10, 400, 40, 2}, {10, 60, 409, 209, 3}};
  engine.SetRegions(2, regions);
  auto* latin = static_cast<CColumn*>(engine.Root()->Child(0));
  auto* table = static_cast<CTable*>(engine.Root()->Child(1));
  GridCell cell{};
  cell.textFlag = 1, cell.endColumnLine = 1, cell.endRowLine = 1;
  cell.left = 2, cell.top = 2, cell.right = 397, cell.bottom = 147;
  ASSERT_EQ(table->AdoptGrid(NewGridTable({{cell}}, 1)), 1);
  ASSERT_EQ(table->ChildCount(), 1);
  latin->lineCount = 1;
  static_cast<CColumn*>(table->Child(0))->lineCount = 1;
  // Two regions of one word each: X Y in the Latin region, A B in the cell.
  _charinfoeng c[4] = {};
  const char codes[] = "XYAB";
  // Characters 0 and 1 sit in the upper region, 2 and 3 in the cell. Both pairs span x 20 to 55,
  // matching the line boxes.
  for (int i = 0; i < 4; ++i) {
    c[i].nCand = 1, c[i].code[0] = uint16_t(codes[i]);
    c[i].top = int16_t(i < 2 ? 15 : 80), c[i].bottom = int16_t(i < 2 ? 35 : 110);
    c[i].left = int16_t(20 + 20 * (i % 2)), c[i].right = int16_t(35 + 20 * (i % 2));
  }
  // Links stay within a word; Y and B keep the null link that ends each chain.
  c[0].next = &c[1], c[2].next = &c[3];
  _wordinfoeng w[2] = {};
  w[0].nChars = 2, w[0].chars = &c[0], w[1].nChars = 2, w[1].chars = &c[2];
  _lineinfoeng l[2] = {};
  l[0].nWords = 1, l[0].words = &w[0], l[0].top = 15, l[0].bottom = 35, l[0].left = 20, l[0].right = 55;
  l[1].nWords = 1, l[1].words = &w[1], l[1].top = 80, l[1].bottom = 110, l[1].left = 20, l[1].right = 55;
  _regioninfoeng r[2] = {};
  r[0].nLines = 1, r[0].lines = &l[0], r[0].next = &r[1];
  r[1].nLines = 1, r[1].lines = &l[1];
  ASSERT_EQ(engine.LoadLatinResults(&r[0]), 1);
  engine.AssembleText(true);
  std::vector<std::pair<char, int>> marks;
  // A mark is 6 bytes starting with 0x80, with the character at offset 2 and the record index at 3
  // and 4, low byte first. The bound keeps a cut-off mark from being read past the end; other
  // bytes, such as borders, are skipped singly.
  for (size_t i = 0; i + 6 <= engine.text.size();) {
    if (engine.text[i] == 0x80) {
      marks.push_back({char(engine.text[i + 2]), engine.text[i + 3] | engine.text[i + 4] << 8});
      i += 6;
    } else {
      ++i;
    }
  }
  // Indexes count over the whole page, so the cell's A is record 2; a count restarted for the
  // table would give 0.
  const std::vector<std::pair<char, int>> expected = {{'X', 0}, {'Y', 1}, {'A', 2}, {'B', 3}};
  EXPECT_EQ(marks, expected);
  // The record holds the character in its high byte, so X (0x58) is stored as 0x5800. The unary
  // plus makes a plain int of the field before the macro binds a reference to it.
  for (const auto& [ch, index] : marks) EXPECT_EQ(+engine.records[size_t(index)].candidates[0], uint16_t(ch) << 8) << ch;
}

}  // namespace
