// The word trie: building from word lists, the packed file, lookups, and refused images.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kglyphset/WordTrie.h"
#include "platform/codepage.h"
#include "testkit/TestSupport.h"

namespace {

// Text the code page cannot express becomes "?" instead of throwing on an empty optional, so a bad
// literal shows up as a failed lookup.
std::string Euc(const std::string& utf8) {
  return platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr).value_or("?");
}

// Releases through the library's own function instead of plain delete, and also when an ASSERT
// leaves a test early.
struct Deleter {
  void operator()(TrieDictCreator* t) const { DeleteTrieDictCreator(t); }
};
using Trie = std::unique_ptr<TrieDictCreator, Deleter>;

// The checks in this helper are EXPECT because ASSERT expands to a bare return, which a function
// with a return value cannot contain; Build and Open are bound by the same rule.
Trie NewTrie() {
  auto* t = new TrieDictCreator;
  std::memset(t, 0x5A, sizeof *t);  // Init must not rely on a zeroed object
  // These two fields lose the 0x5A pattern before Init runs, so the tests do not show whether Init
  // sets them.
  t->lineCount = 0;
  t->textLength = 0;
  EXPECT_EQ(InitTrieDictCreator(t), 0);
  return Trie(t);
}

// A file that cannot be opened gives an empty vector, so callers check the size before reading at
// fixed offsets.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class WordTrieTest : public ::testing::Test {
 protected:
  // Builds a dictionary file from UTF-8 words joined by CR LF (the raw text when given).
  std::string Build(const std::vector<std::string>& words, const std::string& raw = "") {
    // The raw text must already be EUC-KR with its own line ends. An empty raw means "use the
    // words", so an empty list has to be written as a lone CR LF.
    std::string text = raw;
    if (raw.empty())
      for (const auto& w : words) text += Euc(w) + "\r\n";
    // The names are fixed, so a second Build in the same test overwrites both files. Lookups in an
    // earlier trie are therefore done before the next Build.
    const std::string list = dir_.File("words.txt"), dict = dir_.File("Kelistksc.db");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // list before OpenStore reads it.
    std::ofstream(list, std::ios::binary) << text;
    Trie t = NewTrie();
    EXPECT_EQ(OpenStore(t.get(), list.c_str()), 0);
    EXPECT_EQ(CreateStates(t.get()), 0);
    buildStates_ = t->stateCount;
    // Success is 1 here, while the other build steps and the open return 0.
    EXPECT_EQ(CreateDict(t.get(), dict.c_str()), 1);
    return dict;
  }
  Trie Open(const std::string& path) {
    Trie t = NewTrie();
    EXPECT_EQ(OpenTrieCreator(t.get(), path.c_str(), 0), 0);
    return t;
  }
  static int Look(TrieDictCreator* t, const std::string& eucText) {
    return IsWordTrieCreator(t, eucText.data(), static_cast<int>(eucText.size()));
  }

  testkit::TempFolder dir_{"wordtrie"};
  // The builder's node count, taken before packing. The count in the packed file is one of array
  // slots up to the highest used one, so the two need not agree.
  std::uint32_t buildStates_ = 0;
};

TEST_F(WordTrieTest, PrefixWordAndLeafWord) {
  const std::string dict = Build({"가나", "가"});
  // The root, 가, and 나 below 가: the word 가 adds no state because it is already the prefix of 가나.
  EXPECT_EQ(buildStates_, 3u);
  Trie t = Open(dict);
  TrieItem* item = nullptr;
  const std::string ga = Euc("가"), gana = Euc("가나");
  ASSERT_EQ(IsWordTrieCreator(t.get(), ga.data(), 2, &item), 1);
  EXPECT_EQ(item->terminal, 1);  // ends a word and has a child
  EXPECT_NE(item->base, 0xFFFF);
  ASSERT_EQ(IsWordTrieCreator(t.get(), gana.data(), 4, &item), 1);
  EXPECT_EQ(item->base, 0xFFFF);  // a leaf
  EXPECT_EQ(item->terminal, 0xFF);
  EXPECT_EQ(Look(t.get(), Euc("나")), -1);
  EXPECT_EQ(Look(t.get(), Euc("가나다")), -1);  // 다 occurs in no word
  EXPECT_EQ(Look(t.get(), ""), -1);              // the root is not a word
}

TEST_F(WordTrieTest, PackedFileLayout) {
  const std::string dict = Build({"가나", "가", "나비", "가방"});
  const auto bytes = ReadFile(dict);
  // Stops the test before the fixed offsets below are read. 4700 bytes are 2350 two-byte syllable
  // offsets, four more hold the state count, and six-byte states follow from 4704.
  ASSERT_GE(bytes.size(), 4704u + 6);
  std::uint32_t n;
  std::memcpy(&n, &bytes[4700], 4);
  EXPECT_EQ(bytes.size(), 4704u + 6 * n);
  // The root: base 1, check 0xFFFF, not a word.
  EXPECT_EQ(bytes[4704] | bytes[4705] << 8, 1);
  EXPECT_EQ(bytes[4706] | bytes[4707] << 8, 0xFFFF);
  EXPECT_EQ(bytes[4708], 0xFF);
  // Syllable offsets in order of first occurrence: 가 0, 나 1, 비 2, 방 3; others 0xFFFF.
  auto offset = [&](const std::string& s) {
    const std::string e = Euc(s);
    // Rows start at 0xB0 and have 94 cells from 0xA1. 나 is B3 AA, so its index is 3 * 94 + 9 = 291
    // and its offset lies in bytes 582 and 583, low byte first.
    const int index = (static_cast<unsigned char>(e[0]) - 0xB0) * 94 + static_cast<unsigned char>(e[1]) - 0xA1;
    return bytes[2 * index] | bytes[2 * index + 1] << 8;
  };
  EXPECT_EQ(offset("가"), 0);
  EXPECT_EQ(offset("나"), 1);
  EXPECT_EQ(offset("비"), 2);
  EXPECT_EQ(offset("방"), 3);
  EXPECT_EQ(offset("다"), 0xFFFF);
  // The highest used slot ends the array: the last state is occupied.
  const std::size_t last = 4704 + 6 * (n - 1);
  EXPECT_NE(bytes[last] | bytes[last + 1] << 8, 0);
  Trie t = Open(dict);
  for (const char* w : {"가나", "가", "나비", "가방"}) EXPECT_EQ(Look(t.get(), Euc(w)), 1) << w;
  // These syllables do occur in the list, so a known offset is not enough: 나 only starts a word, 비
  // and 방 only end one, and 가비 joins two syllables that never follow each other.
  for (const char* w : {"나", "비", "가비", "방"}) EXPECT_EQ(Look(t.get(), Euc(w)), -1) << w;
}

TEST_F(WordTrieTest, SkippedAndOneByteCharacters) {
  const std::string dict = Build({"가나", "A가"});
  Trie t = Open(dict);
  // A middle dot (symbol row) and a Hanja inside the text are skipped.
  EXPECT_EQ(Look(t.get(), Euc("가") + "\xA1\xA4" + Euc("나")), 1);
  EXPECT_EQ(Look(t.get(), Euc("가一나")), 1);
  // 'A' (65) is the syllable whose index is 65.
  EXPECT_EQ(Look(t.get(), "A" + Euc("가")), 1);
  const int index65 = 65;
  // 65 / 94 is 0 and 65 % 94 is 65, which gives the bytes B0 E2. The lookup below finds A가 through
  // them because both spellings lead to the same index.
  const std::string syllable65{static_cast<char>(0xB0 + index65 / 94), static_cast<char>(0xA1 + index65 % 94)};
  EXPECT_EQ(Look(t.get(), syllable65 + Euc("가")), 1);
}

TEST_F(WordTrieTest, ListEndsAtAnEmptyLineAndKeepsAnUnterminatedLast) {
  const std::string dict = Build({}, Euc("가나") + "\r\n" + Euc("나비") + "\r\n\r\n" + Euc("다리") + "\r\n");
  Trie t = Open(dict);
  EXPECT_EQ(Look(t.get(), Euc("나비")), 1);
  EXPECT_EQ(Look(t.get(), Euc("다리")), -1);
  const std::string dict2 = Build({}, Euc("가나") + "\r\n" + Euc("나비"));
  Trie u = Open(dict2);
  EXPECT_EQ(Look(u.get(), Euc("나비")), 1);
  // A line longer than 255 bytes is not built; the words around it are.
  std::string longWord;
  // 130 syllables of two bytes make 260 bytes, just over the limit.
  for (int i = 0; i < 130; ++i) longWord += Euc("가");
  const std::string dict3 = Build({}, Euc("나비") + "\r\n" + longWord + "\r\n" + Euc("다리") + "\r\n");
  Trie v = Open(dict3);
  EXPECT_EQ(Look(v.get(), Euc("다리")), 1);
  EXPECT_EQ(Look(v.get(), longWord), -1);
}

TEST_F(WordTrieTest, ManyWordsRoundTrip) {
  // Every two-syllable combination of 40 syllables: 1600 words, many shared prefixes.
  std::string text;
  std::vector<std::string> words;
  for (int a = 0; a < 40; ++a)
    for (int b = 0; b < 40; ++b) {
      // Two neighbouring values of a share a lead byte, but their trail bytes differ by 7 modulo
      // 94, so the 40 first syllables are distinct. The second syllables use every other cell of
      // row 0xC0, from 0xA1 to 0xEF.
      std::string w{static_cast<char>(0xB0 + a / 2), static_cast<char>(0xA1 + (a * 7) % 94),
                    static_cast<char>(0xC0), static_cast<char>(0xA1 + b * 2)};
      words.push_back(w);
      text += w + "\r\n";
    }
  const std::string dict = Build({}, text);
  Trie t = Open(dict);
  for (const auto& w : words) ASSERT_EQ(Look(t.get(), w), 1);
  // C0 A2 falls between the cells used for second syllables and is no first syllable either, so it
  // occurs in no word, although C0 A1 does.
  EXPECT_EQ(Look(t.get(), std::string("\xC0\xA2\xC0\xA1")), -1);
}

TEST_F(WordTrieTest, EmptyListGivesAnEmptyTrie) {
  // The blank first line ends the list before 가 is reached. The build still succeeds and leaves
  // only the root.
  const std::string dict = Build({}, "\r\n" + Euc("가"));
  Trie t = Open(dict);
  EXPECT_EQ(t->stateCount, 1u);
  EXPECT_EQ(Look(t.get(), Euc("가")), -1);
}

TEST_F(WordTrieTest, FailedOpenAndHostileImages) {
  Trie t = NewTrie();
  EXPECT_EQ(OpenTrieCreator(t.get(), dir_.File("missing.db").c_str(), 0), -1);
  // The path is recorded even though the open failed.
  EXPECT_STREQ(t->dictPath, dir_.File("missing.db").c_str());
  EXPECT_EQ(Look(t.get(), Euc("가")), -1);  // no trie: not a word, no crash

  const auto good = ReadFile(Build({"가나", "가"}));
  struct Case {
    const char* what;
    // Each case damages its own copy of the good image. With "no states" the length agrees with
    // the count (4704 + 6 * 0), so the zero count itself must be refused; with "huge state count"
    // six times the count does not fit in 32 bits.
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"table only", [](auto& b) { b.resize(4700); }},
      {"one state short", [](auto& b) { b.resize(b.size() - 6); }},
      {"last byte missing", [](auto& b) { b.pop_back(); }},
      {"huge state count", [](auto& b) { b[4700] = b[4701] = b[4702] = b[4703] = 0xFF; }},
      {"no states", [](auto& b) { b.resize(4704), b[4700] = b[4701] = b[4702] = b[4703] = 0; }},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    Trie u = NewTrie();
    // The image is a separate heap array that the test never deletes, even after a refusal: it is
    // treated as handed over to the trie. The extra byte keeps the allocation non-empty for the
    // "empty" case.
    char* image = new char[bytes.size() + 1];
    std::memcpy(image, bytes.data(), bytes.size());
    EXPECT_EQ(OpenTrieCreator(u.get(), image, static_cast<int>(bytes.size()), 0), -1) << c.what;
    EXPECT_EQ(Look(u.get(), Euc("가")), -1) << c.what;
  }
  // A hostile but complete image: children pointing anywhere are rejected by the checks.
  auto bytes = good;
  // Only the states are overwritten. The offset table and the count stay valid, so the open
  // succeeds and it is the lookup that has to reject a base and check of 0xFEFE.
  for (std::size_t i = 4704; i < bytes.size(); ++i) bytes[i] = 0xFE;
  Trie u = NewTrie();
  char* image = new char[bytes.size()];
  std::memcpy(image, bytes.data(), bytes.size());
  ASSERT_EQ(OpenTrieCreator(u.get(), image, static_cast<int>(bytes.size()), 0), 0);
  EXPECT_EQ(Look(u.get(), Euc("가나")), -1);
}

TEST_F(WordTrieTest, BuilderReportsFailures) {
  Trie t = NewTrie();
  EXPECT_EQ(OpenStore(t.get(), dir_.File("missing.txt").c_str()), -1);
  std::ofstream(dir_.File("empty.txt"), std::ios::binary).flush();
  // A list of zero bytes is refused at once, unlike one holding just a blank line, which builds an
  // empty trie.
  EXPECT_EQ(OpenStore(t.get(), dir_.File("empty.txt").c_str()), -1);
  EXPECT_EQ(CreateDict(t.get(), dir_.File("x.db").c_str()), -1);  // nothing built
  std::ofstream(dir_.File("w.txt"), std::ios::binary) << Euc("가나") << "\r\n";
  // The same object is used again after the failures above, so a refused call must leave it fit
  // for a new build.
  ASSERT_EQ(OpenStore(t.get(), dir_.File("w.txt").c_str()), 0);
  ASSERT_EQ(CreateStates(t.get()), 0);
  EXPECT_EQ(CreateDict(t.get(), dir_.File("no-such-folder/x.db").c_str()), -1);
  EXPECT_EQ(InitTrieDictCreator(nullptr), -1);
  EXPECT_EQ(DeleteTrieDictCreator(nullptr), -1);
}

TEST_F(WordTrieTest, TooManyBuildStatesIsRefused) {
  // 70000 distinct words of two syllables need more than 65536 build states.
  std::string text;
  // Each pass adds 30 words of 6 bytes, so the size limit ends the loop after 2334 passes with
  // 70020 words. With the root and the first syllables that needs 1 + 2334 + 70020 = 72355 states.
  for (int a = 0; a < 2350 && text.size() < 70000 * 6; ++a)
    for (int b = 0; b < 30; ++b) {
      text += {static_cast<char>(0xB0 + a / 94), static_cast<char>(0xA1 + a % 94),
               static_cast<char>(0xB0 + b / 94), static_cast<char>(0xA1 + b % 94), '\r', '\n'};
    }
  std::ofstream(dir_.File("big.txt"), std::ios::binary) << text;
  Trie t = NewTrie();
  // Reading the long list succeeds; the limit applies only when the states are created.
  ASSERT_EQ(OpenStore(t.get(), dir_.File("big.txt").c_str()), 0);
  EXPECT_EQ(CreateStates(t.get()), -1);
}

TEST(WordTrieKeywords, KeywordLookupReportsNoHits) {
  Trie t = NewTrie();
  int count = 5;
  char text[] = "x";
  EXPECT_EQ(IsWordWithKeyWordIndex(t.get(), text, 1, nullptr, count), 0);
  EXPECT_EQ(count, 0);
  // A positive count is reset to 0, but a negative one comes back unchanged.
  count = -1;
  EXPECT_EQ(IsWordWithKeyWordIndex(t.get(), text, 1, nullptr, count), 0);
  EXPECT_EQ(count, -1);
}

}  // namespace

namespace {

TEST_F(WordTrieTest, MainDictionaryImageBindsTextKeywordTrieAndIndex) {
  // line count 1, text "ab", the main trie, a keyword trie (the same file), and two index
  // entries {2: 7, 9} and {0}.
  const auto bare = ReadFile(Build({"가나", "가"}));
  std::vector<unsigned char> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
  bytes.insert(bytes.end(), bare.begin(), bare.end());
  bytes.insert(bytes.end(), bare.begin(), bare.end());
  // Five little-endian 32-bit values: the number of entries (2), the first entry's count (2) with
  // its values 7 and 9, and the second entry's count (0).
  bytes.insert(bytes.end(), {2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0});
  Trie t = NewTrie();
  char* image = new char[bytes.size()];
  std::memcpy(image, bytes.data(), bytes.size());
  // The last argument, 1, selects this combined layout; the bare trie images above are opened with
  // 0.
  ASSERT_EQ(OpenTrieCreator(t.get(), image, static_cast<int>(bytes.size()), 1), 0);
  EXPECT_EQ(t->lineCount, 1);
  // The text has no terminating zero in the image, so its length must be passed along.
  EXPECT_EQ(std::string(t->text, t->textLength), "ab");
  EXPECT_EQ(Look(t.get(), Euc("가나")), 1);
  ASSERT_NE(t->keywordTrie, nullptr);
  EXPECT_EQ(Look(t->keywordTrie, Euc("가")), 1);
  ASSERT_EQ(t->keywordIndexCount, 2);
  ASSERT_EQ(t->keywordIndex[0].count, 2);
  std::int32_t second;
  // In the image the values start at 18 plus twice the trie's size, which is no multiple of four,
  // so the value is copied out instead of being read through a pointer.
  std::memcpy(&second, t->keywordIndex[0].list + 1, 4);
  EXPECT_EQ(second, 9);
  EXPECT_EQ(t->keywordIndex[1].list, nullptr);
  // The index announcing more values than the image holds is refused.
  bytes[bytes.size() - 16] = 3;
  Trie u = NewTrie();
  image = new char[bytes.size()];
  std::memcpy(image, bytes.data(), bytes.size());
  // With a count of 3 the first entry takes 7, 9 and the final 0 as its values, and nothing is
  // left for the second entry's count.
  EXPECT_EQ(OpenTrieCreator(u.get(), image, static_cast<int>(bytes.size()), 1), -1);
}

}  // namespace
