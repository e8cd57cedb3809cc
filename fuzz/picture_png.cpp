// PNG files through the picture-file library.
#include "PictureChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  return {
      SavedBytes("seed.png", [](const std::string& path, const picturefiles::Picture& p) {
        return picturefiles::SavePng(path, p);
      }),
      SavedBytes("seed-alpha.png", [](const std::string& path, const picturefiles::Picture& p) {
        return picturefiles::SavePng(path, p, true);
      }),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The escape \x89 ends at P, which is no hex digit, and the eight bytes hold no NUL, so a plain
  // literal carries the whole signature.
  LoadWithSignature(data, size, "\x89PNG\r\n\x1A\n", "in.png");
  return 0;
}
