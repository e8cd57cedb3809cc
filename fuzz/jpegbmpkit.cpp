// JpegBmpKit.dll's conversions on hostile sources: a conversion that fails leaves the target as
// it was; one that succeeds leaves a picture the library reads back.
#include "FuzzSupport.h"
#include "imagekit/jpegbmpkit.h"
#include "picturefiles/picture.h"
#include "testkit/HostileFiles.h"

using testkit::hostile::BmpForm;

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  // The byte put in front is the one the target reads to choose the conversion. Odd numbers carry
  // a JPEG and even ones a BMP, 8-bit for 0 and 24-bit for 2 and 4.
  for (uint8_t op = 0; op < 5; ++op) {
    FuzzBytes s = {op};
    const FuzzBytes picture = op % 2 ? testkit::hostile::SmallJpeg(19, 11, op == 3)
                                     : testkit::hostile::SmallBmp(19, 11, BmpForm{op == 0 ? 8 : 24, 40, false, false});
    s.insert(s.end(), picture.begin(), picture.end());
    seeds.push_back(s);
  }
  // 65500 x 65500 is 4,290,250,000 pixels, too many for a signed 32-bit count though just within
  // an unsigned one. The leading 0 sends it to JpgToBmp.
  FuzzBytes bomb = {0};
  const FuzzBytes b = testkit::hostile::JpegDeclaring(65500, 65500, true);
  bomb.insert(bomb.end(), b.begin(), b.end());
  seeds.push_back(bomb);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t op = in.Byte() % 6;
  static ScratchFile source("source.jpg"), target("target.bmp");
  source.Write(in.Rest());
  // The scratch files outlive an input, so the target is reset each time. The text is no picture:
  // a conversion that reports success without writing fails the read-back.
  const std::string before = "the target before the conversion";
  target.Write(before);
  const char* s = source.Path().c_str();
  const char* t = target.Path().c_str();
  int written = 0;
  switch (op) {
    case 0: written = JpgToBmp(s, t); break;
    case 1: written = IncreaseBpp(s, t, 24); break;
    case 2: written = BmpToJpg(s, t, 60); break;
    case 3: written = Mix2(s, t); break;
    case 4: written = JpgToPng(s, t); break;
    default: {
      // Only reads the source, so the target checks are skipped. A NaN fails both comparisons and
      // is caught too.
      const double degree = ColorDegree(s);
      FUZZ_CHECK(degree == -1 || degree >= 0);
      return 0;
    }
  }
  FUZZ_CHECK(written == 0 || written == 1);
  if (!written) {
    FUZZ_CHECK(target.Read() == before);
  } else {
    picturefiles::Picture back;
    FUZZ_CHECK(picturefiles::LoadPicture(target.Path(), back));
  }
  return 0;
}
