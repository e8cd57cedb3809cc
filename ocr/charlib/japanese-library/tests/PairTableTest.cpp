// jcpost.db: what the reader accepts and refuses, and how the lists are found.
#include <gtest/gtest.h>

#include <functional>

#include "jglyphset/pairs.h"

namespace {

// Checks ParsePairTable on images made by WritePairTable or laid out by hand. An image holds a
// little-endian entry count, that many 16-bit list entries with a zero closing each list, and then
// 32768 index entries that say where a character's list begins. Put16 overwrites two existing
// bytes and does not grow the vector, which lets the refusal test damage one field of a good image
// at a time.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr std::uint16_t kA = 0x4183;   // ア, lead 0x83 first in memory
constexpr std::uint16_t kMe = 0x8183;  // メ

TEST(PairTable, WrittenListsReadBack) {
  const auto file = jglyphset::WritePairTable({{kA, {kMe, 0x4882}}, {kMe, {kA}}});
  auto t = jglyphset::ParsePairTable(file);
  ASSERT_TRUE(t);
  const std::uint16_t* list = t->ListFor(kA);
  EXPECT_EQ(list[0], kMe);
  EXPECT_EQ(list[1], 0x4882);
  EXPECT_EQ(list[2], 0);
  EXPECT_EQ(t->ListFor(kMe)[0], kA);
  EXPECT_EQ(t->ListFor(0x4082)[0], 0) << "a character without neighbours has the empty list";
  // The index drops bit 7 of the lead byte: 0x83 and 0x03 share an entry.
  EXPECT_EQ(jglyphset::PairTable::IndexOf(kA), jglyphset::PairTable::IndexOf(0x4103));
}

TEST(PairTable, SmallestFileIsOneEmptyList) {
  // Count, one list entry and the index. Every index entry is 0 and so points at the single zero,
  // an empty list.
  std::vector<std::uint8_t> b(2 + 2 + 2 * 32768, 0);
  Put16(b, 0, 1);
  EXPECT_TRUE(jglyphset::ParsePairTable(b));
  b.push_back(9);
  EXPECT_TRUE(jglyphset::ParsePairTable(b)) << "bytes after the index are ignored";
}

TEST(PairTable, RefusesIndexEntriesOutsideTheLists) {
  const auto good = jglyphset::WritePairTable({{kA, {kMe}}});
  const std::size_t n = good[0] | (good[1] << 8);
  ASSERT_EQ(n, 3u);  // [0, メ, 0]
  // With n = 3 the index begins at byte 8. Entry value 3 is therefore the first one out of range,
  // and overwriting byte 6 removes the last closing zero.
  const std::size_t index = 2 + 2 * n;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } cases[] = {
      {"no count", [](auto& b) { b.resize(1); }},
      {"count 0", [](auto& b) { Put16(b, 0, 0); }},
      {"index cut short", [](auto& b) { b.pop_back(); }},
      {"list area longer than the file", [](auto& b) { Put16(b, 0, 40000); }},
      {"entry past the list area", [&](auto& b) { Put16(b, index + 2 * 100, static_cast<std::uint16_t>(n)); }},
      {"entry far outside", [&](auto& b) { Put16(b, index, 0xFFFF); }},
      {"list without its end", [&](auto& b) { Put16(b, 2 + 2 * 2, 0x4182); }},
  };
  // The undamaged image must parse, or the refusals below would prove nothing.
  ASSERT_TRUE(jglyphset::ParsePairTable(good));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the damage from adding up.
    auto b = good;
    c.spoil(b);
    EXPECT_FALSE(jglyphset::ParsePairTable(b));
  }
}

}  // namespace
