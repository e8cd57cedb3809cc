// Packed DIBs handed to the OCR engine by a caller: the DIB kit's header repairs, the
// normalisation of depths and the page image's load.
#include "DibChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  for (FuzzBytes& bmp : WrittenSeeds(area::kDibFormatBmp, "seed.bmp"))
    if (bmp.size() > 14) seeds.emplace_back(bmp.begin() + 14, bmp.end());  // without the file header
  // A top-down DIB with a 108-byte header.
  FuzzBytes v4(108 + 8 * 4, 0);
  const area::BITMAPINFOHEADER h{108, 8, -4, 1, 8, area::BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(v4.data(), &h, 40);
  seeds.push_back(v4);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::HGLOBAL h = platform::GlobalAlloc(platform::kGmemMoveable, size);
  if (!h) return 0;
  if (size) std::memcpy(platform::GlobalLock(h), data, size), platform::GlobalUnlock(h);
  LoadPageAndCheck(h);
  return 0;
}
