// DmForge.cpp - Make: a code's DataMatrix picture as a BMP file.
#include "dmforge/DmForge.h"

#include "picturefiles/picture.h"
#include "platform/paths.h"

// Encodes the text, spreads each grey value over three equal channels and saves the picture. The
// text is taken by length, so NUL bytes inside it are encoded too. Saving comes last: a refused
// argument or failed encoding returns 0 before the file is touched.
extern "C" int Make(const char* text, int length, int /*option*/, const char* fileName, int /*mode*/) {
  if (!text || !fileName || length <= 0 || !*fileName) return 0;
  auto symbol = dmforge::Encode(std::string(text, static_cast<size_t>(length)), false,
                                dmforge::kMakeModulePixels, dmforge::kMakeMarginPixels);
  if (!symbol) return 0;
  picturefiles::Picture picture;
  if (!picture.Resize(symbol->pixels, symbol->pixels)) return 0;
  for (int y = 0; y < symbol->pixels; ++y) {
    uint8_t* row = picture.Row(y);
    for (int x = 0; x < symbol->pixels; ++x) {
      const uint8_t v = symbol->grey[static_cast<size_t>(y) * symbol->pixels + x];
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  return picturefiles::SaveBmp24(platform::GbkPathToUtf8(fileName), picture) ? 1 : 0;
}
