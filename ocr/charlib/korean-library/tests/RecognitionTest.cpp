// Recognition of rendered pages through KX_KGLYPHSET_RecogIdx(_NODYNAMIC), with the trained
// model of the build, and the commit-window steps on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "Recognition.h"
#include "SegPage.h"
#include "charlib/korean_classes.h"
#include "kglyph/kglyph.h"
#include "kglyphset/KGLYPHSET.h"
#include "kglyphset/WordTrie.h"
#include "testkit/TestSupport.h"

using namespace kglyphsettest;

namespace {

std::vector<std::string> g_lines;
void CollectLine(char* text) { g_lines.emplace_back(text); }
int g_cancelAfter = -1;
int CancelCounter() { return --g_cancelAfter == 0; }

struct ResultDeleter {
  void operator()(_regioninfo* r) const { KX_KGLYPHSET_FreeInfo(r); }
};
using Result = std::unique_ptr<_regioninfo, ResultDeleter>;

class Recognition : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = KGLYPH_Open(ModelPath().c_str());
    if (!model_) GTEST_SKIP() << "no trained kglyph.db in the build";
    const std::string font = trainglyph::FindFont("NanumGothic.ttf");
    if (font.empty() || !face_.Open(trainglyph::ParseFontSpec(font))) GTEST_SKIP() << "no Korean font installed";
    g_lines.clear();
    g_cancelAfter = -1;
  }
  void TearDown() override { KGLYPH_Close(model_); }

  SegPage Page(const std::vector<std::u32string>& lines, int size = 42) {
    std::mt19937 rng(4);
    trainglyph::DegradeParams light;
    light.blur = 0.5;
    light.noise = 0.03;
    return MakeSegPage(trainglyph::RenderPage(face_, lines, size, light, rng));
  }
  Result Run(SegPage& p, bool dictionary = false, int (*cancel)() = nullptr) {
    char dir[] = "";
    auto fn = dictionary ? &KX_KGLYPHSET_RecogIdx : &KX_KGLYPHSET_RecogIdx_NODYNAMIC;
    return Result(fn(p.page.bits.data(), p.page.width, p.page.height, &p.region, 0, dir, model_, &CollectLine, cancel));
  }
  static std::string Text(const _lineinfo* line) {
    std::string s;
    for (const _charinfo* c = line->chars; c; c = c->next) {
      if (c->spaceKind) s += ' ';
      s += static_cast<char>(c->code[0] & 0xFF);
      if ((c->code[0] & 0xFF) >= 0x80) s += static_cast<char>(c->code[0] >> 8);
    }
    return s;
  }

  KGLYPH_HANDLE* model_ = nullptr;
  trainglyph::FontFace face_;
};

}  // namespace

TEST_F(Recognition, ReadsRenderedLinesAndReportsEveryLine) {
  const std::vector<std::u32string> lines = {U"대한민국 만세", U"서울 부산 광주"};
  SegPage p = Page(lines);
  ASSERT_EQ(p.lines.size(), 2u);
  Result r = Run(p);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->nLines, 2);
  EXPECT_EQ(r->right, p.region.right);
  const _lineinfo* line = r->lines;
  for (std::size_t l = 0; l < lines.size(); ++l, line = line->next) {
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->nChars, p.lines[l].nChars);
    EXPECT_EQ(Text(line), ToEucKr(lines[l])) << l;
    const _charinfo* c = line->chars;
    for (const auto& box : p.boxes[l]) {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->left, box.left);
      EXPECT_EQ(c->right, box.right);
      EXPECT_EQ(c->top, box.top);
      EXPECT_EQ(c->bottom, box.bottom);
      EXPECT_EQ(c->type, 'S');
      EXPECT_LT(c->score[0], 1000);
      EXPECT_GE(c->nCand, 1);
      c = c->next;
    }
  }
  // Every line reaches the callback, the last one at the end of the call, each followed by "\n".
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines[0], ToEucKr(lines[0]));
  EXPECT_EQ(g_lines[1], "\n");
  EXPECT_EQ(g_lines[2], ToEucKr(lines[1]));
  EXPECT_EQ(g_lines[3], "\n");
}

TEST_F(Recognition, TouchingSyllablesInOneBoxAreCut) {
  SegPage p = Page({U"한국 가을"});
  ASSERT_EQ(p.boxes[0].size(), 4u);
  // The segmenter delivered 한국 as one box.
  auto& bs = p.boxes[0];
  bs[0].right = bs[1].right;
  bs[0].top = std::min(bs[0].top, bs[1].top);
  bs[0].bottom = std::max(bs[0].bottom, bs[1].bottom);
  bs.erase(bs.begin() + 1);
  p.Link();
  for (bool dictionary : {false, true}) {
    Result r = Run(p, dictionary);
    ASSERT_TRUE(r);
    EXPECT_EQ(Text(r->lines), ToEucKr(U"한국 가을")) << dictionary;
    // Without the dictionary the pieces keep their raw distances; with it they carry a doubt
    // mark that the post pass settles when it re-reads the run.
    EXPECT_LT(r->lines->chars->score[0], 1000) << dictionary;
  }
}

namespace {

// Cuts the boxes of the first line marked in `cutThem` at the middle of their widest run of empty
// columns (a box without one stays whole); the count cut.
int CutAtWidestGaps(SegPage& p, const std::vector<bool>& cutThem) {
  auto& bs = p.boxes[0];
  std::vector<_seg_charinfo> cut;
  int pieces = 0;
  for (std::size_t i = 0; i < bs.size(); ++i) {
    const _seg_charinfo b = bs[i];
    int bestStart = -1, bestLength = 0;
    for (int x = b.left + 1; cutThem[i] && x < b.right;) {
      int y = b.top;
      while (y <= b.bottom && !p.page.Ink(x, y)) ++y;
      if (y <= b.bottom) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < b.right && [&] {
        for (int yy = b.top; yy <= b.bottom; ++yy)
          if (p.page.Ink(x, yy)) return false;
        return true;
      }())
        ++x;
      if (x - start > bestLength) bestStart = start, bestLength = x - start;
    }
    if (bestStart < 0) {
      cut.push_back(b);
      continue;
    }
    _seg_charinfo left = b, right = b;
    left.right = bestStart - 1;
    right.left = bestStart + bestLength;
    cut.push_back(left);
    cut.push_back(right);
    ++pieces;
  }
  bs = cut;
  p.Link();
  return pieces;
}

}  // namespace

// A segmenter's cut through the gap between a syllable's consonant and its vowel (ㄱ | ㅏ, ㅇ | ㅣ)
// or between the halves of a Hanja leaves two boxes; the dictionary pass reads them as the one
// character again. Digits standing together keep their own boxes.
TEST_F(Recognition, SyllablesCutBetweenConsonantAndVowelAreReadWhole) {
#ifdef SUITE_REDUCED_MODELS
  const std::u32string text = U"가기 아이 바다 1234";
#else
  const std::u32string text = U"가기 아이 바다 韓國 1234";
#endif
  SegPage p = Page({text});
  auto& bs = p.boxes[0];
  ASSERT_EQ(bs.size(), std::size_t(std::count_if(text.begin(), text.end(), [](char32_t c) { return c != U' '; })));
  // Each box but those of the last two digits cut at the middle of its widest run of empty columns.
  std::vector<bool> cutThem(bs.size(), true);
  cutThem[bs.size() - 1] = cutThem[bs.size() - 2] = false;
  ASSERT_GE(CutAtWidestGaps(p, cutThem), 6);
  Result r = Run(p, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(Text(r->lines), ToEucKr(text));
}

// A syllable's consonant cut off its vowel and read as a digit or a letter after digits or
// letters (34가 read as 342ㅏ) is still joined to its vowel: a vowel jamo never follows them.
TEST_F(Recognition, SyllablesCutAfterDigitsAreReadWhole) {
  for (const std::u32string text : {U"34가", U"AB가", U"56바", U"78다"}) {
    SegPage p = Page({text});
    ASSERT_EQ(p.boxes[0].size(), text.size());
    std::vector<bool> cutThem(text.size(), false);
    cutThem.back() = true;
    ASSERT_EQ(CutAtWidestGaps(p, cutThem), 1);
    Result r = Run(p, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(Text(r->lines), ToEucKr(text));
  }
}

TEST_F(Recognition, NullInputsAndLinesWithoutBoxes) {
  SegPage p = Page({U"가"});
  char dir[] = "";
  EXPECT_EQ(KX_KGLYPHSET_RecogIdx(p.page.bits.data(), p.page.width, p.page.height, nullptr, 0, dir, model_, nullptr, nullptr), nullptr);
  EXPECT_EQ(KX_KGLYPHSET_RecogIdx_NODYNAMIC(nullptr, p.page.width, p.page.height, &p.region, 0, dir, model_, nullptr, nullptr), nullptr);
  p.boxes[0].clear();
  p.Link();
  Result r = Run(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nLines, 0);
  EXPECT_EQ(r->lines, nullptr);
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(Recognition, LongLinesAreSplitIntoLinesOf255Boxes) {
  SegPage p = Page({std::u32string(300, U'가')}, 16);
  ASSERT_EQ(p.boxes[0].size(), 300u);
  Result r = Run(p);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->nLines, 2);
  EXPECT_EQ(r->lines->nChars, 255);
  EXPECT_EQ(r->lines->next->nChars, 45);
  EXPECT_EQ(r->lines->next->chars->left, p.boxes[0][255].left);
}

TEST_F(Recognition, OversizeTinyAndFlaggedBoxes) {
  SegPage p = Page({U"가나"});
  auto& bs = p.boxes[0];
  // An extra line of three boxes: one too large to crop, a 3 x 3 speck, a flagged speck.
  p.page.height = std::max(p.page.height, 400);
  p.page.width = std::max(p.page.width, 800);
  p.page.bits.assign(std::size_t((p.page.width + 7) / 8) * p.page.height, 0);
  bs = {{10, 150, 609, 349, 0, nullptr}, {620, 300, 622, 302, 0, nullptr}, {630, 300, 632, 302, 0x40, nullptr}};
  p.lines[0] = _seg_lineinfo{3, nullptr, 10, 150, 640, 349, nullptr};
  p.Link();
  Result r = Run(p);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->lines->nChars, 2);
  const _charinfo* big = r->lines->chars;
  EXPECT_EQ(big->code[0], 0xA2A1);  // 、
  EXPECT_EQ(big->score[0], 0);
  EXPECT_GE(big->next->score[0], 3000);  // the flagged speck stays, marked
}

TEST_F(Recognition, CancelEndsAfterTheCurrentRegion) {
  SegPage p = Page({U"가나", U"다라"});
  SegPage second = Page({U"마바"});
  p.region.next = &second.region;
  g_cancelAfter = 1;
  Result r = Run(p, false, &CancelCounter);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->next, nullptr);
  EXPECT_EQ(r->nLines, 2);
  // The last character of the call stays out after a cancel.
  EXPECT_EQ(r->lines->next->nChars, 1);
}

TEST(CommitWindow, SortCandidates) {
  struct Case {
    std::vector<std::int32_t> cls, dist;
    int n;
    std::vector<std::int32_t> wantCls;
    int want;
  };
  for (const Case& c : std::vector<Case>{{{5, 9, -1}, {60, 40, 0}, 3, {9, 5, -1}, 2},
                                         {{5, 9, -1}, {60, 40, 0}, 1, {5, -1, -1}, 1},
                                         {{3, 4, 5, -1}, {7, 7, 1, 0}, 4, {5, 4, 3, -1}, 3},
                                         {{-1}, {0}, 1, {-1}, 0}}) {
    auto cls = c.cls, dist = c.dist;
    EXPECT_EQ(kglyphset::SortCandidates(cls.data(), dist.data(), c.n), c.want);
    EXPECT_EQ(cls, c.wantCls);
  }
}

namespace {

// A hand-made result line: one character per entry, left to right.
struct HandLine {
  std::vector<std::unique_ptr<_charinfo>> chars;
  _lineinfo line{};
  _regioninfo region{};
  HandLine(const std::vector<std::uint16_t>& codes, const std::vector<int>& lefts, int width, int height,
           int lineHeight) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      auto c = std::make_unique<_charinfo>();
      std::memset(c.get(), 0, sizeof(_charinfo));
      c->nCand = 1;
      c->code[0] = codes[i];
      c->score[0] = 40;
      c->left = lefts[i];
      c->right = lefts[i] + width - 1;
      c->top = 10;
      c->bottom = 10 + height - 1;
      c->type = 'S';
      c->spaceKind = 3;
      chars.push_back(std::move(c));
    }
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) chars[i]->next = chars[i + 1].get();
    line.nChars = static_cast<std::int16_t>(chars.size());
    line.chars = chars.empty() ? nullptr : chars[0].get();
    line.top = 10;
    line.bottom = 10 + lineHeight - 1;
    region.nLines = 1;
    region.lines = &line;
  }
  ~HandLine() {
    // Nodes the pass added are freed here; the original ones by their owners.
    for (_charinfo* c = line.chars; c;) {
      _charinfo* next = c->next;
      bool owned = false;
      for (auto& o : chars) owned |= o.get() == c;
      if (!owned) delete c;
      c = next;
    }
  }
  std::vector<int> Spaces() const {
    std::vector<int> out;
    for (const _charinfo* c = line.chars; c; c = c->next) out.push_back(c->spaceKind);
    return out;
  }
};

// The codes of a hand-made line over a rendered page after the dictionary pass with `model`.
std::vector<std::uint16_t> PostPassCodes(SegPage& p, HandLine& h, KGLYPH_HANDLE* model) {
  auto call = std::make_unique<kglyphset::RecogCall>();
  kglyphset::ResetSecondStage(*call);
  call->page = p.page.bits.data();
  call->pageWidth = p.page.width;
  call->pageHeight = p.page.height;
  call->kglyph = model;
  kglyphset::PostPass(*call, &h.region);
  std::vector<std::uint16_t> codes;
  for (const _charinfo* c = h.line.chars; c; c = c->next) codes.push_back(c->code[0]);
  return codes;
}

std::vector<int> Evenly(int n, int width, int gap, int wideAt = -1, int wideGap = 0) {
  std::vector<int> lefts;
  int x = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) x += i == wideAt ? wideGap : gap;
    lefts.push_back(x);
    x += width;
  }
  return lefts;
}

constexpr std::uint16_t kGa = 0xA1B0;  // 가
constexpr std::uint16_t kDa = 0xD9B4;  // 다

}  // namespace

TEST(WordSegmentation, OneWideGapStartsAWord) {
  HandLine h(std::vector<std::uint16_t>(12, kGa), Evenly(12, 30, 6, 6, 12), 30, 30, 32);
  KRWordSeg(&h.region);
  std::vector<int> want(12, 0);
  want[6] = 1;  // 12 / (12 + 1), at least 1
  EXPECT_EQ(h.Spaces(), want);
  KRWordSeg(nullptr);
}

TEST(WordSegmentation, ShortAndVeryTallLines) {
  // Ten characters keep the space kinds they had.
  HandLine shortLine(std::vector<std::uint16_t>(10, kGa), Evenly(10, 30, 6, 5, 30), 30, 30, 32);
  KRWordSeg(&shortLine.region);
  EXPECT_EQ(shortLine.Spaces(), std::vector<int>(10, 3));
  // A line 600 pixels high stays one word.
  HandLine tall(std::vector<std::uint16_t>(20, kGa), Evenly(20, 30, 6, 8, 40), 30, 30, 600);
  KRWordSeg(&tall.region);
  EXPECT_EQ(tall.Spaces(), std::vector<int>(20, 0));
}

TEST(PostPassFixes, FullStopsFoldingAndScores) {
  // 가다 ° ，가 다: a full stop after the 다 that ends the line where the page shows its dot (and
  // none where it does not), 다° becomes 다。, the full-width comma becomes "," and gives the
  // next character a space.
  for (const bool dot : {true, false}) {
    SCOPED_TRACE(dot ? "dot on the page" : "no dot on the page");
    auto call = std::make_unique<kglyphset::RecogCall>();
    kglyphset::ResetSecondStage(*call);
    constexpr int kWidth = 260, kHeight = 60, kRow = (kWidth + 7) / 8;
    std::vector<std::uint8_t> page(std::size_t(kRow * kHeight));
    if (dot)
      for (int y = 36; y <= 38; ++y)
        for (int x = 212; x <= 214; ++x) page[std::size_t(y * kRow + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    call->page = page.data();
    call->pageWidth = kWidth;
    call->pageHeight = kHeight;
    HandLine h({kGa, kDa, 0xC6A1, 0xACA3, kGa, kDa}, Evenly(6, 30, 6), 30, 30, 32);
    for (auto& c : h.chars) c->spaceKind = 0;
    h.chars[0]->score[0] = 200;
    kglyphset::PostPass(*call, &h.region);
    std::vector<std::uint16_t> codes;
    std::vector<int> scores;
    for (const _charinfo* c = h.line.chars; c; c = c->next) codes.push_back(c->code[0]), scores.push_back(c->score[0]);
    std::vector<std::uint16_t> want{kGa, kDa, 0xA3A1, ',', kGa, kDa};
    if (dot) want.push_back('.');
    EXPECT_EQ(codes, want);
    EXPECT_EQ(h.line.nChars, dot ? 7 : 6);
    std::vector<int> wantScores(want.size(), 79);
    wantScores[0] = 200;
    EXPECT_EQ(scores, wantScores);
    EXPECT_EQ(h.Spaces()[4], 1);
    if (!dot) continue;
    const _charinfo* stop = h.chars[5]->next;
    EXPECT_EQ(stop->right, h.chars[5]->right);
    EXPECT_EQ(stop->left, h.chars[5]->right - 2);
  }
}

// A syllable cut before the last stroke of its vowel is one syllable again: 어 and a one close
// by read as 에, 고 and ㅏ as 과; a one standing apart stays.
TEST(PostPassFixes, VowelStrokesCutOffTheirSyllableJoinIt) {
  constexpr std::uint16_t kEo = 0xEEBE, kGo = 0xEDB0, kE = 0xA1BF, kGwa = 0xFAB0, kSeo = 0xADBC, kA = 0xBFA4;
  auto call = std::make_unique<kglyphset::RecogCall>();
  kglyphset::ResetSecondStage(*call);
  HandLine h({kEo, '1', kGo, kA, kSeo, '1'}, {0, 31, 44, 75, 90, 140}, 30, 30, 32);
  for (auto& c : h.chars) c->spaceKind = 0;
  for (int i : {1, 3, 5}) h.chars[std::size_t(i)]->right = h.chars[std::size_t(i)]->left + 5;
  kglyphset::PostPass(*call, &h.region);
  // The pass frees the pieces it joined.
  for (int i : {1, 3}) static_cast<void>(h.chars[std::size_t(i)].release());
  std::vector<std::uint16_t> codes;
  for (const _charinfo* c = h.line.chars; c; c = c->next) codes.push_back(c->code[0]);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{kE, kGwa, kSeo, '1'}));
  EXPECT_EQ(h.line.nChars, 4);
  EXPECT_EQ(h.line.chars->right, 36);
}

// Two neighbouring syllables both cut before the classifier, as an 8 pt grainy scan gives them:
// 체가 read as 지, I, 2 and ㅏ. The stroke after 지 is joined although a digit follows it, since
// that digit is the next syllable's consonant before its vowel; then 2 and ㅏ are 가.
TEST_F(Recognition, NeighbouringCutSyllablesAreBothReadWhole) {
  constexpr std::uint16_t kJi = 0xF6C1, kChe = 0xBCC3, kA = 0xBFA4;
  SegPage p = Page({U"체가"});
  ASSERT_EQ(p.boxes[0].size(), 2u);
  const _seg_charinfo che = p.boxes[0][0], ga = p.boxes[0][1];
  // 체's last stroke: the columns right of its rightmost run of empty columns.
  int stroke = che.right;
  while (stroke > che.left && [&] {
    for (int y = che.top; y <= che.bottom; ++y)
      if (p.page.Ink(stroke - 1, y)) return true;
    return false;
  }())
    --stroke;
  ASSERT_GT(stroke, che.left + 4);
  ASSERT_EQ(CutAtWidestGaps(p, {false, true}), 1);
  const _seg_charinfo consonant = p.boxes[0][1], vowel = p.boxes[0][2];
  HandLine h({kJi, 'I', '2', kA}, {che.left, stroke, consonant.left, vowel.left}, 1, 1, 1);
  const int rights[] = {stroke - 2, che.right, consonant.right, vowel.right};
  for (std::size_t i = 0; i < h.chars.size(); ++i) {
    h.chars[i]->right = rights[i];
    h.chars[i]->top = che.top;
    h.chars[i]->bottom = std::max(che.bottom, ga.bottom);
    h.chars[i]->spaceKind = 0;
  }
  h.line.top = p.lines[0].top;
  h.line.bottom = p.lines[0].bottom;
  const std::vector<std::uint16_t> codes = PostPassCodes(p, h, model_);
  for (int i : {1, 3}) static_cast<void>(h.chars[std::size_t(i)].release());  // freed by the joins
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{kChe, kGa}));
}

// Two syllables at a line's start cut between consonant and vowel, with every piece read as a
// digit or a letter (아이 read as 0, t, 0 and l), are both read whole: the tall narrow piece after
// the second one is a vowel, not a letter of a Latin word.
TEST_F(Recognition, SyllablesCutIntoDigitsAndLettersAtALineStartAreReadWhole) {
  constexpr std::uint16_t kAh = 0xC6BE, kI = 0xCCC0, kDeul = 0xE9B5;
  SegPage p = Page({U"아이들"});
  ASSERT_EQ(p.boxes[0].size(), 3u);
  const _seg_charinfo whole = p.boxes[0][0], deul = p.boxes[0][2];
  ASSERT_EQ(CutAtWidestGaps(p, {true, true, false}), 2);
  const auto& bs = p.boxes[0];
  ASSERT_EQ(bs.size(), 5u);
  HandLine h({'0', 't', '0', 'l', kDeul}, {bs[0].left, bs[1].left, bs[2].left, bs[3].left, bs[4].left}, 1, 1, 1);
  for (std::size_t i = 0; i < h.chars.size(); ++i) {
    h.chars[i]->right = bs[i].right;
    h.chars[i]->top = std::min(whole.top, deul.top);
    h.chars[i]->bottom = std::max(whole.bottom, deul.bottom);
    h.chars[i]->spaceKind = 0;
  }
  h.line.top = p.lines[0].top;
  h.line.bottom = p.lines[0].bottom;
  const std::vector<std::uint16_t> codes = PostPassCodes(p, h, model_);
  for (int i : {1, 3}) static_cast<void>(h.chars[std::size_t(i)].release());  // freed by the joins
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{kAh, kI, kDeul}));
}

// After 하 the vowel ㅓ is ㅕ: 하었 and 하어 read with 였 and 여 among their candidates become
// 하였 and 하여; without that candidate, or with a word gap after 하, the reading stays.
TEST(PostPassFixes, YeoFollowsHaInAWord) {
  constexpr std::uint16_t kHa = 0xCFC7, kEo = 0xEEBE, kEot = 0xFABE, kYeo = 0xA9BF, kYeot = 0xB4BF;
  auto call = std::make_unique<kglyphset::RecogCall>();
  kglyphset::ResetSecondStage(*call);
  // 하었 하어 하어 | 하 어: the wide gap before the last 어 starts a word.
  HandLine h({kHa, kEot, kHa, kEo, kHa, kEo, kHa, kEo, kHa, kEo, kHa, kEo}, Evenly(12, 30, 6, 11, 14), 30, 30, 32);
  auto candidates = [&](std::size_t i, std::initializer_list<std::uint16_t> rest) {
    for (const std::uint16_t code : rest) h.chars[i]->code[h.chars[i]->nCand++] = code;
  };
  candidates(1, {kEo, kYeot});
  candidates(3, {kYeo});
  candidates(5, {0xCCBE});  // 얘: no 여 among them
  candidates(11, {kYeo});
  for (std::size_t i : {7, 9}) h.chars[i]->code[0] = kDa, h.chars[i - 1]->code[0] = kGa;
  kglyphset::PostPass(*call, &h.region);
  std::vector<std::uint16_t> codes;
  for (const _charinfo* c = h.line.chars; c; c = c->next) codes.push_back(c->code[0]);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{kHa, kYeot, kHa, kYeo, kHa, kEo, kGa, kDa, kGa, kDa, kHa, kEo}));
  EXPECT_EQ(h.chars[1]->code[2], kEot);  // the candidates exchange places
}

// The formal ending ㅂ니다 ends its word with 다: 합니댜 and 습니타 with 다 among the last
// syllable's candidates read 합니다 and 습니다; without the ㅂ before 니, inside a word, or
// without 다 among the candidates the reading stays.
TEST(PostPassFixes, TheFormalEndingEndsWithDa) {
  constexpr std::uint16_t kHap = 0xD5C7, kSeup = 0xC0BD, kHa = 0xCFC7, kNi = 0xCFB4, kDya = 0xF4B4, kTa = 0xB8C5;
  struct Case {
    const char* what;
    std::vector<std::uint16_t> codes;
    bool withDa;
    std::uint16_t want;  // the third character afterwards
  };
  const std::vector<Case> cases = {
      {"합니댜", {kHap, kNi, kDya}, true, kDa},
      {"습니타", {kSeup, kNi, kTa}, true, kDa},
      {"하니타: no ㅂ", {kHa, kNi, kTa}, true, kTa},
      {"합니타가: inside a word", {kHap, kNi, kTa, kGa}, true, kTa},
      {"합니댜 without 다", {kHap, kNi, kDya}, false, kDya},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto call = std::make_unique<kglyphset::RecogCall>();
    kglyphset::ResetSecondStage(*call);
    HandLine h(c.codes, Evenly(int(c.codes.size()), 30, 6), 30, 30, 32);
    for (auto& ch : h.chars) ch->spaceKind = 0;
    h.chars[2]->code[h.chars[2]->nCand++] = c.withDa ? kDa : kGa;
    kglyphset::PostPass(*call, &h.region);
    EXPECT_EQ(h.chars[2]->code[0], c.want);
  }
}

// Word gaps are measured again on a line whose syllables were joined: the narrow gaps inside
// the syllables cut in two (어 and the stroke of its ㅔ) no longer make the gaps between
// syllables look like word gaps. The line gets the spaces of the same line cut whole.
TEST(PostPassFixes, WordGapsAreMeasuredAgainAfterJoins) {
  constexpr std::uint16_t kEo = 0xEEBE, kE = 0xA1BF;
  // Three words of four syllables: 30 pixels wide, 8 apart, 20 between the words.
  const std::vector<int> lefts = [] {
    std::vector<int> out;
    for (int i = 0, x = 0; i < 12; ++i, x += 38) out.push_back(x += i > 0 && i % 4 == 0 ? 12 : 0);
    return out;
  }();
  HandLine whole(std::vector<std::uint16_t>(12, kE), lefts, 30, 30, 32);
  KRWordSeg(&whole.region);
  // The same line with every syllable cut before its last stroke: 어 22 wide, the stroke 5 wide
  // one pixel after it.
  std::vector<std::uint16_t> codes;
  std::vector<int> pieceLefts;
  for (int i = 0; i < 12; ++i) {
    codes.push_back(kEo);
    pieceLefts.push_back(lefts[std::size_t(i)]);
    codes.push_back('1');
    pieceLefts.push_back(lefts[std::size_t(i)] + 23);
  }
  HandLine cut(codes, pieceLefts, 30, 30, 32);
  for (std::size_t i = 0; i < codes.size(); ++i)
    cut.chars[i]->right = cut.chars[i]->left + (codes[i] == kEo ? 21 : 4);
  auto call = std::make_unique<kglyphset::RecogCall>();
  kglyphset::ResetSecondStage(*call);
  kglyphset::PostPass(*call, &cut.region);
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == '1') static_cast<void>(cut.chars[i].release());  // freed by the join
  std::vector<std::uint16_t> joined;
  for (const _charinfo* c = cut.line.chars; c; c = c->next) joined.push_back(c->code[0]);
  ASSERT_EQ(joined, std::vector<std::uint16_t>(12, kE));
  EXPECT_EQ(cut.Spaces(), whole.Spaces());
}

// Syllables keep one pitch inside a word whatever their ink's width, and a word gap adds to it:
// three words of four syllables at a pitch of 32, 38 between the words, whose narrow and wide
// glyphs make the gaps inside the words (5 to 9) and between them (8) hard to tell apart, start
// their words where the pitch grows. Digits of half the pitch after them get no gap.
TEST(PostPassFixes, WordGapsFollowThePitchOfSyllables) {
  const int widths[4] = {30, 22, 24, 30};
  std::vector<std::uint16_t> codes;
  std::vector<int> lefts, rights;
  for (int i = 0; i < 12; ++i) {
    const int centre = 20 + 32 * i + 6 * (i / 4), w = widths[i % 4];
    codes.push_back(kGa);
    lefts.push_back(centre - w / 2);
    rights.push_back(centre - w / 2 + w - 1);
  }
  // 1 and 2 of half the pitch after the last word, no gap between them and the syllable.
  for (int d = 0; d < 2; ++d) {
    codes.push_back(std::uint16_t('1' + d));
    lefts.push_back(rights.back() + 4);
    rights.push_back(lefts.back() + 11);
  }
  HandLine h(codes, lefts, 30, 30, 32);
  for (std::size_t i = 0; i < codes.size(); ++i) h.chars[i]->right = rights[i];
  auto call = std::make_unique<kglyphset::RecogCall>();
  kglyphset::ResetSecondStage(*call);
  kglyphset::PostPass(*call, &h.region);
  std::vector<int> starts;
  for (std::size_t i = 0; i < codes.size(); ++i) starts.push_back(h.Spaces()[i] > 0 ? 1 : 0);
  EXPECT_EQ(starts, (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
}

// The page engine names the dictionary folder with a backslash; the trie is found either way.
TEST(PostPassFixes, TheWordTrieIsFoundWhicheverSeparatorTheFolderUses) {
  testkit::TempFolder dir("kglyphset-trie-path");
  std::ofstream(dir.File("Kelistksc.db")) << "x";
  for (const std::string& folder : {dir.Path() + "/", dir.Path() + "\\"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(std::filesystem::exists(kglyphset::WordTriePath(folder.c_str())));
  }
}

// The word check of the dictionary pass reaches a word at the start of a region's first line
// and at the end of its last line (a table cell's one word), and one at a line's start or end
// where a sentence ends, not one that ends a line with another line after it.
TEST(PostPassFixes, AWordAtTheEdgesOfItsRegionIsCheckedInTheDictionary) {
  constexpr std::uint16_t kNam = 0xB2B3, kJa = 0xDAC0, kCha = 0xF7C2;  // 남 자 차
  testkit::TempFolder dir("kglyphset-words");
  std::ofstream(dir.File("w.txt"), std::ios::binary) << "\xB3\xB2\xC0\xDA\r\n";  // 남자
  auto* b = new TrieDictCreator{};
  InitTrieDictCreator(b);
  ASSERT_EQ(OpenStore(b, dir.File("w.txt").c_str()), 0);
  ASSERT_EQ(CreateStates(b), 0);
  ASSERT_EQ(CreateDict(b, dir.File("Kelistksc.db").c_str()), 1);
  DeleteTrieDictCreator(b);
  auto* trie = new TrieDictCreator{};
  InitTrieDictCreator(trie);
  ASSERT_EQ(OpenTrieCreator(trie, dir.File("Kelistksc.db").c_str(), 0), 0);

  // 남차 read with 자 a close second.
  auto misread = [&](HandLine& h) {
    h.chars[1]->spaceKind = 0;
    h.chars[1]->code[0] = kCha;
    h.chars[1]->code[1] = kJa;
    h.chars[1]->nCand = 2;
    h.chars[1]->score[1] = 60;
  };
  for (const bool secondLine : {false, true}) {
    SCOPED_TRACE(secondLine ? "a line follows" : "the region's only line");
    auto call = std::make_unique<kglyphset::RecogCall>();
    kglyphset::ResetSecondStage(*call);
    call->word.trie = trie;
    HandLine h({kNam, kCha}, Evenly(2, 30, 6), 30, 30, 32);
    misread(h);
    HandLine after({kGa, kDa}, Evenly(2, 30, 6), 30, 30, 32);
    if (secondLine) {
      h.line.next = &after.line;
      h.region.nLines = 2;
    }
    kglyphset::PostPass(*call, &h.region);
    EXPECT_EQ(h.chars[0]->code[0], kNam);
    EXPECT_EQ(h.chars[1]->code[0], secondLine ? kCha : kJa);
    h.line.next = nullptr;
  }
  // Inside a region: 남차다 on a line of its own is a whole word when the line before ends a
  // sentence (with 다 or a full stop), not when it ends with another syllable; the line of the
  // word ends with 다 and so ends a sentence too.
  for (const std::uint16_t lastBefore : {kDa, std::uint16_t('.'), kGa}) {
    SCOPED_TRACE(lastBefore);
    auto call = std::make_unique<kglyphset::RecogCall>();
    kglyphset::ResetSecondStage(*call);
    call->word.trie = trie;
    HandLine before({kGa, lastBefore}, Evenly(2, 30, 6), 30, 30, 32);
    HandLine h({kNam, kCha, kDa}, Evenly(3, 30, 6), 30, 30, 32);
    misread(h);
    h.chars[2]->spaceKind = 0;
    HandLine after({kGa, kDa}, Evenly(2, 30, 6), 30, 30, 32);
    before.line.next = &h.line;
    h.line.next = &after.line;
    before.region.nLines = 3;
    kglyphset::PostPass(*call, &before.region);
    EXPECT_EQ(h.chars[1]->code[0], lastBefore == kGa ? kCha : kJa);
    before.line.next = h.line.next = nullptr;
  }
  DeleteTrieDictCreator(trie);
}

namespace {

// Three window slots around the character M being finalised: L, M, R in a horizontal line
// whose top is 100 and whose height is 40.
struct Window {
  std::unique_ptr<kglyphset::RecogCall> call = std::make_unique<kglyphset::RecogCall>();
  static constexpr int kCounter = 5;  // R in slot 2, L in slot 0, M in slot 1
  Window() {
    kglyphset::ResetSecondStage(*call);
    call->metrics.lineEnd = 139;
  }
  kglyphset::WindowSlot& Slot(int which) { return call->slot[(kCounter + which) % 3]; }
  // which: 0 R, 1 L, 2 M.
  void Set(int which, int cls, int dist, int top, int across, int left, int along, int index) {
    kglyphset::WindowSlot& s = Slot(which);
    s.sorted[0] = s.committed[0] = cls;
    s.sorted[1] = s.committed[1] = -1;
    s.dist[0] = dist;
    s.box = kglyphset::BoxRecord{};
    s.box.lineStart = 100;
    s.box.lineExtent = 40;
    s.box.topL = static_cast<std::uint16_t>(top);
    s.box.across = static_cast<std::uint16_t>(across);
    s.box.leftL = static_cast<std::uint16_t>(left);
    s.box.along = static_cast<std::uint16_t>(along);
    s.box.index = static_cast<std::uint8_t>(index);
  }
  // A full-size syllable or letter at the given position in the line.
  void Full(int which, int cls, int index) { Set(which, cls, 40, 100, 40, 50 * index, 38, index); }
  std::pair<int, int> Fix() {
    kglyphset::ContextFix(*call, kCounter);
    return {Slot(2).sorted[0], Slot(2).dist[0]};
  }
};

constexpr int kClassA = 7248, kClassB = 7249, kClassLowerA = 7274, kClassLowerB = 7275, kClass3 = 7241;

}  // namespace

TEST(ContextFix, NeighboursDecideLookAlikes) {
  struct Case {
    const char* what;
    int left, middle, right, dist;
    int wantClass, wantDist;
  };
  for (const Case& c : std::vector<Case>{
           {"a full-height 1 between syllables stays, 20 closer", 0, 7239, 1, 50, 7239, 30},
           {"not below 20", 0, 7239, 1, 30, 7239, 20},
           {"already below 20", 0, 7239, 1, 15, 7239, 15},
           {"bar between capitals", kClassA, 7333, kClassB, 50, 7256, 50},
           {"bar between small letters", kClassLowerA, 7333, kClassLowerB, 50, 7285, 50},
           {"윌 after a digit is 월", kClass3, 1513, 0, 60, 1498, 20},
           {"윌 after a syllable stays", 0, 1513, 1, 60, 1513, 60},
           {"천 stays next to other syllables", 0, 1840, 1, 60, 1840, 60},
       }) {
    Window w;
    w.Full(1, c.left, 1);
    w.Set(2, c.middle, c.dist, 100, 40, 100, 38, 2);
    w.Full(0, c.right, 3);
    EXPECT_EQ(w.Fix(), std::make_pair(c.wantClass, c.wantDist)) << c.what;
  }
}

TEST(ContextFix, MarksByTheirHeightInTheLine) {
  {
    // A small comma high in the line, above its neighbours' centre, is a closing quote.
    Window w;
    w.Full(1, 0, 1);
    w.Set(2, 7302, 50, 102, 8, 100, 6, 2);
    w.Full(0, 1, 3);
    EXPECT_EQ(w.Fix().first, 7337);
  }
  {
    // A middle dot sitting on the baseline of its neighbours is a full stop.
    Window w;
    w.Full(1, 0, 1);
    w.Set(2, 7304, 50, 132, 8, 100, 6, 2);
    w.Full(0, 1, 3);
    EXPECT_EQ(w.Fix(), std::make_pair(7303, 20));
  }
  {
    // Two closing quotes in a row: the second one (far above the baseline, so at most 20) is
    // doubtful.
    Window w;
    w.Set(1, 7337, 30, 100, 8, 50, 6, 1);
    w.Set(2, 7337, 30, 100, 8, 60, 6, 2);
    w.Full(0, 1, 3);
    EXPECT_EQ(w.Fix().second, 1020);
  }
}

TEST_F(Recognition, JamoStrokesOfTheGlyphDecidePenalties) {
  struct Case {
    std::u32string image;
    int candidate;
    int penalty;
  };
  const int kGeo = charlib::HangulSyllableNumber(0xC5B0);   // 거 (B0C5)
  const int kGyeo = charlib::HangulSyllableNumber(0xDCB0);  // 겨 (B0DC)
  for (const Case& c : std::vector<Case>{{U"거", kGeo, 0}, {U"고", kGeo, 14}, {U"거", kGyeo, 14}}) {
    SegPage p = Page({c.image}, 42);
    auto call = std::make_unique<kglyphset::RecogCall>();
    kglyphset::ResetSecondStage(*call);
    call->kglyph = model_;
    call->page = p.page.bits.data();
    call->pageWidth = p.page.width;
    call->pageHeight = p.page.height;
    const auto& b = p.boxes[0][0];
    RECG_CANDIDATES cand{};
    kglyphset::ClassifyBox(*call, b.left, b.right, b.top, b.bottom, 40, 40, cand, 'H', 1);
    std::int32_t cls[2] = {c.candidate, -1}, dist[2] = {50, 0};
    kglyphset::CheckJamoStrokes(*call, cls, dist, call->glyph);
    EXPECT_EQ(dist[0], 50 + c.penalty) << c.candidate;
  }
}

TEST(CandidateRules, LetterCaseByHeight) {
  kglyphset::LineMetrics m{};
  m.twoThirdsAcross = 12;
  struct Case { int cls, H, want; };
  for (const Case& c : std::vector<Case>{{7250, 10, 7276}, {7276, 20, 7250}, {7262, 14, 7288}, {7288, 15, 7262},
                                         {7248, 5, 7248}, {0, 5, 0}, {-1, 5, -1}})
    EXPECT_EQ(kglyphset::FixLetterCase(c.cls, m, 10, c.H), c.want) << c.cls;
}

TEST(CandidateRules, SyllableRulesChangeNeighbouringCandidates) {
  kglyphset::GlyphFeatures g{};
  for (int i = 0; i < 64; ++i) g.colFirstTop[i] = g.colFirstBottom[i] = g.rowFirstStart[i] = g.rowFirstEnd[i] = -1;
  auto run = [&](std::vector<std::int32_t> cls, std::vector<std::int32_t> dist) {
    cls.push_back(-1);
    dist.push_back(0);
    for (int i = 0; i < 10 && cls[i] != -1; ++i) {
      int c = cls[i];
      kglyphset::SyllableShapeRules(i, c, cls.data(), dist.data(), g);
      cls[i] = c;
    }
    return std::make_pair(cls, dist);
  };
  // 히 ranked first: the second candidate becomes 하, whatever it was.
  EXPECT_EQ(run({2342, 5}, {30, 40}).first, (std::vector<std::int32_t>{2342, 2208, -1}));
  // 히 second with a smaller distance: the best becomes 하.
  EXPECT_EQ(run({5, 2342}, {40, 30}).first, (std::vector<std::int32_t>{2208, 2342, -1}));
  // 히 alone keeps class and distance.
  EXPECT_EQ(run({2342}, {30}), std::make_pair(std::vector<std::int32_t>{2342, -1}, std::vector<std::int32_t>{30, 0}));
  // 산 with nothing else to turn into keeps its class.
  EXPECT_EQ(run({1107}, {30}).first, (std::vector<std::int32_t>{1107, -1}));
  // 뗘 first: +20 for a glyph without four-run columns, and rules 70, 71 never see it.
  EXPECT_EQ(run({600}, {30}).second[0], 50);
}

TEST(CandidateRules, SymbolRulesByShapeAndNeighbours) {
  auto call = std::make_unique<kglyphset::RecogCall>();
  kglyphset::ResetSecondStage(*call);
  kglyphset::LineMetrics m{};
  m.charAlong = m.charAcross = 40;
  m.halfAlong = m.halfAcross = 20;
  m.twoThirdsAlong = m.twoThirdsAcross = 27;
  struct Case {
    const char* what;
    bool vertical;
    int w, h, twoRunRows;
    std::vector<std::int32_t> cls, dist;
    std::vector<std::int32_t> wantCls, wantDist;
  };
  // A syllable second behind a symbol is brought 20 closer; the vertical form 《 (7420) in a
  // horizontal line is 40 further.
  for (const Case& c : std::vector<Case>{
           {"a 1 as wide as high", false, 20, 20, 0, {7239}, {50}, {7239}, {64}},
           {"a ！ as wide as high", false, 20, 20, 0, {7308}, {50}, {7308}, {90}},
           {"a vertical bracket in a horizontal line", false, 20, 40, 0, {7410}, {50}, {7410}, {90}},
           {"a vertical bracket in a vertical line", true, 40, 20, 0, {7410}, {50}, {7410}, {50}},
           {"〈 with 《 third and two-run rows", false, 20, 40, 5, {7348, 0, 7350}, {50, 60, 70}, {7420, 0, 7350}, {50, 40, 70}},
           {"〈 with 《 fifth", false, 20, 40, 5, {7348, 0, 1, 2, 7420}, {50, 60, 70, 80, 90}, {7420, 0, 1, 2, 7420}, {50, 40, 70, 80, 130}},
           {"f exchanged for 〈, far distance set to 40", false, 20, 40, 0, {7279, 0, 7348}, {300, 310, 320}, {7348, 0, 7279}, {40, 290, 320}},
           {"f exchanged, doubt-marked distance kept", false, 20, 40, 0, {7279, 0, 7348}, {1200, 310, 320}, {7348, 0, 7279}, {1200, 290, 320}},
       }) {
    kglyphset::GlyphFeatures g{};
    for (int i = 0; i < 64; ++i) g.colFirstTop[i] = g.colFirstBottom[i] = g.rowFirstStart[i] = g.rowFirstEnd[i] = -1;
    g.rowRunHist[2] = g.colRunHist[2] = c.twoRunRows;
    call->lineVertical = c.vertical;
    auto cls = c.cls, dist = c.dist;
    cls.push_back(-1);
    dist.push_back(0);
    const int along = c.vertical ? c.h : c.w, across = c.vertical ? c.w : c.h;
    kglyphset::RerankCandidates(*call, cls.data(), dist.data(), m, g, along, across);
    cls.pop_back();
    dist.pop_back();
    EXPECT_EQ(cls, c.wantCls) << c.what;
    EXPECT_EQ(dist, c.wantDist) << c.what;
  }
}

TEST(PostPassFixes, ABoxReadAsDIsCutWhereTheInkIsThinnest) {
  // A 48 x 30 page; each case inks whole columns of the box 0..40, rows 0..29.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> inked;  // column ranges
    std::vector<int> dots;                   // columns with a single dot in the middle row
    int column;
  };
  const Case cases[] = {
      {"a blank gap right of the middle: its first column", {{0, 20}, {24, 40}}, {}, 21},
      {"a blank gap across the middle: the leftmost blank column", {{0, 16}, {24, 40}}, {}, 17},
      {"ink everywhere but a thin dot column two right of the middle", {{0, 21}, {23, 40}}, {22}, 22},
      {"no gap at all: ties go left, to the first of the seven middle columns", {{0, 40}}, {}, 17},
  };
  for (const Case& c : cases) {
    const int w = 48, h = 30, row = (w + 7) / 8;
    std::vector<std::uint8_t> page(std::size_t(row) * h, 0);
    auto set = [&](int x, int y) { page[std::size_t(y) * row + x / 8] |= 0x80 >> (x % 8); };
    for (const auto& [a, b] : c.inked)
      for (int x = a; x <= b; ++x)
        for (int y = 0; y < h; ++y) set(x, y);
    for (int x : c.dots) set(x, h / 2);
    auto call = std::make_unique<kglyphset::RecogCall>();
    call->page = page.data();
    call->pageWidth = w;
    call->pageHeight = h;
    EXPECT_EQ(kglyphset::SplitColumnOfD(*call, 0, 40, 0, h - 1), c.column) << c.what;
  }
}
