// JGLYPHSET.dll through its exports: loading, a recognised page with its result list and line
// texts, the labelled boxes, the digit/letter fix, cancelling and the limits of a line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "jglyphset/JGLYPHSET.h"
#include "testkit/TestSupport.h"

namespace {

using jgstest::Page;
using jgstest::Shape;
using jgstest::Sjis;

std::vector<std::string> g_lines;
void CollectLine(const char* text) { g_lines.emplace_back(text); }

std::vector<std::pair<std::string, std::string>> g_messages;
void CollectMessage(const char* text, const char* caption) { g_messages.emplace_back(text, caption); }

int g_cancelAfter = -1;
int CancelCount() { return g_cancelAfter >= 0 && --g_cancelAfter < 0 ? 1 : 0; }

// The codes of a result line as Shift-JIS text.
std::string Text(const _lineinfo* line) {
  std::string s;
  for (const _charinfo* c = line->chars; c; c = c->next) {
    s += static_cast<char>(c->code[0] & 0xFF);
    if ((c->code[0] & 0xFF) >= 0x80) s += static_cast<char>(c->code[0] >> 8);
  }
  return s;
}

class JglyphsetExports : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    folder = new testkit::TempFolder("jglyphset");
    jgstest::WriteModel(folder->Path());
  }
  static void TearDownTestSuite() { delete folder; }
  void SetUp() override {
    g_lines.clear();
    g_messages.clear();
    g_cancelAfter = -1;
    KX_JGLYPHSET_SetMessageHook(CollectMessage);
    KX_JGLYPHSET_EnableSplit2(1);
  }
  static std::string Dir() { return folder->Path() + "/"; }
  static inline testkit::TempFolder* folder = nullptr;
};

// Runs first (gtest keeps the order of a file): the library is not yet loaded.
TEST_F(JglyphsetExports, AWrongFolderReportsInitErrorAndALaterCallLoads) {
  Page page(100, 50);
  page.Line(0, 0, 99, 49);
  page.Box(10, 10, 39, 39, 0, Shape::kFrame);
  const auto bits = page.Bits();
  testkit::TempFolder empty("jglyphset-empty");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(KX_JGLYPHSET_RecogIdx(bits.data(), 100, 50, page.Seg(), 0, (empty.Path() + "/").c_str(), CollectLine, nullptr),
              nullptr);
  ASSERT_EQ(g_messages.size(), 2u) << "once per call, as a result, never a window";
  EXPECT_EQ(g_messages[0].first, "Init error!");
  EXPECT_EQ(g_messages[0].second, "Message !");
  // A damaged pair table is refused as well.
  jgstest::WriteModel(empty.Path());
  auto pairs = jglyphset::WritePairTable({});
  pairs.pop_back();
  jgstest::WriteFile(empty.Path() + "/jcpost.db", pairs);
  EXPECT_EQ(KX_JGLYPHSET_RecogIdx(bits.data(), 100, 50, page.Seg(), 0, (empty.Path() + "/").c_str(), CollectLine, nullptr),
            nullptr);
  EXPECT_EQ(g_messages.size(), 3u);

  _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), 100, 50, page.Seg(), 0, Dir().c_str(), CollectLine, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g_messages.size(), 3u);
  KX_JGLYPHSET_FreeInfo(r);
  EXPECT_EQ(KX_JGLYPHSET_RecogIdx(nullptr, 100, 50, page.Seg(), 0, Dir().c_str(), CollectLine, nullptr), nullptr);
  EXPECT_EQ(KX_JGLYPHSET_RecogIdx(bits.data(), 100, 50, nullptr, 0, Dir().c_str(), CollectLine, nullptr), nullptr);
  KX_JGLYPHSET_FreeInfo(nullptr);
}

TEST_F(JglyphsetExports, ADrawnPageComesBackAsTextLineByLine) {
  Page page(400, 120);
  page.Line(10, 10, 390, 49);
  page.Box(12, 12, 47, 47, 0, Shape::kFrame);        // 口
  page.Box(56, 12, 91, 47, 0, Shape::kThreeColumns); // 川
  page.Box(100, 12, 135, 47, 0x1C, Shape::kCross);   // 十, with type bit 9
  page.Line(10, 70, 390, 109);
  page.Box(12, 72, 47, 107, 0x100, Shape::kTwoBars); // 二, cut flag
  page.Box(200, 72, 235, 107, 0, Shape::kFrame);     // 口 after a wide gap
  const auto bits = page.Bits();
  _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                         CollectLine, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->nLines, 2);
  const _lineinfo* first = r->lines;
  ASSERT_EQ(first->nChars, 3);
  EXPECT_EQ(Text(first), Sjis("口川十"));
  const _charinfo* c = first->chars;
  EXPECT_EQ(c->left, 12);
  EXPECT_EQ(c->right, 47);
  EXPECT_EQ(c->top, 12);
  EXPECT_EQ(c->bottom, 47);
  EXPECT_EQ(c->type & 0xFF, 'S');
  EXPECT_GE(c->nCand, 1);
  EXPECT_LE(c->nCand, 9);
  EXPECT_EQ(c->next->next->type & 0x200, 0x200);
  const _lineinfo* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Text(second), Sjis("二口"));
  EXPECT_EQ(second->chars->type & 0x100, 0x100);
  EXPECT_EQ(second->chars->next->spaceKind, 2);
  // Both lines reach the callback, the last one at the end of the call.
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines[0], Sjis("口川十"));
  EXPECT_EQ(g_lines[1], "\n");
  EXPECT_EQ(g_lines[2], Sjis("二 口"));
  EXPECT_EQ(g_lines[3], "\n");
  KX_JGLYPHSET_FreeInfo(r);
}

TEST_F(JglyphsetExports, LabelledBoxesAndTheDigitLetterFix) {
  struct Case {
    std::string labels;
    std::string expect;
  } cases[] = {
      {"A-%", "A\x81\x41\x81\x93"},  // A, 、 for "-", ％
      {"l2", "12"},
      {"IO1", "I01"},
      {"AoB", "AOB"},
      {"xOy", "xoy"},
      {"0AB", "0AB"},
      {"ABO", "ABO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labels);
    Page page(600, 60);
    page.Line(0, 0, 599, 49);
    for (std::size_t i = 0; i < c.labels.size(); ++i)
      page.Box(10 + 40 * int(i), 10, 39 + 40 * int(i), 39, static_cast<unsigned char>(c.labels[i]));
    const auto bits = page.Bits();
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), 600, 60, page.Seg(), 0, Dir().c_str(), nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->lines, nullptr);
    EXPECT_EQ(Text(r->lines), c.expect);
    EXPECT_EQ(r->lines->chars->score[0], 0);
    KX_JGLYPHSET_FreeInfo(r);
  }
}

TEST_F(JglyphsetExports, AnOversizedBoxIsAComma) {
  Page page(800, 320);
  page.Line(0, 0, 799, 319);
  page.Box(10, 10, 709, 309, 0);  // 300 rows of 88 bytes
  const auto bits = page.Bits();
  _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), 800, 320, page.Seg(), 0, Dir().c_str(), nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->lines->nChars, 1);
  EXPECT_EQ(Text(r->lines), "\x81\x41");
  EXPECT_EQ(r->lines->chars->score[0], 0);
  KX_JGLYPHSET_FreeInfo(r);
}

TEST_F(JglyphsetExports, ACancelledCallReturnsNothing) {
  Page page(200, 200);
  for (int l = 0; l < 3; ++l) {
    page.Line(0, 60 * l, 199, 60 * l + 49);
    page.Box(10, 60 * l + 10, 39, 60 * l + 39, 'A');
  }
  const auto bits = page.Bits();
  g_cancelAfter = 1;  // the second poll cancels
  EXPECT_EQ(KX_JGLYPHSET_RecogIdx(bits.data(), 200, 200, page.Seg(), 0, Dir().c_str(), CollectLine, CancelCount), nullptr);
}

TEST_F(JglyphsetExports, ALineOfMoreThan255BoxesKeepsEveryCharacter) {
  Page page(4000, 40);
  page.Line(0, 0, 3999, 29);
  for (int i = 0; i < 300; ++i) page.Box(5 + 13 * i, 5, 14 + 13 * i, 24, i % 2 ? 'B' : 'A');
  const auto bits = page.Bits();
  _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), 4000, 40, page.Seg(), 0, Dir().c_str(), CollectLine, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->lines->nChars, 300);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0].size(), 300u);
  KX_JGLYPHSET_FreeInfo(r);
}

}  // namespace


namespace {

class JglyphsetSplit : public JglyphsetExports {};

// A horizontal line with one box holding two 30 x 30 shapes side by side.
_regioninfo* TwoInOneBox(Page& page, Shape a, Shape b) {
  page.Line(0, 10, 199, 49);
  page.Draw(10, 12, a, 30, 30);
  page.Draw(44, 12, b, 30, 30);
  page.Box(10, 12, 73, 41, 0);
  static std::vector<std::uint8_t> bits;
  bits = page.Bits();
  return KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0,
                               (JglyphsetExports::folder->Path() + "/").c_str(), nullptr, nullptr);
}

TEST_F(JglyphsetSplit, TwoCharactersInOneBoxAreCutUnlessSplittingIsOff) {
  {
    Page page(200, 60);
    _regioninfo* r = TwoInOneBox(page, Shape::kFrame, Shape::kCross);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->lines), Sjis("口十"));
    ASSERT_EQ(r->lines->nChars, 2);
    const _charinfo* second = r->lines->chars->next;
    EXPECT_EQ(r->lines->chars->left, 10);
    EXPECT_EQ(r->lines->chars->right, 39);
    EXPECT_EQ(second->left, 44);
    EXPECT_EQ(second->right, 73);
    KX_JGLYPHSET_FreeInfo(r);
  }
  KX_JGLYPHSET_EnableSplit2(0);
  {
    Page page(200, 60);
    _regioninfo* r = TwoInOneBox(page, Shape::kFrame, Shape::kCross);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lines->nChars, 1);
    KX_JGLYPHSET_FreeInfo(r);
  }
}

TEST_F(JglyphsetSplit, LettersOfACutBoxMoveToTheSecondLatinSet) {
  Page page(200, 60);
  _regioninfo* r = TwoInOneBox(page, Shape::kRing, Shape::kRing);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->lines->nChars, 2);
  for (const _charinfo* c = r->lines->chars; c; c = c->next) {
    EXPECT_EQ(c->code[0], 'O');
    EXPECT_EQ(c->type & 0x800, 0x800) << "a class of the second Latin set";
  }
  KX_JGLYPHSET_FreeInfo(r);
}

TEST_F(JglyphsetSplit, SideBySideLettersInAVerticalBoxAreCutUpright) {
  Page page(120, 260);
  page.Line(20, 0, 99, 259);
  for (int i = 0; i < 4; ++i) page.Box(30, 10 + 40 * i, 59, 39 + 40 * i, 0x80, Shape::kFrame);
  // Two letters 26 wide, 4 apart, in one box of the column.
  page.Draw(24, 170, Shape::kRing, 26, 30);
  page.Draw(54, 170, Shape::kRing, 26, 30);
  page.Box(24, 170, 79, 199, 0x80);
  const auto bits = page.Bits();
  _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                         nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->lines->nChars, 6);
  EXPECT_EQ(Text(r->lines), Sjis("口口口口") + "OO");
  const _charinfo* a = r->lines->chars->next->next->next->next;
  EXPECT_EQ(a->left, 24);
  EXPECT_EQ(a->right, 49);
  EXPECT_EQ(a->top, 170);
  EXPECT_EQ(a->bottom, 199);
  EXPECT_EQ(a->next->left, 54);
  EXPECT_EQ(a->next->right, 79);
  KX_JGLYPHSET_FreeInfo(r);
}

// A small kana's shape cut into two boxes and read whole as one box as wide as the line's
// characters and nearly as tall is the full kana (い read whole as ぃ), though the line's box,
// raised by the tall characters of the line, is much taller than it.
TEST_F(JglyphsetSplit, ASmallKanaShapeJoinedToFullSizeIsTheFullKana) {
  struct Case {
    const char* what;
    int height;
    const char* expect;
  } cases[] = {
      {"pieces 26 high beside characters of 30 on a line of 56", 26, "口い口"},
      {"pieces 16 high", 16, "口ぃ口"},
  };
  KX_JGLYPHSET_EnableSplit2(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(200, 80);
    page.Line(0, 6, 199, 61);
    page.Box(10, 12, 39, 41, 0, Shape::kFrame);
    page.Draw(44, 42 - c.height, Shape::kTwoColumns, 30, c.height);
    page.Box(44, 42 - c.height, 53, 41, 0);
    page.Box(54, 42 - c.height, 73, 41, 0);
    page.Box(78, 12, 107, 41, 0, Shape::kFrame);
    const auto bits = page.Bits();
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                           nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->lines), Sjis(c.expect));
    KX_JGLYPHSET_FreeInfo(r);
  }
}

// Pieces that read poorly join under a looser limit when their whole reads better than each of
// them: 川 blotted by a bar across it and cut after its first column reads whole at about 135;
// blotted more, at about 270, its pieces stay apart.
TEST_F(JglyphsetSplit, PoorlyReadPiecesJoinWhenTheWholeReadsBetter) {
  struct Case {
    int bar;
    const char* expect;
  } cases[] = {{4, "川口"}, {6, "）十口"}};
  KX_JGLYPHSET_EnableSplit2(0);
  for (const auto& c : cases) {
    SCOPED_TRACE("a bar of " + std::to_string(c.bar) + " rows across 川");
    Page page(200, 60);
    page.Line(0, 10, 199, 49);
    page.Draw(10, 12, Shape::kThreeColumns, 30, 30);
    page.Draw(10, 27 - c.bar / 2, Shape::kDot, 30, c.bar);
    page.Box(10, 12, 14, 41, 0);
    page.Box(15, 12, 39, 41, 0);
    page.Box(60, 12, 89, 41, 0, Shape::kFrame);
    const auto bits = page.Bits();
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                           nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->lines), Sjis(c.expect));
    KX_JGLYPHSET_FreeInfo(r);
  }
}

// A character and the mark at the line's foot after it, cut apart elsewhere than between them
// (口 cut through its middle, its right half boxed with a small ring beside its foot): read
// again as the character and the mark, each with its own rectangle.
TEST_F(JglyphsetSplit, ACharacterAndAMarkCutInTheWrongPlaceAreReadApart) {
  KX_JGLYPHSET_EnableSplit2(0);
  for (int mark : {8, 12}) {
    SCOPED_TRACE("a ring of " + std::to_string(mark));
    Page page(200, 60);
    page.Line(0, 10, 199, 49);
    page.Box(10, 12, 39, 41, 0, Shape::kFrame);
    page.Draw(50, 12, Shape::kFrame, 30, 30);
    page.Draw(82, 42 - mark, Shape::kRing, mark, mark);
    page.Box(50, 12, 64, 41, 0);
    page.Box(65, 12, 81 + mark, 41, 0);
    const auto bits = page.Bits();
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                           nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->lines->nChars, 3);
    const _charinfo* character = r->lines->chars->next;
    EXPECT_EQ(Text(r->lines).substr(0, 4), Sjis("口口"));
    EXPECT_EQ(character->left, 50);
    EXPECT_EQ(character->right, 79);
    EXPECT_EQ(character->next->left, 82);
    EXPECT_EQ(character->next->right, 81 + mark);
    EXPECT_EQ(character->next->top, 42 - mark);
    KX_JGLYPHSET_FreeInfo(r);
  }
}

// Small boxes by their place beside full-height characters: a raised tiny box is read only as
// a raised mark, a low box as a small kana or a punctuation mark.
std::set<std::uint16_t> CodesOf(std::initializer_list<int> classes) {
  std::set<std::uint16_t> out;
  for (int c : classes) out.insert(charlib::JapaneseClassCode(c));
  return out;
}

TEST_F(JglyphsetSplit, SmallBoxesAreReadByTheirPlaceInTheLine) {
  const auto raised = CodesOf({6589, 6595, 6596, 6622, 6623, 6624, 6625, 6659, 6660, 6661});
  const auto low = CodesOf({6358, 6389, 6425, 6432, 6438, 6440, 6442, 6444, 6446, 6472, 6484, 6504, 6506, 6508,
                            6515, 6522, 6523, 6586, 6587, 6588, 6589, 6590, 6591, 6592, 6612, 6614, 6617, 6620,
                            6621, 6639, 6641, 6661});
  struct Case {
    const char* what;
    int top, w, h;
    const std::set<std::uint16_t>* list;
  } cases[] = {
      {"a 6 x 6 box above the middle", 12, 6, 6, &raised},
      {"a 7 x 10 box at the bottom", 32, 7, 10, &low},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(200, 60);
    page.Line(0, 10, 199, 49);
    page.Box(10, 12, 39, 41, 0, Shape::kFrame);
    page.Box(44, c.top, 43 + c.w, c.top + c.h - 1, 0, Shape::kDot);
    page.Box(60, 12, 89, 41, 0, Shape::kFrame);
    const auto bits = page.Bits();
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                           nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->lines->nChars, 3);
    const _charinfo* mark = r->lines->chars->next;
    ASSERT_GE(mark->nCand, 2);
    // The alternatives are the recogniser's list as committed; the window rules only change the first.
    for (int k = 1; k < mark->nCand; ++k) EXPECT_TRUE(c.list->count(mark->code[k])) << std::hex << mark->code[k];
    KX_JGLYPHSET_FreeInfo(r);
  }
}

}  // namespace

// A character a segmenter cut into two boxes at a gap between its strokes (川 as its first
// column and the other two) is read as the one character; characters of their own beside
// each other keep their boxes.
TEST_F(JglyphsetSplit, ACharacterCutIntoTwoBoxesIsReadWhole) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> boxes;  // left and right of each box, rows 12..41
    const char* expect;
  } cases[] = {
      {"川 cut after its first column, 口 after it", {{10, 14}, {23, 39}, {60, 89}}, "川口"},
      {"口 and 川 whole", {{10, 39}, {60, 89}}, "口川"},
  };
  // The boxes as the segmenter gave them, none cut again inside the library.
  KX_JGLYPHSET_EnableSplit2(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(200, 60);
    page.Line(0, 10, 199, 49);
    const bool cut = c.boxes.size() == 3;
    page.Draw(10, 12, cut ? Shape::kThreeColumns : Shape::kFrame, 30, 30);
    page.Draw(60, 12, cut ? Shape::kFrame : Shape::kThreeColumns, 30, 30);
    for (const auto& [left, right] : c.boxes) page.Box(left, 12, right, 41, 0);
    const auto bits = page.Bits();
    _regioninfo* r = KX_JGLYPHSET_RecogIdx(bits.data(), page.Width(), page.Height(), page.Seg(), 0, Dir().c_str(),
                                           nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Text(r->lines), Sjis(c.expect));
    ASSERT_EQ(r->lines->nChars, 2);
    EXPECT_EQ(r->lines->chars->left, 10);
    EXPECT_EQ(r->lines->chars->right, 39);
    EXPECT_EQ(r->lines->chars->next->left, 60);
    KX_JGLYPHSET_FreeInfo(r);
  }
}
