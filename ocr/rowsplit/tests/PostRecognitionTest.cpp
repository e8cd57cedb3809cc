// The post-recognition steps on hand-made results and rendered lines, read again by the real
// Latin reader: region kinds, letters mended from their neighbours, runs re-read in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MixedLineSupport.h"
#include "post/post.h"
#include "post/reread.h"
#include "testkit/GlyphPage.h"

namespace {

// The Latin reader the post-recognition opened is released at the end of the program.
class LatinReaderRelease : public ::testing::Environment {
 public:
  // GoogleTest calls this once after the last test has finished, so tests that run earlier can
  // share the reader without opening it again.
  void TearDown() override { KX_LATN20_Term(); }
};
// The registration runs during static initialisation, before the tests start. GoogleTest takes
// ownership of the environment, so nothing here deletes it; the pointer exists to give the call a
// place at namespace scope.
const auto* const kLatinReaderRelease = ::testing::AddGlobalTestEnvironment(new LatinReaderRelease);

using namespace rowsplit::post;

// Owns a one-region result built from boxes and codes.
struct Result {
  // First region of an owned list; it stays null until a test assigns it. A Result must not be
  // copied, because the copy would free the same list a second time.
  _regioninfo* head = nullptr;
  ~Result() { charlib::FreeRegionList(head); }
};

// Packs the bytes in the order the character records use, with the lead byte in the low half:
// "\x93\x8C" becomes 0x8C93. LineTexts unpacks a code the same way, low byte first. The casts to
// unsigned char keep bytes above 0x7F from being sign-extended into the other half.
std::uint16_t Stored(const std::string& bytes) {  // lead byte first
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                    (bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) << 8 : 0));
}

// One character as a test describes it. The score is a distance, so a lower number is a better
// reading: 20 or 30 stands for a good one in these tests, 70 to 200 for doubtful ones.
struct Char {
  std::uint16_t code;
  int score;
  testkit::InkBox box;
};

// Builds one region with one line, both given the same rect, and links the characters in the order
// passed, without sorting them by position. Tests that need a tighter line box overwrite it
// afterwards. The caller owns the region and normally hands it to a Result.
_regioninfo* RegionOf(const std::vector<Char>& chars, testkit::InkBox rect, int flags = 0) {
  // The empty braces zero the whole record. The next pointers therefore end their lists without
  // further work, here as well as for the line and the characters below.
  auto* r = new _regioninfo{};
  r->flags = flags;
  r->left = rect.left; r->top = rect.top; r->right = rect.right; r->bottom = rect.bottom;
  auto* l = new _lineinfo{};
  r->lines = l;
  r->nLines = 1;
  l->left = rect.left; l->top = rect.top; l->right = rect.right; l->bottom = rect.bottom;
  // Points at the link to be filled next: first the line's own head, then the next field of the
  // latest character. An empty list needs no special case and leaves chars null.
  _charinfo** tail = &l->chars;
  for (const auto& c : chars) {
    auto* ch = new _charinfo{};
    ch->nCand = 1;
    ch->code[0] = c.code;
    ch->score[0] = static_cast<std::uint16_t>(c.score);
    ch->left = c.box.left; ch->top = c.box.top; ch->right = c.box.right; ch->bottom = c.box.bottom;
    *tail = ch;
    tail = &ch->next;
    ++l->nChars;
  }
  return r;
}

// Lays squares in a row with 6 free pixels between them. Edges are inclusive: with size 40 the
// second square runs from 56 to 95, so right minus left is 39.
std::vector<Char> Squares(int count, std::uint16_t code, int score, int size = 40) {
  std::vector<Char> out;
  for (int k = 0; k < count; ++k) out.push_back({code, score, {10 + k * (size + 6), 10, 10 + k * (size + 6) + size - 1, 10 + size - 1}});
  return out;
}

// Each case builds a region and checks the kind that MeasureRegion derives from the codes, their
// scores and the script. The same 0x93 0x8C code at the same score gives kind 2 with 20 characters
// and kind 3 with 8, so the count matters as well as the mix.
TEST(MeasureRegion, KindsFollowTheMixOfCharacters) {
  const std::uint16_t kanji = Stored("\x93\x8C");  // 東
  const std::uint16_t sign = Stored("\x81\x45");   // a full-width sign
  struct Case {
    const char* name;
    std::vector<Char> chars;
    Script script;
    int kind;
  };
  std::vector<Case> cases;
  {
    auto c = Squares(11, 'a', 30);
    auto k = Squares(1, kanji, 200);  // not clean: its score is poor
    c.push_back(k[0]);
    cases.push_back({"11 of 12 one-byte, no clean character", c, Script::kJapanese, 0});
  }
  cases.push_back({"clean kanji only", Squares(20, kanji, 30), Script::kJapanese, 2});
  cases.push_back({"a few clean kanji", Squares(8, kanji, 30), Script::kJapanese, 3});
  {
    auto c = Squares(10, 'x', 30);
    // Squares starts again at x 10, so these boxes lie over the Latin ones. The two groups differ
    // in code, not in place.
    auto k = Squares(10, kanji, 30);
    c.insert(c.end(), k.begin(), k.end());
    cases.push_back({"half Latin letters", c, Script::kJapanese, 2});
  }
  {
    auto c = Squares(14, sign, 30);
    cases.push_back({"full-width signs count with the one-byte characters", c, Script::kJapanese, 0});
    // Same characters and scores as the case above with another script: the expected kind changes
    // from 0 to 3, so the lead byte has to be judged by the script's own code page.
    cases.push_back({"the same lead byte is a clean syllable in Korean", c, Script::kKorean, 3});
  }
  for (const auto& c : cases) {
    Result r;
    r.head = RegionOf(c.chars, {0, 0, 2000, 60});
    RegionMeasure m = MeasureRegion(r.head, c.script);
    EXPECT_EQ(m.regionKind, c.kind) << c.name;
    if (c.kind == 2) {
      // The squares are 40 pixels wide, but the measure is right minus left without the inclusive
      // pixel, as in 49 - 10 = 39.
      EXPECT_EQ(m.charHeight, 39) << c.name;
      EXPECT_EQ(m.charWidth, 39) << c.name;
      EXPECT_EQ(m.lineSize, 39) << c.name;
    }
  }
}

// FixCharContext edits the line in place, choosing between look-alikes by what stands next to
// them. The '1' of "a1b" turns into 'l' between letters, while the 'I' of "I2" turns into '1'
// before a digit. "Ab12" guards the opposite direction: a '1' with a letter on one side and a
// digit on the other stays.
TEST(FixCharContext, LettersAndDigitsMendedFromTheirNeighbours) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"I2", "12"}, {"l5a", "15a"}, {"1B2", "182"}, {"3g4", "394"}, {"5z5", "525"}, {"A0B", "AOB"},
      {"a0b", "aob"}, {"a1b", "alb"}, {"ab1.", "abl."}, {"3o", "30"}, {"O7", "07"}, {"a b", "ab"},
      {"Ab12", "Ab12"},
  };
  for (const auto& c : cases) {
    std::vector<Char> chars;
    for (size_t k = 0; k < c.in.size(); ++k)
      chars.push_back({static_cast<std::uint16_t>(c.in[k]), 20, {int(k) * 20, 0, int(k) * 20 + 15, 30}});
    Result r;
    r.head = RegionOf(chars, {0, 0, 400, 40});
    FixCharContext(r.head);
    std::string got;
    for (const _charinfo* ch = r.head->lines->chars; ch; ch = ch->next) got += static_cast<char>(ch->code[0]);
    EXPECT_EQ(got, c.out) << c.in;
    // The count has to follow the list when a character is removed: "a b" enters with three
    // characters and leaves with two, its space gone.
    EXPECT_EQ(r.head->lines->nChars, static_cast<int>(c.out.size()));
  }
}

// A rendered line whose Latin part the character library misread: the post-recognition reads the
// run again with the Latin reader and puts it back in place, before the Japanese characters.
TEST(PostRecognizeRegions, MisreadLatinRunIsReadAgainInPlace) {
  testkit::TextStyle style{"IPAGothic", 44, 160, 0};
  auto page = testkit::RenderGlyphLine("ID 12345 東京都", style, 30);
  const auto& truth = page.blocks[0].lines[0];
  std::vector<Char> chars;
  // Shares no character with the "ID12345" on the page, so a correct result cannot come from the
  // library's reading. It has six characters for seven Latin glyphs; the seventh falls back to
  // '7', which gives the "XQ77777" expected below.
  const std::string wrong = "XQ7777";
  size_t latin = 0;
  for (const auto& g : truth.glyphs) {
    // In UTF-8 a first byte below 0x80 is a complete ASCII character. Other glyphs are converted
    // to Shift-JIS, the code page in which the Japanese records hold their codes.
    if (static_cast<unsigned char>(g.text[0]) < 0x80) {
      chars.push_back({static_cast<std::uint16_t>(latin < wrong.size() ? wrong[latin] : '7'), 40, g.box});
      ++latin;
    } else {
      auto sjis = platform::Convert(g.text, platform::kCpUtf8, platform::kCpShiftJis);
      // ASSERT leaves the test at once on failure, before the empty result would be dereferenced
      // on the next line.
      ASSERT_TRUE(sjis);
      chars.push_back({Stored(*sjis), 20, g.box});
    }
  }
  Result lib;
  lib.head = RegionOf(chars, page.blocks[0].rect);
  // RegionOf gave the line the whole block's rect; the line is narrowed here to the box of the
  // rendered text.
  lib.head->lines->left = truth.box.left; lib.head->lines->right = truth.box.right;
  lib.head->lines->top = truth.box.top; lib.head->lines->bottom = truth.box.bottom;
  Result off, on;
  // Both calls start from the same lib.head, and each result gets its own owner. The returned list
  // must therefore be separate from the input, or it would be freed twice. The last argument
  // switches the re-reading: with false the misread text must come through unchanged.
  off.head = PostRecognizeRegions(page.page.bits.data(), page.page.width, page.page.height, lib.head, Script::kJapanese, false);
  on.head = PostRecognizeRegions(page.page.bits.data(), page.page.width, page.page.height, lib.head, Script::kJapanese, true);
  // A null result gives LineTexts an empty vector, and taking element 0 of it would be undefined,
  // so the test has to stop here first.
  ASSERT_NE(off.head, nullptr);
  ASSERT_NE(on.head, nullptr);
  EXPECT_EQ(segtest::LineTexts(off.head, platform::kCpShiftJis)[0], "XQ77777東京都");
  EXPECT_EQ(segtest::LineTexts(on.head, platform::kCpShiftJis)[0], "ID12345東京都");
  // The re-read characters carry the Latin reader's mark and lie on the glyphs they replace.
  const _charinfo* first = on.head->lines->chars;
  EXPECT_TRUE(first->type & 0x400);
  EXPECT_NEAR(first->left, truth.glyphs[0].box.left, 3);
  // Seven Latin characters and three kanji. A run inserted beside the old characters instead of
  // replacing them would raise the count.
  EXPECT_EQ(on.head->lines->nChars, 10);
}

// A rendered line whose Latin letters the library took for kanji, with scores too good to call
// them doubtful: the letters' size sets them apart from the kanji, and the run is read again.
TEST(PostRecognizeRegions, LettersReadAsKanjiAreFoundAndReadAgain) {
  testkit::TextStyle style{"IPAGothic", 44, 160, 0};
  auto page = testkit::RenderGlyphLine("会員番号 ABC 678 です", style, 30);
  const auto& truth = page.blocks[0].lines[0];
  std::vector<Char> chars;
  const std::uint16_t kanji = Stored("\x93\x8C");  // 東
  for (const auto& g : truth.glyphs) {
    // Just 'A' and 'B' are disguised as kanji. The 'C' and the digits keep their right codes at
    // score 40, which leaves read Latin characters next to the disguised ones for the run to grow
    // from.
    if (g.text == "A" || g.text == "B") {
      chars.push_back({kanji, 65, g.box});
    } else if (static_cast<unsigned char>(g.text[0]) < 0x80) {
      chars.push_back({static_cast<std::uint16_t>(g.text[0]), 40, g.box});
    } else {
      auto sjis = platform::Convert(g.text, platform::kCpUtf8, platform::kCpShiftJis);
      ASSERT_TRUE(sjis);
      chars.push_back({Stored(*sjis), 20, g.box});
    }
  }
  Result lib;
  lib.head = RegionOf(chars, page.blocks[0].rect);
  lib.head->lines->left = truth.box.left; lib.head->lines->right = truth.box.right;
  lib.head->lines->top = truth.box.top; lib.head->lines->bottom = truth.box.bottom;
  Result on;
  on.head = PostRecognizeRegions(page.page.bits.data(), page.page.width, page.page.height, lib.head, Script::kJapanese, true);
  ASSERT_NE(on.head, nullptr);
  EXPECT_EQ(segtest::LineTexts(on.head, platform::kCpShiftJis)[0], "会員番号ABC678です");
}

// A region of English text is read whole by the Latin reader in place of the library's reading.
TEST(PostRecognizeRegions, LatinRegionIsReadWhole) {
  testkit::TextStyle style{"DejaVu Sans", 40, 160, 0};
  auto page = testkit::RenderGlyphLine("Name Address 2026", style, 30);
  const auto& truth = page.blocks[0].lines[0];
  std::vector<Char> chars;
  // No 'x' occurs in the text, so a letter left over from the library's reading would show up in
  // the comparison.
  for (const auto& g : truth.glyphs) chars.push_back({static_cast<std::uint16_t>('x'), 40, g.box});
  Result lib;
  lib.head = RegionOf(chars, page.blocks[0].rect);
  Result on;
  on.head = PostRecognizeRegions(page.page.bits.data(), page.page.width, page.page.height, lib.head, Script::kJapanese, true);
  ASSERT_NE(on.head, nullptr);
  auto lines = segtest::LineTexts(on.head, platform::kCpShiftJis);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "NameAddress2026");
  EXPECT_EQ(on.head->left, lib.head->left) << "the region keeps its box";
}

}  // namespace

namespace {

using rowsplit::post::FindLatinRuns;
using rowsplit::post::PostContext;
using rowsplit::post::RunRect;

// One line of boxes laid along a line 40 pixels across; in a vertical region the same boxes are
// turned so that the line runs down the page.
struct Laid {
  // Describes a character relative to its line instead of the page, so that one description serves
  // horizontal and vertical lines alike.
  std::uint16_t code;
  int score;
  int along, across;  // size
  int gapBefore;
  int offset = 0;     // from the line's start across (0: sits on the far edge)
};

// Lays the boxes one after another, starting from position 10. A 40 by 40 character with gap 6
// comes first at 16 to 55, the next at 62 to 101. Across the line both cover 10 to 49. For a
// vertical line the two axes swap places in the box and the region gets flag 1.
_regioninfo* LineOf(const std::vector<Laid>& chars, bool vertical) {
  std::vector<Char> boxes;
  int at = 10;
  const int y0 = 10, y1 = 50;  // the line across: T = 40
  for (const auto& c : chars) {
    at += c.gapBefore;
    int a0 = at, a1 = at + c.along - 1;
    // Counts from the far edge back: with offset 0, a character 30 across ends at 49 and starts at
    // 20. A larger offset lifts it towards the line's start.
    int c1 = y1 - 1 - c.offset, c0 = c1 - c.across + 1;
    at = a1 + 1;
    testkit::InkBox b = vertical ? testkit::InkBox{c0, a0, c1, a1} : testkit::InkBox{a0, c0, a1, c1};
    boxes.push_back({c.code, c.score, b});
  }
  testkit::InkBox rect = vertical ? testkit::InkBox{y0, 10, y1, at} : testkit::InkBox{10, y0, at, y1};
  _regioninfo* r = RegionOf(boxes, rect, vertical ? 1 : 0);
  return r;
}

// A context with hand-set sizes, so the thresholds that depend on character size do not vary with
// the boxes of a test. No library callback is set; tests that want one add it themselves.
PostContext Japanese40(int kind = 1) {
  PostContext ctx;
  ctx.script = Script::kJapanese;
  ctx.measure.regionKind = kind;
  ctx.measure.lineSize = ctx.measure.charHeight = ctx.measure.charWidth = 40;
  return ctx;
}

// The expected run is given by character indices and compared through the edges of its first and
// last characters, so a run that is one character too long or too short fails.
TEST(FindLatinRuns, MarkingFindsLatinTheLibraryReadAsItsOwn) {
  const std::uint16_t kanji = Stored("\x93\x8C");  // 東
  const std::uint16_t kana = Stored("\x83\x41");   // ア
  const std::uint16_t comma = Stored("\x81\x41");  // 、
  const Laid K{kanji, 30, 40, 40, 6};
  const Laid narrowKanji{kanji, 30, 22, 30, 6};  // a Latin letter's size, read as a kanji
  // Same code and size as narrowKanji with a score of 90 instead of 30. Its two cases show that a
  // doubtful score and a small size are not enough: a letter must stand beside it.
  const Laid doubtfulNarrow{kanji, 90, 22, 30, 6};
  const Laid doubtfulKana{kana, 90, 22, 30, 6};
  const Laid C{'C', 30, 22, 30, 6};
  // Full-width comma of 8 by 8 pixels. It stands directly before the letters, yet the expected run
  // begins after it, at index 3.
  const Laid dot{comma, 30, 8, 8, 6};
  const Laid poorC{'C', 70, 22, 30, 6};  // a vertical line's well-read letters stay as read
  struct Case {
    const char* name;
    std::vector<Laid> line;
    bool vertical;
    int first = -1, last = -1;  // the one run expected, as character indices; -1: none
  } cases[] = {
      {"letters read as kanji beside a Latin letter join its run", {K, K, narrowKanji, narrowKanji, C, K}, false, 2, 4},
      {"a comma before the run becomes a mark", {K, K, dot, C, C, K}, false, 3, 4},
      {"a doubtful kanji of a letter's size beside a letter joins its run", {K, doubtfulNarrow, C, K, K}, false, 1, 2},
      {"a doubtful kanji of a letter's size with no letter read beside it keeps its reading",
       {K, K, doubtfulNarrow, K, K}, false},
      {"a doubtful kana keeps its reading", {K, K, doubtfulKana, K, K}, false},
      {"a well-read kanji line gives no runs", {K, K, K, K, K, K}, false},
      {"vertical: letters misread as kanji join the run", {K, narrowKanji, poorC, poorC, K}, true, 1, 3},
  };
  for (const auto& c : cases) {
    Result r;
    r.head = LineOf(c.line, c.vertical);
    auto runs = FindLatinRuns(r.head, Japanese40());
    if (c.first < 0) {
      EXPECT_TRUE(runs.empty()) << c.name;
      // A case with no expected run ends here; the code below would otherwise index an empty
      // vector.
      continue;
    }
    ASSERT_EQ(runs.size(), 1u) << c.name;
    const _charinfo* first = r.head->lines->chars;
    for (int k = 0; k < c.first; ++k) first = first->next;
    const _charinfo* last = first;
    for (int k = c.first; k < c.last; ++k) last = last->next;
    // x0 and x1 are measured along the line, so in a vertical region they hold the top of the
    // first character and the bottom of the last. In the first case the run covers characters 2 to
    // 4, that is 108 to 185.
    EXPECT_EQ(runs[0].x0, c.vertical ? first->top : first->left) << c.name;
    EXPECT_EQ(runs[0].x1, c.vertical ? last->bottom : last->right) << c.name;
  }
}

// In vertical text a character between two Latin ones joins them when it sits close to both,
// and a Latin character beside a well-read one the library kept (class 4) is left as read.
TEST(FindLatinRuns, VerticalGapsClosedAndReadLatinKept) {
  const std::uint16_t kana = Stored("\x83\x41");  // ア: no size rule turns a kana into Latin
  const std::uint16_t kanji = Stored("\x93\x8C");
  const Laid poorA{'A', 70, 30, 30, 4};
  const Laid closeKana{kana, 30, 40, 40, 4};
  const Laid K{kanji, 30, 40, 40, 6};
  {
    Result r;
    // The two poor letters stand 4 pixels from the kana on either side, so the run reaches from
    // the second character to the fourth although the kana itself has a good score of 30.
    r.head = LineOf({K, poorA, closeKana, poorA, K}, true);
    auto runs = FindLatinRuns(r.head, Japanese40());
    ASSERT_EQ(runs.size(), 1u) << "one run over the kana between the letters";
    const _charinfo* second = r.head->lines->chars->next;
    EXPECT_EQ(runs[0].x0, second->top);
    EXPECT_EQ(runs[0].x1, second->next->next->bottom);
    Result shortRegion;
    // A second region is built from the same line, so nothing the first call may have changed in
    // the list carries over. Only the region kind differs, 3 instead of 1, and the two letters
    // then stay separate runs.
    shortRegion.head = LineOf({K, poorA, closeKana, poorA, K}, true);
    EXPECT_EQ(FindLatinRuns(shortRegion.head, Japanese40(3)).size(), 2u) << "a short region keeps its gaps";
  }
  {
    // Differs from poorA mainly in its score, 30 against 70. Its presence beside the poor letter
    // keeps that letter from forming a run as well.
    const Laid wellA{'A', 30, 30, 30, 6};
    Result r;
    r.head = LineOf({K, wellA, poorA, K}, true);
    EXPECT_TRUE(FindLatinRuns(r.head, Japanese40()).empty());
  }
}

}  // namespace

namespace {

using rowsplit::post::LatinChain;

// A chain of the Latin reader: one node per letter, 20 wide and 30 tall, 4 apart; a space in
// the text starts a word 16 further on. Scores: one a letter, '.' for 10, 'p' for 90.
struct ChainSpec {
  // Scores count letters, not spaces: "ABC wxyz" takes seven marks. A missing mark counts as good.
  // The cases fill the fields in order, so the numbers after the two strings are top and width.
  std::string text, scores;
  int top = 10, width = 20, height = 30;
};

// Each letter moves the position on by its width plus 4. For "AB C" the letters start at 10, 34
// and 74, the last one after an extra 16 for the space. The space becomes no node of its own; it
// survives as the wider gap and as the spaces mark on the letter that follows.
LatinChain MakeChain(const ChainSpec& spec) {
  LatinChain chain;
  int x = 10;
  bool space = false;
  size_t s = 0;
  for (char c : spec.text) {
    if (c == ' ') {
      x += 16;
      space = true;
      continue;
    }
    auto* n = new INDEXCHAIN{};
    n->ch = static_cast<std::uint8_t>(c);
    n->left = static_cast<std::uint16_t>(x);
    n->top = static_cast<std::uint16_t>(spec.top);
    n->width = static_cast<std::uint16_t>(spec.width);
    n->height = static_cast<std::uint16_t>(spec.height);
    n->spaces = space ? 1 : 0;
    n->cutCode = s < spec.scores.size() && spec.scores[s] == 'p' ? 90 : 10;
    ++s;
    space = false;
    x += spec.width + 4;
    chain.nodes.push_back(n);
  }
  return chain;
}

std::string Text(const LatinChain& chain) {
  std::string out;
  for (const INDEXCHAIN* n : chain.nodes) out += static_cast<char>(n->ch);
  return out;
}

// Takes the inclusive box from the first and last nodes, which is enough because MakeChain gives
// the letters one top and one height. "ABC12" covers 10 to 125 across and 10 to 39 down. The chain
// must not be empty.
RunRect RunOver(const LatinChain& chain) {
  RunRect r{chain.nodes.front()->left, chain.nodes.front()->top, 0, 0};
  r.x1 = chain.nodes.back()->left + chain.nodes.back()->width - 1;
  r.y1 = chain.nodes.back()->top + chain.nodes.back()->height - 1;
  return r;
}

// FilterRunReadings removes nodes from the chain in place, and what is left is compared as text.
// Several cases come in pairs that share text and scores and differ in width or direction, so each
// pair pins down one condition.
TEST(FilterRunReadings, ReadingsThatDoNotLookLatinAreDropped) {
  struct Case {
    const char* name;
    ChainSpec chain;
    bool vertical;
    std::string kept;
  } cases[] = {
      {"a good reading stays", {"ABC12", "....."}, false, "ABC12"},
      {"a lone letter in a horizontal run keeps the library's reading", {"x", "."}, false, ""},
      {"a lone dash stays", {"-", "."}, false, "-"},
      {"a lone well-read letter of a vertical run stays", {"x", "."}, true, "x"},
      {"a lone 'o' of a vertical run goes", {"o", "."}, true, ""},
      {"a rejected letter in a run narrower than a character goes", {"~", "."}, false, ""},
      {"two poor letters narrower than a character go", {"ab", "pp", 10, 12}, false, ""},
      {"two poor letters over a wide run stay", {"ab", "pp", 10, 40}, false, "ab"},
      {"a short narrow reading with a sign goes", {"a:b", "...", 10, 10}, false, ""},
      {"a short wide reading with a sign stays", {"a:b", "..."}, false, "a:b"},
      {"a leading colon is trimmed", {":abcde", "......"}, false, "abcde"},
      {"a poor leading bracket is trimmed", {"[abcde", "p....."}, false, "abcde"},
      {"a trailing brace is trimmed", {"abcde}", "......"}, false, "abcde"},
      {"a long reading mostly of signs goes", {"a.,;:'", "......"}, false, ""},
      {"words are judged apart", {"AB C", "..."}, false, "AB"},
  };
  for (const auto& c : cases) {
    LatinChain chain = MakeChain(c.chain);
    RunRect run = RunOver(chain);
    // Run width is judged against the character width of 40 set here. "ab" with letters 12 wide
    // covers 28 pixels and goes, with letters 40 wide it covers 84 and stays. "a:b" covers 38
    // pixels with letters 10 wide and 68 with the default 20.
    PostContext ctx = Japanese40();
    rowsplit::post::FilterRunReadings(chain, {run}, c.vertical, ctx);
    EXPECT_EQ(Text(chain), c.kept) << c.name;
  }
}

TEST(FilterRunReadings, TheKoreanLibraryCallsOnlyVeryPoorLettersPoor) {
  LatinChain chain = MakeChain({"ab", "pp"});
  PostContext ctx = Japanese40();
  ctx.script = Script::kKorean;
  rowsplit::post::FilterRunReadings(chain, {RunOver(chain)}, false, ctx);
  EXPECT_EQ(Text(chain), "ab");
}

// No run rectangles are passed here, so words have to be found from the chain itself. In "ABC
// wxyz" the 'w' carries the spaces mark and stands 20 pixels after the 'C' instead of 4; the poor
// second word goes without taking the first along.
TEST(VerticalWords, ShortPoorOrOddWordsAreDropped) {
  struct Case {
    const char* name;
    ChainSpec chain;
    std::string kept;
  } cases[] = {
      {"a well-read word stays", {"ABC", "..."}, "ABC"},
      {"a lone poor letter goes", {"A", "p"}, ""},
      {"a lone 'r' goes", {"r", "."}, ""},
      {"a lone bracket stays", {"(", "."}, "("},
      {"a word of two letters stays though narrow", {"AB", ".."}, "AB"},
      {"a two-node word with a sign goes", {"A.", ".."}, ""},
      {"a word mostly poor goes", {"ABCD", "pppp"}, ""},
      {"one poor word among good ones goes alone", {"ABC wxyz", "...pppp"}, "ABC"},
  };
  for (const auto& c : cases) {
    LatinChain chain = MakeChain(c.chain);
    rowsplit::post::FilterVerticalWords(chain, Japanese40());
    EXPECT_EQ(Text(chain), c.kept) << c.name;
  }
}

// A '~' stands for a letter the reader rejected. Its score does not decide alone: the first and
// last cases both have a good score, but the tilde 20 wide stays and the one 36 wide goes.
TEST(DropTildeStretches, RejectedStretchesGoWithTheirPoorNeighbours) {
  struct Case {
    const char* name;
    ChainSpec chain;
    std::string kept;
  } cases[] = {
      {"a narrow rejected letter alone stays", {"AB~CD", "....."}, "AB~CD"},
      {"poor neighbours close by go with it", {"AB p~p CD", "..ppp.."}, "ABCD"},
      {"a well-read neighbour stays", {"AB p~x CD", "..pp..."}, "ABxCD"},
      {"a wide rejected letter goes", {"~", ".", 10, 36}, ""},
  };
  for (const auto& c : cases) {
    LatinChain chain = MakeChain(c.chain);
    // Neighbours closer than a sixth of the character height.
    for (size_t k = 1; k < chain.nodes.size(); ++k)
      if (!chain.nodes[k]->spaces) chain.nodes[k]->left = static_cast<std::uint16_t>(chain.nodes[k - 1]->left + chain.nodes[k - 1]->width + 2);
    // Inside a word the gap is now 2 pixels, under a sixth of 40, while letters after a space kept
    // their place. In "AB p~p CD" the gaps on either side of "p~p" are 22 and 24 pixels, so the
    // stretch takes its two poor neighbours and stops before 'B' and 'C'.
    rowsplit::post::DropTildeStretches(chain, Japanese40());
    EXPECT_EQ(Text(chain), c.kept) << c.name;
  }
}

// An 'o' needs a digit in its own word and no other letter there: "oo" has no digit, the 'b' in
// "1ob2" blocks the change, and in "ab 1o" the first word does not affect the second.
TEST(FixZeroInWords, LettersOAmongDigitsBecomeZeros) {
  struct Case {
    std::string in, out;
  } cases[] = {{"1oo2", "1002"}, {"1ob2", "1ob2"}, {"oo", "oo"}, {"ab 1o", "ab 10"}};
  for (const auto& c : cases) {
    // One mark per character of the input, spaces included. With a space this is one more than
    // there are letters, and MakeChain leaves the surplus unused.
    LatinChain chain = MakeChain({c.in, std::string(c.in.size(), '.')});
    rowsplit::post::FixZeroInWords(chain, Japanese40());
    std::string expected;
    // The chain holds no nodes for spaces, so they are taken out of the expected text before
    // comparing.
    for (char ch : c.out)
      if (ch != ' ') expected += ch;
    EXPECT_EQ(Text(chain), expected) << c.in;
  }
}

}  // namespace

namespace {

// A rendered line, its region as the library read it (every glyph a kanji), its crop, and a
// Latin chain over the glyphs in crop coordinates with the codes and distances given.
struct RereadScene {
  testkit::GlyphPage page;
  Result region;
  rowsplit::post::RegionCrop crop;
  LatinChain chain;
  RunRect run{};

  // The text is what the page shows, the codes are what the chain claims to have read. Codes and
  // scores belong to glyphs by index, so the scores need an entry for each node built. A differing
  // code such as '~' in place of 'C' marks the letter to be read again.
  RereadScene(const std::string& text, const std::string& codes, const std::vector<int>& scores) {
    page = testkit::RenderGlyphLine(text, {"DejaVu Sans", 44, 160, 0}, 30);
    const auto& line = page.blocks[0].lines[0];
    std::vector<Char> chars;
    // The score of 70 serves as a marker later: a region character that still has it was not
    // replaced by a new reading.
    for (const auto& g : line.glyphs) chars.push_back({Stored("\x93\x8C"), 70, g.box});
    region.head = RegionOf(chars, page.blocks[0].rect);
    rowsplit::post::CropRegion(page.page.bits.data(), page.page.width, page.page.height, region.head, &crop);
    // Horizontally the crop starts at a multiple of eight pixels, vertically exactly at the
    // region's top. With a region starting at 30, x0 is 24 and a glyph at 30 gets left 6. Leaving
    // out the rounding would shift the chain against the image.
    const int x0 = 8 * (region.head->left / 8), y0 = region.head->top;
    for (size_t k = 0; k < line.glyphs.size() && k < codes.size(); ++k) {
      const auto& b = line.glyphs[k].box;
      auto* n = new INDEXCHAIN{};
      n->ch = static_cast<std::uint8_t>(codes[k]);
      n->cutCode = static_cast<std::uint16_t>(scores[k]);
      n->left = static_cast<std::uint16_t>(b.left - x0);
      n->top = static_cast<std::uint16_t>(b.top - y0);
      // Glyph edges are inclusive, so the size needs the extra pixel; the run below keeps
      // inclusive edges and takes none.
      n->width = static_cast<std::uint16_t>(b.right - b.left + 1);
      n->height = static_cast<std::uint16_t>(b.bottom - b.top + 1);
      chain.nodes.push_back(n);
    }
    run = {line.box.left - x0, line.box.top - y0, line.box.right - x0, line.box.bottom - y0};
  }
  PostContext Context() const {
    PostContext ctx = Japanese40(2);
    ctx.measure = MeasureRegion(region.head, Script::kJapanese);
    // The sizes are replaced by those of the first glyph, this time with the inclusive pixel
    // counted. Limits such as the widest stretch read again then follow the rendered font.
    const auto& g = page.blocks[0].lines[0].glyphs[0].box;
    ctx.measure.charHeight = g.bottom - g.top + 1;
    ctx.measure.charWidth = g.right - g.left + 1;
    ctx.measure.lineSize = ctx.measure.charHeight;
    return ctx;
  }
};

// What the library is asked to read again, and the reading it gives: one kanji over the box.
struct LibraryReading {
  int calls = 0;
  int score = 30;
  // Static, so that it fits a plain function pointer; the counter and score are reached through
  // user. It answers with one kanji filling the requested box. The new region belongs to the
  // caller, as the tests keep no pointer to it.
  static _regioninfo* Read(const rowsplit::post::RegionCrop&, _seg_regioninfo* seg, void* user) {
    auto* self = static_cast<LibraryReading*>(user);
    ++self->calls;
    std::vector<Char> one{{Stored("\x8B\x9E"), self->score, {seg->left, seg->top, seg->right, seg->bottom}}};  // 京
    return RegionOf(one, {seg->left, seg->top, seg->right, seg->bottom});
  }
};

// The context has no library callback, so the Latin reader is the one to settle the rejected
// letter. It sees the real 'C' on the page, which is why the '~' can turn into the right letter.
TEST(RereadDoubtful, ARejectedLetterIsReadAgainAsOneBox) {
  RereadScene s("ABCDE", "AB~DE", {10, 10, 200, 10, 10});
  PostContext ctx = s.Context();
  rowsplit::post::RereadDoubtful(s.chain, {s.run}, s.crop, s.region.head, ctx, rowsplit::post::RereadWhich::kRejected);
  EXPECT_EQ(Text(s.chain), "ABCDE") << "the Latin reader reads the box of the rejected letter alone";
  // A stretch of three letters wider than two lines is not read again: it leaves the chain.
  RereadScene wide("ABC", "A~C", {10, 200, 10});
  ctx = wide.Context();
  rowsplit::post::RereadDoubtful(wide.chain, {wide.run}, wide.crop, wide.region.head, ctx, rowsplit::post::RereadWhich::kRejected);
  EXPECT_EQ(Text(wide.chain), "");
}

TEST(RereadDoubtful, AGoodLibraryReadingGoesIntoTheRegion) {
  RereadScene s("ABCDE", "AB~DE", {10, 10, 200, 10, 10});
  LibraryReading library;
  PostContext ctx = s.Context();
  ctx.reread = LibraryReading::Read;
  ctx.rereadUser = &library;
  rowsplit::post::RereadDoubtful(s.chain, {s.run}, s.crop, s.region.head, ctx, rowsplit::post::RereadWhich::kRejected);
  EXPECT_EQ(library.calls, 1);
  EXPECT_EQ(Text(s.chain), "ABDE") << "the stretch the library read leaves the chain";
  // Two steps from the head, this is the third character, the one lying on the rejected 'C'. A
  // library reading accepted at 30 goes into the region here, while its node leaves the chain, so
  // the place is not filled twice.
  const _charinfo* second = s.region.head->lines->chars->next->next;
  EXPECT_EQ(second->code[0], Stored("\x8B\x9E"));
  EXPECT_EQ(second->score[0], 30);

  RereadScene poor("ABCDE", "AB~DE", {10, 10, 200, 10, 10});
  LibraryReading poorLibrary;
  poorLibrary.score = 90;  // above the Japanese library's acceptance of 85
  ctx = poor.Context();
  ctx.reread = LibraryReading::Read;
  ctx.rereadUser = &poorLibrary;
  rowsplit::post::RereadDoubtful(poor.chain, {poor.run}, poor.crop, poor.region.head, ctx, rowsplit::post::RereadWhich::kRejected);
  EXPECT_EQ(poorLibrary.calls, 1);
  EXPECT_EQ(Text(poor.chain), "ABCDE") << "a poor library reading gives way to the Latin reader's";
  // The old score of 70 shows that the refused library reading was not written into the region,
  // even though the library was asked once.
  EXPECT_EQ(poor.region.head->lines->chars->next->next->score[0], 70);
}

// The number of library calls shows which nodes a pass picks. Two neighbouring poor letters under
// kDoubtful make one call, not two, so they go to the library as a single box.
TEST(RereadDoubtful, WhichNodesEachPassVisits) {
  struct Case {
    const char* name;
    std::string text, codes;
    std::vector<int> scores;
    rowsplit::post::RereadWhich which;
    int calls;
  } cases[] = {
      {"the Japanese pass leaves two poor letters alone", "ABC", "ABC", {10, 90, 90}, rowsplit::post::RereadWhich::kRejected, 0},
      {"the Korean pass reads two poor letters again", "ABCDE", "ABCDE", {10, 10, 90, 90, 10}, rowsplit::post::RereadWhich::kDoubtful, 1},
      {"an 'o' before a tall 'l' is read again", "ogl", "ogl", {10, 10, 10}, rowsplit::post::RereadWhich::kOBeforeL, 0},
      {"an 'o' before an 'l' reaching below it is read again", "ol", "ol", {10, 10}, rowsplit::post::RereadWhich::kOBeforeL, 1},
  };
  for (const auto& c : cases) {
    RereadScene s(c.text, c.codes, c.scores);
    if (c.text == "ol") {  // the 'l' reaches 25 rows below the 'o' (the line's own 'l' does not)
      INDEXCHAIN* o = s.chain.nodes[0];
      INDEXCHAIN* l = s.chain.nodes[1];
      // Sets the height so that the 'l' ends 25 rows below the 'o'. With an 'o' at top 14 and
      // height 24 and an 'l' at top 2, the height becomes 61 and the 'l' ends at 63 against 38.
      // The chain alone changes; the image stays as rendered.
      l->height = static_cast<std::uint16_t>(o->top + o->height + 25 - l->top);
    }
    LibraryReading library;
    PostContext ctx = s.Context();
    // kRejected is run with the Japanese script, the other two passes with the Korean one.
    ctx.script = c.which == rowsplit::post::RereadWhich::kRejected ? Script::kJapanese : Script::kKorean;
    ctx.reread = LibraryReading::Read;
    ctx.rereadUser = &library;
    rowsplit::post::RereadDoubtful(s.chain, {s.run}, s.crop, s.region.head, ctx, c.which);
    EXPECT_EQ(library.calls, c.calls) << c.name;
  }
}

}  // namespace

namespace {

using rowsplit::post::MergeLatinChars;

// Latin characters in page coordinates, as the re-reading hands them over.
_charinfo* LatinList(const std::vector<Char>& chars) {
  // Builds the list in the order given and marks the characters with 0x400 as the Latin reader's.
  // MergeLatinChars takes the list over: the test keeps no pointer to it and does not free it.
  _charinfo* head = nullptr;
  _charinfo** tail = &head;
  for (const auto& c : chars) {
    auto* ch = new _charinfo{};
    ch->nCand = 1;
    ch->code[0] = c.code;
    ch->score[0] = static_cast<std::uint16_t>(c.score);
    ch->type = 0x400;
    ch->left = c.box.left; ch->top = c.box.top; ch->right = c.box.right; ch->bottom = c.box.bottom;
    *tail = ch;
    tail = &ch->next;
  }
  return head;
}

// Prints one-byte codes as they are and two-byte codes as 'K'. Each character gives exactly one
// letter, so the length of the expected text also serves as the expected character count.
std::string LineText(const _lineinfo* l) {
  std::string out;
  for (const _charinfo* c = l->chars; c; c = c->next) out += c->code[0] < 0x80 ? static_cast<char>(c->code[0]) : 'K';
  return out;
}

// The 'M' spans 54 to 90 and so covers the boxes 54 to 70 and 72 to 90: four characters become
// three. When a Latin letter is dropped, the character beneath it must remain, as the last 'K' of
// "KAK" does under the poor 'J'.
TEST(MergeLatinChars, ReadLettersReplaceWhatTheyCoverInReadingOrder) {
  const std::uint16_t K = Stored("\x93\x8C");
  struct Case {
    const char* name;
    Script script;
    std::vector<Char> line, latin;
    std::string text;
  } cases[] = {
      {"a letter covering two characters replaces both", Script::kJapanese,
       {{K, 20, {10, 10, 49, 49}}, {K, 70, {54, 10, 70, 49}}, {K, 70, {72, 10, 90, 49}}, {K, 20, {96, 10, 135, 49}}},
       {{'M', 20, {54, 12, 90, 49}}}, "KMK"},
      {"a lone J is dropped", Script::kJapanese, {{K, 20, {10, 10, 49, 49}}, {K, 70, {54, 10, 70, 49}}},
       {{'J', 20, {54, 12, 70, 49}}}, "KK"},
      {"a poor J ends a run no more", Script::kJapanese, {{K, 20, {10, 10, 49, 49}}, {K, 70, {54, 10, 70, 49}}, {K, 70, {74, 10, 90, 49}}},
       {{'A', 20, {54, 12, 70, 49}}, {'J', 90, {74, 12, 90, 49}}}, "KAK"},
      // The letter's left edge lies in a low small mark: the Japanese library keeps the line's
      // reading there, the Korean one goes by the line box.
      {"a letter whose edge lies in a low mark stays out", Script::kJapanese,
       {{K, 20, {10, 10, 49, 49}}, {K, 70, {54, 38, 70, 49}}}, {{'a', 20, {56, 22, 70, 49}}}, "KK"},
      {"the Korean library goes by the line box", Script::kKorean,
       {{K, 20, {10, 10, 49, 49}}, {K, 70, {54, 38, 70, 49}}}, {{'a', 20, {56, 22, 70, 49}}}, "Ka"},
  };
  for (const auto& c : cases) {
    Result r;
    r.head = RegionOf(c.line, {0, 0, 200, 60});
    // The line box is set tighter than the region's 0 to 60. It matters in the last two cases,
    // where the mark covers just rows 38 to 49 of a line from 10 to 49 and the script decides
    // which of the two boxes the letter is held against.
    r.head->lines->top = 10; r.head->lines->bottom = 49;
    PostContext ctx = Japanese40();
    ctx.script = c.script;
    MergeLatinChars(r.head, LatinList(c.latin), ctx);
    EXPECT_EQ(LineText(r.head->lines), c.text) << c.name;
    EXPECT_EQ(r.head->lines->nChars, static_cast<int>(c.text.size())) << c.name;
  }
}

}  // namespace
