// TitleSeek's own baseline JPEG decoder on bytes in memory: a decode gives the frame's size or
// an empty picture, and every pixel of a decoded picture can be read.
#include "FuzzSupport.h"
#include "RgbPicture.h"
#include "testkit/HostileFiles.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  using namespace testkit::hostile;
  return {
      SmallJpeg(21, 13, false), SmallJpeg(17, 9, false, 40, true), SmallJpeg(33, 8, false, 95),
      SmallJpeg(21, 13, true), JpegDeclaring(16000, 8000, false), JpegDeclaring(65500, 65500, false),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  titleseek::CRgbPicture picture;
  const int result = picture.DecodeJpeg(data, size);
  FUZZ_CHECK(result == 0 || result == 1);
  if (result == 0) {
    FUZZ_CHECK(picture.Empty());
    return 0;
  }
  FUZZ_CHECK(picture.Width() == picture.jpeg.width && picture.Height() == picture.jpeg.height);
  uint32_t any = 0;
  for (int y = 0; y < picture.Height(); y += 7) {
    for (int x = 0; x < picture.Width(); x += 7) any |= picture.GetPixel(x, y);
  }
  FUZZ_CHECK(any <= 0x00FFFFFFu);
  return 0;
}
