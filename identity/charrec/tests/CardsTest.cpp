// Synthetic cards read by the library's own character recogniser with the data the build
// trained: people and seeds that the training never saw.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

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

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
