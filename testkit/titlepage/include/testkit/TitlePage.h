// Generated pages with a printed title: glyphs of a 5 x 7 dot font set in square cells, the
// title line tilted by a chosen angle, body text lines below it, and the level title alone as
// the template.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "picturefiles/picture.h"

namespace testkit {

// Rows of a 5 x 7 glyph, top first, bit 4 the leftmost dot.
inline const uint8_t* Glyph(char c) {
  static const uint8_t kH[7] = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
  static const uint8_t kE[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
  static const uint8_t kA[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
  static const uint8_t kD[7] = {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
  static const uint8_t kR[7] = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
  static const uint8_t kF[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10};
  static const uint8_t kO[7] = {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
  static const uint8_t kM[7] = {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11};
  static const uint8_t k7[7] = {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08};
  static const uint8_t kL[7] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F};
  static const uint8_t kI[7] = {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E};
  static const uint8_t kSpace[7] = {};
  switch (c) {
    case 'H': return kH;
    case 'E': return kE;
    case 'A': return kA;
    case 'D': return kD;
    case 'R': return kR;
    case 'F': return kF;
    case 'O': return kO;
    case 'M': return kM;
    case '7': return k7;
    case 'L': return kL;
    case 'I': return kI;
    default: return kSpace;
  }
}

// Ink of a text line at (u, v) in its own frame (u along the line, v down), cells of side
// cell pixels, dots of dot pixels, each glyph centred across its cell and standing on its
// cell's bottom edge.
inline bool TextInk(const std::string& text, int cell, int dot, double u, double v) {
  if (u < 0 || v < 0 || v >= cell) return false;
  const int index = int(u) / cell;
  if (index >= int(text.size())) return false;
  const int gx = int(u) - index * cell - (cell - 5 * dot) / 2;
  const int gy = int(v) - (cell - 7 * dot);
  if (gx < 0 || gy < 0 || gx >= 5 * dot || gy >= 7 * dot) return false;
  return (Glyph(text[size_t(index)])[gy / dot] >> (4 - gx / dot)) & 1;
}

struct TitleLayout {
  // No glyph of the title is a part of another, so each character matches only itself.
  std::string title = "E7HOMI";
  int cell = 21;  // glyphs 15 x 21: the template is cut tight to the glyphs' height
  int dot = 3;
  double left = 150;  // top-left corner of the title's frame on the page
  double top = 100;
  double angle = 0;   // positive: the line falls from left to right
};

// A white page with the title line and three body lines below it (level, other glyphs).
inline picturefiles::Picture TitlePage(int width, int height, const TitleLayout& t, int scale = 1) {
  picturefiles::Picture page;
  page.Resize(width, height);
  const double c = std::cos(t.angle), s = std::sin(t.angle);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
      const double dx = px - t.left, dy = py - t.top;
      bool ink = TextInk(t.title, t.cell, t.dot, dx * c + dy * s, -dx * s + dy * c);
      for (int line = 0; line < 3 && !ink; ++line) {
        const double bodyTop = t.top + 2.5 * t.cell + line * 1.5 * t.cell * 0.5;
        ink = TextInk("FOAM LID MILL", t.cell / 2, t.dot / 2 > 0 ? t.dot / 2 : 1, px - 60,
                      (py - bodyTop) * 1.0);
      }
      if (ink) std::fill_n(page.Row(y) + 3 * size_t(x), 3, uint8_t(20));
    }
  }
  return page;
}

// The level title alone, as the template: its cells exactly.
inline picturefiles::Picture TitleTemplate(const TitleLayout& t, int scale = 1) {
  picturefiles::Picture tpl;
  const int w = int(t.title.size()) * t.cell * scale, h = t.cell * scale;
  tpl.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (TextInk(t.title, t.cell, t.dot, (x + 0.5) / scale, (y + 0.5) / scale)) {
        std::fill_n(tpl.Row(y) + 3 * size_t(x), 3, uint8_t(20));
      }
    }
  }
  return tpl;
}

// Grey buffer of a picture as the search takes it: (r + g + b) div 3, lowest row first.
inline std::vector<uint8_t> GreyBuffer(const picturefiles::Picture& p) {
  std::vector<uint8_t> g(size_t(p.width) * size_t(p.height));
  for (int i = 0; i < p.height; ++i) {
    const uint8_t* row = p.Row(p.height - 1 - i);
    for (int x = 0; x < p.width; ++x) {
      g[size_t(i) * size_t(p.width) + size_t(x)] =
          uint8_t((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3);
    }
  }
  return g;
}

}  // namespace testkit
