// fitting.dll's sheet readers (24-bit BMP, JPEG) behind FindLocation and GetValue: the marks of
// a sheet that cannot be read are not found and the caller's positions stay as they were.
#include <cmath>

#include "FuzzSupport.h"
#include "fitting/fitting.h"
#include "testkit/HostileFiles.h"

using testkit::hostile::BmpForm;

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  // The first byte chooses the reader: even BMP, odd JPEG.
  auto with = [](uint8_t choice, FuzzBytes file) {
    file.insert(file.begin(), choice);
    return file;
  };
  seeds.push_back(with(0, testkit::hostile::SmallBmp(40, 30, BmpForm{24, 40, false, false})));
  seeds.push_back(with(0, testkit::hostile::SmallBmp(40, 30, BmpForm{24, 40, true, false})));
  seeds.push_back(with(0, testkit::hostile::BmpHeadersOnly(0x7FFFFFFF, 1)));
  seeds.push_back(with(1, testkit::hostile::SmallJpeg(40, 30, false)));
  seeds.push_back(with(1, testkit::hostile::SmallJpeg(40, 30, true)));
  seeds.push_back(with(1, testkit::hostile::JpegDeclaring(14000, 14000, true)));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool bmp = (in.Byte() & 1) == 0;
  static ScratchFile bmpFile("sheet.bmp"), jpegFile("sheet.jpg");
  const ScratchFile& file = bmp ? bmpFile : jpegFile;
  file.Write(in.Rest());

  double x[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8};
  int status[4] = {9, 9, 9, 9};
  FindLocation(file.Path().c_str(), x, y, status);
  for (int i = 0; i < 4; ++i) {
    FUZZ_CHECK(status[i] == 1 || status[i] == -1 || status[i] == 2);
    if (status[i] == -1) FUZZ_CHECK(x[i] == i + 1 && y[i] == i + 5);
    else FUZZ_CHECK(std::isfinite(x[i]) && std::isfinite(y[i]));
  }
  double px[2] = {3, 10}, py[2] = {4, 12};
  int result[2] = {7, 7};
  GetValue(file.Path().c_str(), 5, 128, px, py, result, 2);
  for (int i = 0; i < 2; ++i) FUZZ_CHECK(result[i] == 0 || result[i] == 1);
  return 0;
}
