// jglyph.db reader: what it accepts, what it refuses.
#include <gtest/gtest.h>

#include <functional>

#include "TestGlyphs.h"

namespace {

// Overwrites the low bytes of v at offset at, lowest byte first, so the result does not depend on
// the host's byte order. There is no bounds check, so at + bytes must lie inside b. Put(b, at,
// 6692, 4) stores 0x1A24 as 24 1A 00 00.
void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

constexpr std::size_t kStarts = jglyph::kTablesOffset + 8;
// The class table follows 258 four-byte starts: entries 0 to 255 open the clusters, 256 ends them
// and 257 ends the vertical group.
constexpr std::size_t kClasses = kStarts + 4 * 258;

TEST(JglyphModel, WrittenFileReadsBack) {
  const auto contents = jglyph::BuildContents(jglyph::ZoneProjection(), jglyphtest::Samples(jglyphtest::References()));
  const auto file = jglyph::WriteJglyphModel(contents);
  ASSERT_EQ(file.size(), 2894252u);
  auto model = jglyph::ParseJglyphModel(file);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->ClusterStart(0), 0);
  // The last two starts act as end marks, which leaves 6776 - 6693 = 83 positions for the vertical
  // group.
  EXPECT_EQ(model->ClusterStart(256), 6693);
  EXPECT_EQ(model->ClusterStart(257), 6776);
  EXPECT_EQ(model->PositionClass(6700), 6700);
  EXPECT_EQ(model->Weight(9, 512 + 16 * 2 + 3), 16383);
  // Templates of a kanji and of a symbol class sit where the layout puts them.
  EXPECT_EQ(model->Template(75, 4)[5], file[26944 + 320 * 75 + 4 * 64 + 5]);
  // Classes below 6355 take 320 bytes, five templates of 64, so the symbol classes begin 6355 x
  // 320 = 2033600 bytes into the templates. Each of those takes 512 bytes, eight templates, which
  // puts class 6524 at 169 x 512 = 86528 beyond that. The 26944 is the file offset of the
  // templates and is absent when indexing contents.
  EXPECT_EQ(model->Template(6524, 7)[9], file[26944 + 2033600 + 512 * (6524 - 6355) + 7 * 64 + 9]);
  EXPECT_EQ(*model->Template(6524, 0), contents.templates[2033600 + 512 * (6524 - 6355)]);
  // Coarse takes the symbol number counted from 6355, whereas Template takes the full class.
  EXPECT_EQ(*model->Coarse(6524 - 6355), contents.coarse[64 * (6524 - 6355)]);
  // Every clustered class has exactly one position.
  std::vector<int> seen(6693, 0);
  // The class is used as an index unchecked, so this relies on the parser refusing clustered
  // classes of 6693 or more.
  for (int p = 0; p < 6693; ++p) ++seen[model->PositionClass(p)];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 6693);
}

TEST(JglyphModel, ContentsOfTheWrongSizeWriteNothing) {
  auto contents = jglyph::EmptyContents();
  // One missing entry must give an empty vector, not a file that is slightly short.
  contents.positionClass.pop_back();
  EXPECT_TRUE(jglyph::WriteJglyphModel(contents).empty());
}

TEST(JglyphModel, RefusesFilesThatDoNotHoldTogether) {
  const auto good = jglyphtest::ModelFile();
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } cases[] = {
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"empty", [](auto& b) { b.clear(); }},
      {"no table marker", [](auto& b) { b[jglyph::kTablesOffset] = 'X'; }},
      {"other table version", [](auto& b) { Put(b, jglyph::kTablesOffset + 4, 2, 4); }},
      {"first cluster not at 0", [](auto& b) { Put(b, kStarts, 1, 4); }},
      {"clusters not ending at 6693", [](auto& b) { Put(b, kStarts + 4 * 256, 6692, 4); }},
      {"vertical group not ending at 6776", [](auto& b) { Put(b, kStarts + 4 * 257, 6777, 4); }},
      {"cluster starts going back", [](auto& b) { Put(b, kStarts + 4 * 10, 5000, 4); }},
      {"clusters too large for the work list",
       [](auto& b) {
         // 24 clusters of 50 positions: 1200 + 83 vertical entries.
         for (int k = 0; k <= 24; ++k) Put(b, kStarts + 4 * k, 50 * k, 4);
         for (int k = 25; k < 256; ++k) Put(b, kStarts + 4 * k, 1200 + (k - 24) * 24, 4);
       }},
      {"a class twice among the clustered positions", [](auto& b) { Put(b, kClasses + 2 * 5, 6000, 2); Put(b, kClasses + 2 * 6, 6000, 2); }},
      {"a negative class", [](auto& b) { Put(b, kClasses + 2 * 7, 0xFFFF, 2); }},
      {"a vertical class among the clustered positions", [](auto& b) { Put(b, kClasses + 2 * 8, 6700, 2); }},
      {"a kanji in the vertical group", [](auto& b) { Put(b, kClasses + 2 * 6700, 75, 2); }},
      {"a class beyond the last", [](auto& b) { Put(b, kClasses + 2 * 6775, 6776, 2); }},
  };
  // The unspoiled file has to parse first, otherwise the refusals below would prove nothing about
  // the individual changes.
  ASSERT_TRUE(jglyph::ParseJglyphModel(good));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = good;
    c.spoil(b);
    EXPECT_FALSE(jglyph::ParseJglyphModel(b));
  }
  auto longer = good;
  longer.resize(good.size() + 100, 7);
  EXPECT_TRUE(jglyph::ParseJglyphModel(longer)) << "bytes after the blocks are ignored";
}

}  // namespace
