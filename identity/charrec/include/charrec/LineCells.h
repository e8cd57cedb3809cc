// LineCells.h - one text line as a 16-bit label image, its components and its cells.
//
//   LineLabels          the label image (band plus an empty one-pixel margin) and its tables
//   CopyBand            a binary band (non-zero = ink) into a fresh label image
//   ClearFarRows / ClearLowBand / ClearRuleRows   band clean-ups before labelling: ink
//                       touching the far edge, the low band of a wide line, a ruled line
//   LabelComponents     8-connected components, numbered by their leftmost column
//   FilterComponents    removes specks at the band's upper edge (name line and line 5)
//   GroupCells          merges components into cells and relabels the image by cell
//   RangeBox            the box of the pixels of a label range inside a window
//   CountLabelled       the labelled pixels of a window
//
// Notes
//  1. Rows count from the top of the band ("top" is the lowest row index). Values: 0
//     background, k + 1 for component k before grouping, c + 1 for cell c after it.
//  2. One-pixel components and components of at most 3 x 3 pixels are erased. At most 2000
//     components are taken, and the scan ends after the column in which the 1000th was
//     taken; ink the scan did not reach is cleared, so no pixel keeps a stale label.
//  3. At most 1001 cells; the cell tables keep ten sentinel positions after the last cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zdv::charrec {

constexpr int kMaxComponents = 2000;
constexpr int kComponentScanStop = 1000;
constexpr int kMaxCells = 1001;
constexpr int kCellSentinels = 10;

struct CompBox {
  int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};

struct CellBox {
  int16_t top = 0, bottom = 0, left = 0, right = 0;
  int Height() const { return bottom - top + 1; }
  int Width() const { return right - left + 1; }
};

struct Box {
  int left = 0, right = 0, low = 0, high = 0;  // inclusive; empty when right < left
  bool Empty() const { return right < left || high < low; }
};

struct LineLabels {
  int stride = 0;  // band width + 2
  int rows = 0;    // band rows + 2
  std::vector<int16_t> labels;
  std::vector<CompBox> comps;
  std::vector<CellBox> cells;  // cells in reading order (ascending left column)

  int16_t At(int y, int x) const { return labels[size_t(y) * stride + x]; }
  int16_t& At(int y, int x) { return labels[size_t(y) * stride + x]; }
};

// band: width x height bytes, row-major from the top.
LineLabels CopyBand(const uint8_t* band, int width, int height, int bandStride);
// On the copied band (values 0 and 1), before LabelComponents.
void ClearFarRows(LineLabels& line, int startColumn);
void ClearLowBand(LineLabels& line);
void ClearRuleRows(LineLabels& line);
int LabelComponents(LineLabels& line);  // kept components + 1
int FilterComponents(LineLabels& line, int type);  // kept components + 1
int GroupCells(LineLabels& line);  // number of cells
Box RangeBox(const LineLabels& line, const Box& window, int first, int last);
Box CellRangeBox(const LineLabels& line, int first, int last);
int CountLabelled(const LineLabels& line, const Box& window);

}  // namespace zdv::charrec
