// Word selection from a Hunspell dictionary, and a trie built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "kglyphset/WordTrie.h"
#include "mkkelist/kelist.h"
#include "platform/codepage.h"
#include "testkit/TestSupport.h"

namespace {

std::string Euc(const std::string& utf8) {
  return platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr).value_or("?");
}

std::vector<std::string> Eucs(std::initializer_list<const char*> words) {
  std::vector<std::string> out;
  for (const char* w : words) out.push_back(Euc(w));
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

TEST(MkKelist, ComposesConjoiningJamo) {
  // 가 = ᄀ ᅡ, 각 = ᄀ ᅡ ᆨ; other characters pass unchanged.
  EXPECT_EQ(kelist::ComposeHangul(U"\u1100\u1161\u1100\u1161\u11A8x"), U"\uAC00\uAC01x");
  EXPECT_EQ(kelist::ComposeHangul(U"\u1100"), U"\u1100");
}

TEST(MkKelist, ReadsHangulWordsAndBuildsATrie) {
  testkit::TempFolder dir("mkkelist");
  // Count line, a decomposed word with flags, composed words, a repeat, and words that are not
  // made of KS X 1001 syllables (a digit, Latin, a syllable outside KS X 1001: 똠).
  std::ofstream(dir.File("ko.dic"), std::ios::binary)
      << "7\n\u1100\u1161\u1102\u1161/25\n나비/3\n나비\n1루/25\nab\n똠양\n사람/1\n";
  const auto words = kelist::ReadHunspellWords(dir.File("ko.dic"));
  const std::vector<std::string> expected = {Euc("가나"), Euc("나비"), Euc("사람")};
  EXPECT_EQ(words, expected);

  // A budget of 5 states (root included) holds 가나 and 나비 (2 states each) but not 사람.
  const auto chosen = kelist::SelectWords(words, 5);
  EXPECT_EQ(chosen, (std::vector<std::string>{Euc("가나"), Euc("나비")}));

  std::ofstream list(dir.File("list.txt"), std::ios::binary);
  for (const auto& w : words) list << w << "\r\n";
  list.close();
  auto* t = new TrieDictCreator{};
  InitTrieDictCreator(t);
  ASSERT_EQ(OpenStore(t, dir.File("list.txt").c_str()), 0);
  ASSERT_EQ(CreateStates(t), 0);
  ASSERT_EQ(CreateDict(t, dir.File("Kelistksc.db").c_str()), 1);
  DeleteTrieDictCreator(t);
  t = new TrieDictCreator{};
  InitTrieDictCreator(t);
  ASSERT_EQ(OpenTrieCreator(t, dir.File("Kelistksc.db").c_str(), 0), 0);
  for (const auto& w : words) EXPECT_EQ(IsWordTrieCreator(t, w.data(), static_cast<int>(w.size())), 1);
  DeleteTrieDictCreator(t);
}

// Longer words that add one state each (하나도 and 하나비 after 하나) go in before one that
// adds two (가다라), though it comes first in code order; words of one syllable come last.
TEST(MkKelist, LongerWordsThatAddFewestStatesAreKeptFirst) {
  std::vector<std::string> words;
  for (const char* w : {"가", "가나", "가다라", "하나", "하나도", "하나비"}) words.push_back(Euc(w));
  std::sort(words.begin(), words.end());
  // The root, 가 and 가나, 하 and 하나: 5 states; two more hold 하나도 and 하나비.
  std::vector<std::string> want;
  for (const char* w : {"가", "가나", "하나", "하나도", "하나비"}) want.push_back(Euc(w));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(kelist::SelectWords(words, 7), want);
  // With two states more 가다라 fits too.
  want.push_back(Euc("가다라"));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(kelist::SelectWords(words, 9), want);
}

// A run of syllables counts once, for the longest dictionary word of two or more syllables it
// begins with; anything that is not a KS X 1001 syllable ends a run.
TEST(MkKelist, CountsTheLongestWordEachRunBeginsWith) {
  const auto dictionary = Sorted(Eucs({"가", "도서", "도서관", "국립도서관", "사용", "사용자", "자가"}));
  struct Case {
    const char* text;
    std::vector<std::pair<const char*, std::size_t>> counts;
  };
  const std::vector<Case> cases = {
      {"도서관을 찾으십시오", {{"도서관", 1}}},
      {"국립도서관에서 도서관으로", {{"국립도서관", 1}, {"도서관", 1}}},
      // Markup and Latin letters end runs; the run inside a tag is text too.
      {"<p title=\"사용자\">사용자가</p>사용법", {{"사용자", 2}, {"사용", 1}}},
      // A word inside a run (자가 in 사용자가) is not counted, nor a word of one syllable.
      {"가 가가", {}},
      // A syllable outside KS X 1001 (똠) ends a run: 사용자 before it and 자가 after it count.
      {"사용자똠자가", {{"사용자", 1}, {"자가", 1}}},
      // Conjoining jamo are composed: 도서관 written as jamo.
      {"\u1103\u1169\u1109\u1165\u1100\u116A\u11AB", {{"도서관", 1}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    kelist::WordUse use;
    kelist::CountWordUse(c.text, dictionary, use);
    kelist::WordUse want;
    for (const auto& [word, count] : c.counts) want[Euc(word)] = count;
    EXPECT_EQ(use, want) << c.text;
  }
}

// The table is written most used first and read back in that order; comments, malformed lines,
// words that are not KS X 1001 Hangul and repeats are skipped, and a hand-edited table that is
// out of order is read by its counts.
TEST(MkKelist, WordUseTablesAreWrittenAndReadMostUsedFirst) {
  kelist::WordUse use = {{Euc("가나"), 3}, {Euc("나비"), 7}, {Euc("다리"), 3}, {Euc("사람"), 1}};
  std::ostringstream table;
  ASSERT_TRUE(kelist::WriteWordUse(use, 2, table));
  EXPECT_EQ(table.str(), "7 나비\n3 가나\n3 다리\n");

  testkit::TempFolder dir("mkkelist");
  std::ofstream(dir.File("use.txt"), std::ios::binary)
      << "# counted from a test\n" << table.str() << "x 사람\n5\n12 ab\n 4 마을\n4 똠양\n9 다리\n20 하늘\r\n";
  EXPECT_EQ(kelist::ReadWordUse(dir.File("use.txt")), Eucs({"하늘", "나비", "가나", "다리"}));
  EXPECT_TRUE(kelist::ReadWordUse(dir.File("missing.txt")).empty());
}

// Words of the ranked list go in first, most used first, even where the rule for the rest would
// take cheaper words; ranked words the dictionary does not hold are passed over, and the rest of
// the budget is filled by that rule.
TEST(MkKelist, TheMostUsedWordsAreKeptFirst) {
  // After 가나 and 가나다, 가나다라 adds one state, 하루종일 after 하루 two.
  const auto words = Sorted(Eucs({"가나", "가나다", "가나다라", "하루", "하루종일", "마을"}));
  // Without a ranking 9 states hold the root, 가 가나 마 마을 하 하루, 가나다 and 가나다라.
  EXPECT_EQ(kelist::SelectWords(words, 9), Sorted(Eucs({"가나", "가나다", "가나다라", "하루", "마을"})));
  // Ranked first, 하루종일 takes 하 하루 하루종 하루종일 and 마을 two more; 가나 fills the budget
  // and 하루 costs nothing, so 가나다 and 가나다라 no longer fit. 없는말 is not in the dictionary.
  const auto ranked = Eucs({"없는말", "하루종일", "마을"});
  EXPECT_EQ(kelist::SelectWords(words, 9, ranked), Sorted(Eucs({"하루종일", "마을", "가나", "하루"})));
  // With room for everything the ranking changes nothing.
  EXPECT_EQ(kelist::SelectWords(words, 100, ranked), words);
}

}  // namespace
