// mkeyesample PORTRAIT OUTPUT.bmp
//
// Frames the astronaut portrait (210 x 280, face box (62, 75)-(149, 172)) so that its face fills
// the fixed face box (37, 70)-(166, 199) of the recognition-parameter preview, and writes it as a
// 24-bit BMP of 230 x 300 pixels, wide and tall enough for the sides and the foot of the
// default eye-locating box. Exit code 0 when written.
#include <cmath>
#include <cstdio>

#include "imaging/bitmap.h"
#include "imaging/resample.h"
#include "picturefiles/picture.h"

namespace {
constexpr int kSourceFaceLeft = 62, kSourceFaceTop = 75, kSourceFaceRight = 149;
constexpr int kFaceLeft = 37, kFaceTop = 70, kFaceRight = 166;
constexpr int kWidth = 230, kHeight = 300;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkeyesample PORTRAIT OUTPUT.bmp\n");
    return 2;
  }
  picturefiles::Picture portrait;
  if (!picturefiles::LoadPicture(argv[1], portrait)) {
    std::fprintf(stderr, "mkeyesample: cannot read %s\n", argv[1]);
    return 1;
  }
  C24BitMap source;
  source.Create(portrait.width, portrait.height);
  for (int y = 0; y < portrait.height; ++y)
    for (int x = 0; x < portrait.width; ++x) {
      const uint8_t* p = portrait.Row(y) + x * 3;
      source.SetPixel(x, y, p[0], p[1], p[2]);
    }
  const double scale =
      double(kFaceRight - kFaceLeft) / double(kSourceFaceRight - kSourceFaceLeft);
  C24BitMap scaled;
  if (!Resize24(source, int(std::lround(portrait.width * scale)),
                int(std::lround(portrait.height * scale)), scaled))
    return 1;
  const int offsetX = int(std::lround(kSourceFaceLeft * scale)) - kFaceLeft;
  const int offsetY = int(std::lround(kSourceFaceTop * scale)) - kFaceTop;
  C24BitMap sample;
  sample.Create(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = scaled.PixelAt(x + offsetX, y + offsetY);  // edges continue
      sample.SetPixel(x, y, p[0], p[1], p[2]);
    }
  if (!sample.SaveToFile(argv[2])) {
    std::fprintf(stderr, "mkeyesample: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
