// JPEG files through convert.dll into the page image of the OCR engine.
#include "DibChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() { return WrittenSeeds(area::kDibFormatJpeg, "seed.jpg"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadThroughConvert(data, size, "\xFF\xD8\xFF", "in.jpg");
  return 0;
}
