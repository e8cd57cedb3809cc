// CDib and CExtDib of the digital-photo engine: BMP files of 1, 4, 8 and 24 bits.
#include "FuzzSupport.h"
#include "digital/dib.h"
#include "platform/prompt.h"
#include "testkit/HostileFiles.h"

using testkit::hostile::BmpForm;

std::vector<FuzzBytes> SuiteFuzzSeeds() {
  std::vector<FuzzBytes> seeds;
  // A width of 11 leaves every depth with padding: BMP rows fill up to 4 bytes, so 33 bytes at 24
  // bits become 36.
  for (int bits : {1, 4, 8, 24}) seeds.push_back(testkit::hostile::SmallBmp(11, 6, BmpForm{bits, 40, false, false}));
  seeds.push_back(testkit::hostile::SmallBmp(5, 5, BmpForm{24, 108, false, false}));
  seeds.push_back(testkit::hostile::BmpHeadersOnly(0x7FFFFFFF, 1));
  return seeds;
}

namespace {
// A file without the signature shows a message box: answered at once.
struct Answer : platform::Prompter {
  platform::PromptAnswer Show(const platform::PromptBox&) override { return platform::PromptAnswer::kOk; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Answer answer;
  // The static initialiser installs the prompter once, on the first input; answer is static too,
  // so the pointer stays valid for later inputs.
  static bool installed = (platform::SetPrompter(&answer), true);
  (void)installed;
  static ScratchFile file("photo.bmp");
  file.Write(data, size);
  CExtDib dib;
  if (!dib.LoadFromFile(file.Path())) {
    // A failed load must leave the object empty, not half filled.
    FUZZ_CHECK(!dib.IsValid() && dib.Width() == 0 && dib.Bits() == nullptr);
    return 0;
  }
  FUZZ_CHECK(dib.Width() > 0 && dib.Height() > 0 && dib.Width() <= digital::kDibMaxSide &&
             dib.Height() <= digital::kDibMaxSide);
  const size_t pixels = size_t(dib.Width()) * size_t(dib.Height());
  // Four bytes per pixel, while ToPixels32 returns pixels: 11x6 needs 264 bytes and returns 66.
  ExactBuffer out(pixels * 4);
  FUZZ_CHECK(dib.ToPixels32(out.Bytes()) == int(pixels));
  // Positions outside the picture read as white; x equal to the width is already outside.
  FUZZ_CHECK(dib.GetPixel(-1, 0) == 0xFFFFFF && dib.GetPixel(dib.Width(), 0) == 0xFFFFFF);
  (void)dib.GetPixel(dib.Width() - 1, dib.Height() - 1);
  return 0;
}
