// The steps that give characters back to the Korean reading: re-readings merged into the line they
// cover, '~' stretches of a whole-region Latin reading restored, the 티/이 start of a Latin run,
// and a misread stretch of a rendered mixed line read again by the real Korean library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MixedLineSupport.h"
#include "kglyph/kglyph.h"
#include "kglyphset/KGLYPHSET.h"
#include "post/korean_post.h"
#include "testkit/GlyphPage.h"

namespace {

using namespace rowsplit::post;

// Packs the first character as the recognizer's codes hold it, with the lead byte in the low half:
// 가 is B0 A1 in EUC-KR and gives 0xA1B0. A one-byte character gives its own value, and text that
// is empty or cannot be converted gives 0.
std::uint16_t EucKr(const std::string& utf8) {  // lead byte first
  auto bytes = platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr);
  if (!bytes || bytes->empty()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>((*bytes)[0]) |
                                    (bytes->size() > 1 ? static_cast<unsigned char>((*bytes)[1]) << 8 : 0));
}

// Short form of a recognized character with a single candidate; `space` goes into spaceKind and is
// 0 unless a test sets it.
struct Char {
  std::uint16_t code;
  int score;
  testkit::InkBox box;
  int space = 0;
};

// Builds a line on the heap, which the region it is added to later frees. The line's box is passed
// in and not computed from the characters, so a test can choose how far the line reaches.
_lineinfo* LineOf(const std::vector<Char>& chars, testkit::InkBox box) {
  auto* l = new _lineinfo{};
  l->left = box.left; l->top = box.top; l->right = box.right; l->bottom = box.bottom;
  _charinfo** tail = &l->chars;
  for (const auto& c : chars) {
    auto* ch = new _charinfo{};
    ch->nCand = 1;
    ch->code[0] = c.code;
    ch->score[0] = static_cast<std::uint16_t>(c.score);
    ch->spaceKind = static_cast<std::int16_t>(c.space);
    ch->left = c.box.left; ch->top = c.box.top; ch->right = c.box.right; ch->bottom = c.box.bottom;
    *tail = ch;
    // `tail` points at the link to fill next, first the line's own head and then each character's
    // `next`, so the characters keep their order without a special case for the first.
    tail = &ch->next;
    ++l->nChars;
  }
  return l;
}

// Owns a region of lines.
struct Region {
  // The destructor frees whatever `r` points to at that moment, so a test may exchange the pointer
  // as long as it frees the old region first.
  _regioninfo* r = new _regioninfo{};
  explicit Region(testkit::InkBox box) { r->left = box.left; r->top = box.top; r->right = box.right; r->bottom = box.bottom; }
  ~Region() { charlib::FreeRegionList(r); }
  // Takes ownership of the line and appends it, so the order of the calls is the order of the
  // lines in Text().
  void Add(_lineinfo* l) {
    _lineinfo** at = &r->lines;
    while (*at) at = &(*at)->next;
    *at = l;
    ++r->nLines;
  }
  std::vector<std::string> Text() const { return segtest::LineTexts(r, platform::kCpEucKr); }
};

// Boxes of 40 x 40 in a row from x, 6 apart, on the line whose top is y.
testkit::InkBox Cell(int k, int y = 16, int x = 16) { return {x + k * 46, y, x + k * 46 + 39, y + 39}; }

// The measure's fields come in another order than the parameters: `kind` is the last parameter but
// the first field.
PostContext Korean(int lineSize = 40, int charHeight = 40, int charWidth = 40, int kind = 2) {
  PostContext ctx;
  ctx.script = Script::kKorean;
  ctx.measure = {kind, lineSize, charHeight, charWidth};
  return ctx;
}

// A re-read region in crop coordinates of a horizontal region whose box starts at column 16 and
// row 10 (crop column = page column - 16, crop row = page row - 10).
_regioninfo* Reread(const std::vector<Char>& cropChars) {
  auto* r = new _regioninfo{};
  // The union starts inverted, with left and top far beyond any test coordinate and right and
  // bottom at -1, so the first character sets all four sides. Region and line both get this union
  // as their box.
  testkit::InkBox u{1 << 20, 1 << 20, -1, -1};
  for (const auto& c : cropChars) {
    u.left = std::min(u.left, c.box.left); u.top = std::min(u.top, c.box.top);
    u.right = std::max(u.right, c.box.right); u.bottom = std::max(u.bottom, c.box.bottom);
  }
  r->left = u.left; r->top = u.top; r->right = u.right; r->bottom = u.bottom;
  r->lines = LineOf(cropChars, u);
  r->nLines = 1;
  return r;
}

// The opposite of the shift the merge has to apply. It fits only regions whose box starts at
// column 16 and row 10, as the tests using it set up.
testkit::InkBox ToCrop(testkit::InkBox b) { return {b.left - 16, b.top - 10, b.right - 16, b.bottom - 10}; }

TEST(MergeKoreanReread, ReplacesWhatTheReadingCoversInTheLineItReaches) {
  // Covers cells 1 and 2 of the second line: columns 62 to 147, rows 80 to 119, the place of X and
  // Y.
  const testkit::InkBox pair{Cell(1, 80).left, 80, Cell(2, 80).right, 119};
  struct Case {
    const char* name;
    std::vector<Char> read;  // page boxes
    const char* want;
    bool merged;
  } cases[] = {
      {"one syllable over two misread cells", {{EucKr("서"), 30, pair}}, "A서Q", true},
      {"two over two", {{EucKr("서"), 30, Cell(1, 80)}, {EucKr("울"), 30, Cell(2, 80)}}, "A서울Q", true},
      {"at the line start", {{EucKr("서"), 30, Cell(0, 80)}}, "서XYQ", true},
      {"beyond the line's characters", {{EucKr("서"), 30, Cell(9, 80)}}, "AXYQ", false},
  };
  for (const auto& c : cases) {
    // The region has to start at (16, 10) to agree with ToCrop.
    Region region({16, 10, 16 + 10 * 46, 140});
    // This line covers rows 16 to 55 and the re-readings lie in rows 80 to 119, so a merge that
    // picked its line without looking at the rows would change it.
    region.Add(LineOf({{EucKr("일"), 20, Cell(0)}, {EucKr("일"), 20, Cell(1)}}, {16, 16, 16 + 2 * 46, 55}));
    // A carries space kind 2 and X carries 1, so the checks below can tell which character's space
    // the line starts with. The line ends at column 200, while Cell(9, 80) starts at column 430
    // and meets none of its characters.
    region.Add(LineOf({{'A', 40, Cell(0, 80), 2}, {'X', 90, Cell(1, 80), 1}, {'Y', 90, Cell(2, 80)}, {'Q', 90, Cell(3, 80)}},
                      {16, 80, 16 + 4 * 46, 119}));
    std::vector<Char> read = c.read;
    // A reader works on the crop, so the boxes are handed over in crop coordinates; `c.read` keeps
    // the page boxes for the comparison afterwards.
    for (auto& r : read) r.box = ToCrop(r.box);
    _regioninfo* reread = Reread(read);
    EXPECT_EQ(MergeKoreanReread(region.r, reread, Korean()), c.merged) << c.name;
    // The merge does not take over the re-read region, whether it merged or not; the caller frees
    // it.
    charlib::FreeRegionList(reread);
    auto text = region.Text();
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0], "일일") << c.name << ": the first line does not reach the box";
    EXPECT_EQ(text[1], c.want) << c.name;
    const _lineinfo* second = region.r->lines->next;
    // The stored count must follow the list: one syllable over X and Y leaves 3 characters, two
    // over two leave 4.
    int n = 0;
    for (const _charinfo* ch = second->chars; ch; ch = ch->next) ++n;
    EXPECT_EQ(second->nChars, n) << c.name;
    // In the third case A itself is replaced by a character whose own space is 0, so the 2 must
    // have been carried over to the new first character.
    EXPECT_EQ(second->chars->spaceKind, 2) << c.name << ": the line keeps its first space";
    if (c.merged) {
      // rfind at position 0 tests for a prefix: the new syllable is the first character in "서XYQ"
      // and the second in the other merged lines.
      const _charinfo* put = std::string(c.want).rfind("서", 0) == 0 ? second->chars : second->chars->next;
      EXPECT_EQ(put->left, c.read[0].box.left) << c.name << ": back in page coordinates";
      EXPECT_EQ(put->top, 80) << c.name;
    }
  }
}

// A chain node in crop coordinates.
INDEXCHAIN* Node(int lineNo, int ch, int left, int top, int width, int height, int cutCode) {
  // The character is stored in one byte, so a node can hold a Latin letter or '~' but not a
  // double-byte syllable.
  auto* n = new INDEXCHAIN{};
  n->lineNo = static_cast<std::uint8_t>(lineNo);
  n->ch = static_cast<std::uint8_t>(ch);
  n->left = static_cast<std::uint16_t>(left);
  n->top = static_cast<std::uint16_t>(top);
  n->width = static_cast<std::uint16_t>(width);
  n->height = static_cast<std::uint16_t>(height);
  n->cutCode = static_cast<std::uint16_t>(cutCode);
  return n;
}

// Owns its nodes. Add links them in call order, so a test adds them in reading order.
struct Chain {
  INDEXCHAIN* head = nullptr;
  INDEXCHAIN* last = nullptr;
  ~Chain() {
    while (head) {
      INDEXCHAIN* n = head->next;
      delete head;
      head = n;
    }
  }
  void Add(INDEXCHAIN* n) {
    if (last) last->next = n;
    else head = n;
    last = n;
  }
};

TEST(RestoreKoreanStretches, StretchesTheLatinReaderRejectedTakeTheOldReading) {
  // A horizontal region at page (16, 10): a line "AB서울C" read by the Korean library, and the
  // Latin reader's chain over the same crop with '~' where the syllables stand.
  struct Case {
    // The old reading holds both syllables in every case; the '~' size and the gap before it
    // decide whether they may come back.
    const char* name;
    int syllableWidth;  // of each '~' node
    int syllableHeight;
    int gapBefore;      // between 'B' and the first '~'
    std::string want;
  } cases[] = {
      {"restored", 40, 40, 12, "AB서울C"},
      {"too small to be syllables", 8, 12, 12, "AB~~C"},
      {"touching the letter before", 40, 40, 2, "AB~~C"},
  };
  for (const auto& c : cases) {
    Chain chain;
    int x = 0;
    chain.Add(Node(0, 'A', x, 6, 30, 40, 20)); x += 36;
    // The letter is 30 wide, so the gap is the number of blank columns before the first '~'. A gap
    // of 12 puts the two '~' at 78 and 120 and C at 172; a gap of 2 puts the first one at 68.
    chain.Add(Node(0, 'B', x, 6, 30, 40, 20)); x += 30 + c.gapBefore;
    int s0 = x;
    chain.Add(Node(0, '~', x, 6, c.syllableWidth, c.syllableHeight, 200)); x += c.syllableWidth + 2;
    int s1 = x;
    chain.Add(Node(0, '~', x, 6, c.syllableWidth, c.syllableHeight, 200)); x += c.syllableWidth + 12;
    chain.Add(Node(0, 'C', x, 6, 30, 40, 20));
    Region old({16, 10, 16 + x + 40, 60});
    // The boxes of the chain in page coordinates, moved by the region's corner (16, 10): a node at
    // column 36 and row 6 becomes a character at column 52 and row 16.
    old.Add(LineOf({{'A', 40, {16, 16, 45, 55}},
                    {'B', 40, {52, 16, 81, 55}},
                    {EucKr("서"), 20, {16 + s0, 16, 16 + s0 + c.syllableWidth - 1, 16 + c.syllableHeight - 1}},
                    {EucKr("울"), 20, {16 + s1, 16, 16 + s1 + c.syllableWidth - 1, 16 + c.syllableHeight - 1}},
                    {'C', 40, {16 + x, 16, 16 + x + 29, 55}}},
                   {16, 16, 16 + x + 29, 55}));
    _regioninfo* fresh = ChainToRegion(chain.head, old.r);
    ASSERT_NE(fresh, nullptr);
    Region owner({0, 0, 0, 0});
    // The region the constructor made is freed before `fresh` takes its place, so `owner` releases
    // the new one when the pass ends, also after a failed ASSERT.
    charlib::FreeRegionList(owner.r);
    owner.r = fresh;
    for (_lineinfo* l = fresh->lines; l; l = l->next) {
      for (_charinfo* ch = l->chars; ch; ch = ch->next) {
        // CropBoxToPage changes its arguments in place, so the box goes through local ints and is
        // written back. This has to come before the restore, since the old reading is already in
        // page coordinates.
        int left = ch->left, top = ch->top, right = ch->right, bottom = ch->bottom;
        CropBoxToPage(fresh, left, top, right, bottom);
        ch->left = left; ch->top = top; ch->right = right; ch->bottom = bottom;
      }
      l->left = 16; l->top = 16; l->right = 16 + x + 29; l->bottom = 55;
    }
    RestoreKoreanStretches(chain.head, fresh, old.r, Korean());
    auto text = owner.Text();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0], c.want) << c.name;
    // Five in every case: a restored stretch exchanges two '~' for two syllables, and a rejected
    // one keeps its '~'.
    EXPECT_EQ(fresh->lines->nChars, 5) << c.name;
    if (c.want == "AB서울C") {
      EXPECT_EQ(old.Text()[0], "ABC") << "the syllables moved out of the old reading";
      EXPECT_EQ(old.r->lines->nChars, 3);
    }
  }
}

TEST(LatinRunStart, TiAndIBesideOneByteCharactersStartDoubtful) {
  auto ch = [](const std::string& text, int left, int right) {
    auto* c = new _charinfo{};
    c->nCand = 1;
    // One byte of text is its own code; Hangul takes several bytes in UTF-8 and goes through
    // EucKr.
    c->code[0] = text.size() == 1 ? static_cast<std::uint16_t>(text[0]) : EucKr(text);
    c->left = left; c->right = right; c->top = 10; c->bottom = 49;
    return c;
  };
  // The syllable covers columns 10 to 49, so half its width is 20. A neighbour at 55 leaves 5
  // blank columns and counts as close, one at 80 leaves 30 and does not.
  struct Case {
    const char* syllable;
    const char* next;
    int nextLeft;
    int prevClass;
    bool doubtful;
  } cases[] = {
      {"티", nullptr, 0, 1, true},    // after a Latin character
      {"이", "5", 55, 0, true},       // a one-byte character close after it (less than half its width)
      {"이", "5", 80, 0, false},      // too far
      {"티", "서", 55, 0, false},     // a double-byte neighbour
      {"서", "5", 55, 1, false},      // another syllable
      {"이", nullptr, 0, 0, false},
  };
  for (const auto& c : cases) {
    _charinfo* s = ch(c.syllable, 10, 49);
    _charinfo* n = c.next ? ch(c.next, c.nextLeft, c.nextLeft + 20) : nullptr;
    EXPECT_EQ(IsTiOrIDoubtful(s, n, c.prevClass), c.doubtful) << c.syllable << " " << (c.next ? c.next : "-") << " " << c.nextLeft;
    delete s;
    delete n;
  }
}

// The Latin reader the post-recognition opened is released at the end of the program.
class LatinReaderRelease : public ::testing::Environment {
 public:
  void TearDown() override { KX_LATN20_Term(); }
};
const auto* const kLatinReaderRelease = ::testing::AddGlobalTestEnvironment(new LatinReaderRelease);

// "01" cut as one box looks like 이 (ㅇ and ㅣ): after the letter K the syllable starts doubtful,
// joins the Latin run, and "K01" is read again by the Latin reader. Without the rule the run is
// the lone K, which is not worth reading.
TEST(LatinRunStart, A01ReadAsISyllableAfterALetterIsReadAgain) {
  testkit::TextStyle style{"NanumGothic", 44, 160, 0};
  auto page = testkit::RenderGlyphLine("번호 K01 입니다", style, 30);
  const auto& g = page.blocks[0].lines[0].glyphs;
  // Spaces have no entry, so the eight are 번, 호, K, 0, 1, 입, 니 and 다, and the indices below depend
  // on that.
  ASSERT_EQ(g.size(), 8u);
  ASSERT_LT(g[3].box.left - g[2].box.right, 6) << "K stands close to the 0";
  // The union of the ink boxes of 0 and 1, the single box the library would have cut for them.
  testkit::InkBox pair{g[3].box.left, std::min(g[3].box.top, g[4].box.top), g[4].box.right, std::max(g[3].box.bottom, g[4].box.bottom)};
  // Seven characters stand for the eight drawn ones. The expected text has eight again, because
  // the box of 이 comes back as 0 and 1.
  std::vector<Char> chars = {{EucKr("번"), 30, g[0].box}, {EucKr("호"), 30, g[1].box}, {'K', 30, g[2].box},
                             {EucKr("이"), 60, pair},      {EucKr("입"), 30, g[5].box}, {EucKr("니"), 30, g[6].box},
                             {EucKr("다"), 30, g[7].box}};
  Region lib(page.blocks[0].rect);
  lib.Add(LineOf(chars, page.blocks[0].lines[0].box));
  _regioninfo* out = PostRecognizeRegions(page.page.bits.data(), page.page.width, page.page.height, lib.r, Script::kKorean, true);
  ASSERT_NE(out, nullptr);
  auto text = segtest::LineTexts(out, platform::kCpEucKr);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0], "번호K01입니다");
  // The result is a list of its own; the region passed in still belongs to `lib`, which frees it.
  charlib::FreeRegionList(out);
}

// The real Korean library as the re-reading reader (no dictionary).
struct LibraryReader {
  // Borrowed: the test opens the classifier and closes it after the last reading.
  KGLYPH_HANDLE* classifier = nullptr;
  std::string dir;
  // A plain function with a `user` pointer, so that it can be stored in PostContext; `user` must
  // point to a LibraryReader that outlives the calls.
  static _regioninfo* Read(const RegionCrop& crop, _seg_regioninfo* seg, void* user) {
    auto* self = static_cast<LibraryReader*>(user);
    // The crop is const and the library is handed a writable pointer, so it works on a copy of the
    // bits.
    std::vector<unsigned char> bits = crop.bits;
    _regioninfo* lib = KX_KGLYPHSET_RecogIdx_NODYNAMIC(bits.data(), crop.width, crop.height, seg, 0, self->dir.data(),
                                                       self->classifier, nullptr, nullptr);
    if (!lib) return nullptr;
    // The library's result has to go back through the library's own free function, so the caller
    // gets a copy it can release like the other regions here.
    _regioninfo* copy = CopyRegion(lib);
    KX_KGLYPHSET_FreeInfo(lib);
    return copy;
  }
};

TEST(RereadKorean, AMisreadStretchOfAMixedLineIsReadAgainByTheLibrary) {
  testkit::TextStyle style{"NanumGothic", 44, 160, 0};
  auto page = testkit::RenderGlyphLine("서울 ABC 123", style, 30);
  const auto& truth = page.blocks[0].lines[0];
  ASSERT_GE(truth.glyphs.size(), 8u);
  // The library's result as if it had taken the two syllables for Latin letters.
  std::vector<Char> chars;
  for (size_t k = 0; k < truth.glyphs.size(); ++k) {
    const auto& g = truth.glyphs[k];
    // The first two glyphs, 서 and 울, are entered as X and Y. The remaining six are ASCII, so their
    // first byte is the whole code.
    std::uint16_t code = k < 2 ? static_cast<std::uint16_t>("XY"[k]) : static_cast<std::uint16_t>(g.text[0]);
    chars.push_back({code, 40, g.box});
  }
  const testkit::InkBox rect = page.blocks[0].rect;
  Region region(rect);
  region.Add(LineOf(chars, truth.box));
  RegionCrop crop;
  ASSERT_TRUE(CropRegion(page.page.bits.data(), page.page.width, page.page.height, region.r, &crop));

  LibraryReader reader;
  reader.dir = ROWSPLIT_TEST_DATA;
  // The file name is appended directly, so the data directory must end with a separator.
  reader.classifier = KGLYPH_Open((reader.dir + "kglyph.db").c_str());
  ASSERT_NE(reader.classifier, nullptr);
  PostContext ctx = Korean(truth.box.bottom - truth.box.top, 44, 44, 1);
  ctx.reread = &LibraryReader::Read;
  ctx.rereadUser = &reader;
  // The crop starts at a byte boundary of the page, so the left edge is rounded down to a multiple
  // of 8: a region starting at column 30 is cropped from column 24. Rows need no rounding.
  auto crop_ = [&](const testkit::InkBox& b) {
    return CropBox{b.left - 8 * (rect.left / 8), b.top - rect.top, b.right - 8 * (rect.left / 8), b.bottom - rect.top};
  };
  // The stretch runs from the first to the second syllable over the full height of the line, while
  // `boxes` holds the ink box of each of them.
  CropBox box = crop_({truth.glyphs[0].box.left, truth.box.top, truth.glyphs[1].box.right, truth.box.bottom});
  std::vector<CropBox> boxes = {crop_(truth.glyphs[0].box), crop_(truth.glyphs[1].box)};

  // Without a reader nothing changes.
  PostContext none = ctx;
  none.reread = nullptr;
  EXPECT_FALSE(RereadKorean(crop, box, boxes, region.r, none));
  EXPECT_EQ(region.Text()[0], "XYABC123");

  EXPECT_TRUE(RereadKorean(crop, box, boxes, region.r, ctx));
  EXPECT_EQ(region.Text()[0], "서울ABC123");
  const _charinfo* first = region.r->lines->chars;
  // The library cuts its own boxes in the crop, so they agree with the drawn ink within a few
  // pixels and not exactly.
  EXPECT_NEAR(first->left, truth.glyphs[0].box.left, 3) << "back in page coordinates";
  EXPECT_NEAR(first->top, truth.glyphs[0].box.top, 3);
  // Two syllables replaced two letters, so the count is the same as before the reading.
  EXPECT_EQ(region.r->lines->nChars, 8);
  KGLYPH_Close(reader.classifier);
}

}  // namespace
