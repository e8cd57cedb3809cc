// LinePage.h - pages of rendered text lines with the box of every character, for the tests
// and the accuracy bench of the character libraries.
//
// Index
//   PageBox, PageLine, LinePage   a page: packed 1-bit rows, lines and their character boxes
//   RenderPage                    lays lines out one under the other and degrades the page
//
// Notes
//  1. Boxes are the ink bounds of each character within its advance (inclusive pixels); a
//     character without ink (a space) has no box. Line rectangles bound their boxes.
//  2. The page is packed 1-bit rows of (width + 7) / 8 bytes, row 0 on top, most significant
//     bit leftmost, set bit ink: the form the character libraries read.
//  3. Degradation keeps the geometry (no scale or shear), so the boxes stay true.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "trainglyph/Degrade.h"
#include "trainglyph/Render.h"

namespace trainglyph {

struct PageBox {
  int left, top, right, bottom;
  std::size_t charIndex;  // position of the character in the line text
};

struct PageLine {
  int left, top, right, bottom;
  std::vector<PageBox> boxes;
};

struct LinePage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bits;
  std::vector<PageLine> lines;
  bool Ink(int x, int y) const {
    return (bits[std::size_t(y) * ((width + 7) / 8) + x / 8] & (0x80 >> (x % 8))) != 0;
  }
};

// blur, noise, threshold and speckle of `degrade` are used; scale and shear are ignored.
LinePage RenderPage(const FontFace& face, const std::vector<std::u32string>& lines, int pixelSize,
                    const DegradeParams& degrade, std::mt19937& rng);

}  // namespace trainglyph
