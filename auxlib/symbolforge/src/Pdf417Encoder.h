// Pdf417Encoder.h - PDF417 symbols in byte compaction: codewords, error correction, row
// indicators and the module grid.
//
// Index
//   ErrorCorrectionCoefficients   a0..a(k-1) of the generator polynomial of a level
//   ByteCompaction                descriptor, latch, compacted bytes and pads of a payload
//   AppendErrorCorrection         the k error-correction codewords behind the data codewords
//   EncodeSymbol                  the whole codeword sequence with its rows, or nothing when the
//                                 symbol breaks a limit
//   RowIndicators                 left and right indicator values of a row
//   DrawModuleGrid                the symbol's modules, one byte each (1 bar, 0 space), top row
//                                 first
//
// Notes
//  1. Limits (kMaxColumns, kMaxLevel, kMaxRows, kMaxSymbolCodewords, and the size of the grid
//     buffer): a symbol that breaks one is refused as a whole; nothing is drawn or written.
//  2. A symbol of one or two rows is drawn like any other; the standard's three-row minimum is
//     not imposed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace symbolforge {

constexpr int kMinColumns = 1;
constexpr int kMaxColumns = 30;
constexpr int kMaxLevel = 8;
constexpr int kMaxRows = 90;
constexpr int kMaxSymbolCodewords = 928;  // data and error-correction codewords, rows x columns
constexpr int kModulus = 929;
constexpr int kPadCodeword = 900;
constexpr int kByteLatch = 901;
constexpr int kByteLatchSixes = 924;  // latch when the length is a multiple of 6

struct Pdf417Symbol {
  std::vector<int> codewords;  // in symbol order: data codewords, then error correction
  int columns = 0;
  int rows = 0;
  int level = 0;

  // Modules of one row: start, left indicator, data columns, right indicator, stop.
  int RowModules() const { return 17 * columns + 69; }
};

std::vector<int> ErrorCorrectionCoefficients(int level);

// The data codewords for columns and level: placeholder-free, the descriptor already set.
std::vector<int> ByteCompaction(std::span<const uint8_t> data, int columns, int level);
void AppendErrorCorrection(std::vector<int>& codewords, int level);

// Nothing when columns, level or the data size break the limits (Notes 1).
std::optional<Pdf417Symbol> EncodeSymbol(std::span<const uint8_t> data, int columns, int level);

struct RowIndicatorPair {
  int left = 0;
  int right = 0;
};
RowIndicatorPair RowIndicators(int row, int rows, int columns, int level);

// Fills grid with rows x RowModules() bytes; false, grid untouched, when it does not fit.
bool DrawModuleGrid(const Pdf417Symbol& symbol, std::span<uint8_t> grid);

}  // namespace symbolforge
