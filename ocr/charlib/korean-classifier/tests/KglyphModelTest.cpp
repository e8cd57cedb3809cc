// kglyph.db reader: what it accepts, what it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "TestModel.h"
#include "kglyph/kglyph.h"
#include "testkit/TestSupport.h"

namespace {

using kglyphtest::Bar;

// Two references of different shape, one with a negative auxiliary value to exercise the sign.
// With a split of 1 each gets its own cluster.
std::vector<kglyphtest::Reference> TwoRefs() { return {{Bar(20, 4), 5, 3}, {Bar(4, 20), 6, -2}}; }

// Overwrites a field of a finished file in place, low byte first as the format has it.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

TEST(KglyphModel, WrittenFileReadsBack) {
  const auto contents = kglyphtest::Contents(TwoRefs(), 1);
  auto model = kglyph::ParseKglyphModel(kglyph::WriteKglyphModel(contents));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->featureCount, 392);
  EXPECT_EQ(model->projectedCount, 8);
  EXPECT_EQ(model->prototypeCount, 2);
  EXPECT_EQ(model->clusterCount, 2);
  EXPECT_EQ(model->Class(1), 6);
  EXPECT_EQ(model->Aux(0), 3);
  EXPECT_EQ(model->Aux(1), -2);
  EXPECT_EQ(model->ClusterEnd(0), 1);
  // Row 7 weights features 343 to 391 with 64, and column 346 lies in that block. A wrong row
  // stride or offset would most likely hit a zero.
  EXPECT_EQ(model->Projection(7, 49 * 7 + 3), 64);
  // With 8 values per prototype, the second one starts at index 8 of the flat array.
  EXPECT_EQ(model->Prototype(1)[2], contents.prototypes[8 + 2]);
}

TEST(KglyphModel, MissingAuxiliaryTableReadsAsZero) {
  // The false leaves out the table and clears its flag, so the file is valid and just 2 bytes
  // shorter.
  auto model = kglyph::ParseKglyphModel(kglyph::WriteKglyphModel(kglyphtest::Contents(TwoRefs(), 1, false)));
  ASSERT_TRUE(model);
  EXPECT_FALSE(model->hasAux);
  EXPECT_EQ(model->Aux(0), 0);
  EXPECT_EQ(model->Aux(1), 0);
}

TEST(KglyphModel, BrokenFilesAreRefused) {
  const auto good = kglyph::WriteKglyphModel(kglyphtest::Contents(TwoRefs(), 1));
  // Two ends of 2 bytes each precede the auxiliary table, so for this 7128-byte file the ends
  // start at 7122.
  const std::size_t endsAt = good.size() - 2 - 4;  // cluster ends, before the 2-byte aux table
  // Each damage aims at one check of the parser. The good file has split 1 and two clusters, so
  // searching 2 or splitting at 3 breaks the order of the limits, while a projected count of 12
  // fails for not being a multiple of 8.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"shorter than the header", [](auto& b) { b.resize(23); }},
      {"last byte missing", [](auto& b) { b.pop_back(); }},
      {"negative table A rows", [](auto& b) { Put16(b, 0, -1); }},
      {"row bytes 0", [](auto& b) { Put16(b, 2, 0); }},
      {"feature count 391", [](auto& b) { Put16(b, 4, 391); }},
      {"projected count 12", [](auto& b) { Put16(b, 6, 12); }},
      {"projected count 0", [](auto& b) { Put16(b, 6, 0); }},
      {"prototype count 0", [](auto& b) { Put16(b, 10, 0); }},
      {"prototype count negative", [](auto& b) { Put16(b, 10, -5); }},
      {"cluster count 0", [](auto& b) { Put16(b, 12, 0); }},
      {"clusters searched 0", [](auto& b) { Put16(b, 14, 0); }},
      {"searched above split", [](auto& b) { Put16(b, 14, 2); }},
      {"split above cluster count", [](auto& b) { Put16(b, 16, 3); }},
      {"cluster ends decrease", [endsAt](auto& b) { Put16(b, endsAt, 2), Put16(b, endsAt + 2, 1); }},
      {"last end below prototype count", [endsAt](auto& b) { Put16(b, endsAt + 2, 1); }},
      {"first end negative", [endsAt](auto& b) { Put16(b, endsAt, -1); }},
      {"aux table announced but absent", [](auto& b) { b.resize(b.size() - 2); }},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh copy, so damage does not add up.
    auto bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(kglyph::ParseKglyphModel(bytes)) << c.what;
  }
  // Shows that the undamaged bytes are accepted, so the refusals above come from the damage alone.
  EXPECT_TRUE(kglyph::ParseKglyphModel(good));
}

TEST(KglyphModel, OpenReadsTheFileAndRefusesBadOnes) {
  testkit::TempFolder dir("kglyph");
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the data is on file
    // before the path is returned and opened.
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return dir.File(name);
  };
  auto bytes = kglyph::WriteKglyphModel(kglyphtest::Contents(TwoRefs(), 1));
  KGLYPH_HANDLE* h = KGLYPH_Open(write("kglyph.db", bytes).c_str());
  ASSERT_NE(h, nullptr);
  KGLYPH_Close(h);
  // Closing null must be harmless, because callers may pass on the result of a failed open.
  KGLYPH_Close(nullptr);
  EXPECT_EQ(KGLYPH_Open(dir.File("missing.db").c_str()), nullptr);
  EXPECT_EQ(KGLYPH_Open(write("empty.db", {}).c_str()), nullptr);
  EXPECT_EQ(KGLYPH_Open(nullptr), nullptr);
  // Half the file still holds an intact header, so it passes the field checks and is refused
  // because its tables run past the end.
  bytes.resize(bytes.size() / 2);
  EXPECT_EQ(KGLYPH_Open(write("half.db", bytes).c_str()), nullptr);
}

}  // namespace
