// char_glyphs.cpp - normalised 32 x 32 glyphs of character boxes, and the file of glyphs.
#include "area/char_glyphs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace area {

// With bit 0x80 of kind set, cross is the box's right edge and its extent runs leftwards, while
// along runs down the page. A cross of 100 with crossExtent 20 covers columns 81 to 100, both
// edges included.
PlaneRect BoxOfRecord(const OCRCharInfo& r) {
  if (r.kind & 0x80) return {r.cross - r.crossExtent + 1, r.along, r.cross, r.along + r.alongExtent - 1};
  return {r.along, r.cross, r.along + r.alongExtent - 1, r.cross + r.crossExtent - 1};
}

// The output is cleared before the checks, so a false return leaves a blank glyph.
bool NormalisedGlyph(const CPageImage& page, const PlaneRect& box, uint8_t out[kGlyphBytes]) {
  std::memset(out, 0, kGlyphBytes);
  const int32_t w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  if (w <= 0 || h <= 0 || w > kGlyphLargest || h > kGlyphLargest) return false;
  if (box.left < 0 || box.top < 0 || box.right >= page.width || box.bottom >= page.height) return false;
  const size_t rowBytes = size_t(w + 7) / 8;
  std::vector<uint8_t> bits(rowBytes * size_t(h));
  if (!page.CopyRectBits(box, bits.data(), 0)) return false;
  // The longer side fills the square; the other is scaled alike and centred.
  const int32_t side = std::max(w, h);
  // Without the floor of 1 a thin stroke would vanish: a 64 x 1 box on the 32-pixel square scales
  // to height 0, is raised to 1 and lands on row 15.
  const int32_t gw = std::max(1, w * kGlyphSide / side), gh = std::max(1, h * kGlyphSide / side);
  const int32_t ox = (kGlyphSide - gw) / 2, oy = (kGlyphSide - gh) / 2;
  for (int32_t y = 0; y < gh; ++y) {
    const int32_t sy = y * h / gh;
    for (int32_t x = 0; x < gw; ++x) {
      const int32_t sx = x * w / gw;
      if (!((bits[size_t(sy) * rowBytes + size_t(sx / 8)] >> (7 - sx % 8)) & 1)) continue;
      const int32_t gx = ox + x, gy = oy + y;
      out[gy * (kGlyphSide / 8) + gx / 8] |= uint8_t(0x80 >> (gx % 8));
    }
  }
  return true;
}

int WriteGlyphFile(const std::string& path, const OCRCharInfo* records, size_t count, const CPageImage& page) {
  std::FILE* f = std::fopen(platform::GbkPathToUtf8(path).c_str(), "wb");
  if (!f) return 0;
  bool ok = true;
  uint8_t glyph[kGlyphBytes];
  for (size_t i = 0; i < count && ok; ++i) {
    // The result is ignored on purpose of position: a rejected box still writes its blank glyph,
    // so glyph i stays at offset i * kGlyphBytes.
    NormalisedGlyph(page, BoxOfRecord(records[i]), glyph);
    ok = std::fwrite(glyph, 1, sizeof glyph, f) == sizeof glyph;
  }
  // fclose comes first in the condition, so the file is closed even after a failed write, and a
  // failed flush also answers 0.
  return std::fclose(f) == 0 && ok ? 1 : 0;
}

}  // namespace area
