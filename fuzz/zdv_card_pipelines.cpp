// Grey card pictures of any content through both card pipelines (layouts, line finding, photo
// search), with the library's own recogniser that reads no characters.
#include <cstring>

#include "CardImage.h"
#include "FuzzSupport.h"
#include "Pipelines.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  for (uint8_t kind : {1, 2}) {
    FuzzBytes seed = {kind, 120, 80};
    for (int i = 0; i < 120 * 80; ++i) seed.push_back(static_cast<uint8_t>((i % 17) < 3 ? 20 : 230));
    seeds.push_back(seed);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int kind = input.Byte() % 2 + 1;
  const int width = 8 + input.Byte() * 2;   // up to 518 x 518
  const int height = 8 + input.Byte() * 2;
  zdv::GreyImage image(width, height, 255);
  const std::string_view pixels = input.Rest();
  for (size_t i = 0; i < pixels.size() && i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(pixels[i]);
  zdv_card_result result;
  std::memset(&result, 0, sizeof result);
  const int code = kind == 1 ? zdv::FirstGenerationRead(image, nullptr, nullptr, &result)
                             : zdv::SecondGenerationRead(image, nullptr, nullptr, &result);
  FUZZ_CHECK(code == 0 || code == ZDV_NOT_READ);
  for (int s = 0; s < ZDV_SLOT_COUNT; ++s) FUZZ_CHECK(memchr(result.slot[s], 0, ZDV_SLOT_BYTES));
  return 0;
}
