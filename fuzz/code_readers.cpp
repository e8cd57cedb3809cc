// The code readers of dd.dll, cvx.dll and ZUDI.dll on small pictures, each with an output buffer of
// exactly the size passed: nothing is written past it, the text is NUL-terminated inside it, and
// the result counts the bytes before the NUL.
#include "FuzzSupport.h"
#include "codereaders/code_readers.h"
#include "picturefiles/picture.h"

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  // buffer size, family, width, then grey pixels: a few plain pictures; the readers' own symbols
  // come from the mutations.
  std::vector<FuzzBytes> seeds;
  for (uint8_t family = 0; family < 3; ++family) {
    FuzzBytes seed = {16, family, 24};
    for (int i = 0; i < 24 * 24; ++i) seed.push_back(uint8_t(((i % 24) / 3 + (i / 24) / 3) % 2 ? 0 : 255));
    seeds.push_back(seed);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int bufferSize = in.Byte();  // 0..255; 0 asks for nothing to be written
  const auto family = codereaders::CodeFamily(in.Byte() % 3);
  const int width = 8 + in.Byte() % 120;
  const std::string_view pixels = in.Rest();
  const int height = std::max<int>(8, std::min<int>(120, int(pixels.size() / size_t(width))));
  picturefiles::Picture picture;
  picture.Resize(width, height);
  for (size_t i = 0; i < size_t(width) * size_t(height) && i < pixels.size(); ++i)
    std::fill_n(picture.bgr.begin() + std::ptrdiff_t(3 * i), 3, uint8_t(pixels[i]));
  static ScratchFile file("code.bmp");
  FUZZ_CHECK(picturefiles::SaveBmp24(file.Path(), picture));

  ExactBuffer buffer{size_t(bufferSize)};
  const int n = codereaders::ReadCodeInto(file.Path().c_str(), family, buffer.Chars(), bufferSize);
  if (bufferSize == 0) {
    FUZZ_CHECK(n == 0);
    return 0;
  }
  FUZZ_CHECK(n >= 0 && n < bufferSize);
  FUZZ_CHECK(buffer.Length() == size_t(n));
  FUZZ_CHECK(buffer.Bytes()[n] == 0);
  return 0;
}
