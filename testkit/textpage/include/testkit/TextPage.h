// TextPage.h - pages of printed text (and a ruled table) rendered at 300 dpi, for the tests and
// benchmarks of the page OCR engine.
//
// Index
//   TextPageLayout       lines of text, an optional ruled table, the font and sizes
//   RenderTextPage     the page as a white QImage with black text
//   SaveTextPage       the page written as a 24-bit BMP (UTF-8 path); false when not written
//   FontForScript      a CJK or Latin font family of the machine's Debian fonts
//   ScanDefects        what a scanner does to the page: turn, blur, grain, JPEG
//   ScanTextPage       the page as an 8-bit grey scan with those defects
//   SaveScannedTextPage the scan written as a grey JPEG (or a grey BMP when quality is 0)
//
// Notes
//  1. Texts are UTF-8. Lines are drawn top-down from the page's top margin; the table follows the
//     lines, its rows and columns ruled with 3-pixel lines, each cell holding one line of text.
//  2. Needs a Qt GUI application object (the offscreen platform is enough).
//  3. A scan turns the page about its centre (white fill), maps white to the paper's grey and
//     black to the ink's, blurs it (Gaussian), adds grain (Gaussian, grainSigma grey levels, a
//     fixed seed) and rounds to 8 bits; the same defects and seed always give the same bytes.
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

struct ScanDefects {
  double skewDegrees = 0;  // positive turns the text clockwise
  double blurSigma = 0;    // pixels
  double grainSigma = 0;   // grey levels
  int jpegQuality = 0;     // 1..100; 0 writes a BMP
  unsigned seed = 1;
  int paper = 235;  // grey level of the paper
  int ink = 30;     // grey level of the print
};

QImage ScanTextPage(const QImage& page, const ScanDefects& defects);
bool SaveScannedTextPage(const TextPageLayout& layout, const ScanDefects& defects, const std::string& path);

}  // namespace testkit
