// The word check over a small trie built by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "kglyphset/WordCheck.h"
#include "platform/codepage.h"
#include "testkit/TestSupport.h"

namespace {

std::uint16_t C(const char* utf8) {
  const auto e = platform::Convert(utf8, platform::kCpUtf8, platform::kCpEucKr).value();
  return static_cast<std::uint16_t>(static_cast<unsigned char>(e[0]) | static_cast<unsigned char>(e[1]) << 8);
}

class WordCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream list(dir_.File("w.txt"), std::ios::binary);
    for (const char* w : {"사과", "학교", "가보다", "바람", "바라", "참여"})
      list << platform::Convert(w, platform::kCpUtf8, platform::kCpEucKr).value() << "\r\n";
    list.close();
    auto* b = new TrieDictCreator{};
    InitTrieDictCreator(b);
    ASSERT_EQ(OpenStore(b, dir_.File("w.txt").c_str()), 0);
    ASSERT_EQ(CreateStates(b), 0);
    ASSERT_EQ(CreateDict(b, dir_.File("Kelistksc.db").c_str()), 1);
    DeleteTrieDictCreator(b);
    ctx_.trie = new TrieDictCreator{};
    InitTrieDictCreator(ctx_.trie);
    ASSERT_EQ(OpenTrieCreator(ctx_.trie, dir_.File("Kelistksc.db").c_str(), 0), 0);
  }
  void TearDown() override { DeleteTrieDictCreator(ctx_.trie); }

  // Characters {best, second, best distance, second distance}, linked in order.
  struct Spec {
    const char* best;
    const char* second;
    int d0, d1;
  };
  std::vector<_charinfo>& Word(std::initializer_list<Spec> specs) { return Word(std::vector<Spec>(specs)); }
  std::vector<_charinfo>& Word(const std::vector<Spec>& specs) {
    chars_.assign(specs.size(), _charinfo{});
    std::size_t i = 0;
    for (const Spec& s : specs) {
      _charinfo& c = chars_[i];
      c.nCand = s.second ? 2 : 1;
      c.code[0] = C(s.best);
      c.code[1] = s.second ? C(s.second) : 0;
      c.score[0] = static_cast<std::uint16_t>(s.d0);
      c.score[1] = static_cast<std::uint16_t>(s.d1);
      if (i > 0) chars_[i - 1].next = &c;
      ++i;
    }
    return chars_;
  }
  int Check(std::vector<_charinfo>& w) { return CheckWord(&w.front(), &w.back(), 0, &ctx_); }

  testkit::TempFolder dir_{"wordcheck"};
  KRecogContext ctx_;
  std::vector<_charinfo> chars_;
};

TEST_F(WordCheck, BestReadingThatIsAWordStays) {
  auto& w = Word({{"사", "시", 10, 20}, {"과", "고", 10, 15}});
  EXPECT_EQ(Check(w), 1);
  EXPECT_EQ(w[0].code[0], C("사"));
  EXPECT_EQ(w[1].code[0], C("과"));
}

TEST_F(WordCheck, SecondCandidateThatMakesAWordMovesFirst) {
  auto& w = Word({{"학", "핵", 10, 20}, {"요", "교", 10, 40}});
  EXPECT_EQ(Check(w), 1);
  EXPECT_EQ(w[1].code[0], C("교"));
  EXPECT_EQ(w[1].code[1], C("요"));
  EXPECT_EQ(w[1].score[0], 10);  // distances keep their places
  EXPECT_EQ(w[1].score[1], 40);
  EXPECT_EQ(w[0].code[0], C("학"));
}

TEST_F(WordCheck, CandidateTooFarBehindIsNotTried) {
  auto& w = Word({{"학", "핵", 10, 20}, {"요", "교", 10, 41}});
  EXPECT_EQ(Check(w), -1);
  EXPECT_EQ(w[1].code[0], C("요"));
}

TEST_F(WordCheck, ParticleIsMarkedAndTheStemChecked) {
  auto& w = Word({{"사", "시", 10, 20}, {"고", "과", 10, 30}, {"를", "믈", 10, 50}});
  EXPECT_EQ(Check(w), 1);
  EXPECT_EQ(w[1].code[0], C("과"));
  EXPECT_EQ(w[2].score[1], 90);
}

TEST_F(WordCheck, LongStemsAndMissingTrieAreNotExamined) {
  auto& w = Word({{"가", nullptr, 1, 0}, {"나", nullptr, 1, 0}, {"다", nullptr, 1, 0},
                  {"라", nullptr, 1, 0}, {"마", nullptr, 1, 0}, {"바", nullptr, 1, 0}});
  EXPECT_EQ(Check(w), kWordCheckCannotExamine);
  KRecogContext none;
  EXPECT_EQ(CheckWord(&w.front(), &w.back(), 0, &none), kWordCheckCannotExamine);
  EXPECT_EQ(CheckWord(nullptr, &w.back(), 0, &ctx_), kWordCheckCannotExamine);
}

TEST_F(WordCheck, BaseFormLookupLeavesTheStemAsItWas) {
  // 카본 is no word; 가보다 is: the lookup with 보 + 다 reads the first character as 가, and the
  // stem reads 본 again afterwards with nothing linked after it.
  auto& w = Word({{"카", "가", 10, 20}, {"본", nullptr, 10, 0}});
  EXPECT_EQ(Check(w), -1);
  EXPECT_EQ(w[0].code[0], C("가"));
  EXPECT_EQ(w[1].code[0], C("본"));
  EXPECT_EQ(w[1].nCand, 1);
  EXPECT_EQ(w[1].next, nullptr);
}

// The syllable before 니다 or 니까 carries the formal ending's ㅂ (바라 + ㅂ니다): the stem is
// looked up without it, a reading with it is never traded for one without (바랍니다 is not read
// 바람니다 for the word 바람), and ㅁ before 니다, which is no Korean, gives way to a close ㅂ.
TEST_F(WordCheck, FormalEndingKeepsItsFinalB) {
  struct Case {
    const char* what;
    std::vector<Spec> word;
    int result;
    std::vector<const char*> want;
  };
  const std::vector<Case> cases = {
      {"ㅂ read first stays", {{"바", "마", 10, 30}, {"랍", "람", 10, 20}, {"니", nullptr, 10, 0}, {"다", nullptr, 10, 0}},
       1, {"바", "랍", "니", "다"}},
      {"ㅁ read first gives way", {{"바", "마", 10, 30}, {"람", "랍", 10, 20}, {"니", nullptr, 10, 0}, {"다", nullptr, 10, 0}},
       1, {"바", "랍", "니", "다"}},
      {"ㅁ with ㅂ too far behind stays", {{"바", "마", 10, 30}, {"람", "랍", 10, 41}, {"니", nullptr, 10, 0}, {"다", nullptr, 10, 0}},
       1, {"바", "람", "니", "다"}},
      {"ㅁ before 니까", {{"함", "합", 10, 30}, {"니", nullptr, 10, 0}, {"까", nullptr, 10, 0}},
       kWordCheckCannotExamine, {"합", "니", "까"}},
      {"no final: 아니다 stays", {{"아", "압", 10, 12}, {"니", nullptr, 10, 0}, {"다", nullptr, 10, 0}},
       kWordCheckCannotExamine, {"아", "니", "다"}},
      {"the stem before 입", {{"사", "시", 10, 20}, {"고", "과", 10, 30}, {"입", "잎", 10, 12}, {"니", nullptr, 10, 0}, {"다", nullptr, 10, 0}},
       1, {"사", "과", "입", "니", "다"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = Word(c.word);
    EXPECT_EQ(Check(w), c.result);
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(w[i].code[0], C(c.want[i])) << i;
  }
}

// A verb of a noun and 하다: the noun before the first form of 하 is looked up, in a formal
// ending, before a particle and in a word too long to be examined whole.
TEST_F(WordCheck, TheNounOfAHaVerbIsLookedUp) {
  struct Case {
    const char* what;
    std::vector<Spec> word;
    int result;
    const char* want;  // the second character afterwards
  };
  const std::vector<Case> cases = {
      {"참어합니다", {{"참", "잠", 10, 30}, {"어", "여", 10, 25}, {"합", nullptr, 10, 0}, {"니", nullptr, 10, 0},
                      {"다", nullptr, 10, 0}}, 1, "여"},
      {"참어하시기", {{"참", "잠", 10, 30}, {"어", "여", 10, 25}, {"하", nullptr, 10, 0}, {"시", nullptr, 10, 0},
                      {"기", nullptr, 10, 0}}, 1, "여"},
      {"참어하였으므로", {{"참", "잠", 10, 30}, {"어", "여", 10, 25}, {"하", nullptr, 10, 0}, {"였", nullptr, 10, 0},
                          {"으", nullptr, 10, 0}, {"므", nullptr, 10, 0}, {"로", nullptr, 10, 0}}, 1, "여"},
      {"여 too far behind", {{"참", "잠", 10, 30}, {"어", "여", 10, 41}, {"합", nullptr, 10, 0}, {"니", nullptr, 10, 0},
                        {"다", nullptr, 10, 0}}, -1, "어"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = Word(c.word);
    EXPECT_EQ(Check(w), c.result);
    EXPECT_EQ(w[1].code[0], C(c.want));
  }
}

}  // namespace

// A glyph of small print may be read with its third candidate, when that is no more than 20
// behind the best; a glyph of larger print only with its first two.
TEST_F(WordCheck, ASmallGlyphMayTakeItsThirdCandidate) {
  struct Case {
    const char* what;
    int height;  // of the second character's box
    int third;   // its third candidate's distance (best 10)
    int result;
    const char* want;  // the second character afterwards
  };
  const std::vector<Case> cases = {
      {"small print, 20 behind", 31, 30, 1, "교"},
      {"small print, 21 behind", 31, 31, -1, "요"},
      {"10.5 pt print", 40, 12, -1, "요"},
      {"no box", 0, 12, -1, "요"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = Word({{"학", "핵", 10, 20}, {"요", "효", 10, 15}});
    _charinfo& second = w[1];
    second.nCand = 3;
    second.code[2] = C("교");
    second.score[2] = static_cast<std::uint16_t>(c.third);
    second.top = 100;
    second.bottom = 100 + c.height - 1;
    EXPECT_EQ(Check(w), c.result);
    EXPECT_EQ(second.code[0], C(c.want));
    if (c.result == 1) {
      EXPECT_EQ(second.code[2], C("요"));  // the best reading takes the third's place
      EXPECT_EQ(second.code[1], C("효"));
      EXPECT_EQ(second.score[2], c.third);
    }
  }
}

// A word that is not found and ends in a syllable read second as a particle: the stem is looked
// up, and the particle is read when it is a word and the particle close behind.
TEST_F(WordCheck, AParticleReadSecondEndsAWordWhoseStemIsFound) {
  struct Case {
    const char* what;
    Spec first;
    int behind;  // the particle's distance behind the last syllable's best
    int result;
    const char* want;  // the last character afterwards
  };
  const std::vector<Case> cases = {
      {"10 behind", {"사", "시", 10, 20}, 10, 1, "를"},
      {"11 behind", {"사", "시", 10, 20}, 11, -1, "룰"},
      {"the stem is no word", {"서", "저", 10, 20}, 5, -1, "룰"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = Word({c.first, {"과", "고", 10, 30}, {"룰", "를", 10, 10 + c.behind}});
    EXPECT_EQ(Check(w), c.result);
    EXPECT_EQ(w[2].code[0], C(c.want));
  }
}
