// TitleSeek's BMP reader on file bytes: a picture of the declared size, read in full, or an
// empty picture.
#include "FuzzSupport.h"
#include "RgbPicture.h"
#include "testkit/HostileFiles.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  using testkit::hostile::BmpForm;
  using testkit::hostile::SmallBmp;
  // The last two seeds are headers without pixel rows, one declaring a huge width and one a
  // negative height.
  return {
      SmallBmp(13, 7, BmpForm{24, 40, false, false}), SmallBmp(31, 3, BmpForm{24, 124, false, false}),
      SmallBmp(13, 7, BmpForm{8, 40, false, false}),  SmallBmp(9, 5, BmpForm{4, 40, true, false}),
      SmallBmp(33, 4, BmpForm{1, 40, false, false}),  SmallBmp(6, 9, BmpForm{24, 40, true, false}),
      testkit::hostile::BmpHeadersOnly(0x7FFFFFFF, 1), testkit::hostile::BmpHeadersOnly(3, -5),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  titleseek::CRgbPicture picture;
  if (picture.LoadBmp(std::span<const uint8_t>(data, size)) == 0) {
    FUZZ_CHECK(picture.Empty());
    return 0;
  }
  const int w = picture.Width(), h = picture.Height();
  FUZZ_CHECK(w >= 1 && h >= 1 && w <= titleseek::kMaxSide && h <= titleseek::kMaxSide);
  // Rows are padded to a multiple of 4 bytes: a width of 13 needs 39 bytes and takes 40, so 7 rows
  // need 280 after the headers.
  FUZZ_CHECK(picture.Block().size() >= titleseek::kBmpHeaderBytes + size_t((w * 3 + 3) / 4 * 4) * size_t(h));
  uint32_t any = 0;
  // Reading the first and last pixel of each row reaches both row ends. OR keeps any bit set above
  // the low 24, so one comparison covers all the values read.
  for (int y = 0; y < h; ++y) any |= picture.GetPixel(w - 1, y) | picture.GetPixel(0, y);
  FUZZ_CHECK(any <= 0x00FFFFFFu);
  return 0;
}
