// table_text.h - drawing a table's cell texts as rows of box characters.
//
// Index
//   BorderCharSet       the eleven box characters of an output letter
//   GetBorderCharSet    by output letter (B Big5, G and K GBK, J Shift-JIS, H Korean, U
//                       placeholders; any other letter Big5 on a traditional-Chinese system
//                       (language 1028), else GBK)
//   BorderCharsUtf16    the eleven box characters as UTF-16 units
//   PlaceholderTextToUtf16  plain text of placeholder tables as UTF-16
//   TableTextCell       one text cell: size, grid lines, line count, plain text
//   RenderTableText     the drawn table: marks for the text, plain bytes for the borders
//   ComputeRowLines     pixel rows of a grid's row lines
//   DescribeTableCell   the q-th text cell of a grid, merged down its continuation rows
//
// Notes
//  1. Characters are kept in the order top-left, top-right, top T, horizontal, vertical, left T,
//     right T, bottom-left, bottom-right, bottom T, cross.
//  2. RenderTableText answers the number of text rows, or -1 (nothing written) when a cell has a
//     negative line count; its output grows as needed and ends every row with CR LF.
//  3. A grid row without cells takes the row line of the row before it.
//  4. The placeholder set is the byte pairs 14 01 .. 1E 01 (20 to 30, in the order of note 1).
//     PlaceholderTextToUtf16 turns each such pair into its box character and converts the rest
//     from code page 936, a double-byte character never split.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gridex/gridex.h"

namespace area {

struct BorderCharSet {
  std::array<uint16_t, 11> chars;  // lead byte in the high half
  uint8_t Lead(int p) const { return uint8_t(chars[size_t(p)] >> 8); }
  uint8_t Trail(int p) const { return uint8_t(chars[size_t(p)] & 0xFF); }
};

enum BorderChar : int {
  kTopLeft = 0, kTopRight, kTopT, kHorizontal, kVertical, kLeftT, kRightT, kBottomLeft, kBottomRight, kBottomT, kCross
};

const BorderCharSet& GetBorderCharSet(char outLetter);
const std::array<char16_t, 11>& BorderCharsUtf16();
std::u16string PlaceholderTextToUtf16(const std::string& plainText);

struct TableTextCell {
  int32_t width = 0;
  int32_t height = 0;
  int32_t firstColumn = 0;
  int32_t firstRow = 0;
  int32_t endColumn = 0;
  int32_t endRow = 0;
  int32_t lineCount = 0;
  std::string text;  // lines ending CR LF
};

struct LinePosition {
  int32_t top = 0;
  int32_t thickness = 0;
};

int RenderTableText(const std::vector<TableTextCell>& cells, int columns, int rows,
                    const std::vector<LinePosition>& lines, const std::vector<int32_t>& rowY,
                    std::vector<uint8_t>& out, char outLetter);
std::vector<int32_t> ComputeRowLines(const GridTable& grid);
TableTextCell DescribeTableCell(int q, const GridTable& grid);

}  // namespace area
