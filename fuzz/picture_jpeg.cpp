// JPEG files through the picture-file library: baseline, progressive, grey, full-size colour and
// declared sizes beyond the limits.
#include "PictureChecks.h"
#include "testkit/HostileFiles.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  using namespace testkit::hostile;
  std::vector<FuzzBytes> seeds = {
      SmallJpeg(21, 13, false), SmallJpeg(21, 13, true), SmallJpeg(17, 9, false, 40, true),
      SmallJpeg(17, 9, true, 95, true), JpegDeclaring(65500, 65500, true),
      JpegDeclaring(16000, 16000, true), JpegDeclaring(30000, 30000, false),
  };
  seeds.push_back(SavedBytes("seed.jpg", [](const std::string& path, const picturefiles::Picture& p) {
    return picturefiles::SaveJpeg(path, p, 75);
  }));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadWithSignature(data, size, "\xFF\xD8\xFF", "in.jpg");
  return 0;
}
