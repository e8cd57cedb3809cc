// rowsegment.h - text blocks of a page into text lines (GetRowSegment's work).
//
// Index
//   FindBlockLines     the lines of one block, each with its pieces along the reading direction
//   BuildBlockLines    those lines as a BLOCKLine with ROWLINE nodes (first 55 pieces)
//   SegmentBlocks      every block of a list; blocks lower than 3 pixels give nothing
//   FreeBlockLines     releases a BLOCKLine list
//
// Notes
//  1. Blocks are processed one after the other on the same page, which is written to: large
//     components that join two text lines are cleared from it (and restored when the second
//     look at a thick block is kept).
//  2. A block's edges are clipped to the page before any pixel is read.
#pragma once

#include <vector>

#include "bits.h"
#include "rowsplit/records.h"

namespace rowsplit {

struct LinePiece {
  int left, top, right, bottom;
};
struct TextLine {
  int left, top, right, bottom;
  std::vector<LinePiece> pieces;
};

std::vector<TextLine> FindBlockLines(const Plane& page, Rect block, bool vertical);
BLOCKLine* BuildBlockLines(const std::vector<TextLine>& lines, const _recblock& block, int index);
BLOCKLine* SegmentBlocks(const Plane& page, _recblock* blocks);
void FreeBlockLines(BLOCKLine* list);
void FreeRowLines(ROWLINE* list);

}  // namespace rowsplit
