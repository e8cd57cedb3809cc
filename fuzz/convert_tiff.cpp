// TIFF files through convert.dll into the page image of the OCR engine.
#include "DibChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() { return WrittenSeeds(area::kDibFormatTiff, "seed.tif"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadThroughConvert(data, size, std::string_view("II*\0", 4), "in.tif");
  return 0;
}
