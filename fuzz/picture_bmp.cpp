// BMP files of every depth and header form through the picture-file library.
#include "PictureChecks.h"
#include "testkit/HostileFiles.h"

using testkit::hostile::BmpForm;

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  for (int bits : {1, 4, 8, 16, 24, 32})
    for (uint32_t header : {12u, 40u, 56u, 108u, 124u}) {
      // The 12-byte header predates 16 and 32 bits per pixel, so those two pairs are left out and
      // the loop gives 28 seeds.
      if (header == 12 && (bits == 16 || bits == 32)) continue;
      seeds.push_back(testkit::hostile::SmallBmp(13, 7, BmpForm{bits, header, false, false}));
    }
  // The loop leaves both flags of BmpForm false; these four set one or both.
  seeds.push_back(testkit::hostile::SmallBmp(9, 5, BmpForm{24, 40, true, false}));
  seeds.push_back(testkit::hostile::SmallBmp(9, 5, BmpForm{16, 40, false, true}));
  seeds.push_back(testkit::hostile::SmallBmp(9, 5, BmpForm{32, 40, true, true}));
  seeds.push_back(testkit::hostile::SmallBmp(9, 5, BmpForm{32, 108, false, true}));
  // Extreme sizes: the largest int, a negative number, and 60000 x 60000, whose product of
  // 3,600,000,000 no longer fits a signed 32-bit int.
  seeds.push_back(testkit::hostile::BmpHeadersOnly(0x7FFFFFFF, 1));
  seeds.push_back(testkit::hostile::BmpHeadersOnly(-1610611494, 4));
  seeds.push_back(testkit::hostile::BmpHeadersOnly(60000, 60000));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadWithSignature(data, size, "BM", "in.bmp");
  return 0;
}
