// PNG files through convert.dll into the page image of the OCR engine.
#include "DibChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() { return WrittenSeeds(area::kDibFormatPng, "seed.png"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadThroughConvert(data, size, "\x89PNG\r\n\x1A\n", "in.png");
  return 0;
}
