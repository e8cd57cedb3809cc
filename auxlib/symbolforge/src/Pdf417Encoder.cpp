// Pdf417Encoder.cpp - codewords, error correction and the module grid of a PDF417 symbol.
//
//   ErrorCorrectionCoefficients   (x - 3)(x - 3^2)...(x - 3^k) mod 929, multiplied out
//   ByteCompaction, AppendErrorCorrection, EncodeSymbol
//   RowIndicators, DrawModuleGrid
#include "Pdf417Encoder.h"

#include <algorithm>
#include <cstring>

#include "Pdf417Patterns.h"

namespace symbolforge {
namespace {

// Turns a byte string into the codewords of a PDF417 symbol, and those into one byte per module.
// EncodeSymbol checks the limits by arithmetic alone, has ByteCompaction build the padded data
// codewords and AppendErrorCorrection extend them, then derives the rows from the final count.
// DrawModuleGrid lays that finished symbol out row by row. The pads and the descriptor must be in
// place before error correction is computed, because it covers them too.
int EcCount(int level) { return 2 << level; }  // 2^(level + 1)

// Codewords of the data part (descriptor, latch, compacted bytes) before padding.
int64_t CompactedLength(size_t n) { return 2 + 5 * int64_t(n / 6) + int64_t(n % 6); }

// Pads go in front of the k error-correction codewords, yet both count towards full rows. For 3
// bytes, 2 columns and k = 2, 5 + 2 leaves remainder 1, so the data part grows to 6.
int64_t PaddedLength(int64_t length, int columns, int k) {
  const int64_t remainder = (length + k) % columns;
  return remainder == 0 ? length : length + (columns - remainder);
}

// out is a reference and ends up behind the last module, so successive calls fill a row without
// offset arithmetic.
void DrawPattern(uint8_t*& out, uint32_t pattern, int modules) {
  for (int i = modules - 1; i >= 0; --i) *out++ = uint8_t((pattern >> i) & 1u);
}

}  // namespace

std::vector<int> ErrorCorrectionCoefficients(int level) {
  const int k = EcCount(level);
  // g holds the coefficients lowest degree first, the leading 1 included.
  std::vector<int64_t> g{1};
  int64_t root = 1;
  // Each pass multiplies g by (x - root). For k = 2 the product is x^2 - 12x + 27, held as 27,
  // 917, 1 because -12 is 917 mod 929.
  for (int i = 1; i <= k; ++i) {
    root = root * 3 % kModulus;
    std::vector<int64_t> next(g.size() + 1, 0);
    for (size_t j = 0; j < g.size(); ++j) {
      next[j + 1] = (next[j + 1] + g[j]) % kModulus;                          // x * g
      next[j] = (next[j] + (kModulus - root) * g[j]) % kModulus;              // -root * g
    }
    g = std::move(next);
  }
  // The leading 1 is dropped; the division in AppendErrorCorrection implies it.
  return std::vector<int>(g.begin(), g.end() - 1);
}

std::vector<int> ByteCompaction(std::span<const uint8_t> data, int columns, int level) {
  const size_t n = data.size();
  std::vector<int> codewords;
  codewords.reserve(size_t(PaddedLength(CompactedLength(n), columns, EcCount(level))) +
                    size_t(EcCount(level)));
  codewords.push_back(0);  // the length descriptor, set below
  codewords.push_back(n % 6 == 0 ? kByteLatchSixes : kByteLatch);
  size_t i = 0;
  for (; i + 6 <= n; i += 6) {
    uint64_t group = 0;
    for (size_t j = 0; j < 6; ++j) group = (group << 8) | data[i + j];
    int digits[5];
    // Six bytes stay below 2^48, which is less than 900^5, so five base-900 digits hold any group.
    // The lowest digit comes first, hence the backward fill.
    for (int d = 4; d >= 0; --d) {
      digits[d] = int(group % 900);
      group /= 900;
    }
    codewords.insert(codewords.end(), digits, digits + 5);
  }
  for (; i < n; ++i) codewords.push_back(data[i]);
  const int k = EcCount(level);
  while ((codewords.size() + size_t(k)) % size_t(columns) != 0) codewords.push_back(kPadCodeword);
  // Set last, since the count includes itself, the latch and the pads, but not the error
  // correction.
  codewords[0] = int(codewords.size());
  return codewords;
}

void AppendErrorCorrection(std::vector<int>& codewords, int level) {
  const std::vector<int> a = ErrorCorrectionCoefficients(level);
  const int k = int(a.size());
  std::vector<int> e(size_t(k), 0);
  // Polynomial division by the generator, with e as the running remainder, highest degree at k -
  // 1.
  for (const int d : codewords) {
    const int t = (d + e[size_t(k - 1)]) % kModulus;
    // Runs downwards so that e[j - 1] still holds its value from before this codeword.
    for (int j = k - 1; j >= 1; --j) {
      e[size_t(j)] = (e[size_t(j - 1)] + kModulus - (t * a[size_t(j)]) % kModulus) % kModulus;
    }
    e[0] = (kModulus - (t * a[0]) % kModulus) % kModulus;
  }
  for (int j = k - 1; j >= 0; --j) {
    // The remainder is negated mod 929; a zero stays 0, as 929 is no codeword value.
    codewords.push_back(e[size_t(j)] != 0 ? kModulus - e[size_t(j)] : 0);
  }
}

std::optional<Pdf417Symbol> EncodeSymbol(std::span<const uint8_t> data, int columns, int level) {
  if (columns < kMinColumns || columns > kMaxColumns || level < 0 || level > kMaxLevel) {
    return std::nullopt;
  }
  const int k = EcCount(level);
  // Computed before anything is allocated, and after the column check that keeps the modulo from
  // dividing by zero.
  const int64_t total = PaddedLength(CompactedLength(data.size()), columns, k) + k;
  if (total > kMaxSymbolCodewords || total / columns > kMaxRows) return std::nullopt;
  Pdf417Symbol symbol;
  symbol.codewords = ByteCompaction(data, columns, level);
  AppendErrorCorrection(symbol.codewords, level);
  symbol.columns = columns;
  symbol.level = level;
  symbol.rows = int(symbol.codewords.size()) / columns;
  return symbol;
}

RowIndicatorPair RowIndicators(int row, int rows, int columns, int level) {
  // Three rows share one q. With at most 90 rows q reaches 870 and the added part 29, so the value
  // stays a valid index into the pattern table.
  const int q = 30 * (row / 3);
  const int rowPart = (rows - 1) / 3;
  const int levelPart = 3 * level + (rows - 1) % 3;
  const int columnPart = columns - 1;
  switch (row % 3) {
    case 0: return {q + rowPart, q + columnPart};
    case 1: return {q + levelPart, q + rowPart};
    default: return {q + columnPart, q + levelPart};
  }
}

bool DrawModuleGrid(const Pdf417Symbol& symbol, std::span<uint8_t> grid) {
  const size_t width = size_t(symbol.RowModules());
  if (symbol.rows < 1 || size_t(symbol.rows) * width > grid.size() ||
      symbol.codewords.size() != size_t(symbol.rows) * size_t(symbol.columns)) {
    return false;
  }
  uint8_t* out = grid.data();
  for (int r = 0; r < symbol.rows; ++r) {
    const uint32_t* cluster = kCodewordPatterns[r % 3];
    const RowIndicatorPair indicators = RowIndicators(r, symbol.rows, symbol.columns, symbol.level);
    DrawPattern(out, kStartPattern, kPatternModules);
    DrawPattern(out, cluster[indicators.left], kPatternModules);
    for (int c = 0; c < symbol.columns; ++c) {
      DrawPattern(out, cluster[symbol.codewords[size_t(r * symbol.columns + c)]], kPatternModules);
    }
    DrawPattern(out, cluster[indicators.right], kPatternModules);
    DrawPattern(out, kStopPattern, kStopModules);
  }
  return true;
}

}  // namespace symbolforge
