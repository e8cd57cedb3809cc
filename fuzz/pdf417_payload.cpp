// The PDF417 writer's encoder and 1-bit file on any payload and shape: the module grid and the
// file go into buffers of exactly the writer's sizes; a symbol that does not fit leaves both
// untouched, one that fits stays within the standard's rows and codewords.
#include "FuzzSupport.h"
#include "Pdf417Encoder.h"
#include "SymbolBitmap.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // columns, level, module size, then the payload.
  return {
      Bytes(std::string("\x02\x00\x01") + "ABC"),
      Bytes(std::string("\x03\x01\x03") + "ABCDEF"),
      Bytes(std::string("\x1E\x08\x01") + std::string(600, 'x')),
      Bytes(std::string("\x01\x00\x02", 3) + std::string(6, '\0')),
      Bytes(std::string("\x1F\x09\x00") + "out of range"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int columns = int(in.Byte() % 40), level = int(in.Byte() % 12), moduleSize = int(in.Byte() % 24);
  const std::string_view payload = in.Rest();
  const auto symbol = symbolforge::EncodeSymbol(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()),
      columns, level);
  if (!symbol) {
    // Refused only for a shape out of range or a symbol over 928 codewords or 90 rows.
    if (columns >= 1 && columns <= 30 && level <= 8) {
      const size_t n = payload.size(), k = size_t(2) << level;
      size_t total = 2 + 5 * (n / 6) + n % 6 + k;
      total += (size_t(columns) - total % size_t(columns)) % size_t(columns);
      FUZZ_CHECK(total > 928 || total / size_t(columns) > 90);
    }
    return 0;
  }
  FUZZ_CHECK(symbol->rows >= 1 && symbol->rows <= symbolforge::kMaxRows);
  FUZZ_CHECK(symbol->codewords.size() <= size_t(symbolforge::kMaxSymbolCodewords));
  FUZZ_CHECK(symbol->codewords.size() == size_t(symbol->rows) * size_t(symbol->columns));
  for (int c : symbol->codewords) FUZZ_CHECK(c >= 0 && c < symbolforge::kModulus);
  ExactBuffer grid(50000);
  FUZZ_CHECK(symbolforge::DrawModuleGrid(*symbol, std::span<uint8_t>(grid.Bytes(), grid.Size())));
  const size_t modules = size_t(symbol->rows) * size_t(symbol->RowModules());
  FUZZ_CHECK(grid.UntouchedFrom(modules));
  ExactBuffer file(40000);
  const size_t written = symbolforge::LayOneBitFile(std::span<const uint8_t>(grid.Bytes(), modules),
                                                    symbol->RowModules(), symbol->rows, moduleSize,
                                                    std::span<uint8_t>(file.Bytes(), file.Size()));
  if (written == 0) {
    FUZZ_CHECK(file.Untouched());
  } else {
    FUZZ_CHECK(written <= file.Size() && file.UntouchedFrom(written));
    FUZZ_CHECK(file.Bytes()[0] == 'B' && file.Bytes()[1] == 'M');
  }
  return 0;
}
