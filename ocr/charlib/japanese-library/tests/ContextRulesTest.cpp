// The window rules: the pair bonus, the three-character rules and the small-kana rules.
#include <gtest/gtest.h>

#include <vector>

#include "LibraryFixture.h"
#include "state.h"

namespace {

using jglyphset::BoxRecord;
using jglyphset::Slot;
using jgstest::ClassOf;

// A slot holding one or more classes and a box (horizontal line frame: top, left, height, width).
Slot Make(std::initializer_list<int> classes, int top = 10, int left = 0, int across = 30, int along = 30,
          bool vertical = false) {
  Slot s;
  int k = 0;
  for (int c : classes) s.cls[k] = s.committed[k] = c, s.dist[k] = 50 + 10 * k, ++k;
  BoxRecord& b = s.box;
  b.topL = static_cast<std::uint16_t>(top);
  b.leftL = static_cast<std::uint16_t>(left);
  b.across = static_cast<std::uint16_t>(across);
  b.along = static_cast<std::uint16_t>(along);
  b.lineStart = 10;
  b.lineExtent = 30;
  b.boxFlags = vertical ? 0x80 : 0;
  return s;
}

struct Rules {
  jglyphset::LineMetrics m;
  jglyphset::RuleContext ctx;
  Rules(bool vertical = false, int boxIndex = 5) {
    m.charAcross = 27;
    m.charAlong = 30;
    m.halfAcross = 15;
    ctx.vertical = vertical;
    ctx.boxIndex = boxIndex;
    ctx.m = &m;
  }
  int Run(const Slot& b, Slot m, const Slot& a) {
    jglyphset::ContextRules(b, m, a, ctx);
    jglyphset::SmallKanaRules(b, m, a, ctx);
    return m.cls[0];
  }
};

TEST(ContextRules, ScriptTwinsFollowTheirNeighbours) {
  const int hira = ClassOf("の"), kata = ClassOf("カ"), kanji = ClassOf("山");
  struct Case {
    const char *before, *middle, *after;
    bool vertical;
    const char* expect;
  } cases[] = {
      {"カ", "べ", "ス", false, "ベ"}, {"の", "ベ", "の", false, "べ"}, {"の", "一", "の", false, "ー"},
      {"の", "一", "の", true, "一"},  {"カ", "り", "カ", false, "リ"}, {"カ", "り", "山", false, "り"},
      {"の", "リ", "山", false, "り"}, {"あ", "リ", "ま", false, "り"}, {"モ", "リ", "を", false, "リ"},
      {"の", "リ", "ス", false, "リ"}, {"ー", "リ", "が", false, "リ"}, {"カ", "へ", "山", false, "ヘ"}, {"カ", "儿", "山", false, "ル"},
      {"カ", "夕", "の", false, "タ"}, {"カ", "力", "山", false, "カ"}, {"山", "力", "山", false, "力"},
      // ヘ and ベ beside kanji or hiragana are the hiragana, beside katakana the katakana.
      {"道", "ヘ", "旅", false, "へ"}, {"校", "ヘ", "行", false, "へ"}, {"ス", "ヘ", "山", false, "ヘ"},
      {"山", "ヘ", "ル", false, "ヘ"}, {"ー", "ベ", "山", false, "ベ"}, {"を", "ベ", "る", false, "べ"},
      // 力 and カ: the katakana beside katakana; 力 after a kanji before kana; a counter between kanji.
      {"協", "力", "に", false, "力"}, {"の", "力", "を", false, "力"}, {"協", "カ", "に", false, "力"},
      {"三", "カ", "月", false, "カ"}, {"ア", "カ", "が", false, "カ"}, {"の", "カ", "メ", false, "カ"},
      // The numeral 一 before a kanji, read as a long vowel mark or a dash.
      {"と", "ー", "緒", false, "一"}, {"。", "―", "人", false, "一"}, {"コ", "ー", "山", false, "ー"},
      {"ご", "ー", "い", false, "ー"}, {"3", "―", "4", false, "―"},
  };
  (void)hira, (void)kata, (void)kanji;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + c.middle + c.after + (c.vertical ? " V" : " H"));
    Rules r(c.vertical);
    EXPECT_EQ(r.Run(Make({ClassOf(c.before)}), Make({ClassOf(c.middle)}), Make({ClassOf(c.after)})), ClassOf(c.expect));
  }
}

// ノ keeps its class whatever stands beside it: between kanji, digits or letters, and next to
// another ノ, it is still the katakana with its own character code.
TEST(ContextRules, KatakanaNoStaysBetweenNonKana) {
  const int no = ClassOf("ノ");
  ASSERT_EQ(no, 6483);
  ASSERT_NE(charlib::JapaneseClassCode(no), 0);
  struct Case {
    const char *before, *after;
    bool vertical;
  } cases[] = {
      {"山", "川", false}, {"山", "川", true}, {"1", "山", false}, {"A", "B", false},
      {"ノ", "山", false}, {"カ", "ノ", false}, {"ノ", "ノ", true}, {"カ", "山", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + "ノ" + c.after + (c.vertical ? " V" : " H"));
    Rules r(c.vertical);
    EXPECT_EQ(r.Run(Make({ClassOf(c.before)}, 10, 0, 30, 30, c.vertical),
                    Make({no}, 10, 30, 30, 30, c.vertical),
                    Make({ClassOf(c.after)}, 10, 60, 30, 30, c.vertical)),
              no);
  }
}

TEST(ContextRules, LettersAndBarsBetweenKanji) {
  Rules r;
  const int kanji = ClassOf("山");
  EXPECT_EQ(r.Run(Make({kanji}), Make({6571}), Make({kanji})), 6525) << "l between kanji is 1";
  EXPECT_EQ(r.Run(Make({6534}), Make({6619}), Make({6535})), 6542) << "｜ between capitals is I";
  EXPECT_EQ(r.Run(Make({6560}), Make({6619}), Make({6561})), 6571) << "｜ between small letters is l";
  Rules v(true);
  EXPECT_EQ(v.Run(Make({ClassOf("の")}, 10, 0, 30, 30, true), Make({6525}, 10, 30, 5, 30, true),
                  Make({kanji}, 10, 60, 30, 30, true)),
            6612)
      << "a 1 beside kana in a vertical line is the long vowel";
}

TEST(ContextRules, SmallRoundLetterBetweenKanjiIsAFullStop) {
  Rules r;
  const int kanji = ClassOf("山");
  // The kanji is 30 x 30: t = max(10, 10) + 3 = 13, at least 15.
  EXPECT_EQ(r.Run(Make({kanji}), Make({6574}, 30, 30, 15, 15), Make({kanji})), 6587);
  EXPECT_EQ(r.Run(Make({kanji}), Make({6574}, 30, 30, 16, 15), Make({kanji})), 6574);
  EXPECT_EQ(r.Run(Make({kanji}), Make({6574}, 30, 30, 15, 15), Make({6534})), 6574) << "a letter after it";
}

TEST(ContextRules, DotsByTheirHeightInTheLine) {
  Rules r;
  const int kanji = ClassOf("山");
  // Line from 10, 30 high; neighbours fill it. A ・ at the bottom (far edge 40 = the kanji's) is
  // a full stop, after a kanji the ideographic one.
  EXPECT_EQ(r.Run(Make({kanji}, 10), Make({6590}, 34, 30, 6, 6), Make({kanji}, 10)), 6587);
  // A ． at the bottom after a kana or kanji is 。 (small print fills its ring), unless a digit or
  // letter follows it.
  const int kana = ClassOf("す");
  EXPECT_EQ(r.Run(Make({kana}, 10), Make({6589}, 32, 30, 8, 8), Make({-1}, 10)), 6587);
  EXPECT_EQ(r.Run(Make({kanji}, 10), Make({6589}, 32, 30, 8, 8), Make({kana}, 10)), 6587);
  EXPECT_EQ(r.Run(Make({kanji}, 10), Make({6589}, 32, 30, 8, 8), Make({ClassOf("A")}, 10)), 6589);
  EXPECT_EQ(r.Run(Make({ClassOf("A")}, 10), Make({6589}, 32, 30, 8, 8), Make({kanji}, 10)), 6589);
  // So is a ・ too large for the height rule wholly below the middle of the line after a kana.
  EXPECT_EQ(r.Run(Make({kana}, 10), Make({6590}, 28, 30, 11, 11), Make({kanji}, 10)), 6587);
  EXPECT_EQ(r.Run(Make({kana}, 10), Make({6590}, 20, 30, 11, 11), Make({kanji}, 10)), 6590);
  // A ・ in the middle of the line stays.
  EXPECT_EQ(r.Run(Make({kanji}, 10), Make({6590}, 22, 30, 6, 6), Make({kanji}, 10)), 6590);
  // A ． centred on two digits is a middle dot.
  EXPECT_EQ(r.Run(Make({6526}, 10), Make({6589}, 22, 30, 6, 6), Make({6527}, 10)), 6590);
  EXPECT_EQ(r.Run(Make({6526}, 10), Make({6589}, 34, 30, 6, 6), Make({6527}, 10)), 6589);
}

// く read as 〈 or ＜ (narrow, in a serif face at a small size) is く before a hiragana, where no
// bracket opens, when the recogniser named it; elsewhere the sign stays.
TEST(ContextRules, AngleBracketBeforeHiraganaIsKu) {
  const int ku = ClassOf("く"), angle = ClassOf("〈"), less = ClassOf("＜");
  struct Case {
    std::initializer_list<int> middle;
    const char *before, *after;
    int expect;
  } cases[] = {
      {{angle, less, ku}, "て", "だ", ku},   {{less, angle, ku}, "働", "な", ku},
      {{angle, less, ku}, "の", "題", angle}, {{angle, less}, "て", "だ", angle},
      {{less, ku}, "3", "5", less},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + "?" + c.after);
    Rules r;
    EXPECT_EQ(r.Run(Make({ClassOf(c.before)}), Make(c.middle), Make({ClassOf(c.after)})), c.expect);
  }
}

// An opening angle bracket that no closing one follows on its line is く when the recogniser named
// it (働く予定 read as 働〈予定); 〈題〉 keeps its brackets.
TEST(ContextRules, UnmatchedAngleBracketIsKu) {
  const int ku = ClassOf("く"), open = ClassOf("〈"), close = ClassOf("〉"), less = ClassOf("＜");
  struct Case {
    std::vector<std::vector<int>> chars;  // candidates of each character, best first
    std::vector<int> expect;
  } cases[] = {
      {{{ClassOf("働")}, {open, less, ku}, {ClassOf("予")}}, {ClassOf("働"), ku, ClassOf("予")}},
      {{{open, less, ku}, {ClassOf("題")}, {close}}, {open, ClassOf("題"), close}},
      {{{ClassOf("働")}, {open, less}, {ClassOf("予")}}, {ClassOf("働"), open, ClassOf("予")}},
  };
  for (const auto& c : cases) {
    std::vector<_charinfo> nodes(c.chars.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i] = _charinfo{};
      nodes[i].nCand = static_cast<std::int16_t>(c.chars[i].size());
      for (std::size_t k = 0; k < c.chars[i].size(); ++k) nodes[i].code[k] = static_cast<std::uint16_t>(c.chars[i][k]);
      nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    _lineinfo line{};
    line.chars = nodes.data();
    jglyphset::UnmatchedAngleBracketsAreKu(&line);
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].code[0], c.expect[i]) << "character " << i;
  }
}

TEST(SmallKanaRules, SmallAndFullFormsByPosition) {
  Rules r;
  const int kanji = ClassOf("山");
  EXPECT_EQ(r.Run(Make({kanji}), Make({ClassOf("ぁ")}), Make({kanji})), ClassOf("あ"));
  EXPECT_EQ(r.Run(Make({kanji}), Make({ClassOf("ヶ")}), Make({kanji})), ClassOf("ケ"));
  EXPECT_EQ(r.Run(Make({kanji}), Make({ClassOf("っ")}, 22, 30, 18, 22), Make({kanji})), ClassOf("っ"));
  // あ after カ: its top lies 8 below カ's (more than 30 / 7), its bottom level with it.
  const int ka = ClassOf("カ");
  EXPECT_EQ(r.Run(Make({ka}, 10, 0, 30, 30), Make({ClassOf("あ")}, 18, 30, 22, 22), Make({kanji})), ClassOf("ぁ"));
  EXPECT_EQ(r.Run(Make({ka}, 10, 0, 30, 30), Make({ClassOf("あ")}, 12, 30, 28, 22), Make({kanji})), ClassOf("あ"));
  // カ becomes ヵ when it sits low before a kana.
  EXPECT_EQ(r.Run(Make({ClassOf("フ")}), Make({ka}, 18, 30, 22, 22), Make({ClassOf("の")}, 10)), ClassOf("ヵ"));
}

// A small kana is narrower than the line's characters (30 wide, 27 high here) or lower than three
// quarters of them; a box as wide and as tall as they are holds the full form wherever it sits.
TEST(SmallKanaRules, BoxesOfFullSizeHoldTheFullForm) {
  struct Case {
    const char* before;
    int beforeTop, beforeAcross;
    const char* middle;
    int top, across, along;
    const char *after, *expect;
  } cases[] = {
      // い after ざ, whose voiced mark raises its top 8 above い's: the place says ぃ, the size い.
      {"ざ", 6, 34, "い", 14, 26, 30, "ま", "い"},
      {"ざ", 6, 34, "い", 22, 18, 22, "ま", "ぃ"},
      // つ low before a taller kana.
      {"ひ", 10, 30, "つ", 16, 22, 30, "ま", "つ"},
      {"ひ", 10, 30, "つ", 22, 18, 22, "ま", "っ"},
      // ュ wide and low, ャ narrow and tall, read small after kana, stay small.
      {"ジ", 10, 30, "ュ", 24, 15, 28, "ス", "ュ"},
      {"キ", 10, 30, "ャ", 13, 26, 24, "ン", "ャ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + c.middle + c.after + " " + std::to_string(c.along) + "x" + std::to_string(c.across));
    Rules r;
    EXPECT_EQ(r.Run(Make({ClassOf(c.before)}, c.beforeTop, 0, c.beforeAcross), Make({ClassOf(c.middle)}, c.top, 30, c.across, c.along),
                    Make({ClassOf(c.after)}, 10, 60)),
              ClassOf(c.expect));
  }
}

TEST(PairBonus, PairedCandidatesLoseFifteenOnce) {
  const int a = ClassOf("ア"), me = ClassOf("メ"), other = ClassOf("山");
  const auto code = [](int cls) { return charlib::JapaneseClassCode(cls); };
  // ア's list names メ twice and 山; メ's list names ア.
  auto table = jglyphset::ParsePairTable(
      jglyphset::WritePairTable({{code(a), {code(me), code(other), code(me)}}, {code(me), {code(a)}}}));
  ASSERT_TRUE(table);
  Slot window[3];
  window[0] = Make({a, other});
  window[1] = Make({ClassOf("の"), me});
  jglyphset::PairBonus(&*table, window, 1);
  EXPECT_EQ(window[0].dist[0], 50 - 15);
  EXPECT_EQ(window[0].dist[1], 60) << "山 is not in slot 1";
  EXPECT_EQ(window[1].dist[1], 60 - 15);
  EXPECT_EQ(window[1].dist[0], 50);
  // The next commit looks at slots 0 and 1 again: nothing gains twice.
  window[2] = Make({a});
  jglyphset::PairBonus(&*table, window, 2);
  EXPECT_EQ(window[0].dist[0], 35);
  EXPECT_EQ(window[1].dist[1], 45);
  EXPECT_EQ(window[2].dist[0], 50 - 15) << "ア after メ";
}

}  // namespace
