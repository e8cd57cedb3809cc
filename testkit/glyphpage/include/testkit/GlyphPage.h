// GlyphPage.h - rendered text pages in the segmentation's 1-bit form, with the ink box of every
// character, for the tests and benchmarks of the line segmentation.
//
//   PackedPage        rows of (width + 7) / 8 bytes, most significant bit leftmost, 1 ink
//   GlyphTruth        one drawn character: its text (UTF-8) and its ink box
//   LineTruth         one drawn line: its ink box and characters, left to right
//   TextBlockTruth    one column of lines with the block rectangle a layout step would give
//   RenderGlyphLine    one line of text at a pixel size in a font family
//   RenderGlyphPage    lines of text in 1 to 3 columns at 300 dpi, optionally with specks
//   SampleKoreanText  Korean sentences to draw (with a few digits and Latin words)
//   SavePbm           the page as a PBM (P4) file, for looking at it
//
// Notes
//  1. Characters are drawn one by one at their advance, so each one's ink box is measured on its
//     own; spaces have no box. Boxes are inclusive page pixels.
//  2. Specks are single pixels away from the text; they change no character box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct PackedPage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bits;
  int Stride() const { return (width + 7) / 8; }
  bool At(int x, int y) const { return (bits[static_cast<size_t>(y) * Stride() + x / 8] >> (7 - x % 8)) & 1; }
  void Set(int x, int y) { bits[static_cast<size_t>(y) * Stride() + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8)); }
};

struct InkBox {
  int left = 0, top = 0, right = -1, bottom = -1;
};

struct GlyphTruth {
  std::string text;
  InkBox box;
};

struct LineTruth {
  InkBox box;
  std::vector<GlyphTruth> glyphs;
};

struct TextBlockTruth {
  InkBox rect;  // the block: the lines' ink with a margin
  std::vector<LineTruth> lines;
};

struct GlyphPage {
  PackedPage page;
  std::vector<TextBlockTruth> blocks;
};

struct TextStyle {
  std::string family = "NanumGothic";
  int pixelSize = 42;       // about 10 points at 300 dpi
  int lineSpacing = 160;    // percent of the pixel size
  int letterSpacing = 0;    // extra pixels after each character
};

// One line, `margin` white pixels round it.
GlyphPage RenderGlyphLine(const std::string& utf8, const TextStyle& style, int margin = 20);
// Lines in `columns` columns (1..3) on a page `width` pixels wide; noise adds that many specks.
GlyphPage RenderGlyphPage(const std::vector<std::string>& lines, const TextStyle& style, int columns, int width,
                        int specks = 0, unsigned seed = 1);
std::vector<std::string> SampleKoreanText(int count, unsigned seed = 1);
bool SavePbm(const PackedPage& page, const std::string& path);

}  // namespace testkit
