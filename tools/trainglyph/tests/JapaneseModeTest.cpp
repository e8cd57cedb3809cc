// The Japanese trainer: the word list, the pair table and the classes trained.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "JapaneseMode.h"
#include "charlib/japanese_classes.h"
#include "jglyph/model.h"
#include "jglyphset/pairs.h"
#include "platform/codepage.h"
#include "trainglyph/Degrade.h"

using namespace trainglyph;

namespace {


// Class of one character by way of its Shift-JIS bytes, the first in the low half of the code and
// the second in the high half: 口 is 8C FB and gives 0xFB8C. A failed conversion gives an empty
// string, whose [0] is the terminator, so the code is then 0.
int ClassOf(const char* utf8) {
  const auto sjis = platform::Convert(utf8, platform::kCpUtf8, platform::kCpShiftJis).value_or("");
  std::uint16_t code = static_cast<unsigned char>(sjis[0]);
  if (sjis.size() > 1) code = static_cast<std::uint16_t>(code + 256 * static_cast<unsigned char>(sjis[1]));
  return charlib::JapaneseClassOfCode(code);
}

// Converts in one call into a buffer of four bytes per input byte plus eight. iconv counts ol down
// as it writes, so the size less ol is the length of the result.
std::string Iconv(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}


// A dictionary folder that lives as long as the object. The process id in its name keeps test
// processes running at once apart; two objects in one process would share the folder.
struct WordFolder {
  std::filesystem::path dir;
  explicit WordFolder(const std::vector<std::string>& utf8Words) {
    dir = std::filesystem::temp_directory_path() / ("ja-words-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The word is the first comma-separated field, in EUC-JP. The stream closes when the
    // constructor ends, so the lines are on disk before a test reads them.
    std::ofstream csv(dir / "Noun.csv", std::ios::binary);
    for (const auto& w : utf8Words)
      csv << Iconv(w, "UTF-8", "EUC-JP") << ",1285,1285,5000,x\n";
    std::ofstream(dir / "README", std::ios::binary) << "not a word list\n";
  }
  ~WordFolder() { std::filesystem::remove_all(dir); }
};

}  // namespace

// The count of three shows that the README beside the CSV adds no words, and the indices that the
// words keep the file's order.
TEST(JapaneseWords, DictionaryWordsBecomeClassSequences) {
  WordFolder folder({"川口", "三川", "ABC"});
  const auto words = WordClassSequences(folder.dir.string());
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], (std::vector<int>{1581, ClassOf("口")}));
  EXPECT_EQ(words[2][0], 6534);
}

// Class 1581 has three different followers but the limit is two. 口 follows it twice and must come
// first; 山 and 一 tie at one each, so the test accepts either in second place. A zero ends a list,
// and a class nothing follows has a list that starts with it.
TEST(JapaneseWords, PairTableHoldsTheMostFrequentFollowers) {
  const int kawa = 1581, kuchi = ClassOf("口"), yama = ClassOf("山"), ichi = 75;
  std::vector<std::vector<int>> words = {{kawa, kuchi}, {kawa, kuchi}, {kawa, yama}, {kawa, ichi}, {ichi, kawa}};
  auto table = jglyphset::ParsePairTable(JapanesePairs(words, 2));
  ASSERT_TRUE(table);
  const std::uint16_t* list = table->ListFor(charlib::JapaneseClassCode(kawa));
  EXPECT_EQ(list[0], charlib::JapaneseClassCode(kuchi));
  EXPECT_NE(list[1], 0);
  EXPECT_EQ(list[2], 0) << "two followers at most";
  EXPECT_EQ(table->ListFor(charlib::JapaneseClassCode(ichi))[0], charlib::JapaneseClassCode(kawa));
  EXPECT_EQ(table->ListFor(charlib::JapaneseClassCode(kuchi))[0], 0);
}

// In the word list class 1581 occurs three times and class 75 once, so a limit of two keeps both
// and no other kanji. The full set has 6693 + 21 + 62 = 6776 classes, and an empty word list with
// a limit of 0 takes none of them away.
TEST(JapaneseClasses, ReducedModelsKeepTheFrequentKanjiAndEveryOtherClass) {
  std::vector<std::vector<int>> words = {{1581, 1581}, {1581}, {75}};
  const auto classes = JapaneseTrainClasses(true, words, 2);
  int kanji = 0;
  bool vertical = false, second = false, kawa = false;
  for (const auto& g : classes) {
    // The comma puts both updates under the condition: classes below 6355 are the kanji.
    if (g.cls < 6355) ++kanji, kawa |= g.cls == 1581;
    vertical |= g.cls == 6693;
    second |= g.cls >= 6714;
  }
  EXPECT_EQ(kanji, 2);
  EXPECT_TRUE(kawa);
  EXPECT_TRUE(vertical);
  EXPECT_FALSE(second) << "the second Latin set is not trained";
  EXPECT_EQ(JapaneseTrainClasses(false, {}, 0).size(), 6693u + 21u + 62u) << "the full-width forms of the 62 ASCII classes";
}

// Eight look-alike classes packed close together and eight lone classes far apart, four
// positions a cluster at most and eight clusters: k-means gives the packed classes one cluster,
// and the classes that must leave it have to end where the classifier's search still opens a
// cluster for their glyphs (behind the nearest centre by less than its margin), or they are
// never compared with them.
TEST(JapaneseClusters, EveryClassSitsWhereTheSearchReachesItsGlyphs) {
  // Sixteen classes share 8 x 4 = 32 positions, so there is room to spare, but the eight packed
  // classes need two clusters at least.
  constexpr int kCap = 4, kClusters = 8, kPacked = 8, kLone = 8, kSamples = 12;
  const int D = jglyph::kVector;
  std::vector<float> means;
  // Packed class i is 134 in dimension i and 128 elsewhere, so two of them differ by 6 in just two
  // dimensions.
  for (int i = 0; i < kPacked; ++i)
    for (int d = 0; d < D; ++d) means.push_back(128.f + (d == i ? 6.f : 0.f));
  // Lone class 0 is 188 in dimensions 0 to 7 and 68 in 8 to 15; class 7 wraps round and lowers the
  // first eight. With noise of at most 4 the values stay between 64 and 192, inside a byte.
  for (int i = 0; i < kLone; ++i)
    for (int d = 0; d < D; ++d) means.push_back(128.f + (d / 8 == i ? 60.f : d / 8 == (i + 1) % 8 ? -60.f : 0.f));
  const int n = kPacked + kLone;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-4, 4);
  std::vector<std::vector<jglyph::Vector>> glyphs(n);
  std::vector<std::vector<const jglyph::Vector*>> samplesOf(n);
  for (int i = 0; i < n; ++i) {
    glyphs[i].resize(kSamples);
    for (auto& v : glyphs[i])
      for (int d = 0; d < D; ++d) v[d] = static_cast<std::uint8_t>(means[std::size_t(i) * D + d] + float(noise(rng)));
    // These pointers stay valid because glyphs[i] has its final size before they are taken.
    for (const auto& v : glyphs[i]) samplesOf[i].push_back(&v);
  }
  const std::vector<int> cluster = JapaneseClusters(means, samplesOf, kClusters, kCap, 2);
  ASSERT_EQ(cluster.size(), std::size_t(n));
  std::vector<int> size(kClusters, 0);
  std::vector<std::vector<double>> sum(kClusters, std::vector<double>(D, 0.0));
  for (int i = 0; i < n; ++i) {
    // The range is asserted first because the value indexes size and sum below.
    ASSERT_GE(cluster[i], 0);
    ASSERT_LT(cluster[i], kClusters);
    ++size[cluster[i]];
    for (int d = 0; d < D; ++d) sum[cluster[i]][d] += means[std::size_t(i) * D + d];
  }
  for (int c = 0; c < kClusters; ++c) EXPECT_LE(size[c], kCap) << "cluster " << c;
  // The centres as the model stores them: the rounded means of their members.
  std::vector<jglyph::Vector> centres(kClusters);
  // An empty cluster gets a zero centre here and is passed over in the search for the nearest one.
  for (int c = 0; c < kClusters; ++c)
    for (int d = 0; d < D; ++d) centres[c][d] = size[c] ? static_cast<std::uint8_t>(std::lround(sum[c][d] / size[c])) : 0;
  for (int i = 0; i < n; ++i)
    for (const auto& v : glyphs[i]) {
      int nearest = 1 << 30;
      for (int c = 0; c < kClusters; ++c)
        if (size[c]) nearest = std::min(nearest, jglyph::Distance(v.data(), centres[c].data()));
      // The difference is 0 when a glyph's own cluster is the nearest; a class moved elsewhere may
      // exceed that only by less than the margin.
      EXPECT_LT(jglyph::Distance(v.data(), centres[cluster[i]].data()) - nearest, jglyph::kClusterMargin) << "class " << i;
    }
}
