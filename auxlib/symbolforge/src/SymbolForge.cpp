// SymbolForge.cpp - the exports of SymbolForge.dll over the encoder and the bitmap writers.
//
//   SymbolForgeState   the colour depth, the module grid and the 1-bit file buffer
//   Make, SetColorDepth, GetColorDepth
#include "symbolforge/SymbolForge.h"

#include <array>
#include <span>

#include "Pdf417Encoder.h"
#include "SymbolBitmap.h"
#include "platform/paths.h"

namespace symbolforge {
namespace {

// Exposes the encoder and the BMP writers as C functions around one process-wide state. Make
// encodes first, draws the modules into the shared grid, and lets the stored colour depth choose
// the writer. SetColorDepth therefore affects later Make calls, and nothing here locks the state
// against concurrent use.
constexpr size_t kGridBytes = 50000;

// Ties the limits in the public header to those the encoder enforces; changing one side alone
// stops the build.
static_assert(SYMBOLFORGE_MAX_COLUMNS == kMaxColumns && SYMBOLFORGE_MAX_LEVEL == kMaxLevel &&
              SYMBOLFORGE_MAX_ROWS == kMaxRows &&
              SYMBOLFORGE_MAX_CODEWORDS == kMaxSymbolCodewords);

struct SymbolForgeState {
  int colorDepth = 1;
  std::array<uint8_t, kGridBytes> grid{};
  std::array<uint8_t, SYMBOLFORGE_MAX_1BIT_FILE> oneBitFile{};
};

// Built on the first call from any export, so the depth can be set before the first Make.
SymbolForgeState& State() {
  static SymbolForgeState state;
  return state;
}

void MakeSymbol(const unsigned char* data, int length, const char* bmpPath, int columns,
                int level, int moduleSize) {
  if (length <= 0 || data == nullptr || bmpPath == nullptr || moduleSize < 1) return;
  const auto symbol = EncodeSymbol(std::span<const uint8_t>(data, size_t(length)), columns, level);
  if (!symbol) return;
  SymbolForgeState& state = State();
  // Only the front of the grid is overwritten. Older modules may remain behind it, but the writers
  // read just rows * modules bytes.
  if (!DrawModuleGrid(*symbol, state.grid)) return;
  const std::string path = platform::GbkPathToUtf8(bmpPath);
  const int modules = symbol->RowModules();
  // SetColorDepth admits only 1, 8 and 24, so the other branch always passes a depth
  // WriteScaledBitmap accepts.
  if (state.colorDepth == 1) {
    WriteOneBitFile(path, state.grid, modules, symbol->rows, moduleSize, state.oneBitFile);
  } else {
    WriteScaledBitmap(path, state.grid, modules, symbol->rows, moduleSize, state.colorDepth);
  }
}

}  // namespace
}  // namespace symbolforge

extern "C" {

void Make(const unsigned char* data, int length, const char* bmpPath, int columns, int level,
          int moduleSize) {
  symbolforge::MakeSymbol(data, length, bmpPath, columns, level, moduleSize);
}

int SetColorDepth(int depth) {
  if (depth != 1 && depth != 8 && depth != 24) return 0;
  symbolforge::State().colorDepth = depth;
  return 1;
}

int GetColorDepth(void) { return symbolforge::State().colorDepth; }

}  // extern "C"
