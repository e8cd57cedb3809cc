// pagesplit.h - pagesplit.dll: page layout analysis and skew estimate for the page OCR engine.
//
// Index
//   SegLink     one region of a page: inclusive rectangle, type, next
//   segPath     the regions of a 1-bit page
//   DelLink     frees a region list
//   skew        the slope of the text lines as a pair (run, rise)
//
// Notes
//  1. The page is a 1-bit plane: rows of (width + 7) / 8 bytes, top row first, leftmost pixel in
//     the high bit, 1 = ink. Nothing here writes into it or into the data-folder buffer.
//  2. segPath finds ruled tables first: long horizontal and vertical rules (openings by 75-pixel
//     bricks at 300 dpi, scaled with the resolution) whose joined shape holds at least two rules
//     of each direction give a table region (type 4); their ink is left out of the text analysis.
//  3. The rest of the page goes to Tesseract's layout analysis (AnalyseLayout, no trained data):
//     text blocks become type 0, vertical text type 3, pictures type 1; rules and noise give no
//     region. A plain page (no table; one column of horizontal lines of like height, each but
//     the last at least three times wider than tall, nothing but specks of grain beside them,
//     no blank column under all of them wider than half a line, no gap between lines over four
//     lines) is one text block of its lines' ink, without the analysis, which would find the
//     same block in a tenth to a fifth of the time the page's reading takes.
//  4. A text block's direction is the one most of its lines show (a line at least 1.5 times
//     longer than thick votes; else the analysis' own type); a block at least four times taller
//     than wide is vertical.
//  5. When the analysis yields no block but the page outside the tables holds ink, the ink's
//     bounding box is one text region, so that small crops such as a printed number are read.
//  6. Otherwise ink outside every block of the analysis, joined along lines (24 pixels at 300 dpi)
//     with ink of at least 12 pixels each way, gives text blocks of its own: lines the analysis
//     dropped are still read.
//  7. Text blocks whose rectangles overlap become one (the ink they share would be read twice),
//     its direction decided by its ink (more blank rows than columns: horizontal), with either
//     option (a text block inside another is read with it).
//  8. Pieces of one line become one horizontal block: like heights, sharing more than half the
//     lower one's rows, no further apart than the taller one's height (not for vertical text).
//  9. skew answers 0 with (run, rise) = (1000, 1000 * tan(angle)) rounded, for the angle
//     Leptonica's skew search finds with enough confidence; no confident angle answers 1, (0, 0).
// 10. The rise is positive when the text lines fall to the right (y grows to the right).
// 11. Reading order: by top edge; regions that share a band of rows (each overlapping it by more
//     than half its height) from left to right.
#pragma once

#include <cstdint>

#include "platform/globalmem.h"

extern "C" {

struct SegLink {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t type;  // 0 and 2 horizontal text, 1 graphics, 3 vertical text, 4 table
  SegLink* next;
};

__attribute__((visibility("default"))) SegLink* segPath(uint8_t* bits, int width, int height, int resolution,
                                                        int option, char* dataFolder);
__attribute__((visibility("default"))) void DelLink(SegLink* list);
__attribute__((visibility("default"))) int skew(uint8_t* bits, platform::HGLOBAL plane, int width, int height,
                                                int resolution, int* run, int* rise);

typedef SegLink* (*SegPathFn)(uint8_t*, int, int, int, int, char*);
typedef void (*DelLinkFn)(SegLink*);
typedef int (*SkewFn)(uint8_t*, platform::HGLOBAL, int, int, int, int*, int*);

}  // extern "C"
