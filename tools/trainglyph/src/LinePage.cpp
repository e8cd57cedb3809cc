// Pages of rendered lines with their character boxes.
#include "trainglyph/LinePage.h"

#include <algorithm>

namespace trainglyph {

// Stacks rendered lines on a one-bit page and records a tight ink box for each character that left
// ink. The first loop renders and degrades every line, because the page takes its size from the
// widest line and the sum of the heights. The second packs the ink into bits, leftmost pixel
// highest, and measures the boxes in the same pixels. The generator is used up line by line, so
// the order of the lines affects the result.
LinePage RenderPage(const FontFace& face, const std::vector<std::u32string>& lines, int pixelSize,
                    const DegradeParams& degrade, std::mt19937& rng) {
  LinePage page;
  std::vector<InkImage> inks;
  std::vector<std::vector<int>> pens;
  const int margin = pixelSize;
  int width = 0, height = margin;
  for (const auto& text : lines) {
    std::vector<int> p;
    inks.push_back(DegradeInPlace(face.RenderLine(text, pixelSize, &p), degrade, rng));
    pens.push_back(std::move(p));
    width = std::max(width, inks.back().width);
    height += inks.back().height;
  }
  page.width = width + 2 * margin;
  page.height = height + margin;
  const int row = (page.width + 7) / 8;
  page.bits.assign(std::size_t(row) * page.height, 0);
  int y0 = margin;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const InkImage& ink = inks[l];
    PageLine line{page.width, page.height, -1, -1, {}};
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < ink.width; ++x)
        if (ink.ink[std::size_t(y) * ink.width + x]) {
          const int px = x + margin, py = y + y0;
          page.bits[std::size_t(py) * row + px / 8] |= 0x80 >> (px % 8);
        }
    // Pens hold each character's start and the end of the line, one entry more than characters.
    // Ink that overhangs into the next character's columns counts towards that neighbour.
    for (std::size_t c = 0; c + 1 < pens[l].size(); ++c) {
      PageBox b{ink.width, ink.height, -1, -1, c};
      for (int y = 0; y < ink.height; ++y)
        for (int x = std::max(0, pens[l][c]); x < std::min(ink.width, pens[l][c + 1]); ++x)
          if (ink.ink[std::size_t(y) * ink.width + x])
            b.left = std::min(b.left, x), b.right = std::max(b.right, x), b.top = std::min(b.top, y),
            b.bottom = std::max(b.bottom, y);
      // No ink was found, as for a space, so the character gets no box.
      if (b.right < 0) continue;
      b.left += margin, b.right += margin, b.top += y0, b.bottom += y0;
      line.left = std::min(line.left, b.left);
      line.top = std::min(line.top, b.top);
      line.right = std::max(line.right, b.right);
      line.bottom = std::max(line.bottom, b.bottom);
      line.boxes.push_back(b);
    }
    if (!line.boxes.empty()) page.lines.push_back(std::move(line));
    y0 += ink.height;
  }
  return page;
}

}  // namespace trainglyph
