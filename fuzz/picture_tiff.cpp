// TIFF files through the picture-file library, in each compression the suite writes.
#include "PictureChecks.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  for (int option : {1, 4, 5, 8, 32773, 7 | (80 << 16)}) {
    seeds.push_back(SavedBytes("seed.tif", [option](const std::string& path, const picturefiles::Picture& p) {
      return picturefiles::SaveTiff(path, p, option);
    }));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Either byte order: the input's first byte chooses.
  const bool motorola = size > 0 && (data[0] & 1);
  LoadWithSignature(data, size, motorola ? std::string_view("MM\0*", 4) : std::string_view("II*\0", 4),
                    "in.tif");
  return 0;
}
