// PdfSymMaker.cpp - the export of PdfSymMaker.dll: the encoder at one bit per pixel, one pixel
// per module and row, with its own module grid and a 10,000-byte file buffer.
#include "symbolforge/PdfSymMaker.h"

#include <array>
#include <span>

#include "Pdf417Encoder.h"
#include "SymbolBitmap.h"
#include "platform/paths.h"

namespace symbolforge {
namespace {

constexpr size_t kGridBytes = 50000;

struct PdfSymMakerState {
  std::array<uint8_t, kGridBytes> grid{};
  std::array<uint8_t, PDFSYMMAKER_MAX_FILE> oneBitFile{};
};

PdfSymMakerState& State() {
  static PdfSymMakerState state;
  return state;
}

}  // namespace
}  // namespace symbolforge

extern "C" void MakePdf417Barcode(const unsigned char* data, int length, int columns, int level,
                                  const char* bmpPath) {
  using namespace symbolforge;
  if (length < 0 || (length > 0 && data == nullptr) || bmpPath == nullptr) return;
  const auto symbol = EncodeSymbol(std::span<const uint8_t>(data, size_t(length)), columns, level);
  if (!symbol) return;
  PdfSymMakerState& state = State();
  if (!DrawModuleGrid(*symbol, state.grid)) return;
  WriteOneBitFile(platform::GbkPathToUtf8(bmpPath), state.grid, symbol->RowModules(),
                  symbol->rows, 1, state.oneBitFile);
}
