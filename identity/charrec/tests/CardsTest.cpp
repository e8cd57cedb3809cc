// Synthetic cards read by the library's own character recogniser with the data the build
// trained: people and seeds that the training never saw.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "charrec/CodeSpace.h"
#include "charrec/DataFiles.h"
#include "charrec/Recogniser.h"
#include "testkit/IdCard.h"
#include "zdv/CharRecogniser.h"
#include "zdv/zdv.h"

namespace {

struct Tally {
  int cards = 0, numbers = 0, names = 0;
};

Tally ReadCards(int generation, int count, uint32_t firstSeed) {
  Tally t;
  // A name of this process: test runs of other build trees may share the temporary folder.
  const std::string path =
      testing::TempDir() + "/charrec_card_" + std::to_string(::getpid()) + ".bmp";
  for (int i = 0; i < count; ++i) {
    const uint32_t seed = firstSeed + i;
    const testkit::IdPerson person = testkit::MakePerson(seed, generation);
    testkit::IdCardEffects effects;
    effects.angleDegrees = (i % 3 - 1) * 0.6;
    effects.blurRadius = i % 2;
    effects.noise = 3;
    effects.jpegQuality = i % 4 == 0 ? 85 : 0;
    const testkit::IdCardImage card =
        testkit::RenderIdCard(person, generation, testkit::CardSide::kFront, effects, seed);
    EXPECT_TRUE(testkit::SaveIdCard(card, path));
    zdv_card_result r;
    std::memset(&r, 0, sizeof r);
    zdv_recognise_file_cap(path.c_str(), generation, nullptr, nullptr, &r);
    ++t.cards;
    t.numbers += std::string(r.slot[8]) == card.fields.at("number");
    t.names += std::string(r.slot[1]) == card.fields.at("name");
    if (std::string(r.slot[8]) != card.fields.at("number"))
      std::printf("gen %d seed %u number %s read %s\n", generation, seed,
                  card.fields.at("number").c_str(), r.slot[8]);
  }
  std::remove(path.c_str());
  return t;
}

}  // namespace

TEST(TrainedCards, NumbersAndNamesOfHeldOutPeople) {
  zdv::ResetZdvLibrary();
  ASSERT_EQ(zdv_initialize_cap(ZDV_TRAINED_DATA, nullptr), 0);
  for (int generation : {2, 1}) {
    const Tally t = ReadCards(generation, 10, 900000 + 1000 * generation);
    std::printf("generation %d: numbers %d/%d, names %d/%d\n", generation, t.numbers, t.cards,
                t.names, t.cards);
    EXPECT_GE(t.numbers * 10, t.cards * 9) << "generation " << generation;
    EXPECT_GE(t.names * 10, t.cards * 8) << "generation " << generation;
  }
  zdv::ResetZdvLibrary();
}

// First-generation cards of people whose surname really is 越 or 红: read surely, the surname
// stays as printed; the corrections mend only a doubtful first character.
TEST(TrainedCards, SurnamesReadSurelyStayAsPrinted) {
  zdv::ResetZdvLibrary();
  ASSERT_EQ(zdv_initialize_cap(ZDV_TRAINED_DATA, nullptr), 0);
  const std::string path =
      testing::TempDir() + "/charrec_surname_" + std::to_string(::getpid()) + ".bmp";
  const char* const names[] = {"越明", "越小红", "红军", "红建华"};
  int exact = 0, total = 0;
  for (const char* name : names)
    for (uint32_t seed : {910001u, 910002u}) {
      testkit::IdPerson person = testkit::MakePerson(seed, 1);
      person.name = name;
      testkit::IdCardEffects effects;
      effects.noise = 3;
      const testkit::IdCardImage card =
          testkit::RenderIdCard(person, 1, testkit::CardSide::kFront, effects, seed);
      ASSERT_TRUE(testkit::SaveIdCard(card, path));
      zdv_card_result r;
      std::memset(&r, 0, sizeof r);
      zdv_recognise_file_cap(path.c_str(), 1, nullptr, nullptr, &r);
      ++total;
      exact += std::string(r.slot[1]) == card.fields.at("name");
      EXPECT_EQ(std::string(r.slot[1]).substr(0, 2), card.fields.at("name").substr(0, 2))
          << name << " seed " << seed;
    }
  std::printf("surnames 越 and 红: %d/%d names exact\n", exact, total);
  std::remove(path.c_str());
  zdv::ResetZdvLibrary();
}

// Card copies cut from a collection form: the card on paper inside the form's frame line, the
// sheet turned 0.3 degrees and saved as JPEG. Cuts with more or less paper above and below, and
// with slivers of the frame at their edges, read the same identity number.
TEST(TrainedCards, CopiesCutFromAFormReadOneNumberWhateverTheMargins) {
  zdv::ResetZdvLibrary();
  ASSERT_EQ(zdv_initialize_cap(ZDV_TRAINED_DATA, nullptr), 0);
  const std::string stem = testing::TempDir() + "/charrec_cut_" + std::to_string(::getpid());
  for (uint32_t seed : {910001u, 910002u, 910003u}) {
    testkit::IdCardEffects effects;
    effects.noise = 3;
    const testkit::IdCardImage card = testkit::RenderIdCard(
        testkit::MakePerson(seed, 2, testkit::PersonLists::kBroad), 2, testkit::CardSide::kFront,
        effects, seed);
    // Paper of 28 pixels around the card, a frame line of 4 on its edge.
    const int M = 28, F = 4, W = card.image.width() + 2 * M, H = card.image.height() + 2 * M;
    QImage sheet(W + 200, H + 200, QImage::Format_RGB888);
    sheet.fill(QColor(248, 248, 246));
    {
      QPainter p(&sheet);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.translate(sheet.width() / 2.0, sheet.height() / 2.0);
      p.rotate(0.3);
      p.translate(-W / 2.0, -H / 2.0);
      p.fillRect(0, 0, W, H, QColor(120, 120, 120));
      p.fillRect(F, F, W - 2 * F, H - 2 * F, QColor(250, 250, 250));
      p.drawImage(M, M, card.image);
    }
    ASSERT_TRUE(sheet.save(QString::fromStdString(stem + ".jpg"), "JPEG", 90));
    const QImage scan(QString::fromStdString(stem + ".jpg"));
    for (int top : {-6, 0, 10, 20})
      for (int bottom : {-6, 10}) {
        const QRect cut(98, 100 - top, W + 4, H + top + bottom);
        ASSERT_TRUE(scan.copy(cut).save(QString::fromStdString(stem + ".bmp")));
        zdv_card_result r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(zdv_recognise_file_cap((stem + ".bmp").c_str(), 2, nullptr, nullptr, &r), 0);
        EXPECT_EQ(std::string(r.slot[8]), card.fields.at("number"))
            << "seed " << seed << ", paper above " << top << ", below " << bottom;
      }
  }
  std::remove((stem + ".jpg").c_str());
  std::remove((stem + ".bmp").c_str());
  zdv::ResetZdvLibrary();
}

// The word pairs the build trains from the card vocabulary settle a character the classifier
// reads nearly as well as a common look-alike: with the build's priors and pair lists, the real
// place's character read 3 ahead of its look-alike stays (安徽 places: 亳州 not 毫州, 凤台 not
// 凤合, 灵璧 not 灵壁, 颍上 not 颖上).
TEST(TrainedCards, VocabularyPairsKeepARareCharacterOfARealPlace) {
  using namespace zdv::charrec;
  const std::string data = ZDV_TRAINED_DATA;
  CharDictionary dict;
  ASSERT_EQ(dict.Load(data + "/zdvdic.dat"), 0);
  PairLists pairs;
  ASSERT_EQ(pairs.Load(data + "/Dst1.dat", data + "/Dst2.dat"), 0);
  LineReader reader(dict, pairs);
  auto record = [](int code, int dist, int column) {
    CharRecord r;
    r.column = column, r.row = 2, r.width = 35, r.height = 37;
    r.cand.c[r.cand.count++] = {code, dist};
    return r;
  };
  struct Case {
    const char* line;  // six characters on the first address line
    int at;            // the character with a look-alike
    const char* lookalike;
  };
  const Case cases[] = {
      {"\xB0\xB2\xBB\xD5\xCA\xA1\xD9\xF1\xD6\xDD\xCA\xD0", 3, "\xBA\xC1"},  // 安徽省亳州市, 毫
      {"\xB0\xB2\xBB\xD5\xCA\xA1\xB7\xEF\xCC\xA8\xCF\xD8", 4, "\xBA\xCF"},  // 安徽省凤台县, 合
      {"\xB0\xB2\xBB\xD5\xCA\xA1\xC1\xE9\xE8\xB5\xCF\xD8", 4, "\xB1\xDA"},  // 安徽省灵璧县, 壁
      {"\xB0\xB2\xBB\xD5\xCA\xA1\xF2\xA3\xC9\xCF\xCF\xD8", 3, "\xD3\xB1"},  // 安徽省颍上县, 颖
  };
  for (const Case& c : cases) {
    std::vector<CharRecord> line;
    for (int k = 0; k < 6; ++k) {
      const std::string ch(c.line + 2 * k, 2);
      line.push_back(record(CodeOfText(ch.c_str()), k == c.at ? 29 : 22, 40 * k));
    }
    const int truth = line[c.at].code();
    line[c.at].cand.c[line[c.at].cand.count++] = {CodeOfText(c.lookalike), 32};
    reader.Rerank(line, LineState{3, 6, false});
    EXPECT_EQ(line[c.at].code(), truth) << CodeText(truth) << " read " << CodeText(line[c.at].code());
  }
}

// The same on the name line for the compound surnames: their second character read 3 ahead of
// a look-alike stays (公冶 not 公治, 鲜于 not 鲜干, 拓跋 not 拓拔).
TEST(TrainedCards, VocabularyPairsKeepTheRealCompoundSurnames) {
  using namespace zdv::charrec;
  const std::string data = ZDV_TRAINED_DATA;
  CharDictionary dict;
  ASSERT_EQ(dict.Load(data + "/zdvdic.dat"), 0);
  PairLists pairs;
  ASSERT_EQ(pairs.Load(data + "/Dst1.dat", data + "/Dst2.dat"), 0);
  LineReader reader(dict, pairs);
  const struct {
    const char* first;
    const char* second;
    const char* lookalike;
  } cases[] = {
      {"\xB9\xAB", "\xD2\xB1", "\xD6\xCE"},  // 公冶, 治
      {"\xCF\xCA", "\xD3\xDA", "\xB8\xC9"},  // 鲜于, 干
      {"\xCD\xD8", "\xB0\xCF", "\xB0\xCE"},  // 拓跋, 拔
  };
  for (const auto& c : cases) {
    std::vector<CharRecord> line;
    for (const char* ch : {c.first, c.second, "\xC3\xF7"}) {  // 明
      CharRecord r;
      r.column = 40 * int(line.size()), r.row = 2, r.width = 35, r.height = 37;
      r.cand.c[r.cand.count++] = {CodeOfGlyph(ch), ch == c.second ? 29 : 22};
      line.push_back(r);
    }
    line[1].cand.c[line[1].cand.count++] = {CodeOfGlyph(c.lookalike), 32};
    reader.Rerank(line, LineState{0, 6, false});
    EXPECT_EQ(line[1].code(), CodeOfGlyph(c.second))
        << "look-alike " << CodeOfGlyph(c.lookalike) << " read " << line[1].code();
  }
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
