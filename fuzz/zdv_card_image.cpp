// Card image files through the ID-card recogniser's reader (BMP, TIFF, JPEG by extension).
#include <string>

#include "CardImage.h"
#include "FuzzSupport.h"
#include "testkit/HostileFiles.h"

namespace {

// The index is the format byte at the front of an input, and the extension picks the reader, so
// the order here must match the seeds.
const char* const kNames[] = {"in.bmp", "in.tif", "in.jpg"};

FuzzBytes Saved(const char* name, int width, int height) {
  zdv::GreyImage image(width, height, 200);
  // A gradient rather than one flat grey: in a 9 x 5 image it runs from 0 to 108.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
  ScratchFile file(name);
  zdv::SaveImageFile(file.Path(), image);
  const std::string bytes = file.Read();
  return FuzzBytes(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  for (uint8_t format = 0; format < 3; ++format) {
    FuzzBytes seed = Saved(kNames[format], 9, 5);
    seed.insert(seed.begin(), format);
    seeds.push_back(seed);
  }
  // Declares 60000 x 60000 pixels, with a negative height, but carries no pixel data; the 0 put in
  // front selects in.bmp.
  FuzzBytes huge = testkit::hostile::BmpHeadersOnly(60000, -60000);
  huge.insert(huge.begin(), 0);
  seeds.push_back(huge);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  // Any byte picks a name, so 5 gives in.jpg. An empty input reads as 0 and becomes an empty
  // in.bmp.
  const char* name = kNames[input.Byte() % 3];
  ScratchFile file(name);
  file.Write(input.Rest());
  zdv::LoadedImage image;
  const int code = zdv::LoadImageFile(file.Path(), image);
  if (code != 0) {
    FUZZ_CHECK(image.pixels.empty());
    return 0;
  }
  FUZZ_CHECK(image.bits == 1 || image.bits == 8 || image.bits == 24);
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.width <= zdv::kMaxImageSide && image.height <= zdv::kMaxImageSide);
  // The pixel buffer must hold exactly height rows of the BMP stride, with nothing missing or left
  // over.
  const size_t stride = picturefiles::BmpStride(image.width, image.bits);
  FUZZ_CHECK(image.pixels.size() == stride * static_cast<size_t>(image.height));
  return 0;
}
