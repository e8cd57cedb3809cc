// Word selection from a Hunspell dictionary, and a trie built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "kglyphset/WordTrie.h"
#include "mkkelist/kelist.h"
#include "platform/codepage.h"
#include "testkit/TestSupport.h"

namespace {

std::string Euc(const std::string& utf8) {
  return platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr).value_or("?");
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

}  // namespace
