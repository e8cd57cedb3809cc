// The PDF417 encoder against worked codeword sequences of the byte compaction, the error
// correction of the standard, its row indicators and its codeword pattern table.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "Pdf417Encoder.h"
#include "Pdf417Patterns.h"

namespace symbolforge {
namespace {

// Checks the encoder from codewords to modules. Fixed sequences pin down compaction, padding and
// error correction, while the generator coefficients and the pattern table are tested by their
// mathematical properties. The grid test then reads drawn rows back into patterns and compares
// them with the table and RowIndicators, so it relies on what the earlier tests establish. The
// last test probes both sides of the size limits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

struct CodewordCase {
  std::vector<uint8_t> data;
  int columns;
  int level;
  std::vector<int> codewords;
  int rows;
};

TEST(Pdf417EncoderTest, WorkedCodewordSequences) {
  // The cases cover loose bytes with one pad, a full group of six, several pads, and zero bytes
  // that must still yield five digits. In the first, 5 codewords plus 2 for error correction need
  // one pad to fill 2 columns, giving 8 codewords in 4 rows.
  const CodewordCase cases[] = {
      {Bytes({0x41, 0x42, 0x43}), 2, 0, {6, 901, 65, 66, 67, 900, 217, 672}, 4},
      {Bytes({0x41, 0x42, 0x43, 0x44, 0x45, 0x46}), 3, 1,
       {8, 924, 109, 326, 368, 127, 330, 900, 776, 728, 484, 569}, 4},
      {Bytes({0x41}), 4, 0, {6, 901, 65, 900, 900, 900, 711, 187}, 2},
      {Bytes({0, 0, 0, 0, 0, 0}), 1, 0, {7, 924, 0, 0, 0, 0, 0, 292, 363}, 9},
  };
  for (const CodewordCase& c : cases) {
    const auto symbol = EncodeSymbol(c.data, c.columns, c.level);
    // Must stop the test here, since the next lines dereference the optional.
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(symbol->codewords, c.codewords);
    EXPECT_EQ(symbol->rows, c.rows);
  }
}

TEST(Pdf417EncoderTest, CoefficientsAreThoseOfTheGeneratorPolynomial) {
  EXPECT_EQ(ErrorCorrectionCoefficients(0), (std::vector<int>{27, 917}));
  EXPECT_EQ(ErrorCorrectionCoefficients(1), (std::vector<int>{522, 568, 723, 809}));
  // Every level's generator vanishes at 3, 3^2 ... 3^k and at no other power of 3 below 3^k+1.
  for (int level = 0; level <= kMaxLevel; ++level) {
    const std::vector<int> a = ErrorCorrectionCoefficients(level);
    ASSERT_EQ(a.size(), size_t(2) << level);
    int64_t root = 1;
    // Goes one power past the last root, so a generator with an extra factor would be noticed.
    for (size_t i = 1; i <= a.size() + 1; ++i) {
      root = root * 3 % kModulus;
      int64_t value = 1;  // leading term, Horner from the top
      // For level 0 at root 3: 1 * 3 + 917 = 920, then 920 * 3 + 27 = 2787 = 3 * 929, which is 0.
      for (size_t j = a.size(); j-- > 0;) value = (value * root + a[j]) % kModulus;
      EXPECT_EQ(value == 0, i <= a.size()) << "level " << level << " power " << i;
    }
  }
}

TEST(Pdf417EncoderTest, RowIndicatorsFollowTheRowCluster) {
  // 10 rows, 5 columns, level 2.
  const int expected[4][2] = {{3, 4}, {6, 3}, {4, 6}, {33, 34}};
  // Rows 0 to 2 show each pairing of the row part 3, the level part 6 and the column part 4. Row 3
  // returns to the first pairing with 30 added.
  for (int row = 0; row < 4; ++row) {
    const RowIndicatorPair p = RowIndicators(row, 10, 5, 2);
    EXPECT_EQ(p.left, expected[row][0]) << row;
    EXPECT_EQ(p.right, expected[row][1]) << row;
  }
}

// Bar and space widths of a 17-module pattern, leftmost first.
std::vector<int> Widths(uint32_t pattern) {
  std::vector<int> widths;
  // Matches neither bit value, so the first module opens a run and back() is never called on an
  // empty vector.
  int last = -1;
  for (int i = kPatternModules - 1; i >= 0; --i) {
    const int bit = int((pattern >> i) & 1u);
    if (bit == last) {
      ++widths.back();
    } else {
      widths.push_back(1);
      last = bit;
    }
  }
  return widths;
}

TEST(Pdf417EncoderTest, EveryPatternHasFourBarsAndSpacesOfItsCluster) {
  for (int cluster = 0; cluster < 3; ++cluster) {
    std::vector<uint32_t> seen;
    for (int value = 0; value < kCodewordCount; ++value) {
      const uint32_t p = kCodewordPatterns[cluster][value];
      ASSERT_LT(p, 1u << kPatternModules);
      ASSERT_TRUE(p & (1u << (kPatternModules - 1))) << "starts with a bar";
      ASSERT_FALSE(p & 1u) << "ends with a space";
      // The start pattern, for instance, would give 8, 1, 1, 1, 1, 1, 1, 3. Exactly 8 runs must be
      // confirmed before w[6] is read below.
      const std::vector<int> w = Widths(p);
      ASSERT_EQ(w.size(), 8u) << cluster << " " << value;
      for (int x : w) ASSERT_TRUE(x >= 1 && x <= 6);
      // Even entries are the bars. Adding 9 handles a negative remainder: a difference of -3
      // becomes 6, which belongs to cluster index 2.
      EXPECT_EQ(((w[0] - w[2] + w[4] - w[6]) % 9 + 9) % 9, 3 * cluster) << value;
      seen.push_back(p);
    }
    // Sorting brings equal patterns together, which adjacent_find needs to detect a repeat.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "patterns unique";
  }
}

TEST(Pdf417EncoderTest, GridRowsAreStartIndicatorsDataAndStop) {
  const auto symbol = EncodeSymbol(Bytes({0x41, 0x42, 0x43}), 2, 0);
  ASSERT_TRUE(symbol.has_value());
  // The fill value 7 is neither bar nor space, so a module left undrawn would spoil the pattern
  // read back.
  std::vector<uint8_t> grid(size_t(symbol->rows * symbol->RowModules()), 7);
  ASSERT_TRUE(DrawModuleGrid(*symbol, grid));
  ASSERT_EQ(symbol->RowModules(), 103);
  // Rebuilds a pattern from its modules, leftmost as the highest bit, the reverse of how it was
  // drawn.
  auto field = [&](int row, int from, int modules) {
    uint32_t v = 0;
    for (int i = 0; i < modules; ++i) v = (v << 1) | grid[size_t(row * 103 + from + i)];
    return v;
  };
  for (int row = 0; row < symbol->rows; ++row) {
    const uint32_t* cluster = kCodewordPatterns[row % 3];
    const RowIndicatorPair ind = RowIndicators(row, symbol->rows, 2, 0);
    EXPECT_EQ(field(row, 0, 17), kStartPattern);
    EXPECT_EQ(field(row, 17, 17), cluster[ind.left]);
    EXPECT_EQ(field(row, 34, 17), cluster[symbol->codewords[size_t(row * 2)]]);
    EXPECT_EQ(field(row, 51, 17), cluster[symbol->codewords[size_t(row * 2 + 1)]]);
    EXPECT_EQ(field(row, 68, 17), cluster[ind.right]);
    // The stop pattern starts at 85 and is 18 wide, ending the row exactly at module 103.
    EXPECT_EQ(field(row, 85, 18), kStopPattern);
  }
  // A grid buffer too small is left untouched.
  std::vector<uint8_t> small(100, 7);
  EXPECT_FALSE(DrawModuleGrid(*symbol, small));
  EXPECT_EQ(std::count(small.begin(), small.end(), 7), 100);
}

TEST(Pdf417EncoderTest, SymbolsBeyondTheLimitsAreRefused) {
  const std::vector<uint8_t> one = Bytes({1});
  EXPECT_FALSE(EncodeSymbol(one, 0, 0));
  EXPECT_FALSE(EncodeSymbol(one, kMaxColumns + 1, 0));
  EXPECT_FALSE(EncodeSymbol(one, 1, -1));
  EXPECT_FALSE(EncodeSymbol(one, 1, kMaxLevel + 1));
  // Both maxima together are allowed: 3 + 512 codewords are padded to 540, which makes 18 rows.
  EXPECT_TRUE(EncodeSymbol(one, kMaxColumns, kMaxLevel));
  // Level 8 alone takes 512 codewords: one column gives 90 rows at most.
  EXPECT_FALSE(EncodeSymbol(one, 1, 8));
  // The largest payload of 30 columns at level 5 fits (30 full rows); one byte more does not.
  std::vector<uint8_t> data;
  // Growth stops at 1001 bytes. 1000 bytes compact to 2 + 5 * 166 + 4 = 836 codewords, and 64 more
  // make 900; one further byte pads the total to 930, above 928.
  for (size_t n = 0;; ++n) {
    data.assign(n, 0x5A);
    if (!EncodeSymbol(data, kMaxColumns, 5)) {
      // An empty payload must have been accepted, otherwise pop_back would run on an empty vector.
      ASSERT_GT(n, 0u);
      data.pop_back();
      const auto largest = EncodeSymbol(data, kMaxColumns, 5);
      ASSERT_TRUE(largest);
      EXPECT_LE(largest->codewords.size(), size_t(kMaxSymbolCodewords));
      // Shows that no further full row would fit: 900 + 30 exceeds 928.
      EXPECT_GT(largest->codewords.size() + size_t(kMaxColumns), size_t(kMaxSymbolCodewords));
      break;
    }
  }
}

}  // namespace
}  // namespace symbolforge
