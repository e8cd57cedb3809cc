// chain.h - the text lines of one block into a chain of character boxes.
//
// Index
//   BuildHorLineImage / BuildVerLineImage   the image a line cutter works on
//   ChainHorLines / ChainVerLines           every line cut and its boxes chained in page terms
//   FreeChain                               releases a chain along next
//   FixedSegmentLines                       the five fixed rectangles of AnSegment
//
// Notes
//  1. A horizontal line image covers the line's byte columns and its rows widened by a margin (a
//     tenth of its height for Korean, a sixth for Japanese); strokes that leave a piece through
//     its top or bottom are followed.
//  2. A vertical line is turned a quarter turn counter-clockwise with a margin of a fifth of its
//     thickness, so its text runs left to right.
//  3. The widened rectangle is written back into the caller's ROWLINE.
//  4. A line whose cutter gives more than ROWSPLIT_MAX_LINE_BOXES boxes becomes several chain
//     lines of at most that many nodes each, in reading order.
//  5. Nothing is read or written outside the page: every line is clipped to it.
#pragma once

#include <vector>

#include "bits.h"
#include "rowsplit/records.h"

namespace rowsplit {

struct LineImage {
  OwnedPlane plane;
  int pageLeft = 0;  // page column of image column 0 (horizontal), page row (vertical)
  int pageTop = 0;   // page row of image row 0 (horizontal)
};

constexpr int kKoreanBoxCapacity = 499;
constexpr int kJapaneseBoxCapacity = 500;

// How a script's chain builder makes its horizontal line images.
struct LineImageStyle {
  int marginDivisor;    // the margin is the line height divided by this
  bool extendColumns;   // ink columns leaving a piece are followed up and down, widening the line
  bool tracesWiden;     // the rows the stroke traces reach become the line's top and bottom
  bool eraseRects;      // the erase rectangles of the call are honoured
};
constexpr LineImageStyle kKoreanLines{10, true, false, true};
constexpr LineImageStyle kJapaneseLines{6, false, true, false};

bool BuildHorLineImage(const Plane& page, ROWLINE* line, const LineImageStyle& style, LineImage* out);
bool BuildVerLineImage(const Plane& page, ROWLINE* line, LineImage* out);

INDEXCHAIN* ChainHorLines(const Plane& page, ROWLINE* lines, ROWLINE* eraseRects, INDEXCHAIN* pending,
                          RowSplitLineCutter cutter, int capacity, void* ctx, const LineImageStyle& style = kKoreanLines);
INDEXCHAIN* ChainVerLines(const Plane& page, ROWLINE* lines, RowSplitLineCutter cutter, int capacity, void* ctx);
void FreeChain(INDEXCHAIN* chain);
ROWLINE* FixedSegmentLines();

}  // namespace rowsplit
