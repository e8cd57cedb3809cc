// TextPage.h - pages of printed text (and a ruled table) rendered at 300 dpi, for the tests and
// benchmarks of the page OCR engine.
//
// Index
//   TextPageLayout       lines of text, an optional ruled table, the font and sizes
//   RenderTextPage     the page as a white QImage with black text
//   SaveTextPage       the page written as a 24-bit BMP (UTF-8 path); false when not written
//   FontForScript      a CJK or Latin font family of the machine's Debian fonts
//
// Notes
//  1. Texts are UTF-8. Lines are drawn top-down from the page's top margin; the table follows the
//     lines, its rows and columns ruled with 3-pixel lines, each cell holding one line of text.
//  2. Needs a Qt GUI application object (the offscreen platform is enough).
#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace testkit {

struct TextPageLayout {
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> table;  // rows of cells; empty for no table
  std::string family = "Noto Sans CJK SC";
  int pixelSize = 48;  // about 12 pt at 300 dpi
  int width = 1600;
  int height = 0;  // 0: as tall as the content needs
  int margin = 80;
  int lineGap = 30;
  int cellWidth = 360;
};

QImage RenderTextPage(const TextPageLayout& layout);
bool SaveTextPage(const TextPageLayout& layout, const std::string& path);
// "zh-cn", "zh-tw", "ja", "ko", "en".
std::string FontForScript(const std::string& lang);

}  // namespace testkit
