// BMP files through convert.dll into the page image of the OCR engine.
#include "DibChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() { return WrittenSeeds(area::kDibFormatBmp, "seed.bmp"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadThroughConvert(data, size, "BM", "in.bmp");
  return 0;
}
