// fitting.dll's sheet readers (24-bit BMP, JPEG) behind FindLocation and GetValue: the marks of
// a sheet that cannot be read are not found and the caller's positions stay as they were.
//
// A JPEG of a few hundred bytes may declare a sheet of up to the readers' limits (30000 pixels a
// side, 200 million pixels), which libjpeg really decodes, filling in the missing data: seconds
// an input under the sanitizers. libFuzzer passes over JPEG inputs declaring more than
// kFuzzPixels within those limits; the replay of the seeds and regressions in the test builds
// reads every input, the baseline seed declaring 4000 x 3000 among them. A BMP is refused unless
// the file holds its pixels, so no BMP input is passed over.
#include <cmath>
#include <span>

#include "FuzzSupport.h"
#include "fitting/fitting.h"
#include "picturefiles/jpeg.h"
#include "testkit/HostileFiles.h"

using testkit::hostile::BmpForm;

namespace {

#ifndef SUITE_FUZZ_REPLAY
constexpr int64_t kFuzzPixels = int64_t(1) << 18;

// The pixels of the frame libjpeg reads, 0 when the sheet reader would refuse the header.
int64_t DeclaredJpegPixels(std::string_view bytes) {
  picturefiles::JpegDecoding decoding;
  decoding.cmyk = false;
  decoding.maxSide = FITTING_MAX_SHEET_SIDE;
  decoding.maxPixels = FITTING_MAX_SHEET_PIXELS;
  int64_t pixels = 0;
  picturefiles::DecodeJpeg(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), decoding,
      [&](int w, int h) {
        pixels = int64_t(w) * h;
        return false;
      },
      [](int) -> uint8_t* { return nullptr; });
  return pixels;
}
#endif

}  // namespace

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
  // Decoded whole, libjpeg filling in the missing data: a sheet of 12 million pixels.
  seeds.push_back(with(1, testkit::hostile::JpegDeclaring(4000, 3000, false)));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool bmp = (in.Byte() & 1) == 0;
  static ScratchFile bmpFile("sheet.bmp"), jpegFile("sheet.jpg");
  const ScratchFile& file = bmp ? bmpFile : jpegFile;
  const std::string_view picture = in.Rest();
#ifndef SUITE_FUZZ_REPLAY
  if (!bmp && DeclaredJpegPixels(picture) > kFuzzPixels) return 0;
#endif
  file.Write(picture);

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
