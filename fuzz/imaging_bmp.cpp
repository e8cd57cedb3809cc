// The image library's sheet readers: C24BitMap loading, GetBmpFileSize, the scaled preview and
// the crops read row by row from the file.
#include <algorithm>

#include "FuzzSupport.h"
#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "testkit/HostileFiles.h"

using testkit::hostile::BmpForm;

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds = {
      testkit::hostile::SmallBmp(13, 7, BmpForm{24, 40, false, false}),
      testkit::hostile::SmallBmp(31, 3, BmpForm{24, 124, false, false}),
      testkit::hostile::SmallBmp(13, 7, BmpForm{8, 40, false, false}),
      testkit::hostile::SmallBmp(6, 9, BmpForm{24, 40, true, false}),
      testkit::hostile::BmpHeadersOnly(0x7FFFFFFF, 1),
      testkit::hostile::BmpHeadersOnly(-1610611494, 4),
  };
  return seeds;
}

namespace {

// Knows Marker's bitmap by its size and one byte of pixel (1, 1). The size is compared first, so
// the pixel is read only from a bitmap that is 2 x 2.
bool Marked(const C24BitMap& bmp) {
  return bmp.width == 2 && bmp.height == 2 && bmp.PixelAt(1, 1)[0] == 0x5A;
}

C24BitMap Marker() {
  C24BitMap bmp;
  bmp.Create(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) bmp.SetPixel(x, y, 0x5A, 0x5A, 0x5A);
  return bmp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The five leading bytes are parameters and what follows is the file. The corner lies in 0 to
  // 255 and the sides in 1 to 256, so the crop asked for is never empty, though it may reach past
  // the sheet.
  const int cutX = in.Byte(), cutY = in.Byte(), cutW = in.Byte() + 1, cutH = in.Byte() + 1;
  // Runs from -2 to just under 2 in steps of 1/64: byte 128 gives 0, byte 192 gives 1.
  const float angle = float(int(in.Byte()) - 128) / 64.0f;
  static ScratchFile file("sheet.bmp");
  file.Write(in.Rest());

  C24BitMap colour = Marker();
  const bool loaded = colour.LoadFromFile(file.Path());
  if (!loaded) FUZZ_CHECK(Marked(colour));  // a failed load leaves the bitmap as it was
  // Negative values cannot pass for a measured size, so a refusal that wrote to either one shows.
  int w = -7, h = -9;
  const bool sized = GetBmpFileSize(file.Path(), w, h);
  if (!sized) {
    FUZZ_CHECK(w == -7 && h == -9);
    // This holds one way only: a file may be measured and still fail to load.
    FUZZ_CHECK(!loaded);  // whatever loads can be measured
  } else {
    FUZZ_CHECK(w > 0 && h > 0 && w <= imaging::kMaxSide && h <= imaging::kMaxSide);
    if (loaded) FUZZ_CHECK(w == colour.width && h == colour.height);
  }
  if (loaded) {
    FUZZ_CHECK(colour.ByteSize() == size_t(colour.stride) * size_t(colour.height));
    // Preview and cut each start from a fresh marker, so that a refusal can be told from a result.
    // The preview is asked for at 1 to 40 a side: cutW 256 gives 1 + 16 = 17.
    C24BitMap preview = Marker();
    if (!LoadBmpFileScaled(file.Path(), 1 + cutW % 40, 1 + cutH % 40, preview)) FUZZ_CHECK(Marked(preview));
    C24BitMap cut = Marker();
    if (CropRotatedRectFromBmpFile(file.Path(), cutX, cutY, cutW, cutH, angle, cut))
      FUZZ_CHECK(cut.width > 0 && cut.height > 0);
    else
      FUZZ_CHECK(Marked(cut));
  }
  return 0;
}
